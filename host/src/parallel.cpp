#include "sdlm/parallel.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <numeric>
#include <utility>

#include "chunks.hpp"
#include "pages.hpp"
#include "cpu_places.hpp"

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

// The first slot that c writes; null for a calculation with no outputs.
const double* written_slot(const calculation& c) { return c.output_count > 0 ? c.outputs()[0] : nullptr; }

// chosen (indices into records) ordered by level, and within a level by the
// slot that each writes, those that write none first; ties keep their
// order in chosen.  Every slot has one writer at most (a net has one
// driver), so one pass over the slots orders them; should two share one,
// or one write outside the circuit's slots, a stable sort does.  The
// table of writers, a word a slot, is filled on at most threads threads:
// at 10^6 gates it and the result (24 and 8 MB of fresh pages) took 12 to
// 14 ms to make when one thread filled it, and take 6 to 9.
std::vector<std::size_t> by_level_and_written_slot(const std::vector<const calculation*>& records,
                                                   const std::vector<std::uint32_t>& levels,
                                                   const std::vector<std::size_t>& chosen, const double* slots,
                                                   std::size_t slot_count, unsigned threads) {
    std::vector<std::size_t> place;  // by level, then where its next record goes
    for (const std::size_t i : chosen) {
        if (levels[i] >= place.size()) place.resize(levels[i] + 1, 0);
        ++place[levels[i]];
    }
    std::size_t start = 0;
    for (std::size_t& p : place) start += std::exchange(p, start);
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    list_filled_later<std::size_t> writer;
    assign_on_threads(writer, slot_count, none, threads);
    std::vector<std::size_t> result(chosen.size());
    for (const std::size_t i : chosen) {
        const double* slot = written_slot(*records[i]);
        if (slot == nullptr) {
            result[place[levels[i]]++] = i;
            continue;
        }
        const bool among_slots = !std::less<const double*>()(slot, slots) &&
                                 std::less<const double*>()(slot, slots + slot_count);
        std::size_t* w = among_slots ? &writer[static_cast<std::size_t>(slot - slots)] : nullptr;
        if (w == nullptr || *w != none) {
            result = chosen;
            std::stable_sort(result.begin(), result.end(), [&](std::size_t a, std::size_t b) {
                if (levels[a] != levels[b]) return levels[a] < levels[b];
                return std::less<const double*>()(written_slot(*records[a]), written_slot(*records[b]));
            });
            return result;
        }
        *w = i;
    }
    for (const std::size_t i : writer) {
        if (i != none) result[place[levels[i]]++] = i;
    }
    return result;
}

