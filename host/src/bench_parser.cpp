#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <functional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sdlm/ascii.hpp"
#include "sdlm/bench.hpp"
#include "sdlm/file_text.hpp"
#include "chunks.hpp"

namespace sdlm::bench {

namespace {

// Length of the well-formed UTF-8 sequence of at least two bytes at at, or 0.
std::size_t utf8_sequence(const std::string& text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    unsigned code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    const bool c1_control = code >= 0x80 && code <= 0x9F;
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < least || code > 0x10FFFF || c1_control || surrogate ? 0 : length;
}

}  // namespace

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[at++];
            continue;
        }
        const std::size_t sequence = byte >= 0x80 ? utf8_sequence(text, at) : 0;
        if (sequence > 0) {
            out.append(text, at, sequence);
            at += sequence;
            continue;
        }
        static const char hex[] = "0123456789abcdef";
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 15];
        ++at;
    }
    return out;
}

std::string diagnostic::text() const {
    std::string out = printable(file);
    if (line > 0) out += ":" + std::to_string(line);
    out += ": ";
    if (warning) out += "warning: ";
    return out + printable(message);
}

bool parse_number(const std::string& text, double& value) { return numbers::read_real(text, value).ok(); }

bool parse_integer(const std::string& text, std::int64_t& value) {
    return numbers::read_whole(text, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max(), value)
        .ok();
}

bool warnings_to_errors(diagnostics& found) {
    bool any = false;
    for (auto& d : found) {
        if (!d.warning) continue;
        d.warning = false;
        d.message += " (an error under --strict)";
        any = true;
    }
    return any;
}

namespace {

// The words of a statement after its keyword: views into the bench text,
// which outlives the parse.
class words {
public:
    words(const std::string_view* first, std::size_t count) : first_(first), count_(count) {}

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const std::string_view& operator[](std::size_t at) const { return first_[at]; }
    const std::string_view& back() const { return first_[count_ - 1]; }
    const std::string_view* begin() const { return first_; }
    const std::string_view* end() const { return first_ + count_; }
    // The words from start on.
    words from(std::size_t start) const { return {first_ + start, count_ - start}; }

private:
    const std::string_view* first_;
    std::size_t count_;
};

std::string operator+(const std::string& text, std::string_view word) {
    std::string out = text;
    out.append(word.data(), word.size());
    return out;
}

std::string operator+(const char* text, std::string_view word) { return std::string(text) + word; }

// Whether two short words (keywords, option keys) are the same: a loop
// over a few bytes where a call of memcmp would cost more.
bool same_short(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The bytes a name may hold: letters, digits, '_', '.', '[' and ']'.
struct name_bytes {
    bool allowed[256] = {};
    constexpr name_bytes() {
        for (int c = 0; c < 256; ++c) {
            const char byte = static_cast<char>(c);
            allowed[c] = ascii::is_letter_or_digit(byte) || byte == '_' || byte == '.' || byte == '[' || byte == ']';
        }
    }
};
constexpr name_bytes name_byte_table;

bool valid_name(std::string_view name) {
    if (name.empty()) return false;
    if (!(ascii::is_letter(name[0]) || name[0] == '_')) return false;
    for (const char c : name) {
        if (!name_byte_table.allowed[static_cast<unsigned char>(c)]) return false;
    }
    return true;
}

template <class Items>
std::string joined(const Items& items) {
    std::string list;
    for (const auto& item : items) {
        if (!list.empty()) list += ", ";
        list += item;
    }
    return list;
}

// The key=value options given to a statement, by their place in the keys
// that the statement allows.
class option_values {
public:
    static constexpr std::size_t most_keys = 5;

    explicit option_values(const std::string_view* keys, std::size_t count) : keys_(keys), count_(count) {}

    const std::string_view* keys() const { return keys_; }
    std::size_t key_count() const { return count_; }

    // The place of key among the allowed keys, or count when not allowed.
    std::size_t place_of(std::string_view key) const {
        std::size_t place = 0;
        while (place < count_ && !same_short(keys_[place], key)) ++place;
        return place;
    }
    bool set(std::size_t place, std::string_view value) {
        if (given_[place]) return false;
        given_[place] = true;
        values_[place] = value;
        return true;
    }
    bool has(std::string_view key) const { return given_[place_of(key)]; }
    // The value given for an allowed key; empty when not given.
    std::string_view operator[](std::string_view key) const { return values_[place_of(key)]; }

private:
    const std::string_view* keys_;
    std::size_t count_;
    bool given_[most_keys + 1] = {};
    std::string_view values_[most_keys + 1];
};

// Names and the lines that defined them.  An open-addressing table, kept
// at most half full, of small slots (part of the name's hash, its place in
// the list) so that a large bench's table stays in cache as far as it can.
class name_lines {
public:
    // The hash of name, its slot asked of memory ahead of add, which a large
    // table would otherwise wait for.
    std::uint32_t ahead(std::string_view name) const {
        const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>()(name));
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
        return hash;
    }

    std::size_t size() const { return names_.size(); }

    // Room for names names, so that the table need not grow as they come.
    void reserve(std::size_t names) {
        std::size_t size = 64;
        while (size < 2 * names) size *= 2;
        if (size <= slots_.size()) return;
        std::vector<slot> old(size);
        old.swap(slots_);
        move_slots(old);
        names_.reserve(names);
    }

    // each(name, hash, line) for every name whose hash wanted(hash) takes,
    // in the order they were added.
    template <class Wanted, class Each>
    void for_each_name(Wanted wanted, Each each) const {
        for (const entry& name : names_) {
            if (wanted(name.hash)) each(name.name, name.hash, name.line);
        }
    }

    // Adds name (a view into text that outlives the table), defined at line,
    // hash from ahead; answers 0, or the line of the name's earlier
    // definition (which stays).
    int add(std::string_view name, std::uint32_t hash, int line) {
        if (2 * (names_.size() + 1) > slots_.size()) grow();
        slot& place = slot_of(name, hash);
        if (place.index != 0) return names_[place.index - 1].line;
        names_.push_back({name, line, hash});
        place = {hash, static_cast<std::uint32_t>(names_.size())};
        return 0;
    }

private:
    struct slot {
        std::uint32_t hash = 0;
        std::uint32_t index = 0;  // 1 on into names_; 0: empty
    };
    struct entry {
        std::string_view name;
        int line;
        std::uint32_t hash;  // in room that the line leaves
    };

    // The slot holding name, or the empty one where it would go.
    slot& slot_of(std::string_view name, std::uint32_t hash) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            slot& place = slots_[at];
            if (place.index == 0 || (place.hash == hash && names_[place.index - 1].name == name)) return place;
        }
    }

    void grow() {
        std::vector<slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        move_slots(old);
    }
    // The taken slots of old into the (empty, larger) table.
    void move_slots(const std::vector<slot>& old) {
        const std::size_t mask = slots_.size() - 1;
        for (const slot& taken : old) {
            if (taken.index == 0) continue;
            std::size_t at = taken.hash & mask;
            while (slots_[at].index != 0) at = (at + 1) & mask;
            slots_[at] = taken;
        }
    }

    std::vector<slot> slots_;  // a power of two of them
    std::vector<entry> names_;
};

