// Where the thread pool's threads run (see parallel_steps): which CPUs a
// thread may run on, and moving it to one.  Linux alone says where a thread
// may run; on other systems these find nothing and move nothing.
//
// Only the pool places its threads.  The setup's chunks, placed the same
// way, made a 10^6-gate run on 8 threads slower (0.70 s against 0.65 s):
// the turn of CPUs after the caller's may name one that a thread beside the
// chunks holds, where the system's own choice looks at what is busy.
#pragma once

#include <vector>

namespace sdlm::bench {

// The CPUs that the calling thread may run on, in order; empty when the
// system does not say.
std::vector<int> allowed_cpus();
// The CPU the calling thread is on, or -1.
int current_cpu();
// Lets the calling thread run on cpus alone (which moves it there); a
// refusal leaves it where it may run.
void run_only_on(const std::vector<int>& cpus);
// The CPU that each of others new threads starts on, none the calling
// thread's (own): the allowed CPUs after own, in turn.  Empty when they are
// too few for one each, or own is not among them.
std::vector<int> start_cpus(const std::vector<int>& allowed, int own, unsigned others);
// Moves the calling thread to cpu, then lets it run on allowed again, so
// that the system may still move it; cpu < 0: leaves it.
void start_on(int cpu, const std::vector<int>& allowed);

}  // namespace sdlm::bench
