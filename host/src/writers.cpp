#include "sdlm/writers.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sdlm::bench {

recorder::recorder(const circuit& circuit, std::int64_t steps, std::int64_t head, std::int64_t tail)
    : values_(circuit.net_values()), probes_(circuit.probes()), steps_(steps) {
    head_rows_ = std::min(head, steps);
    tail_rows_ = steps > head_rows_ ? std::min(tail, steps - head_rows_) : 0;
    if (tail_rows_ == 0) head_rows_ = steps;  // nothing left out: keep every step
    head_.resize(static_cast<std::size_t>(head_rows_) * probes_.size());
    tail_.resize(static_cast<std::size_t>(tail_rows_) * probes_.size());
    row_ = head_rows_ > 0 ? head_.data() : tail_.data();
}

bool is_binary(const recorder& recording, std::size_t probe) {
    for (std::int64_t t = 0; t < recording.steps(); ++t) {
        if (!recording.kept(t)) {
            t = recording.steps() - recording.tail_rows() - 1;
            continue;
        }
        const double v = recording.at(t, probe);
        if (v != 0.0 && v != 1.0) return false;
    }
    return true;
}

namespace {

struct file_closer {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using file = std::unique_ptr<std::FILE, file_closer>;

std::string open_failure(const std::string& path) { return "cannot write " + path + ": " + std::strerror(errno); }

std::string close_file(file& out, const std::string& path) {
    const bool failed = std::ferror(out.get()) != 0;
    std::FILE* raw = out.release();
    if (std::fclose(raw) != 0 || failed) return "cannot write " + path + ": " + std::strerror(errno);
    return "";
}

std::string vcd_code(std::size_t index) {
    std::string code;
    do {
        code += static_cast<char>('!' + index % 94);
        index /= 94;
    } while (index > 0);
    return code;
}

void vcd_value(std::FILE* out, bool binary, double value, const std::string& code) {
    if (binary) {
        std::fprintf(out, "%c%s\n", value == 1.0 ? '1' : '0', code.c_str());
    } else {
        std::fprintf(out, "r%s %s\n", format_number(value).c_str(), code.c_str());
    }
}

bool same(double a, double b) { return a == b || (a != a && b != b); }

}  // namespace

std::string scope_name(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    for (char& c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) c = '_';
    }
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) name = "_" + name;
    return name;
}

std::string write_vcd(const std::string& path, const recorder& recording, const std::vector<std::string>& names,
                      const std::string& scope) {
    file out(std::fopen(path.c_str(), "w"));
    if (!out) return open_failure(path);
    std::FILE* f = out.get();
    const std::size_t width = recording.width();
    std::vector<bool> binary(width);
    std::vector<std::string> codes(width);
    std::fprintf(f, "$version sdlm $end\n$timescale 1 ns $end\n$scope module %s $end\n", scope.c_str());
    for (std::size_t p = 0; p < width; ++p) {
        binary[p] = is_binary(recording, p);
        codes[p] = vcd_code(p);
        if (binary[p]) {
            std::fprintf(f, "$var wire 1 %s %s $end\n", codes[p].c_str(), names[p].c_str());
        } else {
            std::fprintf(f, "$var real 64 %s %s $end\n", codes[p].c_str(), names[p].c_str());
        }
    }
    std::fprintf(f, "$upscope $end\n$enddefinitions $end\n");
    const std::int64_t steps = recording.steps();
    if (steps > 0) {
        std::fprintf(f, "#0\n$dumpvars\n");
        for (std::size_t p = 0; p < width; ++p) vcd_value(f, binary[p], recording.at(0, p), codes[p]);
        std::fprintf(f, "$end\n");
    }
    for (std::int64_t t = 1; t < steps; ++t) {
        bool stamped = false;
        for (std::size_t p = 0; p < width; ++p) {
            const double v = recording.at(t, p);
            if (same(v, recording.at(t - 1, p))) continue;
            if (!stamped) std::fprintf(f, "#%lld\n", static_cast<long long>(t));
            stamped = true;
            vcd_value(f, binary[p], v, codes[p]);
        }
    }
    std::fprintf(f, "#%lld\n", static_cast<long long>(steps));
    return close_file(out, path);
}

std::string write_csv(const std::string& path, const recorder& recording, const std::vector<std::string>& names) {
    file out(std::fopen(path.c_str(), "w"));
    if (!out) return open_failure(path);
    std::FILE* f = out.get();
    std::fputs("step", f);
    for (const auto& name : names) std::fprintf(f, ",%s", name.c_str());
    std::fputc('\n', f);
    for (std::int64_t t = 0; t < recording.steps(); ++t) {
        std::fprintf(f, "%lld", static_cast<long long>(t));
        for (std::size_t p = 0; p < recording.width(); ++p) {
            std::fprintf(f, ",%s", format_number(recording.at(t, p)).c_str());
        }
        std::fputc('\n', f);
    }
    return close_file(out, path);
}