class line_parser;

// The list of a bench that a statement adds to, one a statement at most.
enum class fills { nothing, sources, instances, probes };

// One statement of the format: its keyword, the member that reads it and
// the list it adds to.
struct statement_kind {
    std::string_view keyword;
    void (line_parser::*read)(words args);
    fills list;
};

class line_parser {
public:
    line_parser(const std::string& file, diagnostics& found, bench& result)
        : file_(file), found_(found), result_(result) {}

    // line_words: the keyword and the words after it.
    void statement(int line, words line_words);

    void error(int line, const std::string& message) { found_.push_back({file_, line, false, message}); }

    static const std::vector<statement_kind>& kinds();

    // Room for the names of instances instances.
    void expect_instances(std::size_t instances) { instance_lines_.reserve(instances); }
    // The names of the instances read and their lines, the reading over.
    name_lines take_instance_names() { return std::move(instance_lines_); }

private:
    void error(const std::string& message) { error(line_, message); }
    void warning(const std::string& message) { found_.push_back({file_, line_, true, message}); }

    bool net_name(std::string_view name, const char* what = "net") {
        if (valid_name(name)) return true;
        invalid_name(name, what);
        return false;
    }
    // Kept out of line, so that the check of a valid name stays small.
    __attribute__((noinline, cold)) void invalid_name(std::string_view name, const char* what) {
        error("'" + name + "' is not a valid " + what +
              " name (letters, digits, '_', '.', '[' and ']', not starting with a digit)");
    }

    // Reports what reading a number found, prefixed by what it is (what
    // followed by name).
    bool reported(const numbers::reading& read, const char* what, std::string_view name = {}) {
        if (read.ok() && read.warning.empty()) return true;
        const std::string prefix = what + name + ": ";
        if (!read.ok()) {
            error(prefix + read.error);
            return false;
        }
        warning(prefix + read.warning);
        return true;
    }

    bool number(std::string_view text, double& value, const char* what, std::string_view name = {}) {
        return reported(numbers::read_real(text, value), what, name);
    }

    bool whole(std::string_view text, std::int64_t least, std::int64_t most, std::int64_t& value,
               const char* what) {
        return reported(numbers::read_whole(text, least, most, value), what);
    }

