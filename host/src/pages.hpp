// Giving a fresh large block its pages, and handing a large block's pages
// back to the kernel before it is freed, on several threads.  The heap
// keeps what it grew to (see circuit::grow_heaps_in_large_steps), so the
// kernel takes a large circuit's pages back only at exit, on one thread:
// about 0.1 s at 10^6 gates.  The pages inside blocks that are about to be
// freed can go on the threads of a teardown instead.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "chunks.hpp"

namespace sdlm::bench {

// A block's storage: from data on, bytes long.  Its objects must be ended,
// or of a type that needs no destructor: the pages read as zeros
// afterwards.
struct block_storage {
    void* data;
    std::size_t bytes;
};

// The storage of a list (a std::vector), all of its capacity.
template <class List>
block_storage storage_of(List& list) {
    return {static_cast<void*>(list.data()), list.capacity() * sizeof(typename List::value_type)};
}

// The whole pages inside storage, less its first bytes (where the heap
// keeps its own words once the block is freed), handed back on at most
// threads threads, each taking an equal run of them.
// Sound for any block of the heap: the heap reads nothing inside a block in
// use or freed but those first words, and a page handed back reads as zeros
// when next touched.  Does nothing where the system has no such call.
inline void give_back_pages(const std::vector<block_storage>& storage, unsigned threads) {
#if defined(__linux__) && defined(MADV_DONTNEED)
    const long page_size = sysconf(_SC_PAGESIZE);
    if (page_size <= 0) return;
    const auto page = static_cast<std::uintptr_t>(page_size);
    constexpr std::uintptr_t heap_words = 64;  // the heap's words at a freed block's start, and more
    struct pages {
        std::uintptr_t first;  // address
        std::size_t count;
    };
    std::vector<pages> inside;
    std::size_t total = 0;  // pages
    for (const block_storage& block : storage) {
        const auto start = reinterpret_cast<std::uintptr_t>(block.data);
        const std::uintptr_t first = (start + heap_words + page - 1) & ~(page - 1);
        const std::uintptr_t last = (start + block.bytes) & ~(page - 1);
        if (block.data == nullptr || last <= first) continue;
        inside.push_back({first, (last - first) / page});
        total += (last - first) / page;
    }
    for_each_chunk(total, chunk_count(total, threads, 1024), [&](std::size_t, std::size_t begin, std::size_t end) {
        std::size_t before = 0;  // the pages of the blocks before this one
        for (const pages& p : inside) {
            const std::size_t from = std::max(begin, before), to = std::min(end, before + p.count);
            if (from < to) {
                madvise(reinterpret_cast<void*>(p.first + (from - before) * page), (to - from) * page, MADV_DONTNEED);
            }
            before += p.count;
        }
    });
#else
    (void)storage;
    (void)threads;
#endif
}

// A fresh block (from the allocator, nothing made in it yet) given its
// pages at once, on at most threads threads, each writing a byte to each
// page of its own run of them: one thread that makes a list of tens of
// megabytes waits on the kernel for a page fault every page, and threads
// share that wait (at 10^6 gates on 8 threads, the circuit's 56 MB list of
// nodes took 14 to 18 ms to make, and takes 6 to 7).  Does nothing where
// the system is not Linux: the pages then come as the block is filled.
inline void take_pages(const block_storage& block, unsigned threads) {
#if defined(__linux__)
    const long page_size = sysconf(_SC_PAGESIZE);
    if (page_size <= 0 || block.data == nullptr) return;
    const auto page = static_cast<std::size_t>(page_size);
    const std::size_t pages = block.bytes / page;
    char* const bytes = static_cast<char*>(block.data);
    for_each_chunk(pages, chunk_count(pages, threads, 1024), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) bytes[k * page] = 0;
    });
#else
    (void)block;
    (void)threads;
#endif
}

}  // namespace sdlm::bench
