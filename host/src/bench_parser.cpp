#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include <sys/stat.h>

#include "sdlm/bench.hpp"

namespace sdlm::bench {

std::string diagnostic::text() const {
    std::string out = file;
    if (line > 0) out += ":" + std::to_string(line);
    out += ": ";
    if (warning) out += "warning: ";
    return out + message;
}

bool parse_number(const std::string& text, double& value) {
    if (text.empty()) return false;
    std::size_t at = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        at = 1;
    }
    if (text.size() > at + 2 && text[at] == '0' && (text[at + 1] == 'b' || text[at + 1] == 'B')) {
        double result = 0.0;
        for (std::size_t i = at + 2; i < text.size(); ++i) {
            if (text[i] == '_') continue;
            if (text[i] != '0' && text[i] != '1') return false;
            result = result * 2.0 + (text[i] - '0');
        }
        value = negative ? -result : result;
        return true;
    }
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double result = std::strtod(begin, &end);
    if (end == begin || *end != '\0') return false;
    value = result;
    return true;
}

bool parse_integer(const std::string& text, std::int64_t& value) {
    if (text.empty()) return false;
    std::size_t at = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        at = 1;
    }
    const std::string digits = text.substr(at);
    if (digits.empty()) return false;
    int base = 10;
    std::string body = digits;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        body = digits.substr(2);
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) {
        base = 2;
        body = digits.substr(2);
    }
    body.erase(std::remove(body.begin(), body.end(), '_'), body.end());
    if (body.empty()) return false;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), magnitude, base);
    if (error == std::errc() && end == body.data() + body.size()) {
        const std::uint64_t limit = negative ? (1ull << 63) : (1ull << 63) - 1;
        if (magnitude > limit) return false;
        value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
        return true;
    }
    if (base != 10) return false;
    // Integral values written as floating-point numbers, such as 1e6.
    double real = 0.0;
    if (!parse_number(text, real) || !std::isfinite(real) || std::floor(real) != real) return false;
    if (std::fabs(real) >= 9.2233720368547758e18) return false;
    value = static_cast<std::int64_t>(real);
    return true;
}

std::string format_number(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

const char* const statement_list =
    "steps, const, clock, pattern, bits, random, complex, fixed, inst, probe, input, output, tunable";

bool valid_name(const std::string& name) {
    if (name.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (!(std::isalpha(first) || first == '_')) return false;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == '.' || c == '[' || c == ']')) return false;
    }
    return true;
}

class line_parser {
public:
    line_parser(const std::string& file, diagnostics& found, bench& result)
        : file_(file), found_(found), result_(result) {}

    void statement(int line, const std::vector<std::string>& words) {
        line_ = line;
        const std::string& keyword = words[0];
        const std::vector<std::string> args(words.begin() + 1, words.end());
        if (keyword == "steps") return steps(args);
        if (keyword == "const") return constant(args);
        if (keyword == "clock") return clock(args);
        if (keyword == "pattern") return pattern(args);
        if (keyword == "bits") return bits(args);
        if (keyword == "random") return random(args);
        if (keyword == "complex") return complex(args);
        if (keyword == "fixed") return fixed(args);
        if (keyword == "inst") return instance(args);
        if (keyword == "probe") return probe(args);
        if (keyword == "input") return input(args);
        if (keyword == "output") return output(args);
        if (keyword == "tunable") return tunable(args);
        error("unknown statement '" + keyword + "'; the statements are " + statement_list);
    }

private:
    void error(const std::string& message) { found_.push_back({file_, line_, false, message}); }

    bool net_name(const std::string& name, const char* what = "net") {
        if (valid_name(name)) return true;
        error("'" + name + "' is not a valid " + what +
              " name (letters, digits, '_', '.', '[' and ']', not starting with a digit)");
        return false;
    }

    bool number(const std::string& text, double& value, const std::string& what) {
        if (parse_number(text, value)) return true;
        error(what + ": '" + text + "' is not a number");
        return false;
    }

    bool integer(const std::string& text, std::int64_t& value, const std::string& what) {
        if (parse_integer(text, value)) return true;
        error(what + ": '" + text + "' is not a whole number");
        return false;
    }

