// A bench built into live elements: one storage slot per net, every input
// port reading a slot directly and every output port writing its net's slot,
// and the calculations of a step in the order in which it makes them.
//
// How a step runs: the sources move, then every element is calculated once,
// drivers before readers.  The data inputs of edge-triggered elements (the
// catalogue's data_before_edge ports: dff D, jkff J and K) read a second
// slot of their net that holds the value from before the clock edge, as in
// hardware: the net's delay copies the net there once its driver and every
// reader of that slot have been calculated.  The members of a feedback loop
// among the other inputs are calculated in name order, and an input that
// reads a member named after its own (or itself) reads the second slot too
// (with a warning).  Other ties in the order go by instance name, so nothing
// depends on the order of the bench's statements.  Nets and second slots
// hold 0 before the first step, except those of constant, complex and fixed
// sources, which hold their value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdlm/bench.hpp"
#include "sdlm/element.hpp"
#include "sdlm/library.hpp"

namespace sdlm::bench {

// A random source: its net and its generator.
struct random_source {
    double* net;
    random_bits random;
};

struct run;

// Steps to go, then the run that starts.  Kept as one pair, so that
// starting a run copies the pair of the run that starts in one move.
struct run_countdown {
    std::int64_t steps;
    const run* next;
};

// A stretch of steps with the same value.
struct run {
    double value;
    run_countdown then;  // its length (the largest int64 for "for ever"), then the run that follows
};

// A source that goes through runs of values: a clock (a low run and a high
// run, repeated), a pattern (a run per stretch of equal values, repeated or
// with the last held) or an input (a one-step run that follows itself, so
// that a value written into it reaches the net at the next step).  The net
// is written only when a run starts: a held value costs one count a step.
struct run_source {
    run_countdown pending;  // steps until the next run starts (1: at this step), and that run
    double* net;

    // Whether this is the entry that closes a list of run sources.
    bool closes() const { return net == nullptr; }
    // Moves on by one step, starting the next run when it is due.
    void advance() {
        if (--pending.steps != 0) return;
        const run* starting = pending.next;
        *net = starting->value;
        pending = starting->then;
    }
};

// How a step calculates one element, a group of nets' delays, or moves the
// random sources: calculate(handle).
// For an element whose inputs are all real and whose outputs are all
// connected that is the library's hook itself, and this host's direct
// callbacks (input kind, read real, write real) read and write the nets
// through the slots that follow the record: input_count input slots, then
// output_count output slots.  A record is as long as its slots, so that a
// step reads only what it uses; records lie one after the other in a
// calculation_list.  For the other elements calculate is a host function
// that calls the hook through the sdlm::element (the handle) and its
// callbacks.  For a group of delays (nets that some input reads as the
// previous step left them), one that copies each net, an input slot, into
// the output slot that keeps its previous value (the handle: the record);
// a group comes once the nets' drivers and every reader of those slots have
// been calculated.  For the random sources, one that moves them all.
struct calculation {
    static constexpr unsigned most_ports = 8;  // on either side; more: through the element
    sdlm_hook_step_fn calculate = nullptr;
    sdlm_element_handle handle = nullptr;
    std::uint32_t input_count = 0;
    std::uint32_t output_count = 0;
    std::uint64_t size = sizeof(calculation);  // bytes, this header and its slots
    // What a calculation a few records later works on (its handle), which a
    // loop over a circuit too large for the caches asks the memory for early.
    const void* ahead = nullptr;

    // The slot each input port reads, and the net each output port writes.
    const double* const* inputs() const { return reinterpret_cast<const double* const*>(this + 1); }
    double* const* outputs() const {
        return reinterpret_cast<double* const*>(reinterpret_cast<const char*>(this + 1) +
                                                 std::size_t{input_count} * sizeof(double*));
    }
    const calculation* next() const {
        return reinterpret_cast<const calculation*>(reinterpret_cast<const char*>(this) + size);
    }
};

// An allocator whose lists, resized, leave new items of a trivial type
// unwritten, for a large list that chunks on several threads then fill in
// full: sized with std::allocator, the one thread that sizes it writes it
// all first, a page fault every 4 KiB, while the others wait.
template <class T>
struct filled_later : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = filled_later<U>;
    };
    filled_later() = default;
    template <class U>
    filled_later(const filled_later<U>&) noexcept {}
    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }
};
template <class T>
using list_filled_later = std::vector<T, filled_later<T>>;

