// Reading benches: what each statement gives, and every error and warning
// named by file and line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "sdlm/bench.hpp"

namespace sdlm::bench {
namespace {

// The fixed name t.bench is what every expected diagnostic below starts with. The bench comes back
// even when found holds errors, so tests can look at both.
bench parsed(const std::string& text, diagnostics& found) { return parse(text, "t.bench", found); }

// Warnings fail this as errors do, since any entry in found adds to the joined text. The check is
// not fatal: the bench is returned in any case, and the caller's own size checks guard its
// indexing.
bench parsed_cleanly(const std::string& text) {
    diagnostics found;
    bench result = parsed(text, found);
    std::string all;
    for (const auto& d : found) all += d.text() + "\n";
    EXPECT_EQ(all, "") << text;
    return result;
}

// The fields a kind holds share their room with other kinds' fields: each
// omitted option still reads as its default, whatever else the text holds.
TEST(Statements, OmittedOptionsTakeTheirDefaults) {
    // Kinds alternate on purpose: clock c follows a random with p=0.125, and random s follows a
    // clock with period=7. A value left over from a neighbouring kind would show up in place of a
    // default.
    const bench b = parsed_cleanly(
        "random r seed=12345678901234567890 p=0.125\n"
        "clock c period=7\n"
        "random s seed=3\n"
        "fixed f -1 word=16 frac=8 overflow=0 rounding=0 signed=0\n"
        "clock d period=5 high=4\n"
        "inst g dand c s -> y\n");
    ASSERT_EQ(b.sources.size(), 5u);
    // This seed is above the largest signed 64-bit number and has more digits than a double can
    // hold, so it comes out exact only when read as an unsigned 64-bit integer.
    EXPECT_EQ(b.sources[0].seed, 12345678901234567890u);
    EXPECT_EQ(b.sources[0].probability, 0.125);
    EXPECT_EQ(b.sources[1].period, 7);
    // The default is half the period rounded down: 7 / 2 gives 3. An explicit high, as on clock d
    // below, replaces it.
    EXPECT_EQ(b.sources[1].high, 3);
    EXPECT_EQ(b.sources[1].phase, 0);
    EXPECT_EQ(b.sources[2].seed, 3u);
    EXPECT_EQ(b.sources[2].probability, 0.5);
    EXPECT_EQ(b.sources[3].format.word_length, 16);
    EXPECT_EQ(b.sources[3].format.signedness, 0);
    EXPECT_EQ(b.sources[4].high, 4);
    EXPECT_EQ(b.sources[4].phase, 0);
}

// The text covers the spellings a number may have: '_' between digits, hexadecimal, binary, an
// exponent, and a fraction without a leading zero. Each statement stands on a line of its own, so
// the line numbers checked below can be counted off from the text.
TEST(Statements, EachStatementGivesItsSourceInstanceOrProbe) {
    const bench b = parsed_cleanly(
        "steps 1_000\n"
        "const k 0x10\n"
        "clock c period=0b110 high=1_0e-1 phase=-1\n"
        "pattern p 0 0.5 1 repeat\n"
        "bits b 01_1\n"
        "random r seed=0b101 p=.25\n"
        "complex z 1 -2\n"
        "fixed f 0.75 word=8 frac=0x4 overflow=saturate rounding=2 signed=no\n"
        "inst g dand k c -> y - RIN1=1e3 ROUT=0b1\n"
        "probe y k\n");
    EXPECT_EQ(b.steps, 1000);
    // Lines count from 1. The line of the steps statement is kept apart from its value, and a
    // second steps statement is reported with the line of the first.
    EXPECT_EQ(b.steps_line, 1);
    // One source for each of const, clock, pattern, bits, random, complex and fixed, in the order
    // of the text; the indices below rely on that order.
    ASSERT_EQ(b.sources.size(), 7u);
    EXPECT_EQ(b.sources[0].value, 16.0);
    const source& clock = b.sources[1];
    EXPECT_EQ(clock.kind, source_kind::clock);
    EXPECT_EQ(clock.period, 6);
    // 1_0e-1 is 10e-1, which is 1: a whole number may be written with an exponent as long as its
    // value is whole.
    EXPECT_EQ(clock.high, 1);
    EXPECT_EQ(clock.phase, 5);  // -1 modulo the period
    EXPECT_EQ(b.sources[2].values, (std::vector<double>{0, 0.5, 1}));
    EXPECT_TRUE(b.sources[2].repeat);
    EXPECT_EQ(b.sources[3].values, (std::vector<double>{0, 1, 1}));
    EXPECT_FALSE(b.sources[3].repeat);
    EXPECT_EQ(b.sources[4].seed, 5u);
    EXPECT_EQ(b.sources[4].probability, 0.25);
    EXPECT_EQ(b.sources[5].imaginary, -2.0);
    const source& fixed = b.sources[6];
    EXPECT_EQ(fixed.format.word_length, 8);
    EXPECT_EQ(fixed.format.fraction_length, 4);
    // The options take a name or a number: saturate is stored as code 1, while rounding=2 is
    // stored as given.
    EXPECT_EQ(fixed.format.overflow_mode, 1);
    EXPECT_EQ(fixed.format.rounding_mode, 2);
    // The field holds a code, not a truth value: signed=no is stored as 1, and signed=0 in the
    // test above as 0.
    EXPECT_EQ(fixed.format.signedness, 1);
    ASSERT_EQ(b.instances.size(), 1u);
    const instance& g = b.instances[0];
    EXPECT_EQ(g.line, 9);
    EXPECT_EQ(g.inputs, (std::vector<std::string>{"k", "c"}));
    // The '-' stays in the list, so an index into outputs still matches the position in the
    // statement.
    EXPECT_EQ(g.outputs, (std::vector<std::string>{"y", "-"}));
    ASSERT_EQ(g.parameters.size(), 2u);
    EXPECT_EQ(g.parameters[0].value, 1000.0);
    // The spelling is kept beside the value because messages quote it: a divn with N=0b1 is
    // reported as N=0b1, not as N=1.
    EXPECT_EQ(g.parameters[0].text, "1e3");
    EXPECT_EQ(g.parameters[1].value, 1.0);
    // One probe statement gives an entry for each net it names, and both entries carry the
    // statement's line.
    ASSERT_EQ(b.probes.size(), 2u);
    EXPECT_EQ(b.probes[1].net, "k");
    EXPECT_EQ(b.probes[1].line, 10);
}

TEST(Lines, EveryLineEndAndAByteOrderMarkAreRead) {
    // The texts end their lines with LF (none after the last), CRLF, CR alone, and LF after a
    // UTF-8 byte order mark. The mark is a literal of its own because the 'c' of const is a
    // hexadecimal digit and would otherwise join the escape before it.
    for (const char* text : {"const a 1\nconst b 0\n# end\nsteps 3", "const a 1\r\nconst b 0\r\n# end\r\nsteps 3\r\n",
                             "const a 1\rconst b 0\r# end\rsteps 3\r", "\xEF\xBB\xBF" "const a 1\nconst b 0\n# x\nsteps 3\n"}) {
        const bench b = parsed_cleanly(text);
        ASSERT_EQ(b.sources.size(), 2u) << text;
        EXPECT_EQ(b.sources[1].net, "b");
        EXPECT_EQ(b.sources[1].line, 2);
        EXPECT_EQ(b.steps, 3);
        EXPECT_EQ(b.steps_line, 4);
    }
}

// One case for both suites below, Errors and Warnings: a bench text and the single diagnostic it
// must give.
struct problem {
    // This also becomes the name of the test, so it must be unique within its suite and hold only
    // letters, digits and '_'.
    const char* what;
    // A std::string rather than a char pointer, since one case holds a zero byte inside its text.
    std::string text;
    int line;
    std::string message;  // the whole diagnostic after "t.bench:LINE: "
};

// Google Test finds this overload by the argument's type and uses it to show the parameter. The
// case's name is enough, and the text, which may hold control bytes, stays out of the listing.
void PrintTo(const problem& p, std::ostream* out) { *out << p.what; }

class Errors : public ::testing::TestWithParam<problem> {};

// Exactly one diagnostic is allowed, so an error must not set off further ones from the same
// mistake.
TEST_P(Errors, NameTheLineAndTheProblem) {
    const problem& p = GetParam();
    diagnostics found;
    parsed(p.text, found);
    // The message is built only when the count is wrong. With none found, the first branch avoids
    // a modulo by zero; with two or more, 1 % size is 1, so the unexpected second diagnostic is
    // shown.
    ASSERT_EQ(found.size(), 1u) << p.text << (found.empty() ? "" : "\n" + found[1 % found.size()].text());
    EXPECT_FALSE(found[0].warning);
    EXPECT_EQ(found[0].text(), "t.bench:" + std::to_string(p.line) + ": " + p.message);
}

const std::string source_line = "const a 1\n";

// Limits are tried just past their edge where possible: 0x1_0000_0000_0000_0000 is 2^64, one above
// the largest seed, and high=5 exceeds a period of 4. A bench with nothing to run is reported at
// its last line, 3 for comments_only. Columns count from 1: the zero byte follows RIN, which fills
// columns 19 to 21, so it is at 22. That byte is added as std::string(1, '\0') because a plain
// literal would end there.
INSTANTIATE_TEST_SUITE_P(
    Cases, Errors,
    ::testing::Values(
        problem{"steps_too_large", "steps 99999999999999999999999\n" + source_line, 1,
                "steps: '99999999999999999999999' is too large; the limit is 1000000000000"},
        problem{"steps_beyond_the_limit", "steps 0x7fffffffffffffff\n" + source_line, 1,
                "steps: '0x7fffffffffffffff' is too large; the limit is 1000000000000"},
        problem{"steps_zero", source_line + "steps 0\n", 2, "steps: '0' is too small; the least allowed is 1"},
        problem{"steps_fraction", source_line + "steps 1.5\n", 2, "steps: '1.5' is not a whole number"},
        problem{"steps_twice", "steps 5\nsteps 6\n" + source_line, 2, "steps given twice (first at line 1)"},
        problem{"steps_form", "steps\n" + source_line, 1, "the form is 'steps N'"},
        problem{"empty", "", 1, "the bench has no source and no instance, so there is nothing to run"},
        problem{"comments_only", "# one\n\n   # two\n", 3,
                "the bench has no source and no instance, so there is nothing to run"},
        problem{"probe_only", "steps 4\nprobe a\n", 2,
                "the bench has no source and no instance, so there is nothing to run"},
        problem{"nul_in_parameter_name", source_line + "inst g inv a -> y RIN" + std::string(1, '\0') + "GARBAGE=5\n", 2,
                "the control byte 0x00 at column 22 has no place in a bench"},
        problem{"escape_byte", source_line + "const \x1b[2Jb 1\n", 2,
                "the control byte 0x1b at column 7 has no place in a bench"},
        problem{"binary_without_digits", "const a 0b_\n", 1, "const: '0b_' is not a number"},
        problem{"overflow_to_infinity", "const a 1e400\n", 1,
                "const: '1e400' is too large; the limit is 1.7976931348623157e+308 (write inf for infinity)"},
        problem{"parameter_overflow", source_line + "inst g inv a -> y RIN=-1e309\n", 2,
                "parameter RIN: '-1e309' is too large; the limit is 1.7976931348623157e+308 (write inf for infinity)"},
        problem{"repeated_parameter", "clock c period=2\ninst d divn c -> y N=3 N=4\n", 2,
                "parameter N given twice on instance 'd' (N=3, then N=4)"},
        problem{"parameter_without_name", source_line + "inst g inv a -> y =4\n", 2, "parameter '=4' has no name"},
        problem{"parameter_name_bytes", source_line + "inst g inv a -> y R\xc3\xa9=4\n", 2,
                "'R\xc3\xa9' is not a valid parameter name (letters, digits and '_', not starting with a digit)"},
        problem{"unknown_statement", source_line + "wire b a\n", 2,
                "unknown statement 'wire'; the statements are steps, const, clock, pattern, bits, random, complex, "
                "fixed, inst, probe, input, output, tunable"},
        problem{"unknown_statement_bytes", source_line + "w\xff\xfe b\n", 2,
                "unknown statement 'w\\xff\\xfe'; the statements are steps, const, clock, pattern, bits, random, "
                "complex, fixed, inst, probe, input, output, tunable"},
        problem{"const_form", "const a\n", 1, "the form is 'const NET VALUE'"},
        problem{"bad_net", "const 9a 1\n", 1,
                "'9a' is not a valid net name (letters, digits, '_', '.', '[' and ']', not starting with a digit)"},
        problem{"clock_period_zero", "clock c period=0\n", 1,
                "clock period: '0' is too small; the least allowed is 1"},
        problem{"clock_high_above_period", "clock c period=4 high=5\n", 1,
                "clock high: '5' is too large; the limit is 4"},
        problem{"clock_phase_text", "clock c period=4 phase=x\n", 1, "clock phase: 'x' is not a number"},
        problem{"clock_option_twice", "clock c period=2 period=3\n", 1, "clock: option 'period' given twice"},
        problem{"clock_unknown_option", "clock c period=2 hi=1\n", 1,
                "clock: unknown option 'hi'; the options are period, high, phase"},
        problem{"clock_not_key_value", "clock c period=2 3\n", 1, "clock: expected key=value, got '3'"},
        problem{"clock_without_period", "clock c high=1\n", 1, "clock: option period= is missing"},
        problem{"pattern_without_values", "pattern p repeat\n", 1,
                "pattern: no values; the form is 'pattern NET V0 V1 ... [repeat]'"},
        problem{"pattern_value", "pattern p 0 1_\n", 1, "pattern: '1_' is not a number"},
        problem{"bits_characters", "bits b 01x\n", 1, "bits: '01x' holds characters other than 0, 1 and _"},
        problem{"bits_none", "bits b __ repeat\n", 1, "bits: no bits; the form is 'bits NET 0110... [repeat]'"},
        problem{"seed_too_large", "random r seed=0x1_0000_0000_0000_0000\n", 1,
                "random seed: '0x1_0000_0000_0000_0000' is outside 0 to 18446744073709551615"},
        problem{"seed_fraction", "random r seed=1.5\n", 1, "random seed: '1.5' is not a whole number"},
        problem{"probability_range", "random r seed=1 p=1.5\n", 1, "random: p must lie between 0 and 1, got 1.5"},
        problem{"probability_nan", "random r seed=1 p=nan\n", 1, "random: p must lie between 0 and 1, got nan"},
        problem{"random_without_seed", "random r p=0.5\n", 1, "random: option seed= is missing"},
        problem{"complex_part", "complex z 1 i\n", 1, "complex imaginary part: 'i' is not a number"},
        problem{"fixed_code", "fixed f 0.5 word=8 frac=4 overflow=clip rounding=floor signed=yes\n", 1,
                "fixed overflow: 'clip' is not a number; the names are saturate, wrap, zero"},
        problem{"fixed_word_range", "fixed f 0.5 word=0x1_0000_0000 frac=4 overflow=0 rounding=0 signed=0\n", 1,
                "fixed word: '0x1_0000_0000' is too large; the limit is 2147483647"},
        problem{"fixed_missing", "fixed f 0.5 word=8 frac=4 overflow=wrap rounding=floor\n", 1,
                "fixed: option signed= is missing"},
        problem{"inst_too_short", source_line + "inst g inv\n", 2,
                "too few words; the form is 'inst NAME TYPE IN0 IN1 ... -> OUT0 OUT1 ... [PARAM=VALUE ...]'"},
        problem{"inst_arrow_glued", source_line + "inst g inv a-> y\n", 2,
                "write '->' as a word of its own, with blanks around it, in 'a->'"},
        problem{"inst_parameter_before_arrow", source_line + "inst g inv a N=1 -> y\n", 2,
                "parameter 'N=1' before '->'; the form is 'inst NAME TYPE IN0 IN1 ... -> OUT0 OUT1 ... "
                "[PARAM=VALUE ...]'"},
        problem{"inst_no_arrow", source_line + "inst g inv a y\n", 2,
                "expected '->' between the input and the output nets; the form is 'inst NAME TYPE IN0 IN1 ... -> "
                "OUT0 OUT1 ... [PARAM=VALUE ...]'"},
        problem{"inst_output_after_parameter", source_line + "inst g inv a -> y RIN=1 z\n", 2,
                "output net 'z' after a parameter; outputs come before the parameters"},
        problem{"inst_type_name", source_line + "inst g 4and a -> y\n", 2, "'4and' is not a model type name"},
        problem{"inst_twice", source_line + "inst g inv a -> y\ninst g inv a -> z\n", 3,
                "instance 'g' is already defined at line 2"},
        problem{"probe_empty", source_line + "probe\n", 2, "the form is 'probe NET ...'"}),
    [](const ::testing::TestParamInfo<problem>& info) { return std::string(info.param.what); });

// A suite of its own with the same kind of case: the text must be accepted, with one remark on
// what the setting will do.
class Warnings : public ::testing::TestWithParam<problem> {};

// The expected text has "warning: " between the position and the message, which the errors lack.
TEST_P(Warnings, NameTheLineTheInstanceAndWhatWillHappen) {
    const problem& p = GetParam();
    diagnostics found;
    const bench b = parsed(p.text, found);
    ASSERT_EQ(found.size(), 1u) << p.text;
    EXPECT_TRUE(found[0].warning);
    EXPECT_EQ(found[0].text(), "t.bench:" + std::to_string(p.line) + ": warning: " + p.message);
    EXPECT_FALSE(b.sources.empty() && b.instances.empty());  // the bench is read all the same
}

const std::string clock_line = "clock c period=2\n";

// Each message states the effect of the setting. N=2.5 counts modulo 2, and N=1 counts modulo 1,
// which never leaves 0. INITIAL_CONTENT=8 is 0b1000, whose only set bit lies above the three
// stages of SR_LENGTH=3, so the register starts empty. Values given are quoted as spelled, and
// those omitted are marked as defaults. A number too small for a double only warns and reads as 0,
// while one too large, such as 1e400, is an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, Warnings,
    ::testing::Values(
        problem{"underflow", "const a -1e-999\n", 1,
                "const: '-1e-999' is nearer to 0 than the least double, 4.9406564584124654e-324, and reads as 0"},
        problem{"divn_fraction", clock_line + "inst d divn c -> y N=2.5\n", 2,
                "instance 'd': N=2.5 is not a whole number: divn counts modulo its integer part, 2"},
        problem{"divn_default", clock_line + "inst d divn c -> y\n", 2,
                "instance 'd': with N=1 (the default) the divn's output stays 0; give N=2 or more"},
        problem{"divn_below_two", clock_line + "inst d divn c -> y N=0b1\n", 2,
                "instance 'd': with N=0b1 the divn's output stays 0; give N=2 or more"},
        problem{"lfsr_zero_content", clock_line + "inst r lfsr c -> y SR_LENGTH=4 TAP_CONNECTIONS=9 INITIAL_CONTENT=0\n",
                2, "instance 'r': with SR_LENGTH=4, TAP_CONNECTIONS=9, INITIAL_CONTENT=0 the lfsr's output stays 0"},
        problem{"lfsr_content_above_length", clock_line + "inst r lfsr c -> y SR_LENGTH=3 TAP_CONNECTIONS=5 INITIAL_CONTENT=8\n",
                2, "instance 'r': with SR_LENGTH=3, TAP_CONNECTIONS=5, INITIAL_CONTENT=8 the lfsr's output stays 0"},
        problem{"lfsr_defaults", clock_line + "inst r lfsr c -> y\n", 2,
                "instance 'r': with SR_LENGTH=5 (the default), TAP_CONNECTIONS=1 (the default), INITIAL_CONTENT=1 "
                "(the default) the lfsr's output stays 1 from rising edge 5 on"},
        problem{"lfsr_no_taps", clock_line + "inst r lfsr c -> y SR_LENGTH=4 TAP_CONNECTIONS=0 INITIAL_CONTENT=0b0110\n",
                2, "instance 'r': with SR_LENGTH=4, TAP_CONNECTIONS=0, INITIAL_CONTENT=0b0110 the lfsr's output stays 0 "
                   "from rising edge 4 on"},
        problem{"lfsr_no_stage", clock_line + "inst r lfsr c -> y SR_LENGTH=0\n", 2,
                "instance 'r': with SR_LENGTH=0 the lfsr has no stage; its output stays 0"}),
    [](const ::testing::TestParamInfo<problem>& info) { return std::string(info.param.what); });

// The counterpart of the cases above: a warning here would be a false alarm. The first lfsr has
// the length and taps of lfsr_zero_content, 0b1001 being 9, and differs only in its content, 1
// instead of 0. DIVN in capitals is accepted without remark as well.
TEST(Warnings, NoneForSettingsThatKeepTheOutputMoving) {
    for (const char* text : {"clock c period=2\ninst d divn c -> y N=2\n", "clock c period=2\ninst d DIVN c -> y N=7\n",
                             "clock c period=2\ninst r lfsr c -> y SR_LENGTH=4 TAP_CONNECTIONS=0b1001 INITIAL_CONTENT=1\n",
                             "clock c period=2\ninst r lfsr c -> y SR_LENGTH=5 TAP_CONNECTIONS=0b10100 INITIAL_CONTENT=1\n"}) {
        parsed_cleanly(text);
    }
}

TEST(Strict, MakesEveryWarningAnError) {
    diagnostics found;
    parsed("clock c period=2\ninst d divn c -> y N=2.5\n", found);
    // Before the change there must be a warning and no error; otherwise the checks after it would
    // prove nothing about the change.
    ASSERT_TRUE(!found.empty() && !has_errors(found));
    // The entries are changed in place: the same diagnostic loses its "warning: " and gains a note
    // that --strict made it an error.
    EXPECT_TRUE(warnings_to_errors(found));
    EXPECT_TRUE(has_errors(found));
    EXPECT_EQ(found[0].text(), "t.bench:2: instance 'd': N=2.5 is not a whole number: divn counts modulo its integer "
                               "part, 2 (an error under --strict)");
}

// These are the rules for text quoted in messages. Escaping works byte by byte, and the printable
// characters around an escaped byte stay as they are.
TEST(Printable, ControlBytesAndMalformedUtf8AreEscapedWellFormedUtf8Kept) {
    // Only the ESC byte is replaced. Without it a terminal takes the rest, [31m, as ordinary
    // characters.
    EXPECT_EQ(printable("a\x1b[31mb"), "a\\x1b[31mb");
    // The length is passed because the constructor from a plain literal would stop at the zero
    // byte.
    EXPECT_EQ(printable(std::string("n\0x", 3)), "n\\x00x");
    EXPECT_EQ(printable("caf\xc3\xa9 \xe2\x80\xbe"), "caf\xc3\xa9 \xe2\x80\xbe");
    // C2 9B is well-formed UTF-8 but encodes the control character U+009B, so being well formed is
    // not enough to be kept. The literal is split because the digit 2 would otherwise extend the
    // escape \x9b.
    EXPECT_EQ(printable("\xc2\x9b" "2J"), "\\xc2\\x9b2J");  // the C1 control CSI
    // C3 announces a second byte, but '(' cannot be one, so C3 alone is escaped and '(' is kept.
    // ED A0 80 would encode the surrogate U+D800, which UTF-8 does not allow.
    EXPECT_EQ(printable("\xc3(\xed\xa0\x80\x7f"), "\\xc3(\\xed\\xa0\\x80\\x7f");  // cut short, a surrogate, DEL
}

// A path that cannot be opened gives a single diagnostic with the system's reason. It has no line
// number, as no text was read, and no second complaint about a bench with nothing to run follows.
TEST(Load, StandardInputIsNamedInDiagnostics) {
    diagnostics found;
    const bench b = load("/nonexistent/x.bench", found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text(), "/nonexistent/x.bench: cannot read the bench: No such file or directory");
}

TEST(Instances, ARepeatedNameAmongManyNamesTheLineOfItsFirstDefinition) {
    // Enough names that the table of names grows many times over.
    std::string text = "const a 1\n";
    const int count = 5000;
    for (int i = 0; i < count; ++i) text += "inst g" + std::to_string(i) + " not a -> y" + std::to_string(i) + "\n";
    text += "inst g0 not a -> z0\ninst g2500 not a -> z1\ninst g4999 not a -> z2\ninst g5000 not a -> z3\n";
    diagnostics found;
    const bench b = parsed(text, found);
    std::string all;
    for (const auto& d : found) all += d.text() + "\n";
    EXPECT_EQ(all,
              "t.bench:5002: instance 'g0' is already defined at line 2\n"
              "t.bench:5003: instance 'g2500' is already defined at line 2502\n"
              "t.bench:5004: instance 'g4999' is already defined at line 5001\n");
    // The three repeats are reported and left out, while g5000 after them is still read: 5000 + 1
    // instances.
    ASSERT_EQ(b.instances.size(), static_cast<std::size_t>(count) + 1);
    EXPECT_EQ(b.instances.back().name, "g5000");
    EXPECT_EQ(b.instances.back().outputs, std::vector<std::string>{"z3"});
}

// A bench written to a file of its own, removed at the end of the test.
class BenchFile : public ::testing::Test {
protected:
    // This runs after a failed assertion too. The result of remove is ignored, since a test may
    // have stopped before it made the file.
    void TearDown() override { std::remove(path_.c_str()); }
    // The process id keeps test processes that run at the same time from using each other's file.
    // Within one process the tests run in turn and may share the name.
    std::string path_ = ::testing::TempDir() + "load_" + std::to_string(::getpid()) + ".bench";
};

// What a bench read holds, with the lines it came from.
std::string summary(const bench& b) {
    // Only names and lines go in, grouped by kind and not in the order of the text. That is enough
    // to show a word lost or a line miscounted.
    std::string out;
    for (const auto& s : b.sources) out += "source " + s.net + "@" + std::to_string(s.line) + "\n";
    for (const auto& i : b.instances) out += "inst " + i.name + "@" + std::to_string(i.line) + "\n";
    for (const auto& p : b.probes) out += "probe " + p.net + "@" + std::to_string(p.line) + "\n";
    return out;
}

TEST_F(BenchFile, AFileAndANamedPipeReadAsTheirText) {
    const std::string text = "# header\r\nconst a 1\rinst g not a -> y\nprobe y";
    ASSERT_EQ(summary(parsed_cleanly(text)), "source a@2\ninst g@3\nprobe y@4\n");
    // Binary mode writes the bytes unchanged. The unnamed stream is destroyed at the end of this
    // statement, which closes the file, so load finds the whole text.
    std::ofstream(path_, std::ios::binary) << text;
    diagnostics found;
    EXPECT_EQ(summary(load(path_, found)), "source a@2\ninst g@3\nprobe y@4\n");
    EXPECT_TRUE(found.empty());
    // mkfifo fails when the path already exists, so the plain file has to go first.
    std::remove(path_.c_str());
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    // Opening a named pipe waits until its other end is opened as well, so writing and reading
    // need two threads. When the stream is closed at the end of the statement, the reader sees the
    // end of the text.
    std::thread writer([&] { std::ofstream(path_, std::ios::binary) << text; });
    const bench from_pipe = load(path_, found, 4);  // the threads' reading in parts is for files alone
    // The thread must be joined before it is destroyed, or the program terminates; it also refers
    // to text, which has to outlive it.
    writer.join();
    EXPECT_EQ(summary(from_pipe), "source a@2\ninst g@3\nprobe y@4\n");
    EXPECT_TRUE(found.empty());
}

TEST_F(BenchFile, AnEmptyFileHasNothingToRun) {
    // Opening the stream creates the file, and nothing is written to it.
    std::ofstream(path_, std::ios::binary).flush();
    diagnostics found;
    load(path_, found);
    ASSERT_EQ(found.size(), 1u);
    // Unlike a file that cannot be opened, an empty one was read, so the message has a line: 1, as
    // for the empty text among the error cases.
    EXPECT_EQ(found[0].text(), path_ + ":1: the bench has no source and no instance, so there is nothing to run");
}

}  // namespace
}  // namespace sdlm::bench