// Lowers the key at place to key, unless it holds a lower one; several
// threads at once.
void lower_to(std::uint64_t& place, std::uint64_t key) {
    std::uint64_t held = __atomic_load_n(&place, __ATOMIC_RELAXED);
    while (key < held && !__atomic_compare_exchange_n(&place, &held, key, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

}  // namespace

parallel_steps::parallel_steps(circuit& circuit, unsigned threads, std::size_t least_per_thread)
    : circuit_(circuit) {
    const calculation_list& steps = circuit.calculations();
    const std::vector<std::uint32_t>& levels = circuit.step_levels();
    usable_ = circuit.all_direct() && levels.size() == steps.size();
    if (!usable_) return;

    // The steps by level, less the random sources' (step() moves them);
    // stable, so each level keeps the calculation order.
    std::vector<const calculation*> records;
    std::vector<std::size_t> chosen;
    records.reserve(levels.size());
    chosen.reserve(levels.size());
    for (const calculation* c = steps.begin(); c != steps.end(); c = c->next()) {
        if (!circuit::moves_random_sources(*c)) chosen.push_back(records.size());
        records.push_back(c);
    }
    // Within a level, by the slot each calculation writes: the calculations
    // of a level are independent, and a thread's share then writes one
    // stretch of nets, not nets that share cache lines with other threads'.
    const std::vector<std::size_t> by_level =
        by_level_and_written_slot(records, levels, chosen, circuit.net_values(), circuit.slot_count(), threads);
    std::vector<const calculation*> ordered(by_level.size());
    for (std::size_t k = 0; k < by_level.size(); ++k) ordered[k] = records[by_level[k]];
    const std::vector<const calculation*> copies = calculations_.add_copies(ordered, threads);
    reads_ahead_ = circuit.reads_ahead();

    threads_ = std::max(1u, threads);
    least_per_thread = std::max<std::size_t>(1, least_per_thread);
    bool any_split = false;
    for (std::size_t begin = 0; begin < by_level.size();) {
        std::size_t end = begin;
        while (end < by_level.size() && levels[by_level[end]] == levels[by_level[begin]]) ++end;
        const bool split = threads_ > 1 && (end - begin) / threads_ >= least_per_thread;
        levels_.push_back({begin, end, split, 0});
        any_split = any_split || split;
        begin = end;
    }
    if (!any_split) threads_ = 1;
    // The random sources are shared out too when levels are: alone, the
    // handing of their nets from thread to thread costs more than it saves.
    share_random_sources_ = any_split && circuit.random_sources().size() / threads_ >= least_per_thread;
    // Shares are cut for the threads that exist: when the system starts
    // fewer than asked, the run goes on with those.
    const unsigned wanted = threads_;
    threads_ = 1;
    // Each worker starts on a CPU of its own: a new thread starts on the
    // CPU of the thread that made it, and the system moves one of two
    // spinning threads off a CPU only after several ms, which a short run
    // spends at half speed.  Where the process may run on exactly as many
    // CPUs as the pool has threads, every thread also stays on its CPU until
    // the pool ends: any other task that took a CPU for a moment would have
    // the system put two of the pool's threads on one CPU (no other is
    // free), and every level then waits for them for tens of ms.
    const std::vector<int> allowed = allowed_cpus();
    const int own = current_cpu();
    const std::vector<int> starts = start_cpus(allowed, own, wanted - 1);
    const bool kept = !starts.empty() && allowed.size() == wanted;
    if (kept) {
        calling_cpus_ = allowed;
        run_only_on({own});
    }
    try {
        workers_.reserve(wanted - 1);
        for (unsigned index = 1; index < wanted; ++index) {
            const int cpu = starts.empty() ? -1 : starts[index - 1];
            workers_.emplace_back([this, index, cpu, kept, allowed] {
                if (kept) {
                    run_only_on({cpu});
                } else {
                    start_on(cpu, allowed);
                }
                work(index);
            });
            threads_ = index + 1;
        }
    } catch (const std::exception&) {  // no thread or no memory for one more
    }
    for (level& l : levels_) l.split = l.split && threads_ > 1;
    share_random_sources_ = share_random_sources_ && threads_ > 1;
    find_shares(copies);
    if (share_random_sources_) share_random_sources();
}

void parallel_steps::share_random_sources() {
    // The thread that first reads each slot in the split levels: the one
    // in the earliest split level that reads it, and of those in that
    // level, the lowest index.  Each thread of the pool walks its own share
    // of every split level, and each slot keeps the least key (the split
    // level's rank, then the index) of those that read it.
    constexpr std::uint64_t nobody = static_cast<std::uint64_t>(-1);
    std::vector<std::uint64_t> first_reader(circuit_.slot_count(), nobody);
    const double* const slots = circuit_.net_values();
    auto mark_reads = [&](unsigned index) {
        std::uint64_t rank = 0;
        for (const level& l : levels_) {
            if (!l.split) continue;
            const std::uint64_t key = rank++ * threads_ + index;
            const calculation* const* share = shares_.data() + l.shares + index;
            for (const calculation* c = share[0]; c != share[1]; c = c->next()) {
                for (std::uint32_t p = 0; p < c->input_count; ++p) {
                    lower_to(first_reader[static_cast<std::size_t>(c->inputs()[p] - slots)], key);
                }
            }
        }
    };
    on_every_thread(mark_reads);
    // Sources that no split level reads go to the threads by their place.
    std::vector<random_source>& sources = circuit_.random_sources();
    std::vector<unsigned> thread_of(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::uint64_t first = first_reader[static_cast<std::size_t>(sources[i].net - slots)];
        thread_of[i] = first != nobody ? static_cast<unsigned>(first % threads_)
                                       : static_cast<unsigned>(i * threads_ / sources.size());
    }
    // Grouped by thread, each group in the sources' order (a counting
    // sort): each source keeps its own generator, so the order in which
    // they move changes no value.
    source_shares_.assign(threads_ + 1, 0);
    for (const unsigned thread : thread_of) ++source_shares_[thread + 1];
    std::partial_sum(source_shares_.begin(), source_shares_.end(), source_shares_.begin());
    std::vector<std::size_t> order(sources.size());
    std::vector<std::size_t> next(source_shares_.begin(), source_shares_.end() - 1);
    for (std::size_t i = 0; i < sources.size(); ++i) order[next[thread_of[i]]++] = i;
    std::vector<random_source> sorted;
    sorted.reserve(sources.size());
    for (const std::size_t i : order) sorted.push_back(sources[i]);
    sources = std::move(sorted);
}

void parallel_steps::find_shares(const std::vector<const calculation*>& at) {
    for (level& l : levels_) {
        level_starts_.push_back(at[l.begin]);
        if (!l.split) continue;
        l.shares = shares_.size();
        const std::size_t count = l.end - l.begin;
        for (unsigned index = 0; index <= threads_; ++index) shares_.push_back(at[l.begin + count * index / threads_]);
    }
    level_starts_.push_back(calculations_.end());
}

parallel_steps::~parallel_steps() {
    stop_.store(true, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    for (std::thread& worker : workers_) worker.join();
    if (!calling_cpus_.empty()) run_only_on(calling_cpus_);
}

bool parallel_steps::calculate() {
    int status = 0;
    for (std::size_t n = 0; n < levels_.size(); ++n) {
        const level& l = levels_[n];
        if (!l.split) {
            status |= calculate_range(level_starts_[n], level_starts_[n + 1]);
            continue;
        }
        running_ = &l;
        status |= share_out();
    }
    status |= worker_status_.exchange(0, std::memory_order_relaxed);
    return status == 0;
}

bool parallel_steps::step() {
    if (share_random_sources_) {
        running_kind_ = work_kind::random_sources;
        share_out();
        running_kind_ = work_kind::level;
    } else {
        std::vector<random_source>& sources = circuit_.random_sources();
        circuit::move_random_sources(sources.data(), sources.data() + sources.size());
    }
    circuit_.move_run_sources();
    return calculate();
}

int parallel_steps::share_out() {
    remaining_.store(threads_ - 1, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    const int status = calculate_share(0);
    unsigned spins = 0;
    while (remaining_.load(std::memory_order_acquire) != 0) relax(spins);
    return status;
}

int parallel_steps::calculate_range(const calculation* first, const calculation* last) const {
    if (reads_ahead_) return circuit::calculate_range<true>(first, last);
    return circuit::calculate_range<false>(first, last);
}

std::size_t parallel_steps::levels_split() const {
    return static_cast<std::size_t>(
        std::count_if(levels_.begin(), levels_.end(), [](const level& l) { return l.split; }));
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
    if (running_kind_ == work_kind::random_sources) {
        random_source* const sources = circuit_.random_sources().data();
        circuit::move_random_sources(sources + source_shares_[index], sources + source_shares_[index + 1]);
        return 0;
    }
    if (running_kind_ == work_kind::task) {
        task_.run(task_.context, index);
        return 0;
    }
    const calculation* const* share = shares_.data() + running_->shares + index;
    return calculate_range(share[0], share[1]);
}

namespace {

// free_lists, with the whole pages of the three lists handed back on
// threads threads once their statements are ended: unmapped as they are
// freed, on one thread, the 400 MB of a bench of 10^6 gates took about
// 33 ms, and take about 15 on 8 threads.
void free_lists_giving_back(bench& statements, unsigned threads) {
    statements.sources.clear();
    statements.instances.clear();
    statements.probes.clear();
    give_back_pages({storage_of(statements.sources), storage_of(statements.instances), storage_of(statements.probes)},
                    threads);
    free_lists(statements);
}

}  // namespace

std::unique_ptr<parallel_steps> pool_freeing_lists(circuit& circuit, unsigned threads, bench& statements) {
    std::unique_ptr<parallel_steps> pool;
    if (chunk_count(statements.sources.size() + statements.instances.size(), threads) < 2) {
        free_lists(statements);  // too few to be worth a thread
        return std::make_unique<parallel_steps>(circuit, threads);
    }
    side_by_side([&statements, threads] { free_lists_giving_back(statements, threads); },
                 [&] { pool = std::make_unique<parallel_steps>(circuit, threads); });
    return pool;
}

}  // namespace sdlm::bench