    // key=value words into out; reports unknown, repeated and missing keys,
    // the first required of out's keys being the ones that must be given.
    bool options(words given_words, std::size_t required, option_values& out, const char* statement) {
        bool ok = true;
        for (const auto& word : given_words) {
            const auto equals = word.find('=');
            if (equals == std::string_view::npos || equals == 0) {
                error(statement + std::string(": expected key=value, got '") + word + "'");
                ok = false;
                continue;
            }
            const std::string_view key = word.substr(0, equals);
            const std::size_t place = out.place_of(key);
            if (place == out.key_count()) {
                error(statement + std::string(": unknown option '") + key + "'; the options are " +
                      joined(words(out.keys(), out.key_count())));
                ok = false;
                continue;
            }
            if (!out.set(place, word.substr(equals + 1))) {
                error(statement + std::string(": option '") + key + "' given twice");
                ok = false;
            }
        }
        for (std::size_t place = 0; place < required; ++place) {
            const std::string_view key = out.keys()[place];
            if (!out.has(key)) {
                error(statement + std::string(": option ") + key + "= is missing");
                ok = false;
            }
        }
        return ok;
    }

    bool arity(words args, std::size_t at_least, const char* usage) {
        if (args.size() >= at_least) return true;
        error(std::string("too few words; the form is '") + usage + "'");
        return false;
    }

    void add(source s) {
        s.line = line_;
        result_.sources.push_back(std::move(s));
    }

    void steps(words args);
    void constant(words args);
    void clock(words args);
    void pattern(words args);
    void bits(words args);
    void random(words args);
    void complex(words args);
    void fixed(words args);
    void instance(words args);
    void probe(words args);
    void input(words args);
    void output(words args);
    void tunable(words args);

    bool format_code(const option_values& given, const char* key, const std::map<std::string, int>& names,
                     int& out);
    bool instance_parameter(std::string_view word, sdlm::bench::instance& inst);

    const std::string& file_;
    diagnostics& found_;
    bench& result_;
    name_lines instance_lines_;
    int line_ = 0;
};

const std::vector<statement_kind>& line_parser::kinds() {
    static const std::vector<statement_kind> table = {
        {"steps", &line_parser::steps, fills::nothing},       {"const", &line_parser::constant, fills::sources},
        {"clock", &line_parser::clock, fills::sources},       {"pattern", &line_parser::pattern, fills::sources},
        {"bits", &line_parser::bits, fills::sources},         {"random", &line_parser::random, fills::sources},
        {"complex", &line_parser::complex, fills::sources},   {"fixed", &line_parser::fixed, fills::sources},
        {"inst", &line_parser::instance, fills::instances},   {"probe", &line_parser::probe, fills::probes},
        {"input", &line_parser::input, fills::sources},       {"output", &line_parser::output, fills::nothing},
        {"tunable", &line_parser::tunable, fills::nothing},
    };
    return table;
}

void line_parser::statement(int line, words line_words) {
    line_ = line;
    const std::string_view keyword = line_words[0];
    const words args = line_words.from(1);
    for (const auto& kind : kinds()) {
        if (same_short(keyword, kind.keyword)) return (this->*kind.read)(args);
    }
    std::vector<std::string_view> keywords;
    for (const auto& kind : kinds()) keywords.push_back(kind.keyword);
    error("unknown statement '" + keyword + "'; the statements are " + joined(keywords));
}

void line_parser::steps(words args) {
    if (args.size() != 1) return error("the form is 'steps N'");
    std::int64_t n = 0;
    if (!whole(args[0], 1, most_steps, n, "steps")) return;
    if (result_.steps_line != 0) {
        return error("steps given twice (first at line " + std::to_string(result_.steps_line) + ")");
    }
    result_.steps = n;
    result_.steps_line = line_;
}

void line_parser::constant(words args) {
    if (args.size() != 2) return error("the form is 'const NET VALUE'");
    source s;
    s.kind = source_kind::constant;
    if (!net_name(args[0]) || !number(args[1], s.value, "const")) return;
    s.net = args[0];
    add(std::move(s));
}

void line_parser::clock(words args) {
    if (!arity(args, 2, "clock NET period=P [high=H] [phase=K]")) return;
    if (!net_name(args[0])) return;
    static constexpr std::string_view keys[] = {"period", "high", "phase"};
    option_values given(keys, std::size(keys));
    if (!options(args.from(1), 1, given, "clock")) return;
    source s;
    s.kind = source_kind::clock;
    s.net = args[0];
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    if (!whole(given["period"], 1, most, s.period, "clock period")) return;
    s.high = s.period / 2;
    if (given.has("high") && !whole(given["high"], 0, s.period, s.high, "clock high")) return;
    if (given.has("phase")) {
        if (!whole(given["phase"], std::numeric_limits<std::int64_t>::min(), most, s.phase, "clock phase")) return;
        s.phase %= s.period;
        if (s.phase < 0) s.phase += s.period;
    }
    add(std::move(s));
}