    // key=value words; reports unknown, repeated and missing keys.
    bool options(const std::vector<std::string>& words, const std::vector<std::string>& allowed,
                 const std::vector<std::string>& required, std::map<std::string, std::string>& out,
                 const std::string& statement) {
        bool ok = true;
        for (const auto& word : words) {
            const auto equals = word.find('=');
            if (equals == std::string::npos || equals == 0) {
                error(statement + ": expected key=value, got '" + word + "'");
                ok = false;
                continue;
            }
            const std::string key = word.substr(0, equals);
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
                std::string list;
                for (const auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
                error(statement + ": unknown option '" + key + "'; the options are " + list);
                ok = false;
                continue;
            }
            if (!out.emplace(key, word.substr(equals + 1)).second) {
                error(statement + ": option '" + key + "' given twice");
                ok = false;
            }
        }
        for (const auto& key : required) {
            if (out.count(key) == 0) {
                error(statement + ": option " + key + "= is missing");
                ok = false;
            }
        }
        return ok;
    }

    bool arity(const std::vector<std::string>& args, std::size_t at_least, const std::string& usage) {
        if (args.size() >= at_least) return true;
        error("too few words; the form is '" + usage + "'");
        return false;
    }

    void add(source s) {
        s.line = line_;
        result_.sources.push_back(std::move(s));
    }

    void steps(const std::vector<std::string>& args) {
        if (args.size() != 1) return error("the form is 'steps N'");
        std::int64_t n = 0;
        if (!integer(args[0], n, "steps")) return;
        if (n < 1) return error("steps: the number of steps must be at least 1, got " + args[0]);
        if (result_.steps_line != 0) {
            return error("steps given twice (first at line " + std::to_string(result_.steps_line) + ")");
        }
        result_.steps = n;
        result_.steps_line = line_;
    }

    void constant(const std::vector<std::string>& args) {
        if (args.size() != 2) return error("the form is 'const NET VALUE'");
        source s;
        s.kind = source_kind::constant;
        if (!net_name(args[0]) || !number(args[1], s.value, "const")) return;
        s.net = args[0];
        add(std::move(s));
    }

    void clock(const std::vector<std::string>& args) {
        if (!arity(args, 2, "clock NET period=P [high=H] [phase=K]")) return;
        if (!net_name(args[0])) return;
        std::map<std::string, std::string> given;
        if (!options({args.begin() + 1, args.end()}, {"period", "high", "phase"}, {"period"}, given, "clock")) {
            return;
        }
        source s;
        s.kind = source_kind::clock;
        s.net = args[0];
        if (!integer(given["period"], s.period, "clock period")) return;
        if (s.period < 1) return error("clock: period must be at least 1, got " + given["period"]);
        s.high = s.period / 2;
        if (given.count("high")) {
            if (!integer(given["high"], s.high, "clock high")) return;
            if (s.high < 0 || s.high > s.period) {
                return error("clock: high must lie between 0 and the period " + std::to_string(s.period) +
                             ", got " + given["high"]);
            }
        }
        if (given.count("phase")) {
            if (!integer(given["phase"], s.phase, "clock phase")) return;
            s.phase %= s.period;
            if (s.phase < 0) s.phase += s.period;
        }
        add(std::move(s));
    }

    void pattern(const std::vector<std::string>& args) {
        if (!arity(args, 2, "pattern NET V0 V1 ... [repeat]")) return;
        if (!net_name(args[0])) return;
        source s;
        s.kind = source_kind::pattern;
        s.net = args[0];
        std::size_t end = args.size();
        if (args.back() == "repeat") {
            s.repeat = true;
            --end;
        }
        if (end < 2) return error("pattern: no values; the form is 'pattern NET V0 V1 ... [repeat]'");
        for (std::size_t i = 1; i < end; ++i) {
            double v = 0.0;
            if (!number(args[i], v, "pattern")) return;
            s.values.push_back(v);
        }
        add(std::move(s));
    }

    void bits(const std::vector<std::string>& args) {
        if (!arity(args, 2, "bits NET 0110... [repeat]")) return;
        if (!net_name(args[0])) return;
        source s;
        s.kind = source_kind::pattern;
        s.net = args[0];
        std::size_t end = args.size();
        if (args.back() == "repeat") {
            s.repeat = true;
            --end;
        }
        for (std::size_t i = 1; i < end; ++i) {
            for (const char c : args[i]) {
                if (c == '_') continue;
                if (c != '0' && c != '1') {
                    return error("bits: '" + args[i] + "' holds characters other than 0, 1 and _");
                }
                s.values.push_back(c == '1' ? 1.0 : 0.0);
            }
        }
        if (s.values.empty()) return error("bits: no bits; the form is 'bits NET 0110... [repeat]'");
        add(std::move(s));
    }

