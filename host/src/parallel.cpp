#include "sdlm/parallel.hpp"

#include <algorithm>
#include <numeric>
#include <exception>

namespace sdlm::bench {
namespace {

// One turn of a spin wait; after many, the thread gives way to others.
void relax(unsigned& spins) {
    if (++spins < 4096) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        return;
    }
    std::this_thread::yield();
}

}  // namespace

parallel_steps::parallel_steps(const circuit& circuit, unsigned threads) {
    const std::vector<calculation>& steps = circuit.calculations();
    const std::vector<std::uint32_t>& levels = circuit.step_levels();
    usable_ = circuit.all_direct() && levels.size() == steps.size();
    if (!usable_) return;

    // The steps by level; stable, so each level keeps the calculation order.
    std::vector<std::size_t> by_level(steps.size());
    std::iota(by_level.begin(), by_level.end(), std::size_t{0});
    std::stable_sort(by_level.begin(), by_level.end(),
                     [&](std::size_t a, std::size_t b) { return levels[a] < levels[b]; });
    for (const std::size_t i : by_level) calculations_.push_back(steps[i]);

    threads_ = std::max(1u, threads);
    bool any_split = false;
    for (std::size_t begin = 0; begin < by_level.size();) {
        std::size_t end = begin;
        while (end < by_level.size() && levels[by_level[end]] == levels[by_level[begin]]) ++end;
        const bool split = threads_ > 1 && end - begin >= least_per_thread * threads_;
        levels_.push_back({begin, end, split});
        any_split = any_split || split;
        begin = end;
    }
    if (!any_split) threads_ = 1;
    // Shares are cut for the threads that exist: when the system starts
    // fewer than asked, the run goes on with those.
    const unsigned wanted = threads_;
    threads_ = 1;
    try {
        workers_.reserve(wanted - 1);
        for (unsigned index = 1; index < wanted; ++index) {
            workers_.emplace_back([this, index] { work(index); });
            threads_ = index + 1;
        }
    } catch (const std::exception&) {  // no thread or no memory for one more
    }
    for (level& l : levels_) l.split = l.split && threads_ > 1;
}

parallel_steps::~parallel_steps() {
    stop_.store(true, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    for (std::thread& worker : workers_) worker.join();
}

bool parallel_steps::calculate() {
    int status = 0;
    for (const level& l : levels_) {
        if (!l.split) {
            status |= circuit::calculate_range(calculations_.data() + l.begin, calculations_.data() + l.end);
            continue;
        }
        running_ = &l;
        remaining_.store(threads_ - 1, std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
        status |= calculate_share(0);
        unsigned spins = 0;
        while (remaining_.load(std::memory_order_acquire) != 0) relax(spins);
    }
    status |= worker_status_.exchange(0, std::memory_order_relaxed);
    return status == 0;
}

std::size_t parallel_steps::levels_split() const {
    return static_cast<std::size_t>(std::count_if(levels_.begin(), levels_.end(), [](const level& l) { return l.split; }));
}

void parallel_steps::work(unsigned index) {
    std::uint64_t seen = 0;
    for (;;) {
        unsigned spins = 0;
        std::uint64_t now = generation_.load(std::memory_order_acquire);
        while (now == seen) {
            relax(spins);
            now = generation_.load(std::memory_order_acquire);
        }
        seen = now;
        if (stop_.load(std::memory_order_relaxed)) {
            circuit::end_calculations();
            return;
        }
        const int status = calculate_share(index);
        if (status != 0) worker_status_.fetch_or(status, std::memory_order_relaxed);
        remaining_.fetch_sub(1, std::memory_order_release);
    }
}

int parallel_steps::calculate_share(unsigned index) const {
    const std::size_t count = running_->end - running_->begin;
    const std::size_t first = running_->begin + count * index / threads_;
    const std::size_t last = running_->begin + count * (index + 1) / threads_;
    return circuit::calculate_range(calculations_.data() + first, calculations_.data() + last);
}

}  // namespace sdlm::bench