// Calculation records of any length, one after the other in one block.
class calculation_list {
public:
    // How many records later the calculation that ahead names comes.  At
    // 10^6 gates on one thread, 16 gave 0.42 s for 30 steps, 32 0.35 s, 40
    // to 64 0.34 s; on 8 threads 48 was among the fastest too.
    static constexpr std::size_t records_ahead = 48;
    // The record whose handle record number of count names as ahead: the
    // one records_ahead later, or itself near the end.
    static std::size_t ahead_of(std::size_t number, std::size_t count) {
        return number + records_ahead < count ? number + records_ahead : number;
    }

    // Appends a record with room for its slots, which the caller fills.
    calculation& add(sdlm_hook_step_fn calculate, sdlm_element_handle handle, std::uint32_t inputs = 0,
                     std::uint32_t outputs = 0);
    // The words that a record with these ports takes, header and slots.
    static std::size_t words_of(std::uint32_t inputs, std::uint32_t outputs);
    // Appends room of words words for records records, answering the word
    // it starts at; the caller then makes each record with make_at, at the
    // word where it starts (several threads at once, each its own records).
    std::size_t append_room(std::size_t words, std::size_t records);
    // Makes a record at word, as add makes one at the end.
    calculation& make_at(std::size_t word, sdlm_hook_step_fn calculate, sdlm_element_handle handle,
                         std::uint32_t inputs, std::uint32_t outputs);
    // Room for records records with slots slots among them.
    void reserve(std::size_t records, std::size_t slots);
    // Appends copies of the records of order (of another list), in that
    // order, made in chunks on at most threads threads, each linked ahead
    // as link_ahead links it; answers where each copy starts, then the end.
    std::vector<const calculation*> add_copies(const std::vector<const calculation*>& order, unsigned threads);
    // Sets every record's ahead, once all are added, on at most threads
    // threads.
    void link_ahead(unsigned threads = 1);

    const calculation* begin() const { return reinterpret_cast<const calculation*>(words_.data()); }
    const calculation* end() const { return reinterpret_cast<const calculation*>(words_.data() + words_.size()); }
    // The block the records lie in, and its bytes.
    void* storage() { return words_.data(); }
    std::size_t storage_bytes() const { return words_.capacity() * sizeof(std::uint64_t); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    // The records, each a whole number of words; room appended is left
    // unwritten for the records made in it (on the threads that make them).
    list_filled_later<std::uint64_t> words_;
    std::size_t count_ = 0;
};

// Names kept one after another in one block of characters, each looked up
// by its number: a million nets hold one block rather than a million strings.
class name_list {
public:
    // The most characters of all names together.
    static constexpr std::size_t most_characters = UINT32_MAX;

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view view(std::size_t number) const {
        const std::size_t begin = number == 0 ? 0 : ends_[number - 1];
        return {characters_.data() + begin, ends_[number] - begin};
    }
    // A copy of the name.
    std::string operator[](std::size_t number) const { return std::string(view(number)); }

    // Room for names of characters characters in all.
    void reserve(std::size_t names, std::size_t characters) {
        ends_.reserve(names);
        characters_.reserve(characters);
    }
    void push_back(std::string_view name) {
        characters_.insert(characters_.end(), name.begin(), name.end());
        ends_.push_back(static_cast<std::uint32_t>(characters_.size()));
    }
    // Where each name ends in the characters of all, by name.
    using name_ends = list_filled_later<std::uint32_t>;
    // The list made of ends.size() names, name number ending at ends[number]
    // in the characters of all (as push_back would leave them), each name's
    // characters then written at place(number): a large list filled on
    // several threads at once.  Until they are, its characters are unset.
    void lay_out(name_ends ends) {
        characters_.resize(ends.empty() ? 0 : ends.back());
        ends_ = std::move(ends);
    }
    char* place(std::size_t number) { return characters_.data() + (number == 0 ? 0 : ends_[number - 1]); }

private:
    list_filled_later<char> characters_;
    name_ends ends_;  // by name: where it ends in characters_
};

class circuit {
public:
    struct node {
        std::string name;
        const std::string* type = nullptr;  // the library's name of the type
        int line = 0;
        std::unique_ptr<element> model;
    };

