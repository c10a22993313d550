// What watches a run from outside the circuit: Ctrl-C, which ends the run
// after the step in progress, and the progress line on a terminal.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>

namespace sdlm::cli {

// Set by the SIGINT handler that a run_monitor installs.
extern volatile std::sig_atomic_t interrupt_requested;

// Thrown after the step during which Ctrl-C came: steps_done steps are
// complete and observed.
struct run_interrupted {
    std::int64_t steps_done;
};

class run_monitor {
public:
    // Catches SIGINT for the monitor's life (a second Ctrl-C ends the
    // process at once); shows progress on stderr when show_progress and
    // the run takes more than about a second.
    run_monitor(std::int64_t steps, bool show_progress);
    ~run_monitor();
    run_monitor(const run_monitor&) = delete;
    run_monitor& operator=(const run_monitor&) = delete;

    // After each step's values are observed.
    void operator()(std::int64_t step) {
        if (interrupt_requested) throw run_interrupted{step + 1};
        if (show_progress_ && --countdown_ == 0) tick(step);
    }

    // The steps are over: clears the progress line.  SIGINT stays caught
    // (and a first Ctrl-C ignored) while the files are finished.
    void stop();

private:
    void tick(std::int64_t step);

    std::int64_t steps_;
    bool show_progress_;
    std::int64_t stride_ = 1;  // steps between looks at the clock
    std::int64_t countdown_ = 1;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_look_;
    std::chrono::steady_clock::time_point last_drawn_;
    struct sigaction previous_ {};
};

}  // namespace sdlm::cli
