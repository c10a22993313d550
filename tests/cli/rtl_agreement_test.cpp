// Synchronous designs run by sdlm give, step for step, the values that
// Icarus Verilog gives for the same designs written in Verilog, with the
// stimulus applied just after each clock edge.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.hpp"

namespace sdlm::cli_testing {
namespace {

// The program's path from PATH, or "".
std::string find_program(const std::string& name) {
    // An unset PATH gives an empty stream, so the loop never runs and the result is "", which the
    // test takes as a reason to skip.
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::string candidate = directory + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// One circuit in two descriptions, which must agree on the names of clk, the inputs and the
// outputs. The bench text holds only constants and instances, because sdlm_rows adds the steps,
// input and probe lines. The order of outputs fixes the order of the bits in a row on both sides.
struct design {
    const char* name;
    std::string bench;    // inputs clk and the stimulus nets, outputs probed
    std::string verilog;  // module dut with the same port names
    std::vector<std::string> stimuli;       // data inputs: set just after the edge
    std::vector<std::string> asynchronous;  // clears: set with the clock
    std::vector<std::string> outputs;
};

// The standard fixes the sequence mt19937 gives for a seed, and taking the remainder keeps the
// bits equally reproducible; the results of the library's distributions may differ between
// implementations.
std::string random_bits(std::mt19937& random, std::size_t count) {
    std::string bits;
    for (std::size_t i = 0; i < count; ++i) bits += static_cast<char>('0' + random() % 2);
    return bits;
}

// The clock and every stimulus string must have this length, because testbench indexes them by
// step without a check.
const std::size_t steps = 48;

// The values of every input besides clk at every step: the data inputs',
// then the asynchronous ones'.
using stimulus = std::vector<std::string>;

// A testbench that, at step t, sets the asynchronous inputs and clk at 10t
// (an edge, when clk rises), the data inputs at 10t + 1, and prints the
// outputs at 10t + 5.
std::string testbench(const design& d, const std::string& clock, const stimulus& stimuli) {
    std::string tb = "module tb;\n  reg clk = 0;\n";
    for (const auto& s : d.stimuli) tb += "  reg " + s + " = 0;\n";
    // The clears are active low and start inactive, so a 0 at step 0 is a falling edge that the
    // design's always block reacts to.
    for (const auto& s : d.asynchronous) tb += "  reg " + s + " = 1;\n";
    for (const auto& o : d.outputs) tb += "  wire " + o + ";\n";
    tb += "  dut u(.clk(clk)";
    for (const auto& s : d.stimuli) tb += ", ." + s + "(" + s + ")";
    for (const auto& s : d.asynchronous) tb += ", ." + s + "(" + s + ")";
    for (const auto& o : d.outputs) tb += ", ." + o + "(" + o + ")";
    tb += ");\n  initial begin\n";
    for (std::size_t t = 0; t < steps; ++t) {
        tb += "   ";
        // The clears are assigned before clk at the same simulation time, so a rising clock edge
        // finds them at their new value. If clr_n returns to 1 in the step where clk rises, that
        // edge already acts on j and k. The rows of stimuli hold the data inputs first, hence the
        // offset: for the jk design j is row 0, k row 1 and clr_n row 2.
        for (std::size_t i = 0; i < d.asynchronous.size(); ++i) {
            tb += " " + d.asynchronous[i] + " = 1'b" + std::string(1, stimuli[d.stimuli.size() + i][t]) + ";";
        }
        // The delay lets a flip-flop sample the data of the step before, not the data set in this
        // step. Step 3, for example, has its clock change at 30, new data at 31 and its output at
        // 35, and ends at 40.
        tb += " clk = 1'b" + std::string(1, clock[t]) + ";\n    #1";
        for (std::size_t i = 0; i < d.stimuli.size(); ++i) {
            tb += " " + d.stimuli[i] + " = 1'b" + std::string(1, stimuli[i][t]) + ";";
        }
        tb += "\n    #4 $display(\"";
        // Each output is one bit wide, so the line printed is a plain string such as 101, the same
        // form that sdlm_rows builds.
        for (std::size_t i = 0; i < d.outputs.size(); ++i) tb += "%b";
        tb += "\"";
        for (const auto& o : d.outputs) tb += ", " + o;
        tb += ");\n    #5;\n";
    }
    return tb + "    $finish;\n  end\nendmodule\n";
}

// The outputs per step as sdlm records them, one string of bits a step.
std::vector<std::string> sdlm_rows(const design& d, const std::string& clock, const stimulus& stimuli) {
    std::string text = "steps " + std::to_string(steps) + "\nbits clk " + clock + "\n";
    // Data inputs come first and clears after them, matching the rows of stimuli that the loop
    // below pairs with these names.
    std::vector<std::string> inputs = d.stimuli;
    inputs.insert(inputs.end(), d.asynchronous.begin(), d.asynchronous.end());
    for (std::size_t i = 0; i < inputs.size(); ++i) text += "bits " + inputs[i] + " " + stimuli[i] + "\n";
    text += d.bench + "probe";
    for (const auto& o : d.outputs) text += " " + o;
    const std::string bench = write_file(std::string(d.name) + ".bench", text + "\n");
    const std::string csv = scratch_directory() + "/" + d.name + ".csv";
    const result r = run(with_library({"run", bench, "--quiet", "--csv", csv}));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto table = read_csv(csv);
    std::vector<std::string> rows(steps);
    for (const auto& o : d.outputs) {
        const std::vector<double> column = csv_column(table, o);
        // Recorded values are real numbers, so 0.5 is the threshold between the bits. A column
        // with too few rows leaves the later strings short, and the comparison in the test then
        // fails without reading past its end.
        for (std::size_t t = 0; t < steps && t < column.size(); ++t) rows[t] += column[t] >= 0.5 ? '1' : '0';
    }
    return rows;
}

std::vector<std::string> icarus_rows(const design& d, const std::string& clock, const stimulus& stimuli,
                                     const std::string& iverilog, const std::string& vvp) {
    // The design and its testbench go into one source file, which iverilog compiles and vvp then
    // simulates. The files are named after the design, so each trial overwrites those of the one
    // before.
    const std::string source = write_file(std::string(d.name) + ".v", d.verilog + testbench(d, clock, stimuli));
    const std::string compiled = scratch_directory() + "/" + d.name + ".vvp";
    const result built = run({"-g2005", "-o", compiled, source}, {}, iverilog);
    EXPECT_EQ(built.status, 0) << built.err;
    const result ran = run({"-n", compiled}, {}, vvp);
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::vector<std::string> rows;
    std::istringstream lines(ran.out);
    for (std::string line; std::getline(lines, line);) {
        // Only lines that begin with a bit are taken as rows, which drops other simulator
        // messages. A row whose first output is unknown prints as x and is dropped too, so the row
        // counts differ and the test fails.
        if (!line.empty() && (line[0] == '0' || line[0] == '1')) rows.push_back(line);
    }
    return rows;
}

// The instances are listed out of signal order, such as ff2 reading q1 before the line that drives
// it, and the values must match all the same. The counter inverts a bit when en and all lower bits
// are 1: from q2 q1 q0 = 011 with en = 1, c0e and c01e are both 1 and the next value is 100. The
// registers in the Verilog start at 0; otherwise they would print as x until first set.
std::vector<design> designs() {
    return {
        {"shift_register",
         "const one 1\n"
         "inst ff2 dff one clk q1 one -> q2 -\n"
         "inst ff0 dff one clk d one -> q0 -\n"
         "inst ff1 dff one clk q0 one -> q1 -\n",
         "module dut(input clk, input d, output reg q0 = 0, output reg q1 = 0, output reg q2 = 0);\n"
         "  always @(posedge clk) begin q0 <= d; q1 <= q0; q2 <= q1; end\n"
         "endmodule\n",
         {"d"},
         {},
         {"q0", "q1", "q2"}},
        {"counter_with_enable",
         "const one 1\n"
         "inst next2 dxor q2 c01e -> n2\n"
         "inst carry2 dand c01 en -> c01e\n"
         "inst carry dand q0 q1 -> c01\n"
         "inst next1 dxor q1 c0e -> n1\n"
         "inst carry1 dand q0 en -> c0e\n"
         "inst next0 dxor q0 en -> n0\n"
         "inst ff2 dff one clk n2 one -> q2 -\n"
         "inst ff1 dff one clk n1 one -> q1 -\n"
         "inst ff0 dff one clk n0 one -> q0 -\n",
         "module dut(input clk, input en, output reg q0 = 0, output reg q1 = 0, output reg q2 = 0);\n"
         "  always @(posedge clk) if (en) {q2, q1, q0} <= {q2, q1, q0} + 3'd1;\n"
         "endmodule\n",
         {"en"},
         {},
         {"q0", "q1", "q2"}},
        {"jk_with_clear",
         "inst ff jkff clr_n k clk j one -> q q_n\n"
         "const one 1\n",
         "module dut(input clk, input clr_n, input j, input k, output reg q = 0, output q_n);\n"
         "  assign q_n = ~q;\n"
         "  always @(posedge clk or negedge clr_n)\n"
         "    if (!clr_n) q <= 0;\n"
         "    else case ({j, k}) 2'b01: q <= 0; 2'b10: q <= 1; 2'b11: q <= ~q; default: ; endcase\n"
         "endmodule\n",
         {"j", "k"},
         {"clr_n"},
         {"q", "q_n"}},
    };
}

TEST(RtlAgreement, FlipFlopDesignsMatchIcarusVerilogStepForStep) {
    const std::string iverilog = find_program("iverilog"), vvp = find_program("vvp");
    if (iverilog.empty() || vvp.empty()) GTEST_SKIP() << "Icarus Verilog (iverilog, vvp) is not installed";
    // The fixed seed makes a failure repeatable. The generator is created outside the loop, so
    // each of the three trials goes on with new clocks and stimuli.
    std::mt19937 random(1224);
    for (int trial = 0; trial < 3; ++trial) {
        for (const design& d : designs()) {
            SCOPED_TRACE(d.name);
            std::string clock;  // low at step 0, then irregular edges
            // The testbench's clk starts at 0, so a low first step has no rising edge. Later
            // levels may hold for several steps: 0110 contains just one rising edge.
            for (std::size_t t = 0; t < steps; ++t) clock += t == 0 ? '0' : static_cast<char>('0' + random() % 2);
            stimulus stimuli;
            for (std::size_t i = 0; i < d.stimuli.size(); ++i) stimuli.push_back(random_bits(random, steps));
            for (std::size_t i = 0; i < d.asynchronous.size(); ++i) {
                std::string clear;  // mostly inactive
                // The clear is active low and is drawn as 0 about once in six steps, which leaves
                // the flip-flop time to load and toggle between clears.
                for (std::size_t t = 0; t < steps; ++t) clear += random() % 6 == 0 ? '0' : '1';
                stimuli.push_back(clear);
            }
            // Comparing whole vectors checks the number of rows as well as each step's bits.
            EXPECT_EQ(sdlm_rows(d, clock, stimuli), icarus_rows(d, clock, stimuli, iverilog, vvp));
        }
    }
}

}  // namespace
}  // namespace sdlm::cli_testing