    // Creates every instance (storing its callbacks), checks port counts,
    // nets and parameters, sets the parameters and works out the order of
    // calculation.  Errors and warnings go to found; when there is an error
    // the result is null and every element made so far has been destroyed.
    // trace, when not null, receives one line per hook call made, and every
    // hook call then goes through the elements.  threads: how many threads
    // create, configure, initialise, finalise and (in the destructor)
    // destroy the elements, while one more works out the calculation order
    // and then the sources; the result and the diagnostics are the same for
    // any count, and a traced build uses one.
    static std::unique_ptr<circuit> build(const library& library, const bench& bench, diagnostics& found,
                                          std::FILE* trace = nullptr, unsigned threads = 1);
    // Lets the heaps grow in large steps and keep what they grew to, for a
    // program about to read and build a large bench: grown a few pages at a
    // time, the heaps of the threads wait on one another in the kernel for
    // much of a build, and memory given back as each large list is freed
    // comes again as fresh pages, faulted in one by one.  glibc takes the
    // large steps for the main heap and for each new heap of a thread; a
    // thread's heap that outgrows its first room still grows a page at a
    // time, which costs an 8-thread build at 10^6 gates nothing measurable.
    // Process-wide, and kept for the rest of the process: the memory that
    // the process holds stays at its peak until it ends (or until
    // tear_down_handing_back_memory below).
    static void grow_heaps_in_large_steps();
    // Destroys ended (as its destructor does), for a program that ends soon
    // after: when the teardown runs on threads, the heaps hand memory back
    // to the kernel from then on as it is freed (each heap its top, as the
    // teardown's frees reach it), and one more thread hands back what they
    // already hold free.  Left to the exit, the kernel takes all of it
    // back on one thread.  A circuit torn down on one thread is destroyed
    // as by its destructor, and the heaps are left as they are.
    // Process-wide and kept, as grow_heaps_in_large_steps: memory freed
    // later goes back to the kernel in small steps.  ended is null after.
    static void tear_down_handing_back_memory(std::unique_ptr<circuit>& ended);

    ~circuit();
    circuit(const circuit&) = delete;
    circuit& operator=(const circuit&) = delete;

    // initialize() and finalize() on every element, in calculation order
    // (in chunks on the threads that build, when there are several).  Each
    // answers whether every element answered 0.
    bool initialize();
    bool finalize();

    // One step: the clocks and patterns moved, then every calculation in
    // order (the random sources' first); answers status with the statuses
    // or-ed in.
    __attribute__((always_inline)) int step(int status = 0) {
        move_run_sources();
        if (reads_ahead_) {
            calculate_filled_range<true>(calculations_.begin(), calculations_.end(), status);
        } else {
            calculate_filled_range<false>(calculations_.begin(), calculations_.end(), status);
        }
        return status;
    }
    void move_run_sources() { move_run_sources(run_sources_.data()); }
    // The run sources from first to the entry that closes their list; there
    // is always one before it.
    static void move_run_sources(run_source* first) {
        run_source* r = first;
        do {
            r->advance();
        } while (!(++r)->closes());
    }
    // The clocks, patterns and inputs (or one held source of a net of its
    // own when the bench has none), then the entry that closes the list, for
    // a loop that moves them itself.
    run_source* run_sources() { return run_sources_.data(); }
    // The random sources in [first, last) moved to this step's values.
    // Two at a time: the loop's own count and test cost half as much.
    static void move_random_sources(random_source* first, random_source* last) {
        random_source* r = first;
        for (; last - r >= 2; r += 2) {
            *r[0].net = r[0].random.next();
            *r[1].net = r[1].random.next();
        }
        if (r != last) *r->net = r->random.next();
    }
    // The random sources, for a pool of threads that shares them out.
    std::vector<random_source>& random_sources() { return random_sources_; }
    // Whether c is the calculation that moves the random sources.
    static bool moves_random_sources(const calculation& c) { return c.calculate == &move_all_random_sources; }

    // calculate() on every calculation in [first, last); answers status with
    // the statuses or-ed in.  end_calculations() after the last range.
    // With read_ahead, each calculation first asks for the head of the
    // instance whose handle is its ahead (see instance_head_bytes).
    template <bool read_ahead = false>
    static int calculate_range(const calculation* first, const calculation* last, int status = 0) {
        for (const calculation* c = first; c != last; c = c->next()) status |= calculate<read_ahead>(c);
        return status;
    }
    // The same over a range known not to be empty (a circuit's whole list),
    // or-ed into status in place.  last is read where it lies at every
    // calculation: a loop that keeps it in memory compares it there, and
    // the register it would take is left to the values the loop changes.
    template <bool read_ahead = false>
    static void calculate_filled_range(const calculation* first, const calculation* const& last, int& status) {
        const calculation* c = first;
        do {
            status |= calculate<read_ahead>(c);
            c = c->next();
        } while (c != last);
    }
    // What a read ahead asks for of an instance: the cache lines of its
    // first bytes, which hold what a calculate() reads first (a C++
    // plug-in's vtable pointer; this library keeps the callbacks of a step
    // beside it).  One line for most instances, two where the bytes cross
    // a line's end: at 10^6 gates the first two lines of every instance
    // made the loop on 8 threads a tenth slower, the first line alone as
    // slow.
    static constexpr std::size_t instance_head_bytes = 32;
    template <bool read_ahead>
    __attribute__((always_inline)) static int calculate(const calculation* c) {
        current_calculation_ = c;
        if (read_ahead) {
            __builtin_prefetch(c->ahead);
            __builtin_prefetch(static_cast<const char*>(c->ahead) + (instance_head_bytes - 1));
        }
        return c->calculate(c->handle);
    }
    // Whether the calculations are too many for the caches, so that a loop
    // over them should read ahead.
    bool reads_ahead() const { return reads_ahead_; }
    static constexpr std::size_t least_read_ahead = 16384;  // calculations
    static void end_calculations() { current_calculation_ = &no_calculation_; }

