/*
 * Holds the fixed description of each model type (its ports, parameters, state names and notes)
 * and answers questions about them. All of it rests on one table, built on first use and read-only
 * from then on, so a pointer or reference handed out stays good while the program runs. A caller
 * usually gets an entry from find() by type name, then asks that entry for the position of a port
 * by its role, or whether it keeps state. Positions count from 0 in the order the row lists its
 * ports, which is also the order in which a bench instance gives its nets.
 */
#include "sdlm/catalogue.hpp"

#include "sdlm/ascii.hpp"

namespace sdlm::catalogue {
namespace {

using role = port_role;

// Makes the row of a gate whose ports are two plain data inputs and one output. The empty lists
// are its parameters and its states, and having no states is what makes sequential() answer false.
model_type gate(const char* name, const char* summary) {
    return {name,
            summary,
            {{"RIN1", "A", role::data, false, "first operand"}, {"RIN2", "B", role::data, false, "second operand"}},
            {{"ROUT", "Y", role::output, false, "result"}},
            {},
            {},
            ""};
}

// The tap rule, with a worked polynomial that is not its own mirror image;
// a test runs the example.
const char* const lfsr_notes =
    "  The bits that leave the output end, s(0), s(1), ... (one per rising\n"
    "  edge), follow s(k+n) = xor of s(k+j) over the tapped stages j, where\n"
    "  stage j (0 the output end) is tapped by bit n-1-j of TAP_CONNECTIONS:\n"
    "  the feedback polynomial is x^n + the sum of x^j over the tapped j.\n"
    "  From a polynomial: for each term x^j below x^n (1 is x^0), set bit n-1-j.\n"
    "  Example: x^5 + x^3 + 1 has n = 5; x^3 gives bit 1 and 1 gives bit 4, so\n"
    "  SR_LENGTH=5 TAP_CONNECTIONS=0b10010 (18).  The output then follows\n"
    "  s(k+5) = s(k+3) xor s(k) and repeats every 31 edges.  Its mirror image,\n"
    "  x^5 + x^2 + 1, is TAP_CONNECTIONS=0b10100 (20).\n"
    "  INITIAL_CONTENT bit i loads stage n-1-i, so s(j) is its bit n-1-j for\n"
    "  j < n; a register loaded with 0 stays 0.\n";

// The one copy of the table. As a function-local static it is built once even when several threads
// make the first call together, which matters because elements are created on several threads and
// a wrong parameter name leads there to find(). The const reference keeps callers from adding
// rows, which could move the entries that find() points to.
const std::vector<model_type>& table() {
    // Fields are filled by position, so a port's place in its list carries meaning: the scheduler
    // takes input p of an instance to be inputs[p] here. The role data_before_edge makes it treat
    // that input as sampled before the clock edge; with plain data that distinction would be lost.
    static const std::vector<model_type> entries = {
        gate("dand", "two-input AND gate: Y = A and B"),
        {"dff",
         "D flip-flop: Q takes D at each rising clock edge; clear and preset act at once",
         {{"RIN1", "CLR_N", role::clear, true, "clear: Q = 0, Q-bar = 1 while low"},
          {"RIN2", "CLK", role::clock, false, "clock"},
          {"RIN3", "D", role::data_before_edge, false, "data, sampled at the rising edge"},
          {"RIN4", "PRE_N", role::preset, true, "preset: Q = 1, Q-bar = 0 while low"}},
         {{"ROUT1", "Q", role::output, false, "state"}, {"ROUT2", "Q_N", role::inverted_output, false, "inverted state"}},
         {},
         {"M_PRIV_CLK_STATUS", "M_PRIV_OUT_STATUS"},
         "  D is sampled at the rising edge of CLK: in a run it reads the value that\n"
         "  its net held at the end of the previous step (the value before the edge).\n"
         "  Clear and preset act at once, whatever the clock; both low give\n"
         "  Q = Q_N = 1.\n"},
        {"divn",
         "divide-by-N counter: a down-counter that wraps modulo N at each rising clock edge",
         {{"RIN", "CLK", role::clock, false, "clock"}},
         {{"ROUT", "Y", role::output, false, "divided clock: high while the counter is below floor(N / 2)"}},
         {{"N", 1.0, "", "division ratio; its integer part n (1 when below 1) is the counter's modulus",
           "(0,2147483647]"},
          {"N0", 1.0, "", "counter value loaded by initialize()", ""}},
         {"M_COUNTER", "M_PRIV_CLK_STATUS", "M_PRIV_OUT_STATUS"},
         ""},
        gate("dor", "two-input OR gate: Y = A or B"),
        gate("dxor", "two-input exclusive-OR gate: Y = A xor B"),
        {"inv",
         "inverter: Y = not A",
         {{"RIN", "A", role::data, false, "operand"}},
         {{"ROUT", "Y", role::output, false, "not A"}},
         {},
         {},
         ""},
        {"jkff",
         "JK flip-flop: at each rising clock edge J K = 00 holds, 01 resets, 10 sets, 11 toggles",
         {{"RIN1", "CLR_N", role::clear, true, "clear: Q = 0, Q-bar = 1 while low"},
          {"RIN2", "K", role::data_before_edge, false, "reset input, sampled at the rising edge"},
          {"RIN3", "CLK", role::clock, false, "clock"},
          {"RIN4", "J", role::data_before_edge, false, "set input, sampled at the rising edge"},
          {"RIN5", "PRE_N", role::preset, true, "preset: Q = 1, Q-bar = 0 while low"}},
         {{"ROUT1", "Q", role::output, false, "state"}, {"ROUT2", "Q_N", role::inverted_output, false, "inverted state"}},
         {},
         {"M_PRIV_CLK_STATUS", "M_PRIV_OUT_STATUS"},
         "  J and K are sampled at the rising edge of CLK: in a run they read the\n"
         "  values that their nets held at the end of the previous step (the values\n"
         "  before the edge).  Clear and preset act at once, whatever the clock; both\n"
         "  low give Q = Q_N = 1.\n"},
        {"latch",
         "D latch: Q follows D while enable is high and holds while it is low",
         {{"RIN1", "D", role::data, false, "data"}, {"RIN2", "EN", role::enable, false, "enable"}},
         {{"ROUT", "Q", role::output, false, "state"}},
         {},
         {"M_PRIV_OUT"},
         ""},
        {"lfsr",
         "linear feedback shift register of up to 31 stages, shifted at each rising clock edge",
         {{"RIN", "CLK", role::clock, false, "clock"}},
         {{"ROUT", "Y", role::output, false, "the bit that left the output end at the last edge"}},
         {{"SR_LENGTH", 5.0, "stages", "register length n", "[0,32)"},
          {"TAP_CONNECTIONS", 1.0, "", "tap mask: bit i taps stage n-1-i (stage 0 is the output end)",
           "[0,1.7976931348623157e+308]"},
          {"INITIAL_CONTENT", 1.0, "", "initial register: bit i loads stage n-1-i",
           "[0,1.7976931348623157e+308]"}},
         {"M_NEXT_OUT_STATUS", "M_PRIV_CLK_STATUS", "M_PRIV_OUT_STATUS"},
         lfsr_notes},
        gate("nand", "two-input NAND gate: Y = not (A and B)"),
        gate("nor", "two-input NOR gate: Y = not (A or B)"),
        {"tbdmux",
         "1-to-2 demultiplexer: D goes to the selected output, the other rests high",
         {{"RIN1", "D", role::data, false, "data"}, {"RIN2", "S", role::select, false, "select"}},
         {{"ROUT1", "Y0", role::output, false, "D while select is low, else 1"},
          {"ROUT2", "Y1", role::output, false, "D while select is high, else 1"}},
         {},
         {},
         ""},
        {"tbmux",
         "2-to-1 multiplexer: Y = D0 while select is low, D1 while it is high",
         {{"RIN1", "D0", role::data, false, "data chosen while select is low"},
          {"RIN2", "D1", role::data, false, "data chosen while select is high"},
          {"RIN3", "S", role::select, false, "select"}},
         {{"ROUT", "Y", role::output, false, "the chosen data"}},
         {},
         {},
         ""},
    };
    return entries;
}

// Answers the lowest position with the wanted role, or -1 when no port has it. Position 0 is a
// valid answer, so compare with -1 rather than testing for zero. Later ports of the same role are
// passed over: for jkff, data_before_edge gives 1 (K), although J at 3 has that role too.
int first_with(const std::vector<port>& ports, port_role wanted) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].role == wanted) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// The ascii:: qualifier is needed: without it the function would call itself without end.
bool same_without_case(std::string_view a, std::string_view b) { return ascii::same_without_case(a, b); }

