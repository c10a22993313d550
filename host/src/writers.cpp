/*
 * Turns the values of a circuit's probed nets into output: a VCD file, a CSV file, a WaveJSON file
 * and a waveform drawn as text. The VCD and CSV writers are fed while the circuit runs, one row of
 * values per step through write, and finish then closes the file. The other two forms read a
 * recorder, which can keep just the first and last steps of a long run. Errors travel as strings,
 * where an empty one means success; a writer that could not open its file ignores its rows and
 * hands back the stored message from finish.
 */
#include "sdlm/writers.hpp"

#include "sdlm/ascii.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include <sys/types.h>

namespace sdlm::bench {

// Sizes the storage for the whole run up front, one value per kept step and probe. With 1000
// steps, a head of 34 and a tail of 35, 69 rows are kept.
recorder::recorder(const circuit& circuit, std::int64_t steps, std::int64_t head, std::int64_t tail,
                   std::size_t most_probes)
    : values_(circuit.net_values()), probes_(circuit.probes()), steps_(steps) {
    // Must come before the buffers are sized, since each of them is a multiple of the probe count.
    if (probes_.size() > most_probes) probes_.resize(most_probes);
    head_rows_ = std::min(head, steps);
    // The tail gets at most the steps the head leaves over, so no step is kept twice: 50 steps
    // with a head of 40 and a tail of 35 keep 40 and 10.
    tail_rows_ = steps > head_rows_ ? std::min(tail, steps - head_rows_) : 0;
    if (tail_rows_ == 0) head_rows_ = steps;  // nothing left out: keep every step
    head_.resize(static_cast<std::size_t>(head_rows_) * probes_.size());
    tail_.resize(static_cast<std::size_t>(tail_rows_) * probes_.size());
    binary_.assign(probes_.size(), 1);
    // Points into the buffers, so it is set after they have their final size. Without head rows
    // the first row belongs to the tail.
    row_ = head_rows_ > 0 ? head_.data() : tail_.data();
}

bool is_binary(const recorder& recording, std::size_t probe) { return recording.binary(probe); }

// Closes out in either case and takes ownership of it. The error flag is read first because the
// stream is gone after fclose, and the result of fclose counts too: it flushes the buffer, so a
// full disk may show up only there.
std::string close_output(std::FILE* out, const std::string& path) {
    const bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || failed) return "cannot write " + path + ": " + std::strerror(errno);
    return "";
}