    // The calculation order: the random sources, then one entry per element
    // and per delay; never empty (a circuit without any has one that does
    // nothing).
    const calculation_list& calculations() const { return calculations_; }
    // For each calculation its element's index into nodes, or no_node.
    static constexpr std::size_t no_node = static_cast<std::size_t>(-1);
    const std::vector<std::size_t>& calculation_nodes() const { return calculation_nodes_; }
    // Whether every element is calculated by its hook alone (see calculation).
    bool all_direct() const { return all_direct_; }
    // The dependency level of each calculation (none depends on one of its
    // own level or a later one).
    const std::vector<std::uint32_t>& step_levels() const { return step_levels_; }

    const name_list& net_names() const { return net_names_; }
    const double* net_values() const { return net_values_.data(); }
    // The slots in net_values: every net's, then the previous slots.
    std::size_t slot_count() const { return net_values_.size(); }
    // The value that the input source of net (an index into net_names) gives
    // its net at every step from the next one on, as a pattern source would;
    // null when no input source drives net.
    double* input_value(std::size_t net);
    // Nets shown and recorded, as indices into net_names and net_values.
    const std::vector<std::size_t>& probes() const { return probes_; }
    const std::vector<node>& nodes() const { return nodes_; }  // bench order
    // The elements as indices into nodes, in calculation order.
    const std::vector<std::size_t>& calculation_order() const { return order_index_; }
    std::size_t instance_count() const { return nodes_.size(); }
    std::FILE* trace() const { return trace_; }

private:
    friend class circuit_builder;
    circuit() = default;

    // operation on every element (see initialize()); traced_as names it in
    // the trace.
    bool on_every_element(int (element::*operation)(), const char* traced_as);
    // The chunks that the teardown destroys the elements in (on threads
    // when more than one).
    std::size_t teardown_chunks() const;
    // In a teardown on threads, once the elements are gone.
    void give_back_large_lists();

    // The direct callbacks (see calculation).
    static int direct_input_kind(const int* port);
    static double direct_read_input_real(const int* port, const int* sub_index);
    // Writing an output of an element with inputs inputs: its output slots
    // follow that many input slots.
    template <unsigned inputs>
    static void direct_write_output_real(const int* port, const double* value);
    static sdlm_generic_function direct_write_callback(std::size_t inputs);
    static double other_read_input_real(const int* port, const int* sub_index);
    static void other_write_output_real(const int* port, const double* value);
    // A calculation through the element that handle is.
    static int calculate_through_element(sdlm_element_handle handle);
    // What a circuit with nothing to calculate calculates, so that its list
    // is never empty.
    static int calculate_nothing(sdlm_element_handle handle);
    // A group of delays: copies each input slot of the record that handle
    // is into its output slot.
    static int keep_previous(sdlm_element_handle handle);
    // The random sources (handle: the circuit) moved to this step's values.
    static int move_all_random_sources(sdlm_element_handle handle);

    // "No calculation": it has no ports, so the direct callbacks' port test
    // alone sends a call made outside a step to the element's own answers.
    static inline const calculation no_calculation_{};
    // The calculation whose hook is running on this thread.
    static inline thread_local const calculation* current_calculation_ = &no_calculation_;

    name_list net_names_;
    std::vector<std::string> type_names_;  // the library's; what the nodes' types point to
    list_filled_later<double> net_values_;  // the nets, then the previous slots; sized once: ports point into it
    std::vector<std::size_t> probes_;
    std::vector<node> nodes_;
    std::vector<std::size_t> order_index_;
    std::vector<random_source> random_sources_;
    std::vector<run_source> run_sources_;
    double idle_net_ = 0.0;  // the net of the held source of a bench without run sources
    std::vector<std::vector<run>> run_tables_;
    struct input_source {
        const double* net;
        run* value;  // the one run of its source, which follows itself
    };
    std::vector<input_source> input_sources_;
    calculation_list calculations_;  // calculation order
    std::vector<std::size_t> calculation_nodes_;
    bool all_direct_ = false;
    bool reads_ahead_ = false;
    std::vector<std::uint32_t> step_levels_;
    std::FILE* trace_ = nullptr;
    unsigned setup_threads_ = 1;  // for build and teardown
};

}  // namespace sdlm::bench