std::string write_wavejson(const std::string& path, const recorder& recording, const std::vector<std::string>& names,
                           const std::string& title, std::vector<std::string>& skipped) {
    file out(std::fopen(path.c_str(), "w"));
    if (!out) return open_failure(path);
    std::FILE* f = out.get();
    std::fputs("{\"signal\": [", f);
    bool first = true;
    for (std::size_t p = 0; p < recording.width(); ++p) {
        if (!is_binary(recording, p)) {
            skipped.push_back(names[p]);
            continue;
        }
        std::string wave;
        wave.reserve(static_cast<std::size_t>(recording.steps()));
        for (std::int64_t t = 0; t < recording.steps(); ++t) {
            const double v = recording.at(t, p);
            wave += t > 0 && v == recording.at(t - 1, p) ? '.' : (v == 1.0 ? '1' : '0');
        }
        std::fprintf(f, "%s\n  {\"name\": \"%s\", \"wave\": \"%s\"}", first ? "" : ",", names[p].c_str(), wave.c_str());
        first = false;
    }
    std::fprintf(f, "\n], \"head\": {\"text\": \"%s\"}}\n", title.c_str());
    return close_file(out, path);
}

namespace {

constexpr int gap_width = 5;  // " ... " between the first and the last steps

std::size_t label_width(const std::vector<std::string>& names) {
    std::size_t longest = 4;  // "step"
    for (const auto& name : names) longest = std::max(longest, name.size());
    return longest + 2;
}

// The step numbers over a run of columns: every tenth step, and the first
// column, each where there is room.
std::string ruler(std::int64_t first, std::int64_t count, bool label_first) {
    std::string line(static_cast<std::size_t>(count), ' ');
    std::int64_t free_from = 0;
    for (std::int64_t c = 0; c < count; ++c) {
        const std::int64_t t = first + c;
        if (!(t % 10 == 0 || (c == 0 && label_first)) || c < free_from) continue;
        const std::string digits = std::to_string(t);
        if (c + static_cast<std::int64_t>(digits.size()) > count) continue;
        line.replace(static_cast<std::size_t>(c), digits.size(), digits);
        free_from = c + static_cast<std::int64_t>(digits.size()) + 1;
    }
    return line;
}

void render_binary(std::string& out, const recorder& recording, std::size_t probe, std::int64_t first,
                   std::int64_t count) {
    for (std::int64_t t = first; t < first + count; ++t) out += recording.at(t, probe) == 1.0 ? "\u203e" : "_";
}

// Each run of equal values as "|value" padded to the run's length, or "|xxx"
// where the value does not fit.
void render_values(std::string& out, const recorder& recording, std::size_t probe, std::int64_t first,
                   std::int64_t count) {
    std::int64_t t = first;
    const std::int64_t end = first + count;
    while (t < end) {
        const double v = recording.at(t, probe);
        std::int64_t run = 1;
        while (t + run < end && same(recording.at(t + run, probe), v)) ++run;
        const std::string text = format_number(v);
        std::string cell = "|";
        if (static_cast<std::int64_t>(text.size()) <= run - 1) {
            cell += text;
            cell.append(static_cast<std::size_t>(run - 1) - text.size(), ' ');
        } else {
            cell.append(static_cast<std::size_t>(run - 1), 'x');
        }
        out += cell;
        t += run;
    }
}

}  // namespace

void waveform_window(std::int64_t steps, const std::vector<std::string>& names, int width, std::int64_t& head,
                     std::int64_t& tail) {
    const std::int64_t columns = std::max<std::int64_t>(width - static_cast<std::int64_t>(label_width(names)), 2 * gap_width);
    if (steps <= columns) {
        head = steps;
        tail = 0;
        return;
    }
    head = (columns - gap_width) / 2;
    tail = columns - gap_width - head;
}

std::string render_waveform(const recorder& recording, const std::vector<std::string>& names, int width) {
    std::int64_t head = 0, tail = 0;
    waveform_window(recording.steps(), names, width, head, tail);
    if (!recording.complete()) {
        head = std::min(head, recording.head_rows());
        tail = std::min(tail, recording.tail_rows());
    }
    const std::int64_t steps = recording.steps();
    const std::size_t labels = label_width(names);
    auto pad = [labels](const std::string& label) { return label + std::string(labels - label.size(), ' '); };

    std::string out = pad("step") + ruler(0, head, false);
    if (tail > 0) out += std::string(gap_width, ' ') + ruler(steps - tail, tail, true);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
    for (std::size_t p = 0; p < recording.width(); ++p) {
        const bool binary = is_binary(recording, p);
        out += pad(names[p]);
        auto part = [&](std::int64_t first, std::int64_t count) {
            if (binary) {
                render_binary(out, recording, p, first, count);
            } else {
                render_values(out, recording, p, first, count);
            }
        };
        part(0, head);
        if (tail > 0) {
            out += " ... ";
            part(steps - tail, tail);
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
    }
    if (tail > 0) {
        out += "(" + std::to_string(steps) + " steps: showing steps 0 to " + std::to_string(head - 1) + " and " +
               std::to_string(steps - tail) + " to " + std::to_string(steps - 1) + " in " + std::to_string(width) +
               " columns)\n";
    }
    return out;
}

}  // namespace sdlm::bench