// The source of a pattern or bits statement: its net, and whether a closing
// 'repeat' starts it again; answers the end of its value words.
std::size_t start_pattern(words args, source& s) {
    s.kind = source_kind::pattern;
    s.net = args[0];
    std::size_t end = args.size();
    if (args.back() == "repeat") {
        s.repeat = true;
        --end;
    }
    return end;
}

void line_parser::pattern(words args) {
    if (!arity(args, 2, "pattern NET V0 V1 ... [repeat]")) return;
    if (!net_name(args[0])) return;
    source s;
    const std::size_t end = start_pattern(args, s);
    if (end < 2) return error("pattern: no values; the form is 'pattern NET V0 V1 ... [repeat]'");
    for (std::size_t i = 1; i < end; ++i) {
        double v = 0.0;
        if (!number(args[i], v, "pattern")) return;
        s.values.push_back(v);
    }
    add(std::move(s));
}

void line_parser::bits(words args) {
    if (!arity(args, 2, "bits NET 0110... [repeat]")) return;
    if (!net_name(args[0])) return;
    source s;
    const std::size_t end = start_pattern(args, s);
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

void line_parser::random(words args) {
    if (!arity(args, 2, "random NET seed=S [p=0.5]")) return;
    if (!net_name(args[0])) return;
    static constexpr std::string_view keys[] = {"seed", "p"};
    option_values given(keys, std::size(keys));
    if (!options(args.from(1), 1, given, "random")) return;
    source s;
    s.kind = source_kind::random;
    s.net = args[0];
    s.seed = 0;
    s.probability = 0.5;
    if (!reported(numbers::read_unsigned(given["seed"], s.seed), "random seed")) return;
    if (given.has("p")) {
        if (!number(given["p"], s.probability, "random p")) return;
        if (!(s.probability >= 0.0 && s.probability <= 1.0)) {
            return error("random: p must lie between 0 and 1, got " + given["p"]);
        }
    }
    add(std::move(s));
}

void line_parser::complex(words args) {
    if (args.size() != 3) return error("the form is 'complex NET RE IM'");
    source s;
    s.kind = source_kind::complex;
    s.imaginary = 0.0;
    if (!net_name(args[0]) || !number(args[1], s.value, "complex real part") ||
        !number(args[2], s.imaginary, "complex imaginary part")) {
        return;
    }
    s.net = args[0];
    add(std::move(s));
}

bool line_parser::format_code(const option_values& given, const char* key, const std::map<std::string, int>& names,
                              int& out) {
    const std::string_view text = given[key];
    const auto named = names.find(std::string(text));
    if (named != names.end()) {
        out = named->second;
        return true;
    }
    std::int64_t value = 0;
    const numbers::reading read = numbers::read_whole(text, INT32_MIN, INT32_MAX, value);
    if (!read.ok()) {
        std::vector<std::string> list;
        for (const auto& entry : names) list.push_back(entry.first);
        error("fixed " + std::string(key) + ": " + read.error + (names.empty() ? "" : "; the names are " + joined(list)));
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

void line_parser::fixed(words args) {
    const char* usage = "fixed NET VALUE word=W frac=F overflow=O rounding=R signed=S";
    if (!arity(args, 2, usage)) return;
    source s;
    s.kind = source_kind::fixed;
    s.format = fixed_format{};
    if (!net_name(args[0]) || !number(args[1], s.value, "fixed")) return;
    s.net = args[0];
    static constexpr std::string_view keys[] = {"word", "frac", "overflow", "rounding", "signed"};
    option_values given(keys, std::size(keys));
    if (!options(args.from(2), std::size(keys), given, "fixed")) return;
    bool ok = format_code(given, "word", {}, s.format.word_length);
    ok = format_code(given, "frac", {}, s.format.fraction_length) && ok;
    ok = format_code(given, "overflow", {{"wrap", 0}, {"saturate", 1}, {"zero", 2}}, s.format.overflow_mode) && ok;
    ok = format_code(given, "rounding", {{"floor", 0}, {"nearest", 1}, {"zero", 2}}, s.format.rounding_mode) && ok;
    ok = format_code(given, "signed", {{"yes", 0}, {"no", 1}}, s.format.signedness) && ok;
    if (ok) add(std::move(s));
}

// One PARAM=VALUE word of an instance; false after an error.
bool line_parser::instance_parameter(std::string_view word, sdlm::bench::instance& inst) {
    parameter p;
    const auto equals = word.find('=');
    p.name = word.substr(0, equals);
    p.text = word.substr(equals + 1);
    if (p.name.empty()) {
        error("parameter '" + word + "' has no name");
        return false;
    }
    if (!valid_name(p.name)) {
        error("'" + p.name + "' is not a valid parameter name (letters, digits and '_', not starting with a digit)");
        return false;
    }
    for (const auto& earlier : inst.parameters) {
        if (earlier.name == p.name) {
            error("parameter " + p.name + " given twice on instance '" + inst.name + "' (" + earlier.name + "=" +
                  earlier.text + ", then " + word + ")");
            return false;
        }
    }
    if (!number(p.text, p.value, "parameter ", p.name)) return false;
    inst.parameters.push_back(std::move(p));
    return true;
}

void line_parser::instance(words args) {
    const char* usage = "inst NAME TYPE IN0 IN1 ... -> OUT0 OUT1 ... [PARAM=VALUE ...]";
    if (!arity(args, 3, usage)) return;
    const std::uint32_t name_hash = instance_lines_.ahead(args[0]);
    sdlm::bench::instance inst;
    inst.line = line_;
    inst.name = args[0];
    inst.type = args[1];
    if (!net_name(inst.name, "instance")) return;
    if (!valid_name(inst.type)) return error("'" + inst.type + "' is not a model type name");
    const std::size_t arrow = static_cast<std::size_t>(std::find(args.begin() + 2, args.end(), "->") - args.begin());
    inst.inputs.reserve(arrow - 2);
    if (arrow < args.size()) inst.outputs.reserve(args.size() - arrow - 1);
    std::size_t i = 2;
    bool ok = true;
    for (; i < args.size() && args[i] != "->"; ++i) {
        if (args[i].find("->") != std::string_view::npos) {
            return error("write '->' as a word of its own, with blanks around it, in '" + args[i] + "'");
        }
        if (args[i].find('=') != std::string_view::npos) {
            return error("parameter '" + args[i] + "' before '->'; the form is '" + usage + "'");
        }
        ok = net_name(args[i]) && ok;
        inst.inputs.emplace_back(args[i]);
    }
    if (i == args.size()) {
        return error("expected '->' between the input and the output nets; the form is '" + std::string(usage) + "'");
    }
    for (++i; i < args.size(); ++i) {
        const std::string_view word = args[i];
        if (word.find('=') != std::string_view::npos) {
            ok = instance_parameter(word, inst) && ok;
            continue;
        }
        if (!inst.parameters.empty()) {
            return error("output net '" + word + "' after a parameter; outputs come before the parameters");
        }
        if (word != unconnected) ok = net_name(word) && ok;
        inst.outputs.emplace_back(word);
    }
    if (!ok) return;
    const int earlier = instance_lines_.add(args[0], name_hash, inst.line);
    if (earlier != 0) {
        return error("instance '" + inst.name + "' is already defined at line " + std::to_string(earlier));
    }
    result_.instances.push_back(std::move(inst));
}

void line_parser::probe(words args) {
    if (args.empty()) return error("the form is 'probe NET ...'");
    for (const auto& net : args) {
        if (!net_name(net)) continue;
        result_.probes.push_back({line_, std::string(net)});
    }
}

void line_parser::input(words args) {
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

void line_parser::output(words args) {
    if (args.empty()) return error("the form is 'output NET ...'");
    for (const auto& net : args) {
        if (net_name(net)) result_.outputs.push_back({line_, std::string(net)});
    }
}

void line_parser::tunable(words args) {
    if (args.empty()) return error("the form is 'tunable INSTANCE.PARAMETER ...'");
    for (const auto& word : args) {
        const auto dot = word.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == word.size() || !valid_name(word)) {
            error("tunable: '" + word + "' is not INSTANCE.PARAMETER");
            continue;
        }
        result_.tunables.push_back({line_, std::string(word.substr(0, dot)), std::string(word.substr(dot + 1))});
    }
}

// Splits a line (no line end in it) into its words, separated by ASCII
// white space, up to a '#' that starts a comment; answers the place of the
// first control byte before the comment (a tab and other white space aside),
// the words then being cut short, or npos.
std::size_t split_words(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    constexpr std::size_t none = std::string_view::npos;
    std::size_t start = none;
    std::size_t at = 0;
    for (; at < line.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(line[at]);
        if (c > ' ' && c != 0x7F) {
            if (c == '#') break;
            if (start == none) start = at;
            continue;
        }
        if (!ascii::is_space(line[at])) return at;
        if (start != none) out.push_back(line.substr(start, at - start));
        start = none;
    }
    if (start != none) out.push_back(line.substr(start, at - start));
    return none;
}

// Calls each(number, line) for every line of text, without its end (LF,
// CR LF or CR); answers the number of lines.
// text_start: whether text begins the file, where a byte-order mark may be.
template <class Each>
int for_each_line(std::string_view text, Each&& each, bool text_start = true) {
    std::size_t at = text_start && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a UTF-8 byte-order mark
    int number = 0;
    const std::string_view whole_text = text;
    const char* const first = text.data();
    while (at < text.size()) {
        // The line ends at the first LF or CR: both looked for with memchr,
        // which goes many bytes at a time.
        const void* line_feed = std::memchr(first + at, '\n', text.size() - at);
        std::size_t stop = line_feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - first)
                                                : text.size();
        if (const void* carriage_return = std::memchr(first + at, '\r', stop - at)) {
            stop = static_cast<std::size_t>(static_cast<const char*>(carriage_return) - first);
        }
        each(++number, whole_text.substr(at, stop - at));
        at = stop;
        if (at < text.size()) at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    }
    return number;
}

// The list that a line starting with keyword adds to.
fills list_of(std::string_view keyword) {
    for (const auto& kind : line_parser::kinds()) {
        if (keyword == kind.keyword) return kind.list;
    }
    return fills::nothing;
}

// The statements of text of each list, counted by the first word of each
// LF line: a guess, exact for a bench that reads without a diagnostic, has
// LF or CR LF line ends and one net to a probe line.
struct statement_counts {
    std::size_t of[4] = {};  // by fills
    std::size_t operator[](fills list) const { return of[static_cast<int>(list)]; }
};

statement_counts count_statements(std::string_view text) {
    statement_counts counts;
    for (std::size_t at = 0; at < text.size();) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        std::size_t end = at;
        while (end < text.size() && ascii::is_letter(text[end])) ++end;
        ++counts.of[static_cast<int>(list_of(text.substr(at, end - at)))];
        const void* line_end = std::memchr(text.data() + end, '\n', text.size() - end);
        at = line_end == nullptr ? text.size()
                                 : static_cast<std::size_t>(static_cast<const char*>(line_end) - text.data()) + 1;
    }
    return counts;
}

// Room for the statements counted: it spares a large bench's lists their
// regrowth, and is never more than the statements of each kind that the
// text could hold.
void reserve_for(const statement_counts& counts, bench& result) {
    result.sources.reserve(counts[fills::sources]);
    result.instances.reserve(counts[fills::instances]);
    result.probes.reserve(counts[fills::probes]);
}

// The statements of text into result, the lines numbered from 1 on; answers
// the number of lines.  text_start: whether text begins the file.
int parse_lines(std::string_view text, bool text_start, const statement_counts& counts, bench& result,
                line_parser& parser) {
    reserve_for(counts, result);
    parser.expect_instances(counts[fills::instances]);
    std::vector<std::string_view> line_words;
    const int lines = for_each_line(text, [&](int number, std::string_view line) {
        const std::size_t control = split_words(line, line_words);
        if (control != std::string_view::npos) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned char>(line[control]));
            parser.error(number, std::string("the control byte ") + code + " at column " +
                                     std::to_string(control + 1) + " has no place in a bench");
            return;
        }
        if (!line_words.empty()) parser.statement(number, words(line_words.data(), line_words.size()));
    }, text_start);
    return lines;
}

