// Handing a block's pages back before it is freed: only the whole pages
// inside each block, less its first bytes, ever read as zeros afterwards;
// every byte outside them keeps its value, on one thread or several.  And
// taking a fresh block's pages: a write to each, inside the block alone.
#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pages.hpp"

namespace sdlm::bench {
namespace {

#ifdef __linux__

constexpr unsigned char written = 0xAB;

std::size_t page_bytes() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// A region of its own from the kernel, every byte written.
class region {
public:
    explicit region(std::size_t bytes) : bytes_(bytes) {
        void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) at = nullptr;
        data_ = static_cast<unsigned char*>(at);
        for (std::size_t i = 0; data_ != nullptr && i < bytes; ++i) data_[i] = written;
    }
    ~region() {
        if (data_ != nullptr) munmap(data_, bytes_);
    }
    region(const region&) = delete;
    region& operator=(const region&) = delete;
    unsigned char* data() const { return data_; }
    std::size_t size() const { return bytes_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t bytes_;
};

struct block_case {
    const char* what;
    std::size_t offset;  // of the block in the region
    std::size_t bytes;
};

// Whether byte at of the region lies in a whole page inside one of the
// blocks, past its first 64 bytes.
bool may_be_given_back(std::size_t at, const std::vector<block_case>& blocks, std::size_t page) {
    for (const block_case& b : blocks) {
        const std::size_t first = (b.offset + 64 + page - 1) / page * page;
        const std::size_t last = (b.offset + b.bytes) / page * page;
        if (at >= first && at < last) return true;
    }
    return false;
}

void expect_given_back(const std::vector<block_case>& blocks, unsigned threads) {
    const std::size_t page = page_bytes();
    std::size_t end = 0;
    for (const block_case& b : blocks) end = std::max(end, b.offset + b.bytes);
    region memory(end + 2 * page);
    ASSERT_NE(memory.data(), nullptr);
    std::vector<block_storage> storage;
    for (const block_case& b : blocks) storage.push_back({memory.data() + b.offset, b.bytes});
    give_back_pages(storage, threads);
    std::size_t zeros = 0;
    for (std::size_t at = 0; at < memory.size(); ++at) {
        if (may_be_given_back(at, blocks, page)) {
            zeros += memory.data()[at] == 0;
            EXPECT_EQ(memory.data()[at], 0) << "byte " << at << " inside a block's whole pages";
        } else {
            ASSERT_EQ(memory.data()[at], written) << "byte " << at << ", outside the pages given back";
        }
    }
    EXPECT_GT(zeros, 0u) << "nothing was given back";
}

TEST(PagesGivenBack, OnlyTheWholePagesInsideEachBlockPastItsStart) {
    const std::size_t page = page_bytes();
    const std::vector<std::vector<block_case>> cases = {
        {{"a block that starts and ends inside pages", 100, 20 * page}},
        {{"a block that starts on a page: its first page keeps its start", 4 * page, 10 * page}},
        {{"a block that ends one byte short of a page", 3 * page + 8, 6 * page - 9}},
        {{"two blocks side by side", 2 * page + 16, 9 * page}, {"the second", 11 * page + 32, 12 * page}},
        // Enough pages for several threads' runs, one run ending in the
        // first block and the next going on into the second.
        {{"two large blocks", 300, 3000 * page}, {"the second", 3001 * page + 8, 2500 * page}},
    };
    for (const auto& blocks : cases) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(blocks[0].what) + ", threads " + std::to_string(threads));
            expect_given_back(blocks, threads);
        }
    }
}

TEST(PagesGivenBack, ABlockWithoutAWholePageInsideKeepsEveryByte) {
    const std::size_t page = page_bytes();
    region memory(8 * page);
    ASSERT_NE(memory.data(), nullptr);
    give_back_pages({{memory.data() + page - 8, page + 40},  // crosses a page's start, no whole page past its first 64 bytes
                     {memory.data() + 4 * page, 64},         // no more than its start
                     {nullptr, 4 * page}},                   // nothing there
                    2);
    for (std::size_t at = 0; at < memory.size(); ++at) ASSERT_EQ(memory.data()[at], written) << "byte " << at;
}

// Taking a fresh block's pages writes inside the block alone, whatever its
// start and length, on one thread or several.
TEST(PagesTaken, OnlyInsideTheBlock) {
    const std::size_t page = page_bytes();
    const std::vector<block_case> cases = {
        {"a block shorter than a page", 3 * page + 100, 200},
        {"a block that starts inside a page and ends inside another", 2 * page + 40, 7 * page + 10},
        {"a block of whole pages", 4 * page, 9 * page},
        {"a block large enough for several threads' runs", 100, 5000 * page},
    };
    for (const block_case& b : cases) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(b.what) + ", threads " + std::to_string(threads));
            region memory(b.offset + b.bytes + 2 * page);
            ASSERT_NE(memory.data(), nullptr);
            take_pages({memory.data() + b.offset, b.bytes}, threads);
            std::size_t written_inside = 0;
            for (std::size_t at = 0; at < memory.size(); ++at) {
                const bool inside = at >= b.offset && at < b.offset + b.bytes;
                if (!inside) {
                    ASSERT_EQ(memory.data()[at], written) << "byte " << at << ", outside the block";
                }
                written_inside += inside && memory.data()[at] != written;
            }
            EXPECT_EQ(written_inside, b.bytes / page) << "a byte a whole page's length of the block";
        }
    }
}

#endif

}  // namespace
}  // namespace sdlm::bench
