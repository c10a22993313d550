// sdlm_fuzz: the libFuzzer harness of the library's C surface.
//
// Each input is decoded into a sequence of at most max_operations calls: it
// creates and destroys elements of any type name, stores callbacks of a fake
// host (whose answers the input also sets), calls every hook with decoded
// arguments and the three step hooks in any order and any number of times.
// The harness keeps only the obligations that host_interface.h puts on a
// host (valid handles, non-null pointers, non-negative counts, callbacks of
// the right type, no overlapping calls on one element) and checks on every
// call what the contract says and is cheap to know: statuses 0, 1 or 2 and
// exactly the expected one, range texts empty or of interval form (exact for
// the known names), resistances as stored, fixed answers of the query hooks,
// callbacks only during the hook that may call them, reads and writes only
// for existing ports, each output written once per step with a legal value
// (the logic itself for the stateless models), and the attribute that
// propagation must pass.  Every element is destroyed at the end, so leaks
// show.  A violation prints what failed and aborts.
//
// The same source builds the fuzzer (clang, fuzz/CMakeLists.txt) and the
// corpus replay of the normal test run (any compiler, replay_main.cpp).
//
// Input format: a stream of operations, each an opcode byte followed by the
// bytes its arguments take; an exhausted input reads as zero bytes.  See
// decode_* below and fuzz/make_corpus.py, which writes the seed corpus.
#include <sys_digital_logic_models/host_interface.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parameter_range.hpp"
#include "same_double.hpp"
#include "sdlm/catalogue.hpp"

extern "C" {
// These exports are linked directly and called by name; the hooks behind get_model_hook_server are
// reached only through hook_table.
int get_version(void);
const char* get_build_type(void);
const char* get_compiler_name(void);
int num_models_supported(void);
const char* model_name(int index);
sdlm_element_handle get_element_handle(const char* name, bool use_args, int first_value,
                                       int second_value);
void destroy_element(sdlm_element_handle element);
sdlm_generic_function get_model_hook_server(int index);
int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
}

