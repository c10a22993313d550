/*
 * Turns Ctrl-C into a flag that is polled after each step, and draws a progress line on stderr at
 * a limited rate. The constructor clears the flag before it installs the handler, and the
 * destructor wipes the line and then puts the earlier SIGINT action back. Between looks at the
 * clock a step costs a countdown; tick() runs when that reaches zero, so it must set countdown_
 * anew before it can return.
 */
#include "run_monitor.hpp"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace sdlm::cli {

volatile std::sig_atomic_t interrupt_requested = 0;

namespace {

void on_interrupt(int signal_number) {
    if (interrupt_requested) {
        // Asked twice: stop now, as without a handler.
        std::signal(signal_number, SIG_DFL);
        // SIGINT is blocked while its handler runs, so the raised signal takes its default action
        // once the handler returns.
        std::raise(signal_number);
        return;
    }
    interrupt_requested = 1;
}

// Progress shows after this long, and is redrawn about this often.
constexpr std::chrono::milliseconds progress_after{1000};
constexpr std::chrono::milliseconds redraw_every{200};

}  // namespace

run_monitor::run_monitor(std::int64_t steps, bool show_progress)
    : steps_(steps), show_progress_(show_progress), start_(std::chrono::steady_clock::now()), last_look_(start_) {
    interrupt_requested = 0;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous_);
}

void run_monitor::stop() {
    show_progress_ = false;
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
}

run_monitor::~run_monitor() {
    stop();
    ::sigaction(SIGINT, &previous_, nullptr);
}

void run_monitor::tick(std::int64_t step) {
    const auto now = std::chrono::steady_clock::now();
    const auto since_look = now - last_look_;
    last_look_ = now;
    // Look at the clock about every 20 ms whatever a step costs.
    if (since_look < std::chrono::milliseconds(10) && stride_ < (std::int64_t{1} << 24)) stride_ *= 2;
    // Gaps from 10 to 40 ms leave the stride alone: with steps of 1 ms it grows 1, 2, 4, 8, 16 and
    // stays at 16.
    if (since_look > std::chrono::milliseconds(40) && stride_ > 1) stride_ /= 2;
    countdown_ = stride_;
    const auto elapsed = now - start_;
    if (elapsed < progress_after) return;
    if (shown_ && now - last_drawn_ < redraw_every) return;
    last_drawn_ = now;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Steps count from 0, so after step 0 one step is done.
    const std::int64_t done = step + 1;
    const double rate = static_cast<double>(done) / seconds;
    const double left = rate > 0.0 ? static_cast<double>(steps_ - done) / rate : 0.0;
    std::fprintf(stderr, "\rstep %" PRId64 " of %" PRId64 " (%.0f%%), %.3g steps/s, about %.0f s left\033[K", done,
                 steps_, 100.0 * static_cast<double>(done) / static_cast<double>(steps_), rate, left);
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace sdlm::cli