    void random(const std::vector<std::string>& args) {
        if (!arity(args, 2, "random NET seed=S [p=0.5]")) return;
        if (!net_name(args[0])) return;
        std::map<std::string, std::string> given;
        if (!options({args.begin() + 1, args.end()}, {"seed", "p"}, {"seed"}, given, "random")) return;
        source s;
        s.kind = source_kind::random;
        s.net = args[0];
        const std::string& seed = given["seed"];
        std::uint64_t parsed = 0;
        const bool hex = seed.size() > 2 && seed[0] == '0' && (seed[1] == 'x' || seed[1] == 'X');
        const char* begin = seed.data() + (hex ? 2 : 0);
        const char* end = seed.data() + seed.size();
        const auto result = std::from_chars(begin, end, parsed, hex ? 16 : 10);
        if (begin == end || result.ec != std::errc() || result.ptr != end) {
            return error("random seed: '" + seed + "' is not a whole number from 0 to 2^64-1");
        }
        s.seed = parsed;
        if (given.count("p")) {
            if (!number(given["p"], s.probability, "random p")) return;
            if (!(s.probability >= 0.0 && s.probability <= 1.0)) {
                return error("random: p must lie between 0 and 1, got " + given["p"]);
            }
        }
        add(std::move(s));
    }

    void complex(const std::vector<std::string>& args) {
        if (args.size() != 3) return error("the form is 'complex NET RE IM'");
        source s;
        s.kind = source_kind::complex;
        if (!net_name(args[0]) || !number(args[1], s.value, "complex real part") ||
            !number(args[2], s.imaginary, "complex imaginary part")) {
            return;
        }
        s.net = args[0];
        add(std::move(s));
    }

    bool format_code(std::map<std::string, std::string>& given, const std::string& key,
                     const std::map<std::string, int>& names, int& out) {
        const std::string& text = given[key];
        const auto named = names.find(text);
        if (named != names.end()) {
            out = named->second;
            return true;
        }
        std::int64_t value = 0;
        if (!parse_integer(text, value) || value < INT32_MIN || value > INT32_MAX) {
            std::string list;
            for (const auto& [name, code] : names) list += ", " + name;
            error("fixed " + key + ": '" + text + "' is neither a whole number" + (names.empty() ? "" : " nor one of") +
                  (names.empty() ? std::string() : list.substr(1)));
            return false;
        }
        out = static_cast<int>(value);
        return true;
    }

    void fixed(const std::vector<std::string>& args) {
        const char* usage = "fixed NET VALUE word=W frac=F overflow=O rounding=R signed=S";
        if (!arity(args, 2, usage)) return;
        source s;
        s.kind = source_kind::fixed;
        if (!net_name(args[0]) || !number(args[1], s.value, "fixed")) return;
        s.net = args[0];
        const std::vector<std::string> keys = {"word", "frac", "overflow", "rounding", "signed"};
        std::map<std::string, std::string> given;
        if (!options({args.begin() + 2, args.end()}, keys, keys, given, "fixed")) return;
        bool ok = format_code(given, "word", {}, s.format.word_length);
        ok = format_code(given, "frac", {}, s.format.fraction_length) && ok;
        ok = format_code(given, "overflow", {{"wrap", 0}, {"saturate", 1}, {"zero", 2}}, s.format.overflow_mode) && ok;
        ok = format_code(given, "rounding", {{"floor", 0}, {"nearest", 1}, {"zero", 2}}, s.format.rounding_mode) && ok;
        ok = format_code(given, "signed", {{"yes", 0}, {"no", 1}}, s.format.signedness) && ok;
        if (ok) add(std::move(s));
    }