namespace {

// Covers the early returns, where the result of closing no longer matters. Where it does matter,
// close_file takes the stream out first.
struct file_closer {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using file = std::unique_ptr<std::FILE, file_closer>;

// Reads errno, so call it directly after the fopen that failed.
std::string open_failure(const std::string& path) { return "cannot write " + path + ": " + std::strerror(errno); }

// release gives up ownership, so the stream is not closed a second time when out is destroyed.
std::string close_file(file& out, const std::string& path) { return close_output(out.release(), path); }

// Writes index in base 94 with the characters from '!' to '~', lowest digit first: 0 gives !, 93
// gives ~ and 94 gives !". Codes are distinct and hold no space, which declare_real_afterwards
// relies on when it cuts them out of a line.
std::string vcd_code(std::size_t index) {
    std::string code;
    do {
        code += static_cast<char>('!' + index % 94);
        index /= 94;
    } while (index > 0);
    return code;
}

// A scalar change has no space before the code, a real one does. Pass binary only for 0 and 1, as
// anything but 1 would come out as 0.
void vcd_value(std::FILE* out, bool binary, double value, const std::string& code) {
    if (binary) {
        std::fprintf(out, "%c%s\n", value == 1.0 ? '1' : '0', code.c_str());
    } else {
        std::fprintf(out, "r%s %s\n", format_number(value).c_str(), code.c_str());
    }
}

// NaN differs from itself, so a plain comparison would report a net that stays NaN as changed at
// every step.
bool same(double a, double b) { return a == b || (a != a && b != b); }

}  // namespace

// Makes an identifier from the file name: runs/4bit.adder.bench loses its directory and last
// extension, becomes 4bit_adder and, as it starts with a digit, _4bit_adder.
std::string scope_name(const std::string& path) {
    if (path == standard_input_name) return "stdin";
    std::string name = path.substr(path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    // A dot in first place starts the name rather than an extension; cutting there would leave
    // nothing.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    for (char& c : name) {
        if (!(ascii::is_letter_or_digit(c) || c == '_')) c = '_';
    }
    if (name.empty() || ascii::is_digit(name[0])) name = "_" + name;
    return name;
}

// Only opens the file and prepares the codes. The header waits for the first row, whose values
// decide how each net is declared.
vcd_writer::vcd_writer(const std::string& path, const std::vector<std::string>& names, const std::string& scope,
                       const std::string& timescale)
    : path_(path), names_(names), scope_(scope), timescale_(timescale), file_(std::fopen(path.c_str(), "w")) {
    if (!file_) {
        failure_ = open_failure(path);
        return;
    }
    // Has to come before any other operation on the stream.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    for (std::size_t p = 0; p < names_.size(); ++p) codes_.push_back(vcd_code(p));
    declared_binary_.assign(names_.size(), 1);
    proved_real_.assign(names_.size(), 0);
}

vcd_writer::~vcd_writer() {
    if (file_) std::fclose(file_);
}

// Declares a net as a wire if its first value is 0 or 1, otherwise as real. A null values means
// that no step was written, and then every net becomes a wire.
void vcd_writer::header(const double* values) {
    std::fprintf(file_, "$version sdlm $end\n$timescale %s $end\n$scope module %s $end\n", timescale_.c_str(),
                 scope_.c_str());
    for (std::size_t p = 0; p < names_.size(); ++p) {
        declared_binary_[p] = values == nullptr || values[p] == 0.0 || values[p] == 1.0;
        if (declared_binary_[p]) {
            std::fprintf(file_, "$var wire 1 %s %s $end\n", codes_[p].c_str(), names_[p].c_str());
        } else {
            std::fprintf(file_, "$var real 64 %s %s $end\n", codes_[p].c_str(), names_[p].c_str());
        }
    }
    std::fprintf(file_, "$upscope $end\n$enddefinitions $end\n");
    started_ = true;
}

// The first call writes the header and every value under time 0; later calls write only what
// differs from previous_. values must hold one value per name.
void vcd_writer::write(std::int64_t step, const double* values) {
    if (!file_) return;
    const std::size_t width = names_.size();
    if (!started_) {
        header(values);
        std::fprintf(file_, "#0\n$dumpvars\n");
        for (std::size_t p = 0; p < width; ++p) vcd_value(file_, declared_binary_[p] != 0, values[p], codes_[p]);
        std::fprintf(file_, "$end\n");
        previous_.assign(values, values + width);
        return;
    }
    bool stamped = false;
    for (std::size_t p = 0; p < width; ++p) {
        const double v = values[p];
        if (same(v, previous_[p])) continue;
        previous_[p] = v;
        // The time is written at the first change, so a step without changes leaves no trace in
        // the file.
        if (!stamped) std::fprintf(file_, "#%lld\n", static_cast<long long>(step));
        stamped = true;
        const bool binary_value = v == 0.0 || v == 1.0;
        // The header is already out and says wire. The value is written as real all the same, and
        // the mark makes finish correct the declaration.
        if (declared_binary_[p] && !binary_value) proved_real_[p] = 1;
        vcd_value(file_, declared_binary_[p] && binary_value, v, codes_[p]);
    }
}

// The closing time stamp gives the last values their duration. After a successful open, a second
// call finds no file and returns the empty failure_.
std::string vcd_writer::finish(std::int64_t steps) {
    if (!file_) return failure_;
    if (!started_) header(nullptr);
    std::fprintf(file_, "#%lld\n", static_cast<long long>(steps));
    const bool failed = std::ferror(file_) != 0;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0 || failed) return "cannot write " + path_ + ": " + std::strerror(errno);
    // Comes after fclose, because the rewrite reads the file back and needs all of it written out.
    for (const char real : proved_real_) {
        if (real) return declare_real_afterwards();
    }
    return "";
}

