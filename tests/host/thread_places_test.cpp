// Where a pool's threads run: each worker starts on a CPU of its own, and
// where the process may run on exactly as many CPUs as the pool has threads,
// every thread stays on its CPU until the pool ends, when the calling thread
// gets its CPUs back.  Linux alone says which CPUs a thread may run on.
#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <memory>
#include <string>
#include <vector>

#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/parallel.hpp"
#include "sdlm/run.hpp"
#include "test_library.hpp"

namespace sdlm::bench {
namespace {

#ifdef __linux__

std::vector<int> allowed_cpus() {
    cpu_set_t allowed;
    EXPECT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    }
    return cpus;
}

void allow_only(const std::vector<int>& cpus) {
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (const int cpu : cpus) CPU_SET(cpu, &chosen);
    ASSERT_EQ(sched_setaffinity(0, sizeof chosen, &chosen), 0);
}

// The test thread's CPUs given back at the end, whatever happens.
struct keeping_the_cpus {
    std::vector<int> cpus = allowed_cpus();
    ~keeping_the_cpus() { allow_only(cpus); }
};

// 2048 independent gates: one level, split on 2 or 3 threads.
std::string wide_bench() {
    std::string text = "steps 8\n";
    for (int i = 0; i < 2048; ++i) {
        const std::string n = std::to_string(i);
        text += "random a" + n + " seed=" + std::to_string(i + 1) + "\ninst g" + n + " inv a" + n + " -> y" + n + "\n";
    }
    return text;
}

TEST(ThreadPlaces, ThreadsStayOnTheirCpusOnlyWhenNoneIsSpare) {
    const keeping_the_cpus original;
    if (original.cpus.size() < 3) GTEST_SKIP() << "needs 3 CPUs, the test may run on " << original.cpus.size();
    diagnostics found;
    const bench parsed = parse(wide_bench(), "wide.bench", found);
    auto built = circuit::build(sdlm::testing::test_library(), parsed, found);
    ASSERT_TRUE(built) << (found.empty() ? "" : found.front().text());
    ASSERT_TRUE(built->initialize());
    struct case_ {
        std::vector<int> cpus;  // that the test thread may run on
        bool kept;              // on one of them during the pool's life
    };
    const std::vector<int>& all = original.cpus;
    for (const case_& c : {case_{{all[0], all[1]}, true}, case_{{all[0], all[1], all[2]}, false}}) {
        SCOPED_TRACE(c.cpus.size());
        allow_only(c.cpus);
        {
            parallel_steps pool(*built, 2);
            ASSERT_EQ(pool.threads(), 2u);
            EXPECT_TRUE(pool.step());
            const std::vector<int> during = allowed_cpus();
            if (c.kept) {
                ASSERT_EQ(during.size(), 1u);
                EXPECT_TRUE(during[0] == c.cpus[0] || during[0] == c.cpus[1]) << during[0];
            } else {
                EXPECT_EQ(during, c.cpus);
            }
        }
        EXPECT_EQ(allowed_cpus(), c.cpus) << "the calling thread's CPUs after the pool";
    }
    EXPECT_TRUE(built->finalize());
}

#endif

}  // namespace
}  // namespace sdlm::bench