// The serial reading of text: every check as it goes, line by line.
bench parse_in_order(std::string_view text, const std::string& file, diagnostics& found) {
    bench result;
    result.file = file;
    line_parser parser(file, found, result);
    const int lines = parse_lines(text, true, count_statements(text), result, parser);
    if (result.sources.empty() && result.instances.empty() && !has_errors(found)) {
        parser.error(std::max(lines, 1), "the bench has no source and no instance, so there is nothing to run");
    }
    check_parameters(result, found);
    return result;
}

// A text shorter than this is read on one thread: its parts would take
// longer to start than to read.
constexpr std::size_t parallel_parse_least_bytes = std::size_t{1} << 20;
// The parts a thread of a threaded read, at most.
constexpr unsigned parts_a_thread = 4;

// A part of a bench's text, read on a thread of its own, its lines numbered
// from 1 on.
struct text_part {
    std::string_view text;
    statement_counts counts;
    bench statements;
    diagnostics found;
    int lines = 0;
    name_lines instance_names;  // of its statements, with their lines
};

// text cut after a line feed into at most count parts of at least least
// bytes each.
std::vector<text_part> cut_at_lines(std::string_view text, std::size_t count, std::size_t least) {
    count = std::max<std::size_t>(1, std::min(count, text.size() / least));
    std::vector<text_part> parts;
    std::size_t begin = 0;
    for (std::size_t k = 1; k <= count && begin < text.size(); ++k) {
        std::size_t end = k == count ? text.size() : text.size() / count * k;
        if (end < text.size()) {
            const void* line_feed = std::memchr(text.data() + std::max(end, begin), '\n', text.size() - std::max(end, begin));
            end = line_feed == nullptr ? text.size()
                                       : static_cast<std::size_t>(static_cast<const char*>(line_feed) - text.data()) + 1;
        }
        parts.push_back({text.substr(begin, end - begin), {}, {}, {}, 0, {}});
        begin = end;
    }
    return parts;
}

