/*
 * Reads and sets the calling thread's CPU affinity through the Linux scheduler calls, and works
 * out from the allowed CPUs where a group of new threads should start.
 */
#include "cpu_places.hpp"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cstddef>

namespace sdlm::bench {

std::vector<int> allowed_cpus() {
    std::vector<int> cpus;
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    }
#endif
    return cpus;
}

int current_cpu() {
#ifdef __linux__
    return sched_getcpu();
#else
    return -1;
#endif
}

void run_only_on(const std::vector<int>& cpus) {
#ifdef __linux__
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (const int cpu : cpus) CPU_SET(cpu, &chosen);
    sched_setaffinity(0, sizeof chosen, &chosen);
#else
    (void)cpus;
#endif
}

std::vector<int> start_cpus(const std::vector<int>& allowed, int own, unsigned others) {
    const auto at = std::find(allowed.begin(), allowed.end(), own);
    // The size test keeps k below allowed.size(), so the turn never comes back to own and names no
    // CPU twice. With allowed {0, 2, 4, 6}, own 4 and others 2, first is 2 and the result is {6,
    // 0}.
    if (others == 0 || at == allowed.end() || allowed.size() < std::size_t{others} + 1) return {};
    const auto first = static_cast<std::size_t>(at - allowed.begin());
    std::vector<int> cpus;
    for (std::size_t k = 1; k <= others; ++k) cpus.push_back(allowed[(first + k) % allowed.size()]);
    return cpus;
}

void start_on(int cpu, const std::vector<int>& allowed) {
    if (cpu < 0) return;
    run_only_on({cpu});
    run_only_on(allowed);
}

}  // namespace sdlm::bench