// Rewrites the file with the nets that took a value other than 0 and 1
// declared real: their declarations, and their 0/1 changes written as reals.
std::string vcd_writer::declare_real_afterwards() {
    std::unordered_map<std::string, bool> real_codes;
    for (std::size_t p = 0; p < names_.size(); ++p) {
        if (proved_real_[p]) real_codes.emplace(codes_[p], true);
    }
    // Lies beside the original, so that the rename stays within one directory; the original
    // remains whole until then.
    const std::string rewritten = path_ + ".rewrite";
    file in(std::fopen(path_.c_str(), "r"));
    if (!in) return "cannot read back " + path_ + ": " + std::strerror(errno);
    file out(std::fopen(rewritten.c_str(), "w"));
    if (!out) return open_failure(rewritten);
    // getline allocates this buffer and enlarges it as needed; it serves all lines and is freed
    // once after the loop.
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t length = 0;
    bool in_header = true;
    while ((length = ::getline(&line, &capacity, in.get())) > 0) {
        std::string text(line, static_cast<std::size_t>(length));
        if (in_header && text.rfind("$var wire 1 ", 0) == 0) {
            // 12 is the length of the prefix; the code runs from there to the next space. "$var
            // wire 1 ! clk $end" becomes "$var real 64 ! clk $end".
            const std::size_t code_end = text.find(' ', 12);
            if (real_codes.count(text.substr(12, code_end - 12))) text = "$var real 64 " + text.substr(12);
        } else if (in_header && text == "$enddefinitions $end\n") {
            in_header = false;
        } else if (!in_header && (text[0] == '0' || text[0] == '1') && text.back() == '\n' &&
                   real_codes.count(text.substr(1, text.size() - 2))) {
            // Turns "1!" into "r1 !". Changes already written as reals start with r and pass
            // through unchanged.
            text = std::string("r") + text[0] + " " + text.substr(1);
        }
        std::fputs(text.c_str(), out.get());
    }
    std::free(line);
    // getline ends the loop alike at the end of the file and on an error; only the flag tells them
    // apart, and a truncated copy must not replace the original.
    const bool read_failed = std::ferror(in.get()) != 0;
    const std::string closed = close_file(out, rewritten);
    if (read_failed || !closed.empty()) {
        std::remove(rewritten.c_str());
        return read_failed ? "cannot read back " + path_ : closed;
    }
    if (std::rename(rewritten.c_str(), path_.c_str()) != 0) {
        return "cannot replace " + path_ + ": " + std::strerror(errno);
    }
    return "";
}

csv_writer::csv_writer(const std::string& path, const std::vector<std::string>& names)
    : path_(path), width_(names.size()), file_(std::fopen(path.c_str(), "w")) {
    if (!file_) {
        failure_ = open_failure(path);
        return;
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    std::fputs("step", file_);
    for (const auto& name : names) std::fprintf(file_, ",%s", name.c_str());
    std::fputc('\n', file_);
}

csv_writer::~csv_writer() {
    if (file_) std::fclose(file_);
}

void csv_writer::write(std::int64_t step, const double* values) {
    if (!file_) return;
    // One call per row; the values are formatted without the C library's
    // locale-dependent conversions.
    row_ = std::to_string(step);
    char buffer[64];
    for (std::size_t p = 0; p < width_; ++p) {
        // Gives the shortest digits that read back as the same double, which fit well within the
        // buffer. No terminating zero is written, hence the append up to result.ptr.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, values[p]);
        row_ += ',';
        row_.append(buffer, result.ptr);
    }
    row_ += '\n';
    std::fwrite(row_.data(), 1, row_.size(), file_);
}

std::string csv_writer::finish() {
    if (!file_) return failure_;
    const bool failed = std::ferror(file_) != 0;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0 || failed) return "cannot write " + path_ + ": " + std::strerror(errno);
    return "";
}