namespace {

// Flushes before aborting because abort() need not flush stdio. It never returns, and callers such
// as current() rely on that: they dereference right after the test.
[[noreturn]] void fail(const char* what, const char* detail) {
    std::fprintf(stderr, "sdlm_fuzz: contract violated: %s (%s)\n", what, detail);
    std::fflush(stderr);
    std::abort();
}

// The do/while(false) makes the check a single statement, so it can stand under an unbraced if, as
// in cb_read_real. The condition is evaluated once, and its source text becomes the detail that
// fail() prints.
#define SDLM_CHECK(condition, what)                  \
    do {                                             \
        if (!(condition)) fail(what, #condition);    \
    } while (false)

// Bounds the work of one input. The costliest operation is run_steps with up to 64 steps, so the
// worst case is 400 * 64 = 25600 calls of calculate().
constexpr int max_operations = 400;
// Kept small so that a random slot byte, taken modulo this count, often hits a slot that already
// holds an element.
constexpr int slot_count = 6;
// These size the arrays in slot, while the callbacks check ports against the model's own counts.
// No catalogue type may therefore have more inputs or outputs than these limits; raise them before
// adding a wider type.
constexpr int max_inputs = 5;
constexpr int max_outputs = 2;

using sdlm::testing::same_double;

// ------------------------------------------------------------------
// What the contract says about each type.
// ------------------------------------------------------------------

enum class logic { none, dand, nand, dor, nor, dxor, inv, tbmux, tbdmux };

struct own_name {
    const char* name;
    const char* range_text;  // "" for a name without a range
};

// What the harness expects of one type. The stateless field decides whether check_gate_outputs can
// predict the outputs; for a type with run state only the general rules on outputs are checked.
struct model_info {
    const char* name;
    int inputs;
    int outputs;
    logic stateless;  // none for the models with run state
    std::vector<own_name> names;
};

// The logic of the stateless types, by name.
logic logic_of(const std::string& name) {
    // A new stateless type needs an entry here and a case in check_gate_outputs. Without the
    // entry, models() aborts as soon as the table is built.
    static const std::map<std::string, logic> table = {
        {"dand", logic::dand}, {"nand", logic::nand}, {"dor", logic::dor},       {"nor", logic::nor},
        {"dxor", logic::dxor}, {"inv", logic::inv},   {"tbmux", logic::tbmux}, {"tbdmux", logic::tbdmux}};
    const auto found = table.find(name);
    return found == table.end() ? logic::none : found->second;
}

// Every type of the host's catalogue, in the library's order.
const std::vector<model_info>& models() {
    // Built on first use and unchanged afterwards, so the model_info pointers that slots and
    // model_by_name hand around stay valid for the whole run. The order matters too:
    // export_queries compares model_name(i) with entry i.
    static const std::vector<model_info> table = [] {
        std::vector<model_info> t;
        for (const sdlm::catalogue::model_type& type : sdlm::catalogue::types()) {
            model_info m{type.name, static_cast<int>(type.inputs.size()), static_cast<int>(type.outputs.size()),
                         type.sequential() ? logic::none : logic_of(type.name), {}};
            if (!type.sequential() && m.stateless == logic::none) {
                std::fprintf(stderr, "sdlm_fuzz: no logic for the stateless type %s in logic_of\n", type.name);
                std::abort();
            }
            for (const auto& parameter : type.parameters) m.names.push_back({parameter.name, parameter.range});
            // Names of run state are known names without a range. set_parameter passes the empty
            // text to status_in_range for them, and text_queries expects an empty range text.
            for (const char* state : type.states) m.names.push_back({state, ""});
            t.push_back(m);
        }
        return t;
    }();
    return table;
}

// Initialised before main, which builds the whole table then; the catalogue must therefore be
// usable during static initialisation.
const int model_count = static_cast<int>(models().size());

// The number is one-based and present only when there are several ports: index 0 of 2 inputs is
// RIN1, index 0 of a single input is RIN. With one port every index gives the plain name, so
// port_queries expects the stored resistance for any index there. The sum is made in long long
// because the index may be INT_MAX, which gives RIN2147483648.
std::string pin_name(bool input, int port_count, int index) {
    std::string name = input ? "RIN" : "ROUT";
    if (port_count > 1) name += std::to_string(static_cast<long long>(index) + 1);
    return name;
}

// Changes only the bytes A to Z and ignores the locale. Bytes from 0x80 up stay as they are, so a
// name holding one never matches a type by folding.
std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

const model_info* model_by_name(const std::string& name) {
    const std::string key = ascii_lower(name);
    for (const model_info& m : models()) {
        if (key == m.name) return &m;
    }
    return nullptr;
}

// ------------------------------------------------------------------
// The hooks, fetched once.
// ------------------------------------------------------------------

struct hook_table {
    sdlm_generic_function address[SDLM_HOOK_COUNT];
    template <class Hook>
    Hook get(int index) const {
        // Nothing checks that Hook is the type of the hook at that index. The caller must pair
        // them correctly, since calling a function through the wrong pointer type is undefined.
        return reinterpret_cast<Hook>(address[index]);
    }
};

const hook_table& hooks() {
    static const hook_table table = [] {
        hook_table t{};
        for (int i = 0; i < SDLM_HOOK_COUNT; ++i) {
            // Each address is checked when the table is first filled. export_queries later
            // requires get_model_hook_server to return these same addresses again.
            t.address[i] = get_model_hook_server(i);
            SDLM_CHECK(t.address[i] != nullptr, "hook address");
        }
        return t;
    }();
    return table;
}

// ------------------------------------------------------------------
// The fake host.
// ------------------------------------------------------------------

struct host_port {
    int kind_first = 0;   // callback 18's first answer for a read
    int kind_second = 0;  // its second answer (asked when the first is not 0)
    double real = 0.0;    // callback 1 value, callback 0 real part, callback 2 value
    double imag = 0.0;
    // In the order that cb_read_fixed hands them out: word length, fraction length, overflow mode,
    // rounding mode, signedness.
    int format[5] = {0, 0, 0, 0, 0};
    double attribute_a = 0.0;
    double attribute_b = 0.0;
    bool qualifies = false;
};

// Says which callbacks are legal at the moment. Input reads and output writes need step, attribute
// callbacks need the matching propagate phase, and during other no callback may come at all.
enum class phase { idle, other, step, propagate_a, propagate_b };

// One element together with the harness's own model of it: the answers the host will give, which
// callbacks are stored, and the resistances last set. Predictions are made from this copy, so it
// must change exactly when the element does.
struct slot {
    sdlm_element_handle handle = nullptr;
    const model_info* model = nullptr;
    host_port inputs[max_inputs];
    // Mirrors the callbacks held by the element; false means that the library must fall back to
    // its default for that callback.
    bool stored[SDLM_CALLBACK_COUNT] = {};
    std::map<std::string, double> pins;

    // Bookkeeping of the hook call in progress.
    phase now = phase::idle;
    int next_read_port = 0;   // step: the port that the next read must be for
    int kind_calls = 0;       // callback 18 calls of the read in progress
    // The port of the read in progress, or -1 when no kind question is waiting for its value read.
    int kind_port = -1;
    int last_kind = 0;
    int writes[max_outputs] = {};
    // Shared by calculate() and the propagate hooks: it holds an output value after the one and an
    // attribute after the other. It must be examined before the next hook call overwrites it.
    double written[max_outputs] = {};
    int attribute_reads = 0;  // propagate: next input to be read
    double last_attribute = 0.0;
    int attribute_writes = 0;
};

// Callbacks receive a port but no element, so this tells them whose call is running. It is set
// only while an in_hook object lives, and being one global it allows one hook call at a time.
slot* current_slot = nullptr;

slot& current(const char* callback) {
    if (current_slot == nullptr) fail("callback called outside any hook call", callback);
    return *current_slot;
}

// Called when the library has begun a read whose callback the host never
// stored: the library must have used its default.
void close_pending_read(slot& s) {
    // No question is open, either because none was asked or because begin_value_read has already
    // closed it.
    if (s.kind_calls == 0) return;
    // The answers decide which value read was due: one question means real, a second answer of 1
    // means complex, any other second answer means fixed-point. Answers 1 then 2 therefore call
    // for the fixed read. If that callback is stored, its absence is a violation.
    const int needed = s.kind_calls == 1 ? SDLM_CALLBACK_READ_INPUT_REAL
                       : s.last_kind == 1 ? SDLM_CALLBACK_READ_INPUT_COMPLEX
                                          : SDLM_CALLBACK_READ_INPUT_FIXED;
    SDLM_CHECK(s.kind_calls == 1 ? s.last_kind == 0 : true, "kind asked once only for a real input");
    SDLM_CHECK(!s.stored[needed], "a stored read callback was skipped");
    s.kind_calls = 0;
    s.kind_port = -1;
}

void check_read_port(slot& s, const int* port, const char* callback) {
    if (s.now != phase::step) fail("input read outside calculate()", callback);
    SDLM_CHECK(port != nullptr, "port pointer");
    SDLM_CHECK(*port >= 0 && *port < s.model->inputs, "reads only existing input ports");
}

int cb_input_kind(const int* port) {
    slot& s = current("input_kind");
    check_read_port(s, port, "input_kind");
    // A second question is legal only for the same port and after a non-zero first answer. Asking
    // again after a 0 falls through to the code below and fails there, because next_read_port has
    // already moved past this port.
    if (s.kind_calls == 1 && s.kind_port == *port && s.last_kind != 0) {
        s.kind_calls = 2;
        s.last_kind = s.inputs[*port].kind_second;
        return s.last_kind;
    }
    // A new port ends the previous read, so that read is judged first, while kind_calls and
    // last_kind still describe it.
    close_pending_read(s);
    SDLM_CHECK(*port == s.next_read_port, "inputs read once each, in ascending order");
    ++s.next_read_port;
    s.kind_calls = 1;
    s.kind_port = *port;
    s.last_kind = s.inputs[*port].kind_first;
    return s.last_kind;
}

// The checks common to the three value reads; expected_kind_calls is what
// callback 18 must have been asked (when it is stored).
void begin_value_read(slot& s, const int* port, const int* sub_index, int expected_kind_calls,
                      const char* callback) {
    check_read_port(s, port, callback);
    SDLM_CHECK(sub_index != nullptr && *sub_index == 0, "sub_index is 0");
    if (s.stored[SDLM_CALLBACK_INPUT_KIND]) {
        // A kind question has already advanced next_read_port, so here it is enough that the
        // number of questions and the port agree. A real read needs one question, the other two
        // need two.
        SDLM_CHECK(s.kind_calls == expected_kind_calls && s.kind_port == *port,
                   "callback 18 asked before the value read");
    } else {
        // Without the kind callback only the real read is possible, and the value read itself has
        // to prove the order and advance next_read_port.
        SDLM_CHECK(s.kind_calls == 0, "no kind asked without callback 18");
        SDLM_CHECK(expected_kind_calls == 1, "missing callback 18 reads as kind 0");
        SDLM_CHECK(*port == s.next_read_port, "inputs read once each, in ascending order");
        ++s.next_read_port;
    }
    // Closes the read. close_pending_read then has nothing to judge, and a second value read of
    // the same port fails because no question is open any more.
    s.kind_calls = 0;
    s.kind_port = -1;
}

double cb_read_real(const int* port, const int* sub_index) {
    slot& s = current("read_input_real");
    if (s.stored[SDLM_CALLBACK_INPUT_KIND]) SDLM_CHECK(s.last_kind == 0, "real read after kind 0");
    begin_value_read(s, port, sub_index, 1, "read_input_real");
    return s.inputs[*port].real;
}

sdlm_complex cb_read_complex(const int* port, const int* sub_index) {
    slot& s = current("read_input_complex");
    // Only the second answer has to be 1; the first may be any non-zero number. The two questions
    // themselves are counted in begin_value_read.
    SDLM_CHECK(s.stored[SDLM_CALLBACK_INPUT_KIND] && s.last_kind == 1, "complex read after kinds x, 1");
    begin_value_read(s, port, sub_index, 2, "read_input_complex");
    return {s.inputs[*port].real, s.inputs[*port].imag};
}

double cb_read_fixed(const int* port, const int* sub_index, int* word_length, int* fraction_length,
                     int* overflow_mode, int* rounding_mode, int* signedness) {
    slot& s = current("read_input_fixed");
    // Every second answer except 1 leads here, including 0 and negative numbers, so the first
    // answer alone never selects the fixed-point read.
    SDLM_CHECK(s.stored[SDLM_CALLBACK_INPUT_KIND] && s.last_kind != 1, "fixed read after kinds x, not 1");
    begin_value_read(s, port, sub_index, 2, "read_input_fixed");
    int* format[5] = {word_length, fraction_length, overflow_mode, rounding_mode, signedness};
    for (int i = 0; i < 5; ++i) {
        SDLM_CHECK(format[i] != nullptr, "format pointer");
        // The five ints are in-out: the library has to clear them before the call, and the host
        // then overwrites them with the decoded format, which may be far outside any sensible word
        // length.
        SDLM_CHECK(*format[i] == 0, "format ints are 0 on entry");
        *format[i] = s.inputs[*port].format[i];
    }
    return s.inputs[*port].real;
}

void cb_write_output(const int* port, const double* value) {
    slot& s = current("write_output_real");
    if (s.now != phase::step) fail("output written outside calculate()", "write_output_real");
    SDLM_CHECK(port != nullptr && value != nullptr, "write pointers");
    SDLM_CHECK(*port >= 0 && *port < s.model->outputs, "writes only existing output ports");
    // NaN and infinities fail isfinite, fractions fail the trunc comparison. Both ends are legal:
    // 2147483647 passes and 2147483648 does not.
    SDLM_CHECK(std::isfinite(*value) && *value == std::trunc(*value) && *value >= INT32_MIN &&
                   *value <= INT32_MAX,
               "an output is a 32-bit integer value");
    if (s.model->stateless != logic::none) SDLM_CHECK(*value == 0.0 || *value == 1.0, "gate output 0 or 1");
    // Only counted here, since the outputs may be written in any order. calculate() checks
    // afterwards that each port was written exactly once.
    ++s.writes[*port];
    s.written[*port] = *value;
}

double read_attribute(const int* port, phase expected, const char* callback) {
    slot& s = current(callback);
    if (s.now != expected) fail("attribute read outside its propagate hook", callback);
    SDLM_CHECK(port != nullptr, "port pointer");
    // attribute_reads is both the number of reads so far and the next port due, so a skipped,
    // repeated or out-of-order port fails at once.
    SDLM_CHECK(*port == s.attribute_reads, "attributes read in ascending input order");
    SDLM_CHECK(*port >= 0 && *port < s.model->inputs, "reads only existing input ports");
    ++s.attribute_reads;
    const host_port& p = s.inputs[*port];
    s.last_attribute = expected == phase::propagate_a ? p.attribute_a : p.attribute_b;
    return s.last_attribute;
}

double cb_attribute_a(const int* port) { return read_attribute(port, phase::propagate_a, "get_input_attribute_a"); }
double cb_attribute_b(const int* port) { return read_attribute(port, phase::propagate_b, "get_input_attribute_b"); }

void write_attribute(const int* port, const double* value, phase expected, const char* callback) {
    slot& s = current(callback);
    if (s.now != expected) fail("attribute written outside its propagate hook", callback);
    SDLM_CHECK(port != nullptr && value != nullptr, "write pointers");
    SDLM_CHECK(*port == s.attribute_writes, "attributes written in ascending output order");
    SDLM_CHECK(*port >= 0 && *port < s.model->outputs, "writes only existing output ports");
    ++s.attribute_writes;
    s.written[*port] = *value;
}

void cb_set_attribute_a(const int* port, const double* value) {
    write_attribute(port, value, phase::propagate_a, "set_output_attribute_a");
}
void cb_set_attribute_b(const int* port, const double* value) {
    write_attribute(port, value, phase::propagate_b, "set_output_attribute_b");
}

bool cb_qualifies(const int* port) {
    slot& s = current("input_qualifies");
    if (s.now != phase::propagate_a && s.now != phase::propagate_b) {
        fail("qualification asked outside a propagate hook", "input_qualifies");
    }
    SDLM_CHECK(port != nullptr, "port pointer");
    // Three conditions hold together: the read callback of this phase is stored, the port is the
    // last one read, and its attribute is not zero. After reading port 1 attribute_reads is 2, so
    // only port 1 may be asked about. A NaN attribute counts as non-zero.
    const bool read_stored = s.stored[s.now == phase::propagate_a ? SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_A
                                                                  : SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_B];
    SDLM_CHECK(read_stored && *port == s.attribute_reads - 1 && s.last_attribute != 0.0,
               "qualification asked only for the input just read, with a non-zero attribute");
    return s.inputs[*port].qualifies;
}

// Stands in for every callback number that host_callback does not list, and for numbers outside
// the table. Its parameter list does not matter because any call to it ends the run.
void cb_never() {
    fail("the library called a callback that it never calls", "callback 4, 5, 7, 10, 12-17, 20-28");
}

template <class Function>
sdlm_generic_function generic(Function function) {
    // A function pointer may be converted to another function pointer type and back. The library
    // must convert it back to the exact type for its number before calling it.
    return reinterpret_cast<sdlm_generic_function>(function);
}

sdlm_generic_function host_callback(int number) {
    switch (number) {
        case SDLM_CALLBACK_READ_INPUT_COMPLEX: return generic(cb_read_complex);
        case SDLM_CALLBACK_READ_INPUT_REAL: return generic(cb_read_real);
        case SDLM_CALLBACK_READ_INPUT_FIXED: return generic(cb_read_fixed);
        case SDLM_CALLBACK_WRITE_OUTPUT_REAL: return generic(cb_write_output);
        case SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_A: return generic(cb_attribute_a);
        case SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_A: return generic(cb_set_attribute_a);
        case SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_B: return generic(cb_attribute_b);
        case SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_B: return generic(cb_set_attribute_b);
        case SDLM_CALLBACK_INPUT_KIND: return generic(cb_input_kind);
        case SDLM_CALLBACK_INPUT_QUALIFIES: return generic(cb_qualifies);
        default: return generic(cb_never);
    }
}

// Marks the slot's element as the one whose hook call is in progress.
class in_hook {
public:
    // Opens a hook call for one slot and, by its destructor, closes it on leaving the block.
    // Callers put the hook alone in an inner block when they need to check results or reset the
    // slot after the call has ended.
    in_hook(slot& s, phase p) : slot_(s) {
        SDLM_CHECK(current_slot == nullptr, "no nested hook calls");
        current_slot = &s;
        s.now = p;
    }
    ~in_hook() {
        slot_.now = phase::idle;
        current_slot = nullptr;
    }
    // A copy would clear current_slot when it was destroyed, while the original call was still
    // running.
    in_hook(const in_hook&) = delete;
    in_hook& operator=(const in_hook&) = delete;

private:
    slot& slot_;
};

// ------------------------------------------------------------------
// Decoding.
// ------------------------------------------------------------------

const double special_values[] = {
    0.0, -0.0, 0.5, 0.49999999999999994, 1.0, -1.0, 2.0, 3.0, 4.0, 4.5, 5.0, 7.0, 9.0, 12.0, 22.0,
    31.0, 31.5, 32.0, 2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 4294967296.0,
    9007199254740992.0, 9223372036854775808.0, -9223372036854775808.0, 18446744073709551616.0,
    DBL_MAX, -DBL_MAX, DBL_MIN, 4.9406564584124654e-324, -4.9406564584124654e-324, 1e300, -1e300,
    1e-300, 127.6, 130.0, -130.0, 600.0, -1.03, 1.03, 0.3, 1.25, 2.5, -2.5, 1000.0, 1e-5, 0.1};
// The tables are part of the input format, since a byte selects an entry by position. Inserting or
// removing an entry changes what existing corpus files decode to, including the bytes that select
// the ranges after the table.
constexpr int special_count = static_cast<int>(sizeof special_values / sizeof special_values[0]);

const std::uint64_t special_bits[] = {
    0x7ff8000000000000ull,  // quiet NaN
    0xfff8000000000000ull,  // negative quiet NaN
    0x7ff8000000000001ull,  // NaN with payload
    0x7ff0000000000001ull,  // signalling NaN
    0xfff0000000000001ull,  // negative signalling NaN
    0x7ff0000000000000ull,  // +inf
    0xfff0000000000000ull,  // -inf
    0x800fffffffffffffull,  // largest negative subnormal
};
// These are kept as bit patterns because payloads and signalling NaNs cannot be written as
// ordinary double literals.
constexpr int special_bits_count = static_cast<int>(sizeof special_bits / sizeof special_bits[0]);

const int special_ints[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, -1000, 1000, 65536, -65536,
                            2147483647 / 2, -1074, 1023, 1024, 1075, 2000};
constexpr int special_int_count = static_cast<int>(sizeof special_ints / sizeof special_ints[0]);

const char* const dictionary[] = {
    "RIN", "RIN1", "RIN2", "RIN3", "RIN4", "RIN5", "RIN6", "RIN0", "ROUT", "ROUT1", "ROUT2", "ROUT3",
    "N", "N0", "SR_LENGTH", "TAP_CONNECTIONS", "INITIAL_CONTENT", "M_PRIV_CLK_STATUS",
    "M_PRIV_OUT_STATUS", "M_PRIV_OUT", "M_COUNTER", "M_NEXT_OUT_STATUS", "", "RIN2147483648",
    "RIN-1", "rin1", "n", "M_PRIV", "ROUT0"};
constexpr int dictionary_count = static_cast<int>(sizeof dictionary / sizeof dictionary[0]);

const char* const near_misses[] = {
    "", "and", "dand ", " dand", "dan", "dandd", "d", "DANDX", "lfsr\t", "tbmu", "tbmuxx", "divn0",
    "nand\xff", ("\xc4" "and"), "dff\n", "jk", "latch_", "inv\x80", "x", "tbdmu", "dorr", "nor ", "dxo"};
// In the table above, one literal is split after its hex escape because the letter a that follows
// is itself a hex digit and would be taken into the escape. The entries need not be unknown names:
// create() works out the expected result from whatever text it gets.
constexpr int near_miss_count = static_cast<int>(sizeof near_misses / sizeof near_misses[0]);

// Turns the input into arguments. Decoding cannot fail, because reads past the end give zero
// bytes; an operation that starts near the end simply runs with zeros. The order in which callers
// take their arguments is part of the format.
class reader {
public:
    reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }

    std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }

    // Assembled least significant byte first, whatever the machine's byte order: the bytes 01 02
    // 00 00 give 513. A corpus file thus means the same everywhere.
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return v;
    }

    std::uint64_t u64() {
        // The low half is read in its own statement because the operands of | have no fixed
        // evaluation order. In one expression, compilers could decode the same input differently.
        const std::uint64_t low = u32();
        return low | (static_cast<std::uint64_t>(u32()) << 32);
    }

    bool flag() { return (byte() & 1) != 0; }

    // Small indices around the ports, limits, and raw 32-bit patterns.
    int index() {
        // Selectors 0 to 15 give -4 to 11, so both sides of the port range are common. The next 14
        // select special_ints, and from 30 on the following four bytes are taken raw.
        const int s = byte();
        if (s < 16) return s - 4;
        if (s < 16 + special_int_count) return special_ints[s - 16];
        return static_cast<int>(u32());
    }

    // The ints of a fixed-point format.
    int format_int() {
        const int s = byte();
        if (s < 70) return s - 4;  // -4 .. 65
        if (s < 70 + special_int_count) return special_ints[s - 70];
        return static_cast<int>(u32());
    }

    // Special values, NaN and infinity patterns, a grid of small values and
    // raw bit patterns.
    double value() {
        // With 48 special values and 8 bit patterns, selectors 56 to 223 form a grid in steps of
        // 0.125 from -4.0 to 16.875; selector 92, for example, gives 0.5. Selectors from 0xe0 up
        // take the next eight bytes as a raw double.
        const int s = byte();
        if (s < special_count) return special_values[s];
        if (s < special_count + special_bits_count) return from_bits(special_bits[s - special_count]);
        if (s < 0xe0) return (s - special_count - special_bits_count) * 0.125 - 4.0;
        return from_bits(u64());
    }

    std::string raw_text(std::size_t limit) {
        // The length is 0 to limit inclusive. The text ends early when the input does, rather than
        // being padded with zeros, and it may contain NUL bytes, at which exact() later cuts it.
        const std::size_t length = byte() % (limit + 1);
        std::string text;
        for (std::size_t i = 0; i < length && !empty(); ++i) text.push_back(static_cast<char>(byte()));
        return text;
    }

    // A parameter name: known names, variants of them, long and raw ones.
    std::string parameter_name() {
        // Selectors 0 to 28 give a dictionary name unchanged, 29 to 199 a variant of one, 200 to
        // 252 raw bytes. The last three produce names over 1000 bytes long, for code that copies
        // names into fixed space.
        const int s = byte();
        if (s < dictionary_count) return dictionary[s];
        if (s < 200) return variant(dictionary[byte() % dictionary_count]);
        if (s < 253) return raw_text(40);
        if (s < 255) return std::string(dictionary[byte() % dictionary_count]) + std::string(1000, 'X');
        // Setting the lowest bit keeps the fill byte from being NUL, which would shorten the text
        // to nothing in exact().
        return std::string(100000, static_cast<char>(byte() | 1));
    }

    // A type name: each type's in any letter case, near misses, raw bytes.
    std::string type_name() {
        // The ranges depend on the size of the catalogue. With 10 types, 0 to 79 give a type's
        // name, 80 to 139 near misses, 140 to 199 variants, 200 to 254 raw text and 255 a very
        // long name. Raw text stays reachable only up to 16 types.
        const int s = byte();
        if (s < model_count * 8) {
            std::string name = models()[static_cast<std::size_t>(s % model_count)].name;
            // Bit i of the mask puts letter i in upper case, and the bits repeat after eight
            // letters: mask 0x05 turns dand into DaNd. The arithmetic presumes that type names
            // consist of lower-case letters.
            const std::uint8_t mask = byte();
            for (std::size_t i = 0; i < name.size(); ++i) {
                if (mask & (1u << (i % 8))) name[i] = static_cast<char>(name[i] - 'a' + 'A');
            }
            return name;
        }
        if (s < model_count * 8 + 60) return near_misses[byte() % near_miss_count];
        if (s < model_count * 8 + 60 + 60) return variant(models()[byte() % model_count].name);
        if (s < 255) return raw_text(24);
        return std::string(100000, 'd');
    }