// Every part's list (part.*list) moved to its place in result's
// (result.*list), the parts shared among at most threads threads (one for
// a short list: the outputs and tunables mostly have none), its items'
// lines numbered on from the lines of the parts before (first_lines, by
// part); the list sized once to its full size (already, when the parts'
// counts were right: see parse_in_parts).
template <class Item>
void join(std::vector<text_part>& parts, const std::vector<int>& first_lines, std::vector<Item> bench::*list,
          bench& result, unsigned threads) {
    std::vector<std::size_t> first(parts.size() + 1, 0);
    for (std::size_t k = 0; k < parts.size(); ++k) first[k + 1] = first[k] + (parts[k].statements.*list).size();
    std::vector<Item>& all = result.*list;
    all.resize(first.back());
    const unsigned movers = chunk_count(first.back(), threads) > 1 ? threads : 1;
    for_each_taken(parts.size(), movers, [&](std::size_t k) {
        std::vector<Item>& own = parts[k].statements.*list;
        for (Item& item : own) item.line += first_lines[k];
        std::move(own.begin(), own.end(), all.begin() + static_cast<std::ptrdiff_t>(first[k]));
        std::vector<Item>().swap(own);
    });
}

// The statements of each list that the parts counted, in all.
statement_counts total_of(const std::vector<text_part>& parts) {
    statement_counts total;
    for (const text_part& part : parts) {
        for (std::size_t list = 0; list < std::size(total.of); ++list) total.of[list] += part.counts.of[list];
    }
    return total;
}

