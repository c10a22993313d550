// A large bench read in parts on several threads gives every statement and
// every diagnostic that a reading on one thread gives, in the same order and
// with the same line numbers, whatever the bench holds and wherever.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "first_difference.hpp"
#include "sdlm/bench.hpp"

namespace sdlm::bench {
namespace {

// How the lines of a large bench end, and how many nets a probe line
// lists: the parts are counted by their LF lines ahead of the reading, and
// lines of CR alone or probes of several nets make those counts fall short.
enum class lines_of { every_kind, line_feed_only };

// Every statement of every kind, with line ends of each kind and blank and
// comment lines between, over enough lines (a few megabytes) to be read in
// parts; insert(line) may add a line after any statement group.
template <class Insert>
std::string large_bench(std::size_t groups, Insert insert, lines_of kind = lines_of::every_kind) {
    const bool mixed = kind == lines_of::every_kind;
    std::ostringstream text;
    text << "\xEF\xBB\xBF# a bench of every statement\nsteps 12\r\n";
    for (std::size_t g = 0; g < groups; ++g) {
        const std::string n = std::to_string(g);
        const char* end = !mixed ? "\n" : g % 3 == 0 ? "\r\n" : (g % 7 == 0 ? "\r" : "\n");
        text << "const k" << n << " " << g % 2 << end << "clock c" << n << " period=" << 2 + g % 4 << " phase=1" << end
             << "pattern p" << n << " 0 1 1" << (g % 2 ? " repeat" : "") << end << "bits b" << n << " 01_1" << end
             << "random r" << n << " seed=" << g << " p=0.25" << end << "complex z" << n << " 1 -2" << end
             << "fixed f" << n << " 0.5 word=8 frac=4 overflow=saturate rounding=2 signed=no" << end << "input in" << n
             << (g % 2 ? " boolean" : "") << end << "\n   # comment " << n << end
             << "inst g" << n << " dand k" << n << " c" << n << " -> y" << n << " - RIN1=1e3" << end << "inst d" << n
             << " divn c" << n << " -> q" << n << " N=" << 2 + g % 5 << end << "probe y" << n << (mixed ? " q" : end) << (mixed ? n : "probe q" + n) << end
             << "output y" << n << end << "tunable g" << n << ".RIN1" << end;
        insert(text, g);
    }
    return text.str();
}

// The fields that only the source's kind holds.
std::string fields_of_kind(const source& s) {
    std::ostringstream text;
    text.precision(17);
    switch (s.kind) {
        case source_kind::clock:
            text << s.period << " " << s.high << " " << s.phase;
            break;
        case source_kind::random:
            text << s.seed << " " << s.probability;
            break;
        case source_kind::complex:
            text << s.imaginary;
            break;
        case source_kind::fixed:
            text << s.format.word_length << " " << s.format.fraction_length << " " << s.format.overflow_mode << " "
                 << s.format.rounding_mode << " " << s.format.signedness;
            break;
        default:
            break;
    }
    return text.str();
}

std::string described(const bench& b, const diagnostics& found) {
    std::ostringstream text;
    text.precision(17);
    text << b.file << " steps " << b.steps << " at " << b.steps_line << "\n";
    for (const source& s : b.sources) {
        text << "source " << s.line << " " << s.net << " " << static_cast<int>(s.kind) << " " << s.value << " "
             << s.repeat << s.boolean << " " << fields_of_kind(s);
        for (const double v : s.values) text << " " << v;
        text << "\n";
    }
    for (const instance& i : b.instances) {
        text << "instance " << i.line << " " << i.name << " " << i.type;
        for (const auto& net : i.inputs) text << " " << net;
        text << " ->";
        for (const auto& net : i.outputs) text << " " << net;
        for (const auto& p : i.parameters) text << " " << p.name << "=" << p.text << "=" << p.value;
        text << "\n";
    }
    for (const probe& p : b.probes) text << "probe " << p.line << " " << p.net << "\n";
    for (const probe& p : b.outputs) text << "output " << p.line << " " << p.net << "\n";
    for (const tunable& t : b.tunables) text << "tunable " << t.line << " " << t.instance << "." << t.parameter << "\n";
    for (const diagnostic& d : found) text << d.text() << "\n";
    return text.str();
}

std::string read_on(const std::string& text, unsigned threads) {
    diagnostics found;
    const bench b = parse(text, "large.bench", found, threads);
    return described(b, found);
}

void expect_same_on_threads(const std::string& text) {
    ASSERT_GT(text.size(), std::size_t{2} << 20) << "too small to be read in parts";
    const std::string one = read_on(text, 1);
    for (const unsigned threads : {2u, 4u, 7u}) {
        EXPECT_EQ(sdlm::testing::first_difference(one, read_on(text, threads)), "") << threads << " threads";
    }
}

TEST(ThreadedParse, CleanBenchGivesTheSameStatements) {
    for (const lines_of kind : {lines_of::every_kind, lines_of::line_feed_only}) {
        SCOPED_TRACE(kind == lines_of::every_kind ? "line ends of every kind" : "line feeds only");
        expect_same_on_threads(large_bench(12000, [](std::ostream&, std::size_t) {}, kind));
    }
}

TEST(ThreadedParse, StepsAtTheEndKeepTheirLine) {
    // The steps statement then falls in the last part, whose lines are
    // numbered on from the others'.
    std::string text = large_bench(12000, [](std::ostream&, std::size_t) {});
    const std::string steps = "steps 12\r\n";
    text.erase(text.find(steps), steps.size());
    expect_same_on_threads(text + "steps 7\n");
}

TEST(ThreadedParse, ALargeFileReadInPartsReadsAsItsText) {
    // Cut into parts of a MiB and more, each read at once; a line that the
    // parts split must be whole again, so every statement counts.
    const std::string text = large_bench(12000, [](std::ostream& out, std::size_t g) {
        if (g % 1500 == 0) out << "wire w" << g << "\n";  // something to say, with its line
    });
    const std::string path = ::testing::TempDir() + "parts_" + std::to_string(::getpid()) + ".bench";
    std::ofstream(path, std::ios::binary) << text;
    diagnostics found_in_text, found_in_file;
    const std::string from_text = described(parse(text, path, found_in_text), found_in_text);
    for (const unsigned threads : {2u, 7u}) {
        const bench from_file = load(path, found_in_file, threads);
        EXPECT_EQ(sdlm::testing::first_difference(from_text, described(from_file, found_in_file)), "") << threads;
        found_in_file.clear();
    }
    std::remove(path.c_str());
}

// Each case adds its lines to the bench after some groups: faults of a line
// alone, what the instances' parameters show once read, and what only the
// lines together show.
TEST(ThreadedParse, DiagnosticsSpreadOverTheBenchAreTheSame) {
    struct case_ {
        const char* name;
        std::size_t every;  // groups between its lines
        std::string (*line)(std::size_t group);
        std::size_t groups = 12000;
    };
    const case_ cases[] = {
        {"unknown statement", 997, [](std::size_t g) { return "wire w" + std::to_string(g) + "\n"; }},
        {"invalid name and number", 1499, [](std::size_t g) { return "const 9x" + std::to_string(g) + " 1e999\n"; }},
        {"control byte", 2003, [](std::size_t) { return std::string("const cb \x01 1\n"); }},
        // Enough instances (two a group) for the check to share them out
        // in chunks on two threads and more.
        {"parameters checked after the reading", 1201,
         [](std::size_t g) { return "inst w" + std::to_string(g) + " divn c0 -> wy" + std::to_string(g) + " N=1\n"; },
         17000},
        {"instance defined twice far apart", 5500, [](std::size_t) { return std::string("inst g1 inv k1 -> again\n"); }},
        {"steps twice far apart", 6100, [](std::size_t) { return std::string("steps 3\n"); }},
        {"byte-order mark inside", 3001, [](std::size_t) { return std::string("\xEF\xBB\xBFprobe y1\n"); }},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = large_bench(c.groups, [&](std::ostream& out, std::size_t g) {
            if (g % c.every == c.every - 1) out << c.line(g);
        });
        diagnostics found;
        parse(text, "large.bench", found);
        EXPECT_FALSE(found.empty()) << "the case must say something";
        expect_same_on_threads(text);
    }
}

}  // namespace
}  // namespace sdlm::bench
