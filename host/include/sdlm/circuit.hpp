// A bench built into live elements: one storage slot per net, every input
// port reading a slot directly and every output port writing its net's slot,
// and the elements in the order in which a step calculates them.
//
// How a step runs: first the nets that some input reads "as the previous
// step left it" are copied to their second slot, then the sources move, then
// every element is calculated once, drivers before readers.  The data inputs
// of edge-triggered elements (the catalogue's data_before_edge ports: dff D,
// jkff J and K) read the second slot, so a flip-flop samples the value from
// before the clock edge, as in hardware.  A feedback loop among the other
// inputs is cut at the member whose name sorts first, whose inputs from the
// loop then read the second slot too (with a warning).  Ties in the order go
// by instance name, so nothing depends on the order of the bench's
// statements.  Nets hold 0 before the first step, except the nets of
// constant, complex and fixed sources, which hold their value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdlm/bench.hpp"
#include "sdlm/element.hpp"
#include "sdlm/library.hpp"

namespace sdlm::bench {

// A pattern source: one value per step, the last held unless it repeats.
struct pattern_source {
    double* net;
    const double* values;
    std::size_t count;
    bool repeat;
    std::size_t next = 0;

    void advance() {
        *net = values[next];
        if (++next == count) next = repeat ? 0 : count - 1;
    }
};

// A random source: its net and its generator.
struct random_source {
    double* net;
    random_bits random;
};

// How a step calculates one element.  Elements whose inputs are all real
// and whose outputs are all connected are calculated by their hook alone:
// this host's direct callbacks (input kind, read real, write real) then read
// and write the nets through these slots, with no element in between.  The
// others (model not null) go through sdlm::element and its callbacks.
struct direct_step {
    static constexpr unsigned most_ports = 8;  // on either side; more: through the element
    sdlm_hook_step_fn calculate = nullptr;
    sdlm_element_handle handle = nullptr;
    unsigned input_count = 0;
    unsigned output_count = 0;
    const double* inputs[most_ports] = {};  // the net of each input port
    double* outputs[most_ports] = {};       // the net of each output port
    element* model = nullptr;
};

// A clock source: low, then high from high_from to the end of the period.
struct clock_source {
    double* net;
    std::int64_t position;
    std::int64_t period;
    std::int64_t high_from;

    // Sets the net to this step's level and moves on by one step.
    void advance() {
        const std::int64_t at = position;
        *net = static_cast<double>(at >= high_from);
        position = at + 1 == period ? 0 : at + 1;
    }
};

// Stands for "no direct step": it has no ports, so the direct callbacks'
// port test alone sends them to the current element's own answers.
inline const direct_step no_direct_step{};

// The direct step whose hook is running on this thread, or no_direct_step.
inline thread_local const direct_step* current_direct_step = &no_direct_step;

class circuit {
public:
    struct node {
        std::string name;
        std::string type;
        int line = 0;
        std::unique_ptr<element> model;
    };

    // Creates every instance (storing its callbacks), checks port counts,
    // nets and parameters and sets the parameters.  Errors and warnings go
    // to found; when there is an error the result is null and every element
    // made so far has been destroyed.  trace, when not null, receives one
    // line per hook call made.
    static std::unique_ptr<circuit> build(const library& library, const bench& bench, diagnostics& found,
                                          std::FILE* trace = nullptr);
    ~circuit();
    circuit(const circuit&) = delete;
    circuit& operator=(const circuit&) = delete;

    // initialize() and finalize() on every element, in calculation order.
    // Each answers whether every element answered 0.
    bool initialize();
    bool finalize();

    // Keeps the values that inputs read as the previous step left them,
    // then sets the sources' nets to their values at the next step.
    __attribute__((always_inline)) void update_sources() {
        double* const values = net_values_.data();
        for (const remembered_net& r : remembered_) values[r.previous] = values[r.net];
        for (random_source& r : random_sources_) *r.net = r.random.next();
        for (clock_source& c : clock_sources_) c.advance();
        for (pattern_source& p : pattern_sources_) p.advance();
    }

    // One step: the sources, then calculate() on every element in order.
    // Answers false when an element answered a status other than 0.
    __attribute__((always_inline)) bool step() {
        update_sources();
        int status = 0;
        for (const direct_step& d : steps_) {
            if (d.model != nullptr) {
                status |= d.model->calculate();
            } else {
                current_direct_step = &d;
                status |= d.calculate(d.handle);
                current_direct_step = &no_direct_step;
            }
        }
        return status == 0;
    }

