// A text that does not fit in memory is an error, never the part of it that
// did fit.  This binary's operator new refuses, while armed, any one
// allocation above a megabyte: the readers grow their text to the size of
// what they read, so a longer text runs out of memory partway.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "pipe_feed.hpp"
#include "sdlm/bench.hpp"
#include "sdlm/file_text.hpp"

namespace {

bool armed = false;
constexpr std::size_t largest_allowed = 1 << 20;

void on_allocation(std::size_t size) {
    if (armed && size > largest_allowed) throw std::bad_alloc();
}

void on_release(void*) noexcept {}

}  // namespace

#include "replaced_allocation.hpp"

namespace sdlm {
namespace {

using testing::pipe_feed;

// Allocations above a megabyte fail while one lives.
struct memory_short {
    memory_short() { armed = true; }
    ~memory_short() { armed = false; }
};

// Standard input read from a pipe fed with a text while one lives.
class standard_input_from {
public:
    explicit standard_input_from(std::string text) : feed_(std::move(text)), saved_(::dup(STDIN_FILENO)) {
        ::dup2(feed_.read_end(), STDIN_FILENO);
    }
    ~standard_input_from() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }

private:
    pipe_feed feed_;
    int saved_;
};

// A bench whose last statement lies 4 MiB of comments after the others.
std::string bench_with_a_distant_end() {
    std::string text = "steps 4\nclock clk period=2\ninst g inv clk -> y\nprobe y\n";
    const std::string comment = "# " + std::string(97, 'c') + "\n";
    while (text.size() < 4 * largest_allowed) text += comment;
    return text + "probe clk\n";
}

TEST(OutOfMemory, ReadingToTheEndAnswersEnomem) {
    const pipe_feed feed(std::string(4 * largest_allowed, 'x'));
    std::string text;
    const memory_short short_of_memory;
    EXPECT_EQ(read_to_end(feed.read_end(), text), ENOMEM);
}

TEST(OutOfMemory, ABenchOnStandardInputIsRefusedRatherThanCut) {
    const std::string text = bench_with_a_distant_end();
    bench::diagnostics found;
    bench::bench read;
    {
        const standard_input_from input(text);
        const memory_short short_of_memory;
        read = bench::load("-", found);
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text(), "<stdin>: cannot read the bench: Cannot allocate memory");
    EXPECT_TRUE(bench::has_errors(found));
    // With memory enough, the same text is read whole, its last probe too.
    found.clear();
    {
        const standard_input_from input(text);
        read = bench::load("-", found);
    }
    EXPECT_FALSE(bench::has_errors(found));
    EXPECT_EQ(read.probes.size(), 2u);
}

}  // namespace
}  // namespace sdlm
