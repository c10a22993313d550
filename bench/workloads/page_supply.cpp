// How fast this machine's kernel gives a process fresh memory and takes it
// back: what bounds a run whose setup writes a gigabyte or more, whatever
// its own code does (at 10^6 gates a run's heap grows to about 1.5 GB, and
// every page of it is faulted in once, then released at exit).
//
//   sdlm_page_supply [MIB [THREADS...]]
//
// For each thread count (1 2 4 8 by default), maps MIB MiB (1024) of fresh
// anonymous memory, writes one byte a page on that many threads, each its
// own stretch, then unmaps it on one thread, as a process's exit does; then
// does the same again, but hands the pages back (madvise MADV_DONTNEED) on
// that many threads before unmapping, as a teardown on threads does.
// Prints a line a count: "threads T fault_seconds S gb_per_second G
// unmap_seconds U give_back_seconds B", each the median of five rounds.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct round_times {
    double fault = 0.0;
    double unmap = 0.0;
    double give_back = 0.0;
};

// func(t, first, last) on threads threads, each on its own stretch of pages.
template <class Func>
void on_threads(std::size_t pages, unsigned threads, Func func) {
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([=] { func(pages * t / threads, pages * (t + 1) / threads); });
    }
    for (std::thread& worker : workers) worker.join();
}

// Fresh memory of bytes bytes with every page written, on threads threads;
// the time taken in fault.
char* faulted_in(std::size_t bytes, std::size_t page, unsigned threads, double& fault) {
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        std::perror("sdlm_page_supply: mmap");
        std::exit(1);
    }
    auto* memory = static_cast<volatile char*>(mapped);
    const auto start = clock_type::now();
    on_threads(bytes / page, threads, [=](std::size_t first, std::size_t last) {
        for (std::size_t p = first; p < last; ++p) memory[p * page] = 1;
    });
    fault = seconds_since(start);
    return static_cast<char*>(mapped);
}

round_times one_round(std::size_t bytes, unsigned threads) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    round_times times;
    char* memory = faulted_in(bytes, page, threads, times.fault);
    auto start = clock_type::now();
    ::munmap(memory, bytes);
    times.unmap = seconds_since(start);
    double fault_again = 0.0;
    memory = faulted_in(bytes, page, threads, fault_again);
    start = clock_type::now();
    on_threads(bytes / page, threads, [=](std::size_t first, std::size_t last) {
        ::madvise(memory + first * page, (last - first) * page, MADV_DONTNEED);
    });
    times.give_back = seconds_since(start);
    ::munmap(memory, bytes);
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::atol(argv[1]) : 1024;
    if (mib <= 0) {
        std::fprintf(stderr, "usage: %s [MIB [THREADS...]]\n", argv[0]);
        return 2;
    }
    std::vector<unsigned> counts;
    for (int a = 2; a < argc; ++a) counts.push_back(static_cast<unsigned>(std::max(1L, std::atol(argv[a]))));
    if (counts.empty()) counts = {1, 2, 4, 8};
    const std::size_t bytes = static_cast<std::size_t>(mib) << 20;
    for (const unsigned threads : counts) {
        std::vector<double> faults, unmaps, give_backs;
        for (int round = 0; round < 5; ++round) {
            const round_times times = one_round(bytes, threads);
            faults.push_back(times.fault);
            unmaps.push_back(times.unmap);
            give_backs.push_back(times.give_back);
        }
        const double fault = median(faults);
        std::printf("threads %u fault_seconds %.3f gb_per_second %.1f unmap_seconds %.3f give_back_seconds %.3f\n",
                    threads, fault, static_cast<double>(bytes) / fault / 1e9, median(unmaps), median(give_backs));
    }
    return 0;
}
