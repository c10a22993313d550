// The step loop and what watches it: recording the probed nets, or only a
// checksum of them for benchmarking.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sdlm/circuit.hpp"
#include "sdlm/parallel.hpp"

namespace sdlm::bench {

// Most values (steps times probed nets) that a run records.
constexpr std::int64_t recording_limit = 100000000;

// The probed nets' values per step, all of them or only the first head and
// the last tail steps (for a terminal view of a long run), and whether each
// net kept to 0 and 1 over every step.  Storage is allocated up front;
// recording a step copies one row.
class recorder {
public:
    // Records the first most_probes probed nets (all by default).
    recorder(const circuit& circuit, std::int64_t steps, std::int64_t head, std::int64_t tail,
             std::size_t most_probes = static_cast<std::size_t>(-1));

    void operator()(std::int64_t) {
        const std::size_t width = probes_.size();
        for (std::size_t p = 0; p < width; ++p) {
            const double v = values_[probes_[p]];
            row_[p] = v;
            binary_[p] &= static_cast<char>(v == 0.0 || v == 1.0);
        }
        if (++rows_written_ < head_rows_) {
            row_ += width;
        } else if (tail_rows_ > 0) {
            if (rows_written_ == head_rows_ || ++tail_slot_ == tail_rows_) tail_slot_ = 0;
            row_ = tail_.data() + static_cast<std::size_t>(tail_slot_) * width;
        }
    }

    std::int64_t steps() const { return steps_; }
    std::size_t width() const { return probes_.size(); }
    bool complete() const { return tail_rows_ == 0; }
    // Whether step was kept, and its value for probe p.
    bool kept(std::int64_t step) const {
        return step >= 0 && step < steps_ && (step < head_rows_ || step >= steps_ - tail_rows_);
    }
    double at(std::int64_t step, std::size_t probe) const {
        if (step < head_rows_) return head_[static_cast<std::size_t>(step) * probes_.size() + probe];
        const std::int64_t slot = (step - head_rows_) % tail_rows_;
        return tail_[static_cast<std::size_t>(slot) * probes_.size() + probe];
    }
    // The first steps kept, then (when not complete) the last steps kept.
    std::int64_t head_rows() const { return head_rows_; }
    std::int64_t tail_rows() const { return tail_rows_; }
    // Whether every value of probe p so far, kept or not, was 0 or 1.
    bool binary(std::size_t probe) const { return binary_[probe] != 0; }
    // The steps recorded so far (all steps once the run is over).
    std::int64_t recorded() const { return rows_written_; }

private:
    const double* values_;
    std::vector<std::size_t> probes_;
    std::int64_t steps_;
    std::int64_t head_rows_;
    std::int64_t tail_rows_;
    std::vector<double> head_;
    std::vector<double> tail_;
    std::vector<char> binary_;
    double* row_;
    std::int64_t rows_written_ = 0;
    std::int64_t tail_slot_ = 0;
};

// FNV-1a 64 over one byte per step and probed net (1 for a value of 0.5 or
// more, else 0), step by step in probe order, and the number of 1 bytes.
class checksum {
public:
    static constexpr std::uint64_t offset_basis = 0xCBF29CE484222325ull;
    static constexpr std::uint64_t prime = 0x100000001B3ull;

    explicit checksum(const circuit& circuit) {
        for (const std::size_t net : circuit.probes()) nets_.push_back(circuit.net_values() + net);
        running_.first = nets_.data();
        running_.last = nets_.data() + nets_.size();
        running_.first_net = nets_.empty() ? nullptr : nets_.front();
        running_.rest = nets_.empty() ? running_.last : running_.first + 1;
    }
    // A move keeps the list where it is, and so running_ right.
    checksum(checksum&&) = default;
    checksum& operator=(checksum&&) = default;

    // The running sum alone, for a step loop to keep in locals: it holds
    // no list of its own, so the compiler can give its fields registers.
    // Called only with a probe at least (a loop skips one of none, see
    // watches_nothing), so that the walk needs no test before it.
    // The first probe's slot is held apart, so that a walk of one probe
    // reads it directly and only tests that no others follow.
    struct running {
        const double* const* first;
        const double* const* last;
        const double* first_net = nullptr;
        const double* const* rest = nullptr;  // the probes after the first
        std::uint64_t hash = offset_basis;
        std::uint64_t ones = 0;

        void operator()(std::int64_t) {
            add(*first_net);
            for (const double* const* net = rest; net != last; ++net) add(**net);
        }
        void add(double value) {
            const std::uint64_t bit = value >= 0.5 ? 1 : 0;
            hash ^= bit;
            hash *= prime;
            ones += bit;
        }
    };
    running start_watching() const { return running_; }
    void stop_watching(const running& sum) { running_ = sum; }