// Whether an instance of one part shares its name with one of another
// (each part found its own repeats as it read): the names shared out among
// threads by their hashes, each thread looking for repeats among its share
// of every part's table of names.  Only the tables are read, and the names
// whose hashes meet.
bool repeats_across_parts(const std::vector<text_part>& parts, unsigned threads) {
    const std::size_t shares = std::max(1u, threads);
    std::size_t names = 0;
    for (const text_part& part : parts) names += part.instance_names.size();
    std::vector<char> repeated(shares, 0);
    for_each_chunk(shares, shares, [&](std::size_t share, std::size_t, std::size_t) {
        name_lines seen;
        seen.reserve(names / shares + names / shares / 8);
        // The thread's own flag, written to repeated once: the flags of
        // all threads share a cache line, which a write at every name
        // would send from core to core.
        bool found = false;
        // A hash's share from its top byte, scaled rather than divided: a
        // division at every slot of every table was most of the check.
        const auto in_share = [&](std::uint32_t hash) { return !found && ((hash >> 24) * shares >> 8) == share; };
        for (const text_part& part : parts) {
            part.instance_names.for_each_name(in_share, [&](std::string_view name, std::uint32_t hash, int line) {
                found = seen.add(name, hash, line) != 0;
            });
        }
        repeated[share] = found;
    });
    return std::find(repeated.begin(), repeated.end(), 1) != repeated.end();
}

// Each part of text read, its lines numbered from 1, the parts taken in
// turn by at most threads threads.
void read_parts(std::vector<text_part>& parts, const std::string& file, unsigned threads) {
    for_each_taken(parts.size(), threads, [&](std::size_t k) {
        text_part& part = parts[k];
        part.statements.file = file;
        line_parser parser(file, part.found, part.statements);
        part.lines = parse_lines(part.text, k == 0, part.counts, part.statements, parser);
        part.instance_names = parser.take_instance_names();
    });
}

// The parts read into result, all but their sources, with the lines before
// each part (first_lines, by part); false as for parse_in_parts.
bool join_all_but_the_sources(std::vector<text_part>& parts, const std::string& file, unsigned threads,
                              bench& result, std::vector<int>& first_lines) {
    int lines = 0, steps_given = 0;
    std::size_t sources = 0;
    for (text_part& part : parts) {
        if (!part.found.empty()) return false;
        if (part.statements.steps_line != 0 && ++steps_given > 1) return false;
        first_lines.push_back(lines);
        lines += part.lines;
        sources += part.statements.sources.size();
    }
    result.file = file;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (parts[k].statements.steps_line == 0) continue;
        result.steps = parts[k].statements.steps;
        result.steps_line = parts[k].statements.steps_line + first_lines[k];
    }
    join(parts, first_lines, &bench::instances, result, threads);
    join(parts, first_lines, &bench::probes, result, threads);
    join(parts, first_lines, &bench::outputs, result, threads);
    join(parts, first_lines, &bench::tunables, result, threads);
    if (sources == 0 && result.instances.empty()) return false;
    return !repeats_across_parts(parts, threads);
}