    // Whether every element steps directly (then run_direct may run them).
    bool all_direct() const { return all_direct_; }

    // steps steps of a circuit whose elements all step directly, calling
    // observe(step) after each; answers whether every status was 0.  The
    // same steps as step(), with the vectors' bounds held in locals (the
    // hooks cannot reach those, so they need no reloading after each call)
    // and the loop made once for each set of source kinds present, so that
    // a kind that is absent costs nothing.
    template <class Observer>
    bool run_direct(std::int64_t steps, Observer& observe) {
        const bool randoms = !random_sources_.empty();
        const bool clocks = !clock_sources_.empty();
        const bool patterns = !pattern_sources_.empty();
        if (patterns) return run_direct_with<true, true, true>(steps, observe);
        if (randoms && clocks) return run_direct_with<true, true, false>(steps, observe);
        if (randoms) return run_direct_with<true, false, false>(steps, observe);
        if (clocks) return run_direct_with<false, true, false>(steps, observe);
        return run_direct_with<false, false, false>(steps, observe);
    }

    // How each element of the calculation order is stepped.
    const std::vector<direct_step>& direct_steps() const { return steps_; }
    // The dependency level of each element of the calculation order (no
    // element reads this step's value of an output of its own level or a
    // later one).
    const std::vector<std::uint32_t>& step_levels() const { return step_levels_; }

    const std::vector<std::string>& net_names() const { return net_names_; }
    const double* net_values() const { return net_values_.data(); }
    // Nets shown and recorded, as indices into net_names and net_values.
    const std::vector<std::size_t>& probes() const { return probes_; }
    const std::vector<node>& nodes() const { return nodes_; }  // bench order
    // Indices into nodes, in calculation order.
    const std::vector<std::size_t>& calculation_order() const { return order_index_; }
    const std::vector<element*>& order() const { return order_; }
    std::size_t instance_count() const { return nodes_.size(); }
    std::FILE* trace() const { return trace_; }

private:
    circuit() = default;

    template <bool Randoms, bool Clocks, bool Patterns, class Observer>
    bool run_direct_with(std::int64_t steps, Observer& caller_observer) {
        // A local observer that no hook can reach keeps its fields in
        // registers across the calls; it is handed back after the run.
        Observer observe(std::move(caller_observer));
        random_source* const randoms = random_sources_.data();
        random_source* const randoms_end = randoms + random_sources_.size();
        clock_source* const clocks = clock_sources_.data();
        clock_source* const clocks_end = clocks + clock_sources_.size();
        double* const values = net_values_.data();
        const remembered_net* const remembered = remembered_.data();
        const remembered_net* const remembered_end = remembered + remembered_.size();
        const direct_step* const first = steps_.data();
        const direct_step* const last = first + steps_.size();
        int status = 0;
        // Counted down: one register less than t and steps.
        for (std::int64_t left = steps; left > 0; --left) {
            for (const remembered_net* r = remembered; r != remembered_end; ++r) values[r->previous] = values[r->net];
            if (Randoms) {
                for (random_source* r = randoms; r != randoms_end; ++r) *r->net = r->random.next();
            }
            if (Clocks) {
                for (clock_source* c = clocks; c != clocks_end; ++c) c->advance();
            }
            if (Patterns) {
                for (pattern_source& p : pattern_sources_) p.advance();
            }
            for (const direct_step* d = first; d != last; ++d) {
                current_direct_step = d;
                status |= d->calculate(d->handle);
            }
            observe(steps - left);
        }
        current_direct_step = &no_direct_step;
        caller_observer = std::move(observe);
        return status == 0;
    }

    // A net that some input reads as the previous step left it, and the
    // slot that keeps that value.
    struct remembered_net {
        std::size_t net;
        std::size_t previous;
    };

    std::vector<std::string> net_names_;
    std::vector<double> net_values_;  // the nets, then the previous slots; sized once: ports point into it
    std::vector<remembered_net> remembered_;
    std::vector<std::size_t> probes_;
    std::vector<node> nodes_;
    std::vector<std::size_t> order_index_;
    std::vector<element*> order_;
    std::vector<pattern_source> pattern_sources_;
    std::vector<random_source> random_sources_;
    std::vector<clock_source> clock_sources_;
    std::vector<direct_step> steps_;  // calculation order
    bool all_direct_ = false;
    std::vector<std::uint32_t> step_levels_;
    std::vector<std::vector<double>> pattern_values_;
    std::FILE* trace_ = nullptr;
};

}  // namespace sdlm::bench
