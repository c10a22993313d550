// Work over a range of items shared out among threads in contiguous chunks,
// chunk 0 on the calling thread.  Each chunk knows its number, so that what
// it makes (diagnostics, say) can be kept apart and joined in chunk order
// afterwards: the result is then the one a single thread makes.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace sdlm::bench {

// How many chunks count items go in on at most threads threads: none gets
// fewer than least items, so that a bench that sets up in a few milliseconds
// stays on one thread.
inline std::size_t chunk_count(std::size_t count, unsigned threads, std::size_t least = 16384) {
    const std::size_t most = count / std::max<std::size_t>(least, 1);
    return std::max<std::size_t>(1, std::min<std::size_t>(threads, most));
}

// The first item of chunk number of chunks over count items.
inline std::size_t chunk_begin(std::size_t count, std::size_t chunks, std::size_t number) {
    return count / chunks * number + std::min(number, count % chunks);
}

// work(chunk, first, last) for each of chunks chunks over [0, count), all at
// once, each on a thread of its own.  An exception thrown by a chunk is
// rethrown here once every chunk has ended (the lowest chunk's, when several
// throw).
template <class Work>
void for_each_chunk(std::size_t count, std::size_t chunks, Work work) {
    std::vector<std::exception_ptr> failures(chunks);
    auto run_chunk = [&](std::size_t number) {
        try {
            work(number, chunk_begin(count, chunks, number), chunk_begin(count, chunks, number + 1));
        } catch (...) {
            failures[number] = std::current_exception();
        }
    };
    std::vector<std::thread> others;
    others.reserve(chunks - 1);
    try {
        for (std::size_t number = 1; number < chunks; ++number) others.emplace_back(run_chunk, number);
    } catch (...) {
        // No thread to be had: the chunks not started run here.
        for (std::size_t number = others.size() + 1; number < chunks; ++number) run_chunk(number);
    }
    run_chunk(0);
    for (std::thread& t : others) t.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

// list sized to count items, each set to value, in chunks on at most
// threads threads: for a list whose new items are left unwritten
// (list_filled_later), its fresh pages then come on those threads too.
template <class List, class Value>
void assign_on_threads(List& list, std::size_t count, const Value& value, unsigned threads) {
    list.resize(count);
    for_each_chunk(count, chunk_count(count, threads), [&](std::size_t, std::size_t first, std::size_t last) {
        std::fill(list.begin() + static_cast<std::ptrdiff_t>(first), list.begin() + static_cast<std::ptrdiff_t>(last),
                  value);
    });
}

// work(item) for each of count items, on at most threads threads at once
// (the calling one among them), each thread taking the next item not yet
// taken as it finishes one: for items whose costs differ, which chunks of
// equal counts would leave some threads waiting for the others.  An
// exception is rethrown as for_each_chunk rethrows one; the items that a
// thread had not yet taken are then left undone.
template <class Work>
void for_each_taken(std::size_t count, unsigned threads, Work work) {
    std::atomic<std::size_t> next{0};
    const std::size_t takers = std::max<std::size_t>(1, std::min<std::size_t>(threads, count));
    for_each_chunk(takers, takers, [&](std::size_t, std::size_t, std::size_t) {
        for (std::size_t item = next.fetch_add(1, std::memory_order_relaxed); item < count;
             item = next.fetch_add(1, std::memory_order_relaxed)) {
            work(item);
        }
    });
}

// beside() on a thread of its own while here() runs on the calling thread;
// both on the calling thread, beside() first, when no thread can be
// started.  An exception of beside() is thrown here once here() has ended;
// should here() throw, beside() is waited for first.
template <class Beside, class Here>
void side_by_side(Beside beside, Here here) {
    std::future<void> done;
    try {
        done = std::async(std::launch::async, beside);
    } catch (const std::system_error&) {
        beside();
        here();
        return;
    }
    here();  // should it throw, done waits for beside() as it is destroyed
    done.get();
}

// std::stable_sort of [begin, end) on at most threads threads: chunks
// sorted at once, then neighbours merged, pairs of them at once, until one
// is left.  Merging keeps the earlier chunk's items first among equals, so
// the order is the one std::stable_sort gives.
template <class Iterator, class Less>
void stable_sort_on_threads(Iterator begin, Iterator end, Less less, unsigned threads) {
    const auto count = static_cast<std::size_t>(end - begin);
    const std::size_t chunks = chunk_count(count, threads);
    std::vector<std::size_t> bounds;  // where each sorted run starts, then the end
    for (std::size_t number = 0; number <= chunks; ++number) bounds.push_back(chunk_begin(count, chunks, number));
    const auto at = [&](std::size_t offset) { return begin + static_cast<std::ptrdiff_t>(offset); };
    for_each_chunk(chunks, chunks, [&](std::size_t number, std::size_t, std::size_t) {
        std::stable_sort(at(bounds[number]), at(bounds[number + 1]), less);
    });
    while (bounds.size() > 2) {
        const std::size_t pairs = (bounds.size() - 1) / 2;
        for_each_chunk(pairs, pairs, [&](std::size_t pair, std::size_t, std::size_t) {
            std::inplace_merge(at(bounds[2 * pair]), at(bounds[2 * pair + 1]), at(bounds[2 * pair + 2]), less);
        });
        std::vector<std::size_t> merged;
        for (std::size_t k = 0; k < bounds.size(); k += 2) merged.push_back(bounds[k]);
        if (merged.back() != bounds.back()) merged.push_back(bounds.back());
        bounds = std::move(merged);
    }
}

}  // namespace sdlm::bench