// row_ takes its size from probes_, so probes_ has to be declared before it in the class.
stream_writers::stream_writers(const circuit& circuit, vcd_writer* vcd, csv_writer* csv)
    : values_(circuit.net_values()), probes_(circuit.probes()), row_(probes_.size()), vcd_(vcd), csv_(csv) {}

// Accepts 1, 10 or 100 and a unit, with or without spaces between: "10ns" gives "10 ns". Anything
// else, such as "5ns" or a trailing space, gives an empty string.
std::string vcd_timescale(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    const std::string magnitude = text.substr(0, at);
    while (at < text.size() && text[at] == ' ') ++at;
    const std::string unit = text.substr(at);
    const bool magnitude_ok = magnitude == "1" || magnitude == "10" || magnitude == "100";
    const bool unit_ok = unit == "s" || unit == "ms" || unit == "us" || unit == "ns" || unit == "ps" || unit == "fs";
    return magnitude_ok && unit_ok ? magnitude + " " + unit : "";
}

// Nets that took other values than 0 and 1 are left out and their names added to skipped. names
// needs an entry for each recorded probe.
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
        wave.reserve(static_cast<std::size_t>(recording.recorded()));
        for (std::int64_t t = 0; t < recording.recorded(); ++t) {
            const double v = recording.at(t, p);
            // A dot repeats the value before it: 1, 1, 0, 0 becomes "1.0.".
            wave += t > 0 && v == recording.at(t - 1, p) ? '.' : (v == 1.0 ? '1' : '0');
        }
        std::fprintf(f, "%s\n  {\"name\": \"%s\", \"wave\": \"%s\"}", first ? "" : ",", names[p].c_str(), wave.c_str());
        // Set by the first net written, not the first looked at, so that skipped nets leave no
        // stray comma.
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
        // A tail from step 968 labels 968 in columns 0 to 2; 970 would start in column 2, before
        // free_from at 4, and is dropped, so 980 comes next.
        if (!(t % 10 == 0 || (c == 0 && label_first)) || c < free_from) continue;
        const std::string digits = std::to_string(t);
        // A number cut off at the edge would mislead, and replacing past the end would lengthen
        // the line.
        if (c + static_cast<std::int64_t>(digits.size()) > count) continue;
        line.replace(static_cast<std::size_t>(c), digits.size(), digits);
        free_from = c + static_cast<std::int64_t>(digits.size()) + 1;
    }
    return line;
}

void render_binary(std::string& out, const recorder& recording, std::size_t probe, std::int64_t first,
                   std::int64_t count, bool ascii) {
    // A string rather than a character, as the overline takes several bytes in UTF-8. A row's size
    // in bytes is therefore not its width in columns.
    const char* high = ascii ? "-" : "\u203e";
    for (std::int64_t t = first; t < first + count; ++t) out += recording.at(t, probe) == 1.0 ? high : "_";
}

// Each run of equal values as "|value" padded to the run's length; false
// (and nothing added) when a value does not fit its run.
bool render_values(std::string& out, const recorder& recording, std::size_t probe, std::int64_t first,
                   std::int64_t count) {
    std::string row;
    std::int64_t t = first;
    const std::int64_t end = first + count;
    while (t < end) {
        const double v = recording.at(t, probe);
        std::int64_t run = 1;
        while (t + run < end && same(recording.at(t + run, probe), v)) ++run;
        const std::string text = format_number(v);
        // The bar takes one column of the run, so a value of three characters needs a run of at
        // least four.
        if (static_cast<std::int64_t>(text.size()) > run - 1) return false;
        row += "|" + text;
        row.append(static_cast<std::size_t>(run - 1) - text.size(), ' ');
        t += run;
    }
    out += row;
    return true;
}

struct window_part {
    std::int64_t first;
    std::int64_t count;
};