// The texts are string literals, so the pointer may be kept and must not be freed.
const char* role_name(port_role r) {
    switch (r) {
        case role::data: return "data";
        case role::data_before_edge: return "data before edge";
        case role::clock: return "clock";
        case role::enable: return "enable";
        case role::clear: return "clear";
        case role::preset: return "preset";
        case role::select: return "select";
        case role::output: return "output";
        case role::inverted_output: return "inverted output";
    }
    // Reached only by a value outside the listed roles, such as a cast integer; the caller still
    // gets printable text.
    return "?";
}

// Goes by the listed states, not by a clock port: latch has no clock but lists M_PRIV_OUT, so it
// is sequential. A new row with memory must name its states to count as such.
bool model_type::sequential() const { return !states.empty(); }
int model_type::input_with(port_role wanted) const { return first_with(inputs, wanted); }
int model_type::output_with(port_role wanted) const { return first_with(outputs, wanted); }

const std::vector<model_type>& types() { return table(); }

// Ignores letter case, so "DFF" finds dff. The answer points into the table and is not the
// caller's to free; an unknown or empty name gives null.
const model_type* find(std::string_view name) {
    // The names measured once: a bench of a million instances looks each
    // one's type up.
    static const std::vector<std::string_view> names = [] {
        // Calling table() in here completes the table before names, so it is also destroyed after
        // names and the views do not outlive their text.
        std::vector<std::string_view> measured;
        for (const auto& entry : table()) measured.emplace_back(entry.name);
        return measured;
    }();
    // Position i means the same type in both lists, because names was filled in table order.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The length test spares most letter comparisons: "NAND" passes over dff, dor, inv and
        // latch by length alone, and matches at position 9.
        if (names[i].size() == name.size() && same_without_case(name, names[i])) return &table()[i];
    }
    return nullptr;
}

std::string type_list() {
    std::string text;
    // The separator goes before every name but the first, found by text still being empty: "dand,
    // dff, divn" and so on, in table order.
    for (const auto& entry : table()) text += (text.empty() ? "" : ", ") + std::string(entry.name);
    return text;
}

}  // namespace sdlm::catalogue