private:
    static double from_bits(std::uint64_t bits) {
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // Makes a name that is close to a known one. Some results are still valid names, for instance
    // when only the letter case of a type name changes, so callers must look up the result instead
    // of assuming it is unknown.
    std::string variant(std::string name) {
        switch (byte() % 10) {
            case 0: return ascii_lower(name);
            case 1: return name + " ";
            case 2: return " " + name;
            case 3: return name.empty() ? name : name.substr(0, name.size() - 1);
            case 4: return name + "X";
            case 5: return name + "\xff";
            case 6:
                if (!name.empty()) name[byte() % name.size()] ^= 0x20;
                return name;
            case 7:
                // Since C++17 the right side of an assignment is evaluated first, so the byte for
                // the new character is taken from the input before the byte for its position.
                if (!name.empty()) name[byte() % name.size()] = static_cast<char>(0x80 | byte());
                return name;
            case 8: return name + name;
            default: return name + std::to_string(static_cast<int>(byte()));
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// A copy of text up to its first NUL, in a buffer of exactly that size plus
// the NUL, so that a read past the end is caught.
std::unique_ptr<char[]> exact(const std::string& text) {
    // The library sees the text only up to the first NUL, so callers must derive their expectation
    // from the returned buffer and not from the string they decoded.
    const std::size_t length = std::strlen(text.c_str());
    std::unique_ptr<char[]> buffer(new char[length + 1]);
    std::memcpy(buffer.get(), text.c_str(), length + 1);
    return buffer;
}

// ------------------------------------------------------------------
// Calls with their checks.
// ------------------------------------------------------------------

struct host {
    // Destroying an empty slot does nothing, so destroy_all may run twice: explicitly at the end
    // of an input and again from the destructor.
    slot slots[slot_count];

    ~host() { destroy_all(); }

    void destroy_all() {
        for (slot& s : slots) destroy(s);
    }

    void destroy(slot& s) {
        if (s.handle == nullptr) return;
        {
            in_hook scope(s, phase::other);
            destroy_element(s.handle);
        }
        // Back to an empty slot: no model, no stored callbacks, no resistances. Nothing from the
        // old element may leak into the predictions for the next one.
        s = slot();
    }
};

// The slot must be empty on entry, which run_operation ensures by destroying its element first;
// the handle would otherwise be overwritten and lost. On an unknown type name the slot stays empty
// and later operations on it are skipped.
void create(slot& s, reader& in) {
    const std::string name = in.type_name();
    const bool use_args = in.flag();
    const int first = in.index();
    const int second = in.index();
    const auto buffer = exact(name);
    const model_info* expected = model_by_name(buffer.get());
    sdlm_element_handle handle = get_element_handle(buffer.get(), use_args, first, second);
    if (expected == nullptr) {
        SDLM_CHECK(handle == nullptr, "an unknown type name makes no element");
        return;
    }
    SDLM_CHECK(handle != nullptr, "a known type name in any letter case makes an element");
    slot fresh;
    fresh.handle = handle;
    fresh.model = expected;
    // The resistances that a new element must report before any are set: DBL_MAX for inputs and 0
    // for outputs. The creation arguments do not change what is expected here.
    for (int i = 0; i < expected->inputs; ++i) fresh.pins[pin_name(true, expected->inputs, i)] = DBL_MAX;
    for (int j = 0; j < expected->outputs; ++j) fresh.pins[pin_name(false, expected->outputs, j)] = 0.0;
    s = fresh;
    const hook_table& h = hooks();
    in_hook scope(s, phase::other);
    SDLM_CHECK(h.get<sdlm_hook_port_count_fn>(SDLM_HOOK_NUM_INPUTS)(handle) == expected->inputs, "num_inputs");
    SDLM_CHECK(h.get<sdlm_hook_port_count_fn>(SDLM_HOOK_NUM_OUTPUTS)(handle) == expected->outputs, "num_outputs");
}

void store_callback(slot& s, reader& in) {
    const int selector = in.byte();
    static const int odd_numbers[] = {-1, 29, 30, INT_MIN, INT_MAX, 255, -29};
    // Selectors beyond the callback numbers pick an illegal number instead: 200 % 7 is 4, which is
    // INT_MAX.
    const int number = selector < SDLM_CALLBACK_COUNT
                           ? selector
                           : odd_numbers[selector % (sizeof odd_numbers / sizeof odd_numbers[0])];
    // One byte value in four stores a null pointer, which removes the callback, so steps also run
    // with some callbacks missing.
    const bool forget = (in.byte() & 3) == 0;
    const sdlm_generic_function callback =
        forget ? nullptr : (number >= 0 && number < SDLM_CALLBACK_COUNT ? host_callback(number) : generic(cb_never));
    in_hook scope(s, phase::other);
    hooks().get<sdlm_hook_store_callback_fn>(SDLM_HOOK_STORE_CALLBACK)(s.handle, number, callback);
    // An illegal number leaves the mirror unchanged. If the library let it disturb a stored
    // callback, the checks of later steps would disagree with this array.
    if (number >= 0 && number < SDLM_CALLBACK_COUNT) s.stored[number] = callback != nullptr;
}

void store_all_callbacks(slot& s) {
    in_hook scope(s, phase::other);
    for (int number = 0; number < SDLM_CALLBACK_COUNT; ++number) {
        hooks().get<sdlm_hook_store_callback_fn>(SDLM_HOOK_STORE_CALLBACK)(s.handle, number, host_callback(number));
        s.stored[number] = true;
    }
}

void set_input(slot& s, reader& in) {
    // The port is chosen without regard to the model, so it may be one that the type lacks; its
    // settings are then never asked for.
    host_port& p = s.inputs[in.byte() % max_inputs];
    const int what = in.byte();
    switch (what % 6) {
        case 0:  // a real value
            p.kind_first = 0;
            p.real = in.value();
            break;
        case 1:  // a complex value
            p.kind_first = in.flag() ? 1 : in.index();
            // Kind 0 would mean a real value and there would be no second question, so a decoded 0
            // is replaced.
            if (p.kind_first == 0) p.kind_first = 1;
            p.kind_second = 1;
            p.real = in.value();
            p.imag = in.value();
            break;
        case 2:  // a fixed-point value
            p.kind_first = in.flag() ? 2 : in.index();
            if (p.kind_first == 0) p.kind_first = 2;
            p.kind_second = in.flag() ? 2 : in.index();
            // A second answer of 1 would select the complex read, so it is replaced by 0, which
            // still leads to the fixed-point one.
            if (p.kind_second == 1) p.kind_second = 0;
            p.real = in.value();
            for (int& f : p.format) f = in.format_int();
            break;
        case 3:  // any pair of kinds
            p.kind_first = in.index();
            p.kind_second = in.index();
            break;
        case 4:  // attributes
            p.attribute_a = in.value();
            p.attribute_b = in.value();
            p.qualifies = in.flag();
            break;
        default:  // a plain level
            p.kind_first = 0;
            p.real = in.flag() ? 1.0 : 0.0;
            break;
    }
}

// The level that input port i must have in calculate(), when the host's
// answers make it known without the fixed-point conversion.
bool known_level(const slot& s, int i, bool& level) {
    const host_port& p = s.inputs[i];
    const bool has_kind = s.stored[SDLM_CALLBACK_INPUT_KIND];
    const int first = has_kind ? p.kind_first : 0;
    double value = 0.0;
    // Follows the library's choice of read. A missing read callback gives 0.0 and so a low level;
    // for a complex input only the real part counts. Any second answer other than 1 means
    // fixed-point, whose result is left unpredicted.
    if (first == 0) {
        if (s.stored[SDLM_CALLBACK_READ_INPUT_REAL]) value = p.real;
    } else if (p.kind_second == 1) {
        if (s.stored[SDLM_CALLBACK_READ_INPUT_COMPLEX]) value = p.real;
    } else {
        return false;
    }
    // The threshold itself is high: 0.5 is high and 0.49999999999999994 is low. NaN fails the
    // comparison and counts as low.
    level = value >= 0.5;
    return true;
}

void check_gate_outputs(const slot& s) {
    // Room for three inputs, so a stateless type with more needs a larger array here.
    bool in[3] = {false, false, false};
    for (int i = 0; i < s.model->inputs; ++i) {
        // One input of unknown level is enough to give up the whole comparison, even where the
        // other inputs would already decide the output.
        if (!known_level(s, i, in[i])) return;
    }
    double expected[2] = {0.0, 0.0};
    switch (s.model->stateless) {
        case logic::dand: expected[0] = in[0] && in[1]; break;
        case logic::nand: expected[0] = !(in[0] && in[1]); break;
        case logic::dor: expected[0] = in[0] || in[1]; break;
        case logic::nor: expected[0] = !(in[0] || in[1]); break;
        case logic::dxor: expected[0] = in[0] != in[1]; break;
        case logic::inv: expected[0] = !in[0]; break;
        case logic::tbmux: expected[0] = in[2] ? in[1] : in[0]; break;
        // The outputs for the input pairs 00, 01, 10 and 11 (first input first) are 0 1, 1 0, 1 1
        // and 1 1.
        case logic::tbdmux:
            expected[0] = in[0] || in[1];
            expected[1] = in[0] || !in[1];
            break;
        case logic::none: return;
    }
    for (int j = 0; j < s.model->outputs; ++j) SDLM_CHECK(s.written[j] == expected[j], "gate logic");
}

// Runs one step and compares it with the slot's copy. The counters are reset before the call
// because the callbacks advance them during it, and the results are checked once the hook has
// returned.
void calculate(slot& s) {
    int status;
    {
        in_hook scope(s, phase::step);
        s.next_read_port = 0;
        s.kind_calls = 0;
        s.kind_port = -1;
        for (int j = 0; j < max_outputs; ++j) s.writes[j] = 0;
        status = hooks().get<sdlm_hook_step_fn>(SDLM_HOOK_CALCULATE)(s.handle);
        // The last input has no following kind question to close its read, so it is closed here.
        close_pending_read(s);
    }
    SDLM_CHECK(status == 0, "calculate() answers 0");
    // Reads become visible only through the kind callback or, without it, the real one. With
    // neither stored the library uses defaults and there is nothing to count.
    if (s.stored[SDLM_CALLBACK_INPUT_KIND] || s.stored[SDLM_CALLBACK_READ_INPUT_REAL]) {
        SDLM_CHECK(s.next_read_port == s.model->inputs, "every input read at every step");
    }
    const bool writes = s.stored[SDLM_CALLBACK_WRITE_OUTPUT_REAL];
    for (int j = 0; j < s.model->outputs; ++j) {
        SDLM_CHECK(s.writes[j] == (writes ? 1 : 0), "each output written once a step (none without callback 3)");
    }
    // Without the write callback the written array still holds old values, so the logic is
    // compared only when outputs were delivered.
    if (writes && s.model->stateless != logic::none) check_gate_outputs(s);
}

// Works out the expected attribute and number of reads before calling the hook. The first input
// with a non-zero attribute that qualifies wins and ends the search. With attributes 0, 3 and 5,
// the last two qualifying, 3 is passed on after two reads. If none qualifies, or no qualification
// callback is stored, all inputs are read and 0 is passed on.
void propagate(slot& s, bool a) {
    const int read = a ? SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_A : SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_B;
    const int write = a ? SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_A : SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_B;
    double expected = 0.0;
    int expected_reads = s.stored[read] ? s.model->inputs : 0;
    for (int i = 0; i < s.model->inputs; ++i) {
        const double x = s.stored[read] ? (a ? s.inputs[i].attribute_a : s.inputs[i].attribute_b) : 0.0;
        if (x != 0.0 && s.stored[SDLM_CALLBACK_INPUT_QUALIFIES] && s.inputs[i].qualifies) {
            expected = x;
            expected_reads = i + 1;
            break;
        }
    }
    {
        in_hook scope(s, a ? phase::propagate_a : phase::propagate_b);
        s.attribute_reads = 0;
        s.attribute_writes = 0;
        hooks().get<sdlm_hook_action_fn>(a ? SDLM_HOOK_PROPAGATE_ATTRIBUTE_A : SDLM_HOOK_PROPAGATE_ATTRIBUTE_B)(s.handle);
    }
    SDLM_CHECK(s.attribute_reads == expected_reads, "attributes read up to the first qualifying input");
    SDLM_CHECK(s.attribute_writes == (s.stored[write] ? s.model->outputs : 0), "every output gets the attribute");
    // An attribute may be NaN, which never equals itself, so a plain == would not do here.
    for (int j = 0; j < s.attribute_writes; ++j) SDLM_CHECK(same_double(s.written[j], expected), "propagated attribute");
}

// Parameter names must match exactly, letter case included, unlike the type names that
// model_by_name looks up.
const own_name* find_own(const slot& s, const std::string& name) {
    for (const own_name& n : s.model->names) {
        if (name == n.name) return &n;
    }
    return nullptr;
}

void set_parameter(slot& s, reader& in) {
    const std::string name = in.parameter_name();
    const double value = in.value();
    const auto buffer = exact(name);
    const std::string key = buffer.get();
    int status;
    {
        in_hook scope(s, phase::other);
        status = hooks().get<sdlm_hook_set_parameter_fn>(SDLM_HOOK_SET_PARAMETER)(s.handle, buffer.get(), value);
    }
    SDLM_CHECK(status == 0 || status == 1 || status == 2, "status 0, 1 or 2");
    // Status 1, an unknown name, unless the name is one of the element's pins or one of its type's
    // own names.
    int expected = 1;
    const auto pin = s.pins.find(key);
    if (pin != s.pins.end()) {
        // The value is recorded whatever the status will be. The library has to keep a resistance
        // even when it reports it as out of range, and port_queries later expects that value back.
        pin->second = value;
        expected = sdlm::testing::status_in_range(sdlm::testing::pin_range, value);
    } else if (const own_name* own = find_own(s, key)) {
        expected = sdlm::testing::status_in_range(own->range_text, value);
    }
    SDLM_CHECK(status == expected, "the status that the parameter table gives");
}

// Empty, or lower bracket, number, comma, number, upper bracket.
bool interval_form(const char* text) {
    // The shortest accepted text has five characters, such as [1,8]. There the first number must
    // end at the comma and the second at the closing bracket, so extra characters after either
    // number are refused.
    const std::size_t length = std::strlen(text);
    if (length == 0) return true;
    if (length < 5 || (text[0] != '[' && text[0] != '(')) return false;
    if (text[length - 1] != ']' && text[length - 1] != ')') return false;
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr || std::strchr(comma + 1, ',') != nullptr) return false;
    char* end = nullptr;
    std::strtod(text + 1, &end);
    if (end != comma) return false;
    std::strtod(comma + 1, &end);
    return end == text + length - 1;
}

// The last text of hooks 29 and 30 and a copy of it: it must stay readable
// and unchanged until the same hook is called again, whatever happens to the
// element in between.
struct kept_text {
    // The pointer belongs to the library and is not freed here; the copy is what the text was when
    // it was returned. Both kept results are globals, so they are also checked across elements and
    // across inputs.
    const char* text = nullptr;
    std::string copy;

    void check() const {
        if (text != nullptr) SDLM_CHECK(std::strcmp(text, copy.c_str()) == 0, "a text result stays valid");
    }
    void keep(const char* t) {
        text = t;
        copy = t;
    }
};

kept_text kept_string_parameter;
kept_text kept_range;

void text_queries(slot& s, reader& in) {
    // Checked before any hook runs, because the same hook may replace its text when called again.
    kept_string_parameter.check();
    kept_range.check();
    const std::string name = in.parameter_name();
    const auto buffer = exact(name);
    const std::string key = buffer.get();
    const hook_table& h = hooks();
    in_hook scope(s, phase::other);
    switch (in.byte() % 4) {
        case 0: {
            const char* text = h.get<sdlm_hook_text_query_fn>(SDLM_HOOK_PARAMETER_RANGE)(s.handle, buffer.get());
            SDLM_CHECK(text != nullptr, "range text never null");
            SDLM_CHECK(interval_form(text), "range text empty or in interval form");
            const own_name* own = find_own(s, key);
            // A pin has the common pin range, an own name its range from the catalogue, and every
            // other name an empty text.
            const char* expected = s.pins.count(key) ? sdlm::testing::pin_range.c_str() : own ? own->range_text : "";
            SDLM_CHECK(std::strcmp(text, expected) == 0, "the range text of the parameter table");
            kept_range.keep(text);
            break;
        }
        case 1: {
            const char* text = h.get<sdlm_hook_text_query_fn>(SDLM_HOOK_GET_STRING_PARAMETER)(s.handle, buffer.get());
            SDLM_CHECK(text != nullptr && text[0] == '\0', "string parameter text is empty");
            kept_string_parameter.keep(text);
            break;
        }
        case 2:
            SDLM_CHECK(h.get<sdlm_hook_parameter_code_fn>(SDLM_HOOK_PARAMETER_CODE)(s.handle, buffer.get()) == 16,
                       "parameter code 16");
            break;
        default: {
            const auto value = exact(in.raw_text(40));
            SDLM_CHECK(!h.get<sdlm_hook_set_string_parameter_fn>(SDLM_HOOK_SET_STRING_PARAMETER)(
                           s.handle, buffer.get(), value.get()),
                       "set_string_parameter answers false");
            break;
        }
    }
}

void port_queries(slot& s, reader& in) {
    const int index = in.index();
    const hook_table& h = hooks();
    const int selector = in.byte() % 6;
    in_hook scope(s, phase::other);
    switch (selector) {
        case 0:
        case 1: {
            const bool input = selector == 0;
            const int count = input ? s.model->inputs : s.model->outputs;
            const double r = h.get<sdlm_hook_resistance_fn>(input ? SDLM_HOOK_INPUT_RESISTANCE
                                                                  : SDLM_HOOK_OUTPUT_RESISTANCE)(s.handle, &index);
            const auto pin = s.pins.find(pin_name(input, count, index));
            // The name built from the index decides: index 1 of two inputs looks up RIN2. An index
            // without such a pin finds nothing, and the answer must be 0.
            SDLM_CHECK(same_double(r, pin == s.pins.end() ? 0.0 : pin->second), "resistance as stored");
            break;
        }
        case 2:
        case 3:
            SDLM_CHECK(!h.get<sdlm_hook_port_is_complex_fn>(selector == 2 ? SDLM_HOOK_INPUT_PORT_IS_COMPLEX
                                                                          : SDLM_HOOK_OUTPUT_PORT_IS_COMPLEX)(
                           s.handle, &index),
                       "no complex port");
            break;
        default:
            SDLM_CHECK(h.get<sdlm_hook_port_type_fn>(selector == 4 ? SDLM_HOOK_INPUT_PORT_TYPE
                                                                   : SDLM_HOOK_OUTPUT_PORT_TYPE)(s.handle, &index) == 0,
                       "port type 0");
            break;
    }
}

void fixed_queries(slot& s) {
    const hook_table& h = hooks();
    in_hook scope(s, phase::other);
    SDLM_CHECK(h.get<sdlm_hook_port_count_fn>(SDLM_HOOK_NUM_INPUTS)(s.handle) == s.model->inputs, "num_inputs");
    SDLM_CHECK(h.get<sdlm_hook_port_count_fn>(SDLM_HOOK_NUM_OUTPUTS)(s.handle) == s.model->outputs, "num_outputs");
    // This hook returns nothing, so the only thing checked is that it calls no callback, which
    // phase other forbids.
    h.get<sdlm_hook_action_fn>(SDLM_HOOK_HOST_NOTIFY)(s.handle);
    SDLM_CHECK(h.get<sdlm_hook_query_int_fn>(SDLM_HOOK_QUERY_INT_A)(s.handle) == 0, "query_int_a");
    SDLM_CHECK(h.get<sdlm_hook_query_int_fn>(SDLM_HOOK_QUERY_INT_B)(s.handle) == 0, "query_int_b");
    SDLM_CHECK(h.get<sdlm_hook_query_int_fn>(SDLM_HOOK_QUERY_INT_C)(s.handle) == 0, "query_int_c");
    SDLM_CHECK(h.get<sdlm_hook_query_int_fn>(SDLM_HOOK_QUERY_INT_D)(s.handle) == 1, "query_int_d");
    SDLM_CHECK(h.get<sdlm_hook_query_int_fn>(SDLM_HOOK_QUERY_INT_E)(s.handle) == 1, "query_int_e");
    SDLM_CHECK(h.get<sdlm_hook_query_int_fn>(SDLM_HOOK_QUERY_INT_G)(s.handle) == 0, "query_int_g");
    SDLM_CHECK(h.get<sdlm_hook_query_real_fn>(SDLM_HOOK_QUERY_REAL)(s.handle) == 0.0, "query_real");
    SDLM_CHECK(!h.get<sdlm_hook_query_flag_fn>(SDLM_HOOK_QUERY_FLAG_A)(s.handle), "query_flag_a");
    SDLM_CHECK(!h.get<sdlm_hook_query_flag_fn>(SDLM_HOOK_QUERY_FLAG_B)(s.handle), "query_flag_b");
}

void vector_hooks(slot& s, reader& in) {
    const hook_table& h = hooks();
    const int selector = in.byte() % 4;
    if (selector == 0) {
        const int count = in.byte() % 33;
        // A null array is passed only with a count of 0. The flag byte is read only in that case,
        // so the length of this operation in the input depends on the count.
        const bool null_values = count == 0 && in.flag();
        std::unique_ptr<double[]> values(null_values ? nullptr : new double[static_cast<std::size_t>(count)]);
        std::vector<double> before;
        for (int i = 0; i < count; ++i) {
            values[i] = in.value();
            before.push_back(values[i]);
        }
        const double x = in.value();
        bool result;
        {
            in_hook scope(s, phase::other);
            result = h.get<sdlm_hook_vector_operation_fn>(SDLM_HOOK_VECTOR_OPERATION)(s.handle, values.get(), count, x);
        }
        SDLM_CHECK(result, "vector operation answers true");
        for (int i = 0; i < count; ++i) {
            // Compared byte by byte, so that a NaN equals itself and a change from 0.0 to -0.0 is
            // noticed.
            SDLM_CHECK(std::memcmp(&values[i], &before[static_cast<std::size_t>(i)], sizeof(double)) == 0,
                       "vector operation changes nothing");
        }
        return;
    }
    const auto name = exact(in.parameter_name());
    const int index = in.index();
    in_hook scope(s, phase::other);
    if (selector == 1) {
        // A separate heap allocation of one double, so that a memory checker reports any access
        // beyond it.
        const std::unique_ptr<double> value(new double(in.value()));
        SDLM_CHECK(h.get<sdlm_hook_set_double_vector_element_fn>(SDLM_HOOK_SET_DOUBLE_VECTOR_ELEMENT)(
                       s.handle, name.get(), value.get(), &index),
                   "hook 25 answers true");
    } else if (selector == 2) {
        const auto text = exact(in.raw_text(40));
        SDLM_CHECK(h.get<sdlm_hook_set_string_vector_element_fn>(SDLM_HOOK_SET_STRING_VECTOR_ELEMENT)(
                       s.handle, name.get(), text.get(), &index),
                   "hook 26 answers true");
    } else {
        void* v[13];
        // These thirteen pointers are raw input bits and point nowhere in particular. The hook
        // must not follow any of them.
        for (void*& p : v) p = reinterpret_cast<void*>(static_cast<std::uintptr_t>(in.u64()));
        h.get<sdlm_hook_named_operation_fn>(SDLM_HOOK_NAMED_OPERATION)(
            s.handle, name.get(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]);
    }
}

void step_hook(slot& s, int hook) {
    int status;
    {
        // Run as phase other and not step, so initialize() and finalize() fail the run if they
        // read an input or write an output.
        in_hook scope(s, phase::other);
        status = hooks().get<sdlm_hook_step_fn>(hook)(s.handle);
    }
    SDLM_CHECK(status == 0, "initialize() and finalize() answer 0");
}

// Several steps with one input toggling between two values: clocks.
void run_steps(slot& s, reader& in) {
    const int steps = 1 + in.byte() % 64;
    // Relies on every type having at least one input, since the modulus must not be zero.
    const int port = in.byte() % s.model->inputs;
    const double a = in.value();
    const double b = in.value();
    for (int k = 0; k < steps; ++k) {
        // Replaces only the value and leaves the kinds alone, so the toggling also drives complex
        // and fixed-point inputs. Three steps give a, b, a, and the last value stays in the slot
        // afterwards.
        s.inputs[port].real = k % 2 == 0 ? a : b;
        calculate(s);
    }
}

void export_queries(reader& in) {
    // Fetched once and kept, so that every later call can be required to return the same pointer
    // as well as the expected text.
    static const char* const build_type = get_build_type();
    static const char* const compiler_name = get_compiler_name();
    SDLM_CHECK(get_version() == SDLM_INTERFACE_VERSION, "version");
    SDLM_CHECK(get_build_type() == build_type && std::strcmp(build_type, "Release") == 0, "build type");
    SDLM_CHECK(get_compiler_name() == compiler_name && std::strcmp(compiler_name, "msvc") == 0, "compiler name");
    SDLM_CHECK(num_models_supported() == model_count, "every catalogued model");
    const int index = in.index();
    const char* name = model_name(index);
    if (index >= 0 && index < model_count) {
        SDLM_CHECK(name != nullptr && std::strcmp(name, models()[static_cast<std::size_t>(index)].name) == 0,
                   "model names in key order");
    } else {
        SDLM_CHECK(name == nullptr, "model_name outside the types is null");
    }
    const int hook = in.index();
    const sdlm_generic_function address = get_model_hook_server(hook);
    if (hook >= 0 && hook < SDLM_HOOK_COUNT) {
        SDLM_CHECK(address == hooks().address[hook], "the same hook address on every call");
    } else {
        SDLM_CHECK(address == nullptr, "no hook outside 0..32");
    }
}

// With SDLM_FUZZ_TRACE set, each operation is printed as it runs.
const char* const operation_names[20] = {
    "create", "destroy", "exports", "store_callback", "store_all_callbacks", "set_input", "set_input",
    "calculate", "initialize", "finalize", "set_parameter", "set_parameter", "text_query", "port_query",
    "fixed_queries", "propagate", "vector_hooks", "run_steps", "levels_and_calculate", "nothing"};

// Decodes and runs one operation. The opcode and slot bytes are always consumed; argument bytes
// only if the operation runs. The opcode numbers index operation_names and are written into corpus
// files, so the names, the branches and the switch must stay in the same order.
void run_operation(host& h, reader& in) {
    static const bool trace = std::getenv("SDLM_FUZZ_TRACE") != nullptr;
    const int opcode = in.byte() % 20;
    const int slot_index = in.byte() % slot_count;
    slot& s = h.slots[slot_index];
    if (trace) {
        std::fprintf(stderr, "%-20s slot %d (%s)\n", operation_names[opcode], slot_index,
                     s.model ? s.model->name : "empty");
    }
    // The first three opcodes come before the test for an empty slot because they work without an
    // element.
    if (opcode == 0) {
        h.destroy(s);
        create(s, in);
        return;
    }
    if (opcode == 1) {
        h.destroy(s);
        return;
    }
    if (opcode == 2) {
        // Destroying a null handle must be accepted and do nothing.
        destroy_element(nullptr);
        export_queries(in);
        return;
    }
    // The arguments of a skipped operation are not consumed; their bytes are read as the next
    // operations.
    if (s.handle == nullptr) return;
    switch (opcode) {
        case 3: store_callback(s, in); break;
        case 4: store_all_callbacks(s); break;
        // Two opcodes lead to the same operation to make it twice as likely, as also with
        // set_parameter below.
        case 5:
        case 6: set_input(s, in); break;
        case 7: calculate(s); break;
        case 8: step_hook(s, SDLM_HOOK_INITIALIZE); break;
        case 9: step_hook(s, SDLM_HOOK_FINALIZE); break;
        case 10:
        case 11: set_parameter(s, in); break;
        case 12: text_queries(s, in); break;
        case 13: port_queries(s, in); break;
        case 14: fixed_queries(s); break;
        case 15: propagate(s, in.flag()); break;
        case 16: vector_hooks(s, in); break;
        case 17: run_steps(s, in); break;
        case 18: {
            const std::uint8_t levels = in.byte();
            for (int i = 0; i < s.model->inputs; ++i) {
                s.inputs[i].kind_first = 0;
                // Bit i sets input i, so 0x05 drives inputs 0 and 2 high. Setting the first kind
                // to 0 makes them real inputs, which lets check_gate_outputs predict every gate.
                s.inputs[i].real = (levels >> i) & 1 ? 1.0 : 0.0;
            }
            calculate(s);
            break;
        }
        default: break;
    }
}

}  // namespace

// The harness's table of the types, a line each, for fuzz/make_corpus.py:
// name, inputs, outputs, the pins and the further names, tab-separated, the
// names joined with commas.
void print_fuzz_model_table() {
    for (const model_info& m : models()) {
        std::string pins;
        // Two inputs and one output give RIN1,RIN2,ROUT. Outputs always get a leading comma, which
        // relies on there being at least one input.
        for (int i = 0; i < m.inputs; ++i) pins += (i ? "," : "") + pin_name(true, m.inputs, i);
        for (int j = 0; j < m.outputs; ++j) pins += "," + pin_name(false, m.outputs, j);
        std::string own;
        for (const own_name& n : m.names) own += (own.empty() ? "" : ",") + std::string(n.name);
        std::printf("%s\t%d\t%d\t%s\t%s\n", m.name, m.inputs, m.outputs, pins.c_str(), own.c_str());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reader in(data, size);
    host h;
    // Stops at the end of the input or after max_operations; bytes beyond that are ignored.
    for (int op = 0; op < max_operations && !in.empty(); ++op) run_operation(h, in);
    // Explicit, although the destructor would do it, because the two checks that follow must show
    // that the texts outlive every element.
    h.destroy_all();
    kept_string_parameter.check();
    kept_range.check();
    return 0;
}