// The parts of text read at once on threads threads and joined in order.
// Answers false when the joined statements might not be what a reading in
// order makes: when any part found anything to say, or the parts together
// hold what only a reading in order reports (steps twice, an instance name
// twice, nothing to run).  The bench is then read again, in order.
//
// The large lists are made to the sizes that the parts counted while the
// parts are read, since making a list of a million items is mostly the
// kernel's work of giving it fresh pages, which would otherwise wait until
// the parts were read and then hold up the join.  The sources, the longest
// list where a gate reads two of them, are made on a thread of their own
// for all of the read: the other lists' join and the check for repeated
// names need not wait for them.
bool parse_in_parts(std::string_view text, const std::string& file, unsigned threads, bench& result) {
    // More parts than threads, taken in turn: the statements of a bench
    // differ in cost (an instance costs several of its sources), and a part
    // a thread would leave most threads waiting for the costliest part.
    std::vector<text_part> parts = cut_at_lines(text, parts_a_thread * threads, parallel_parse_least_bytes / 4);
    for_each_taken(parts.size(), threads, [&](std::size_t k) { parts[k].counts = count_statements(parts[k].text); });
    const statement_counts total = total_of(parts);
    std::vector<int> first_lines;  // by part: the lines before it
    bool joined = false;
    side_by_side([&] { result.sources.resize(total[fills::sources]); }, [&] {
        const auto make_other_lists = [&] {
            result.instances.resize(total[fills::instances]);
            result.probes.resize(total[fills::probes]);
        };
        side_by_side(make_other_lists, [&] { read_parts(parts, file, threads); });
        joined = join_all_but_the_sources(parts, file, threads, result, first_lines);
    });
    if (!joined) return false;
    join(parts, first_lines, &bench::sources, result, threads);
    return true;
}

}  // namespace

bench parse(std::string_view text, const std::string& file, diagnostics& found, unsigned threads) {
    if (threads > 1 && text.size() >= parallel_parse_least_bytes) {
        bench result;
        if (parse_in_parts(text, file, threads, result)) {
            check_parameters(result, found, threads);
            return result;
        }
    }
    return parse_in_order(text, file, found);
}

namespace {

// The file descriptor of an open file, closed as it goes.
struct open_file {
    int descriptor;
    ~open_file() {
        if (descriptor >= 0) ::close(descriptor);
    }
};

// Reads bytes bytes of fd, from offset on, into into; false when a read
// fails or ends early.
bool read_exactly(int fd, char* into, std::size_t bytes, off_t offset) {
    while (bytes > 0) {
        const ssize_t got = ::pread(fd, into, bytes, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        bytes -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

// The whole of a large regular file, read in parts on at most threads
// threads (the kernel copies each thread's part while it copies the
// others'), its length in size; null when the file is small, not a
// regular file, too large for memory at once, or not read whole at the
// length it had (it changed meanwhile, or a read failed): load reads it
// then as any other file, and reports what fails.
std::unique_ptr<char[]> contents_in_parts(const std::string& path, unsigned threads, std::size_t& size) {
    // Not blocking: should the path be a named pipe by now, opening it
    // waits for no writer.
    const open_file file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat info {};
    if (file.descriptor < 0 || ::fstat(file.descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size < static_cast<off_t>(parallel_parse_least_bytes)) {
        return nullptr;
    }
    size = static_cast<std::size_t>(info.st_size);
    std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
    if (!text) return nullptr;
    const std::size_t chunks = chunk_count(size, threads, parallel_parse_least_bytes);
    std::vector<char> read(chunks, 0);
    for_each_chunk(size, chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
        read[chunk] = read_exactly(file.descriptor, text.get() + first, last - first, static_cast<off_t>(first));
    });
    char more = 0;
    const bool whole = std::find(read.begin(), read.end(), 0) == read.end() &&
                       ::pread(file.descriptor, &more, 1, static_cast<off_t>(size)) == 0;
    return whole ? std::move(text) : nullptr;
}

}  // namespace

bench load(const std::string& path, diagnostics& found, unsigned threads) {
    const bool standard_input = path == "-";
    const std::string name = standard_input ? standard_input_name : path;
    if (!standard_input && threads > 1) {
        std::size_t size = 0;
        const std::unique_ptr<char[]> text = contents_in_parts(path, threads, size);
        if (text) return parse(std::string_view(text.get(), size), name, found, threads);
    }
    std::string text;
    const int error = standard_input ? read_to_end(STDIN_FILENO, text) : read_whole_file(path, text);
    if (error != 0) {
        found.push_back({name, 0, false, std::string("cannot read the bench: ") + std::strerror(error)});
        bench empty;
        empty.file = name;
        return empty;
    }
    return parse(text, name, found, threads);
}

}  // namespace sdlm::bench
