// Long runs: Ctrl-C ends the files at the last complete step, the progress
// line shows on a terminal only, and the files are written as the run goes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "cli_runner.hpp"

namespace sdlm::cli_testing {
namespace {

// Enough steps that only Ctrl-C ends the run.
const char* const endless_bench =
    "steps 1000000000000\n"
    "clock clk period=2\n"
    "random r seed=3\n"
    "pattern level 0 0.5 1 repeat\n"
    "inst g dand clk r -> y\n";

std::vector<char*> argv_of(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

long file_size(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

// Waits for the child's end; its exit status, or -1.
int exit_status(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Interrupt, CtrlCEndsTheFilesAtTheLastCompleteStepAndExits130) {
    const std::string bench = write_file("endless.bench", endless_bench);
    const std::string vcd = scratch_directory() + "/endless.vcd";
    const std::string csv = scratch_directory() + "/endless.csv";
    const std::string err = scratch_directory() + "/endless.err";
    std::vector<std::string> words = with_library({tool_path(), "run", bench, "--vcd", vcd, "--csv", csv});
    const pid_t child = ::fork();
    if (child == 0) {
        const int err_file = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err_file, 2);
        ::execv(words[0].c_str(), argv_of(words).data());
        ::_exit(127);
    }
    // Past the second after which a terminal would show progress.
    const auto start = std::chrono::steady_clock::now();
    while (file_size(csv) < 100000 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1300)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGINT);
    EXPECT_EQ(exit_status(child), 130);

    const std::string message = read_file(err);
    const std::string prefix = "sdlm: interrupted after ";
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
    const long long done = std::stoll(message.substr(prefix.size()));
    EXPECT_EQ(message, prefix + std::to_string(done) +
                           " of 1000000000000 steps; the files end at the last complete step\n");  // no progress line

    // The CSV: the header and one complete row per step done.
    const std::string csv_text = read_file(csv);
    ASSERT_FALSE(csv_text.empty());
    EXPECT_EQ(csv_text.back(), '\n');
    EXPECT_EQ(std::count(csv_text.begin(), csv_text.end(), '\n'), done + 1);
    const std::size_t last_row = csv_text.rfind('\n', csv_text.size() - 2) + 1;
    const std::string last = csv_text.substr(last_row);
    EXPECT_EQ(last.substr(0, last.find(',')), std::to_string(done - 1));
    EXPECT_EQ(std::count(last.begin(), last.end(), ','), 4);

    // The VCD ends at the time of the steps done; the net first seen at 0
    // and later at 0.5 is declared real.
    const std::string vcd_text = read_file(vcd);
    const std::string end = "\n#" + std::to_string(done) + "\n";
    ASSERT_GE(vcd_text.size(), end.size());
    EXPECT_EQ(vcd_text.substr(vcd_text.size() - end.size()), end);
    EXPECT_NE(vcd_text.find("$var real 64 # level $end\n"), std::string::npos);
    EXPECT_EQ(vcd_text.find("\n0#\n"), std::string::npos);  // no 0/1 change of the real net
}

// Starts words on a new pseudo-terminal; answers the child, terminal its
// controlling side.
pid_t start_on_terminal(std::vector<std::string> words, int& terminal) {
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::execv(words[0].c_str(), argv_of(words).data());
        ::_exit(127);
    }
    return child;
}

enum class shown { text, nothing, end };

// Appends what the terminal shows within wait_ms.
shown read_some(int terminal, int wait_ms, std::string& seen) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, wait_ms) <= 0) return shown::nothing;
    char buffer[4096];
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) return shown::end;
    seen.append(buffer, static_cast<std::size_t>(got));
    return shown::text;
}

TEST(Progress, ShowsOnATerminalAndCtrlCStopsARunWithoutFiles) {
    const std::string bench = write_file("endless_view.bench", endless_bench);
    std::vector<std::string> words = with_library({tool_path(), "run", bench});
    int terminal = -1;
    const pid_t child = start_on_terminal(words, terminal);
    ASSERT_GE(child, 0);
    std::string seen;
    const auto start = std::chrono::steady_clock::now();
    while (seen.find("steps/s") == std::string::npos && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        if (read_some(terminal, 100, seen) == shown::end) break;
    }
    ::kill(child, SIGINT);
    while (read_some(terminal, 2000, seen) == shown::text) {  // drain, so that the child is never blocked on the terminal
    }
    EXPECT_EQ(exit_status(child), 130);
    ::close(terminal);
    EXPECT_NE(seen.find(" of 1000000000000 (0%), "), std::string::npos) << seen;
    EXPECT_NE(seen.find(" s left"), std::string::npos) << seen;
    EXPECT_NE(seen.find("sdlm: interrupted after "), std::string::npos) << seen;
    EXPECT_EQ(seen.find("the files end"), std::string::npos) << seen;  // there are none
}

TEST(Streaming, QuietAndBenchmarkShowNoProgress) {
    // A run of about a second on a terminal: nothing but the benchmark's lines.
    const std::string bench = write_file("second.bench", "steps 3000000\nclock clk period=2\ninst g inv clk -> y\n");
    for (const char* mode : {"--quiet", "--benchmark"}) {
        std::vector<std::string> words = with_library({tool_path(), "run", bench, mode});
        int terminal = -1;
        const pid_t child = start_on_terminal(words, terminal);
        ASSERT_GE(child, 0);
        std::string seen;
        while (read_some(terminal, 30000, seen) == shown::text) {
        }
        EXPECT_EQ(exit_status(child), 0);
        ::close(terminal);
        EXPECT_EQ(seen.find("steps/s,"), std::string::npos) << mode << ": " << seen;
        EXPECT_EQ(seen.find('\r' + std::string("step ")), std::string::npos) << mode << ": " << seen;
    }
}

}  // namespace
}  // namespace sdlm::cli_testing