// A net whose values do not fit their columns: "STEP:VALUE" at each change
// within the parts shown, wrapped within width on at most three lines.
void render_changes(std::string& out, const recorder& recording, std::size_t probe,
                    const std::vector<window_part>& parts, std::size_t indent, std::size_t width) {
    std::vector<std::string> items;
    for (const auto& part : parts) {
        if (!items.empty()) items.push_back("...");
        for (std::int64_t t = part.first; t < part.first + part.count; ++t) {
            const double v = recording.at(t, probe);
            // The first step of a part is listed even if unchanged: before the tail lies a step
            // that may not have been kept.
            if (t > part.first && same(v, recording.at(t - 1, probe))) continue;
            items.push_back(std::to_string(t) + ":" + format_number(v));
        }
    }
    constexpr int most_lines = 3;
    int lines = 1;
    std::size_t column = indent;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t room = column == indent ? items[i].size() : items[i].size() + 2;
        // The second condition lets an item wider than the line stand alone instead of wrapping
        // again onto an empty line.
        if (column + room > width && column > indent) {
            if (lines == most_lines) {
                out += "  (and " + std::to_string(items.size() - i) + " more)";
                return;
            }
            out += "\n" + std::string(indent, ' ');
            column = indent;
            ++lines;
        }
        if (column > indent) {
            out += "  ";
            column += 2;
        }
        out += items[i];
        column += items[i].size();
    }
}

}  // namespace

std::vector<std::string> view_names(const std::vector<std::string>& names) {
    return {names.begin(), names.begin() + static_cast<long>(std::min(names.size(), most_view_rows))};
}

// Splits the columns right of the labels. With width 80 and labels of 6, 74 steps fit whole; of
// 1000 steps, 34 and 35 are shown around the gap of 5. The lower limit of 10 columns keeps both
// parts positive on a narrow terminal.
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

std::string render_waveform(const recorder& recording, const std::vector<std::string>& all_names, int width,
                            bool ascii) {
    std::int64_t head = 0, tail = 0;
    waveform_window(recording.steps(), view_names(all_names), width, head, tail);
    // An incomplete recording lacks its middle steps, so the window may not reach beyond the rows
    // kept at either end.
    if (!recording.complete()) {
        head = std::min(head, recording.head_rows());
        tail = std::min(tail, recording.tail_rows());
    }
    const std::int64_t steps = recording.steps();
    const std::size_t rows = std::min(recording.width(), most_view_rows);
    const std::vector<std::string> names(all_names.begin(), all_names.begin() + static_cast<long>(rows));
    const std::size_t labels = label_width(names);
    // The subtraction cannot wrap, as labels exceeds the length of "step" and of each name shown.
    auto pad = [labels](const std::string& label) { return label + std::string(labels - label.size(), ' '); };
    std::vector<window_part> parts = {{0, head}};
    if (tail > 0) parts.push_back({steps - tail, tail});

    std::string out = pad("step") + ruler(0, head, false);
    if (tail > 0) out += std::string(gap_width, ' ') + ruler(steps - tail, tail, true);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
    for (std::size_t p = 0; p < rows; ++p) {
        out += pad(names[p]);
        if (is_binary(recording, p)) {
            render_binary(out, recording, p, 0, head, ascii);
            if (tail > 0) {
                out += " ... ";
                render_binary(out, recording, p, steps - tail, tail, ascii);
            }
        } else {
            // Collected apart from out: if the tail does not fit, the finished head is dropped too
            // and the whole net is shown as changes.
            std::string row;
            bool fits = render_values(row, recording, p, 0, head);
            if (fits && tail > 0) {
                row += " ... ";
                fits = render_values(row, recording, p, steps - tail, tail);
            }
            if (fits) {
                out += row;
            } else {
                render_changes(out, recording, p, parts, labels, static_cast<std::size_t>(std::max(width, 20)));
            }
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
    }
    if (all_names.size() > rows) {
        out += "(showing the first " + std::to_string(rows) + " of " + std::to_string(all_names.size()) +
               " probed nets; 'probe NET ...' chooses them)\n";
    }
    if (tail > 0) {
        out += "(" + std::to_string(steps) + " steps: showing steps 0 to " + std::to_string(head - 1) + " and " +
               std::to_string(steps - tail) + " to " + std::to_string(steps - 1) + " in " + std::to_string(width) +
               " columns)\n";
    }
    return out;
}

}  // namespace sdlm::bench