    void instance(const std::vector<std::string>& args) {
        const char* usage = "inst NAME TYPE IN0 IN1 ... -> OUT0 OUT1 ... [PARAM=VALUE ...]";
        if (!arity(args, 3, usage)) return;
        sdlm::bench::instance inst;
        inst.line = line_;
        inst.name = args[0];
        inst.type = args[1];
        if (!net_name(inst.name, "instance")) return;
        if (!valid_name(inst.type)) return error("'" + inst.type + "' is not a model type name");
        std::size_t i = 2;
        bool ok = true;
        for (; i < args.size() && args[i] != "->"; ++i) {
            if (args[i].find("->") != std::string::npos) {
                error("write '->' as a word of its own, with blanks around it, in '" + args[i] + "'");
                return;
            }
            if (args[i].find('=') != std::string::npos) {
                error("parameter '" + args[i] + "' before '->'; the form is '" + usage + "'");
                return;
            }
            ok = net_name(args[i]) && ok;
            inst.inputs.push_back(args[i]);
        }
        if (i == args.size()) return error("expected '->' between the input and the output nets; the form is '" +
                                           std::string(usage) + "'");
        for (++i; i < args.size(); ++i) {
            const std::string& word = args[i];
            const auto equals = word.find('=');
            if (equals == std::string::npos) {
                if (!inst.parameters.empty()) {
                    error("output net '" + word + "' after a parameter; outputs come before the parameters");
                    return;
                }
                if (word != unconnected) ok = net_name(word) && ok;
                inst.outputs.push_back(word);
                continue;
            }
            parameter p;
            p.name = word.substr(0, equals);
            p.text = word.substr(equals + 1);
            if (p.name.empty()) {
                error("parameter '" + word + "' has no name");
                ok = false;
                continue;
            }
            if (!number(p.text, p.value, "parameter " + p.name)) {
                ok = false;
                continue;
            }
            inst.parameters.push_back(std::move(p));
        }
        if (!ok) return;
        const auto [earlier, added] = instance_lines_.emplace(inst.name, inst.line);
        if (!added) {
            return error("instance '" + inst.name + "' is already defined at line " + std::to_string(earlier->second));
        }
        result_.instances.push_back(std::move(inst));
    }

    void probe(const std::vector<std::string>& args) {
        if (args.empty()) return error("the form is 'probe NET ...'");
        for (const auto& net : args) {
            if (!net_name(net)) continue;
            result_.probes.push_back({line_, net});
        }
    }

    void input(const std::vector<std::string>& args) {
        if (args.empty() || args.size() > 2) return error("the form is 'input NET [real|boolean]'");
        if (!net_name(args[0])) return;
        source s;
        s.kind = source_kind::input;
        s.net = args[0];
        if (args.size() == 2) {
            if (args[1] != "real" && args[1] != "boolean") {
                return error("input: the type is real or boolean, got '" + args[1] + "'");
            }
            s.boolean = args[1] == "boolean";
        }
        add(std::move(s));
    }

    void output(const std::vector<std::string>& args) {
        if (args.empty()) return error("the form is 'output NET ...'");
        for (const auto& net : args) {
            if (net_name(net)) result_.outputs.push_back({line_, net});
        }
    }

    void tunable(const std::vector<std::string>& args) {
        if (args.empty()) return error("the form is 'tunable INSTANCE.PARAMETER ...'");
        for (const auto& word : args) {
            const auto dot = word.rfind('.');
            if (dot == std::string::npos || dot == 0 || dot + 1 == word.size() || !valid_name(word)) {
                error("tunable: '" + word + "' is not INSTANCE.PARAMETER");
                continue;
            }
            result_.tunables.push_back({line_, word.substr(0, dot), word.substr(dot + 1)});
        }
    }

    const std::string& file_;
    diagnostics& found_;
    bench& result_;
    std::unordered_map<std::string, int> instance_lines_;  // instance name: its line
    int line_ = 0;
};

}  // namespace

bench parse(const std::string& text, const std::string& file, diagnostics& found) {
    bench result;
    result.file = file;
    line_parser parser(file, found, result);
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> words;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const auto comment = line.find('#');
        if (comment != std::string::npos) line.erase(comment);
        // Words are separated by white space (as the "C" locale's isspace).
        words.clear();
        std::size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
            const std::size_t start = at;
            while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
            if (at > start) words.emplace_back(line, start, at - start);
        }
        if (!words.empty()) parser.statement(number, words);
    }
    return result;
}

bench load(const std::string& path, diagnostics& found) {
    std::ifstream in(path, std::ios::binary);
    struct stat info {};
    const bool directory = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!in || directory) {
        const int reason = directory ? EISDIR : errno;
        found.push_back({path, 0, false, std::string("cannot read the bench: ") + std::strerror(reason)});
        bench empty;
        empty.file = path;
        return empty;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), path, found);
}

}  // namespace sdlm::bench
