// Calculating a circuit's elements on several threads, one dependency level
// at a time: the elements of a level read only nets that earlier levels and
// the sources wrote (or the previous step's values, copied before the step),
// and each writes its own nets, so splitting a level among threads gives
// exactly the values of the single-threaded run.
//
// Only circuits whose elements all step directly can be split (usable()); a
// level too small to gain runs on the calling thread.
// Worker threads wait by spinning between levels, so a pool is meant to live
// for one run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"

namespace sdlm::bench {

class parallel_steps {
public:
    // Elements a thread takes at least from a level that is split, unless
    // told otherwise.
    static constexpr std::size_t default_least_per_thread = 512;

    // threads counts the calling thread; 1 (or an unusable circuit) starts
    // no worker.  A level is split when each thread would take at least
    // least_per_thread (at least 1) of its elements: a test may split the
    // levels of a small circuit.  Each worker starts on a CPU of its own
    // (where the process may run on enough); where it may run on exactly
    // threads CPUs, the calling thread and every worker stay on their CPUs
    // until the pool ends, which gives the calling thread its CPUs back.
    // Meanwhile a thread that the calling one starts shares its one CPU:
    // threaded work of the caller's own (a setup's chunks) belongs before or
    // after a pool.
    parallel_steps(circuit& circuit, unsigned threads, std::size_t least_per_thread = default_least_per_thread);
    ~parallel_steps();
    parallel_steps(const parallel_steps&) = delete;
    parallel_steps& operator=(const parallel_steps&) = delete;

    // Whether the circuit can be calculated level by level.
    bool usable() const { return usable_; }
    // Threads that calculate, the calling one included.
    unsigned threads() const { return threads_; }
    // Dependency levels shared among the threads.
    std::size_t levels_split() const;

    // One step of the circuit: its random sources moved (shared among the
    // threads when levels are split and there are enough of them), its
    // clocks and patterns, then every element calculated once, level by
    // level; answers whether every status was 0.
    bool step();

    // Runs task(index) once on every thread of the pool, index 0 on the
    // calling one, and returns once all have; what each writes is then
    // seen by the calling thread, and by every thread at the next step.
    template <class Task>
    void on_every_thread(Task& task) {
        task_ = {[](void* context, unsigned index) { (*static_cast<Task*>(context))(index); }, &task};
        running_kind_ = work_kind::task;
        share_out();
        running_kind_ = work_kind::level;
    }

private:
    // What a generation gives each thread to do.
    enum class work_kind { level, random_sources, task };
    struct task_call {
        void (*run)(void* context, unsigned index);
        void* context;
    };

    struct level {
        std::size_t begin;  // the calculations' numbers in calculations_
        std::size_t end;
        bool split;         // shared among the threads
        std::size_t shares;  // when split: its threads' ranges, from shares_[shares] on
    };

    // Every level in order, the split ones shared out; answers whether
    // every status was 0.
    bool calculate();
    // The pointers into calculations_ of level_starts_ and shares_, once
    // the threads are started; at: where each calculation starts, then the
    // end.
    void find_shares(const std::vector<const calculation*>& at);
    // The circuit's random sources put in the order of the threads that
    // first read their nets, and each thread's share of them.
    void share_random_sources();
    void work(unsigned index);
    // Runs the level now running (or the random sources) on every thread.
    int share_out();
    // Calculates the share of thread index of the level now running, moves
    // its share of the random sources, or runs the task.
    int calculate_share(unsigned index) const;
    // The calculations in [first, last), reading ahead when the circuit does.
    int calculate_range(const calculation* first, const calculation* last) const;

    circuit& circuit_;
    bool usable_ = false;
    bool share_random_sources_ = false;
    bool reads_ahead_ = false;
    work_kind running_kind_ = work_kind::level;  // written before a generation starts
    task_call task_{};                    // the same
    unsigned threads_ = 1;
    calculation_list calculations_;  // by level, each level in calculation order
    std::vector<level> levels_;
    // For each level, its first calculation; after the last, the end.
    std::vector<const calculation*> level_starts_;
    // For each split level, where each thread's share starts, then its end.
    std::vector<const calculation*> shares_;
    // Where each thread's share of the random sources starts, then the end.
    std::vector<std::size_t> source_shares_;
    const level* running_ = nullptr;  // written before a generation starts

    // A cache line each for what the workers wait on and what they count
    // down as they finish, so that a worker's count does not take from the
    // others the line that they are reading.
    alignas(64) std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    alignas(64) std::atomic<unsigned> remaining_{0};  // workers still on this generation
    alignas(64) std::atomic<int> worker_status_{0};
    std::vector<std::thread> workers_;
    // The CPUs that the calling thread ran on before the pool kept it on
    // one (see the constructor), given back at the end; empty: not kept.
    std::vector<int> calling_cpus_;
};

// A pool as the constructor makes it, made while the lists of statements
// that circuit was built from are freed (free_lists) on a thread of its
// own (when there are enough to share out, as for chunk_count), their
// pages handed back on threads threads first: freeing a million statements
// is mostly the kernel's work of taking their pages back, which needs no
// part of the circuit.
std::unique_ptr<parallel_steps> pool_freeing_lists(circuit& circuit, unsigned threads, bench& statements);

}  // namespace sdlm::bench