    void operator()(std::int64_t t) {
        if (running_.first != running_.last) running_(t);
    }
    std::uint64_t hash() const { return running_.hash; }
    std::uint64_t ones() const { return running_.ones; }

private:
    std::vector<const double*> nets_;  // the probed nets' slots, in probe order
    running running_;
};

// What a step loop keeps of an observer while it runs: the observer itself,
// moved in and back, unless it has a running part of its own (as checksum).
template <class Observer>
Observer start_watching(Observer& observer) {
    return std::move(observer);
}
template <class Observer>
void stop_watching(Observer& observer, Observer&& watched) {
    observer = std::move(watched);
}
inline checksum::running start_watching(checksum& sum) { return sum.start_watching(); }
inline void stop_watching(checksum& sum, const checksum::running& watched) { sum.stop_watching(watched); }

// Whether what a loop watches with has nothing to watch, so that the loop
// can leave it out: a checksum of no probes.
template <class Watched>
bool watches_nothing(const Watched&) {
    return false;
}
inline bool watches_nothing(const checksum::running& sum) { return sum.first == sum.last; }

// What a loop watches with in place of one that has nothing to watch.
struct watching_nothing {
    void operator()(std::int64_t) {}
};

struct run_result {
    std::int64_t steps = 0;
    double seconds = 0.0;     // the step loop alone
    bool statuses_ok = true;  // every calculate() answered 0
};

// The three ways of making a step; each ors the statuses of its
// calculate() calls into the status it is given.

// The circuit's own step, where its lists start copied so that the loop
// keeps them beside it rather than reading them through the circuit at
// every step; read_ahead for a circuit that reads_ahead().
template <bool read_ahead>
class stepping_in_order {
public:
    explicit stepping_in_order(circuit& circuit)
        : first_source_(circuit.run_sources()),
          first_(circuit.calculations().begin()),
          last_(circuit.calculations().end()) {}
    // The list's end is compared where it lies (the loop keeps this
    // stepper in memory) rather than copied into a register.
    __attribute__((always_inline)) void operator()(std::int64_t, int& status) const {
        circuit::move_run_sources(first_source_);
        circuit::calculate_filled_range<read_ahead>(first_, last_, status);
    }

private:
    run_source* first_source_;
    const calculation* first_;
    const calculation* last_;
};
using in_order = stepping_in_order<false>;
using in_order_reading_ahead = stepping_in_order<true>;

// The elements' calculations shared among a parallel_steps pool's threads.
class in_parallel {
public:
    explicit in_parallel(parallel_steps& pool) : pool_(pool) {}
    void operator()(std::int64_t, int& status) const {
        if (!pool_.step()) status |= 1;
    }

private:
    parallel_steps& pool_;
};

// Every hook call written to the circuit's trace.
class with_trace {
public:
    explicit with_trace(circuit& circuit) : circuit_(circuit) {}
    void operator()(std::int64_t t, int& status) const {
        std::FILE* trace = circuit_.trace();
        std::fprintf(trace, "step %lld\n", static_cast<long long>(t));
        circuit_.move_run_sources();
        std::size_t i = 0;
        for (const calculation* c = circuit_.calculations().begin(); c != circuit_.calculations().end();
             c = c->next(), ++i) {
            const int answer = circuit::calculate_range(c, c->next());
            const std::size_t node = circuit_.calculation_nodes()[i];
            if (node != circuit::no_node) {
                std::fprintf(trace, "calculate %s -> %d\n", circuit_.nodes()[node].name.c_str(), answer);
            }
            status |= answer;
        }
    }

private:
    circuit& circuit_;
};

// The turns still to make and the statuses or-ed so far.
struct step_tally {
    std::int64_t left;
    int status;
};

// Keeps value in memory for the rest of the function: the compiler must
// take it that the hook calls may read it, so it gives it no register.
// For what a loop only counts down, ors into or reads once a step, memory
// costs no more instructions than a register (they change it in place or
// read it as an operand), and it leaves the few registers that outlive the
// hook calls to the values that the loop works on.
template <class Value>
__attribute__((always_inline)) inline void keep_in_memory(Value& value) {
    asm volatile("" : : "r"(&value) : "memory");
}

// Makes tally.left turns of two steps each, after one step alone when
// steps is odd, calling observe(step) after each: counting the turns costs
// half as much as counting the steps.
template <class Stepper, class Observer>
__attribute__((always_inline)) inline void make_steps(const Stepper& step, Observer& observe, std::int64_t steps,
                                                       step_tally& tally) {
    std::int64_t t = 0;
    if (steps % 2 != 0) {
        step(t, tally.status);
        observe(t);
        ++t;
    }
    if (tally.left > 0) {
        do {
            step(t, tally.status);
            observe(t);
            step(t + 1, tally.status);
            observe(t + 1);
            t += 2;
        } while (--tally.left != 0);
    }
}

// Runs steps steps after initialize() (which the caller makes), calling
// observe(step) once the step's values are all written.  The observer (or
// its running part) is copied into a local that no hook can reach, so that
// its fields can stay in registers across the hook calls, and is handed
// back after the run; the stepper's copy and the tally stay in memory.
// Kept out of its caller so that the loop gets the registers to itself.
template <class Stepper, class Observer>
__attribute__((noinline)) run_result run_steps(const Stepper& caller_step, std::int64_t steps,
                                               Observer& caller_observer) {
    Stepper step(caller_step);
    auto observe = start_watching(caller_observer);
    step_tally tally{steps > 0 ? steps / 2 : 0, 0};
    keep_in_memory(step);
    keep_in_memory(tally);
    const auto start = std::chrono::steady_clock::now();
    if (steps > 0) {
        if (watches_nothing(observe)) {
            watching_nothing nothing;
            make_steps(step, nothing, steps, tally);
        } else {
            make_steps(step, observe, steps, tally);
        }
    }
    const auto stop = std::chrono::steady_clock::now();
    circuit::end_calculations();
    stop_watching(caller_observer, std::move(observe));
    run_result result;
    result.steps = steps;
    result.seconds = std::chrono::duration<double>(stop - start).count();
    result.statuses_ok = tally.status == 0;
    return result;
}

// run_steps() with the circuit's own step, reading ahead when the circuit
// does.
template <class Observer>
run_result run_steps_in_order(circuit& circuit, std::int64_t steps, Observer& observe) {
    if (circuit.reads_ahead()) return run_steps(in_order_reading_ahead(circuit), steps, observe);
    return run_steps(in_order(circuit), steps, observe);
}

}  // namespace sdlm::bench
