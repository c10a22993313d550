// The benchmark checksum put together from stretches hashed apart gives
// FNV-1a over the whole, wherever the stretches are cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "sdlm/shared_checksum.hpp"

namespace sdlm::bench {
namespace {

// Compares two ways of hashing the same sequence of 0 and 1 values: one pass that takes each value
// as a single FNV step, and a stretch-by-stretch pass that folds each stretch's sum into the
// running hash. The folding pass relies on checksum_multiplier, so that helper is also compared
// with a power built by repeated multiplication. A count of ones is gathered beside the hash and
// must match as well.
std::uint64_t fnv_over(const std::vector<std::uint64_t>& bits, std::uint64_t hash) {
    for (const std::uint64_t bit : bits) hash = (hash ^ bit) * checksum::prime;
    return hash;
}

// The hash of bits from hash, cut before each of cuts (ascending).
std::uint64_t folded(const std::vector<std::uint64_t>& bits, const std::vector<std::size_t>& cuts,
                     std::uint64_t hash, std::uint64_t& ones) {
    std::size_t from = 0;
    // One turn more than there are cuts, for the stretch after the last: 3 bits cut at {1, 1} give
    // [0,1), [1,1) and [1,3).
    for (std::size_t c = 0; c <= cuts.size(); ++c) {
        const std::size_t to = c < cuts.size() ? cuts[c] : bits.size();
        checksum_stretch stretch;
        for (std::size_t i = from; i < to; ++i) stretch.add(bits[i]);
        hash = stretch.fold(hash, checksum_multiplier(to - from));
        ones += stretch.ones;
        from = to;
    }
    return hash;
}

TEST(SharedChecksum, StretchesFoldToTheHashOfTheWhole) {
    std::mt19937_64 random(7);
    struct pattern {
        const char* name;
        std::uint64_t (*bit)(std::size_t i, std::mt19937_64& random);
    };
    const pattern patterns[] = {
        {"random", [](std::size_t, std::mt19937_64& r) { return std::uint64_t{r() & 1}; }},
        {"ones", [](std::size_t, std::mt19937_64&) { return std::uint64_t{1}; }},
        {"zeros", [](std::size_t, std::mt19937_64&) { return std::uint64_t{0}; }},
        {"alternating", [](std::size_t i, std::mt19937_64&) { return std::uint64_t{i & 1}; }},
    };
    for (const pattern& p : patterns) {
        for (const std::size_t length : {0u, 1u, 2u, 3u, 17u, 64u, 1000u}) {
            std::vector<std::uint64_t> bits(length);
            std::uint64_t expected_ones = 0;
            for (std::size_t i = 0; i < length; ++i) expected_ones += bits[i] = p.bit(i, random);
            // Both low bits of the hash before: the offset basis is odd.
            for (const std::uint64_t start : {checksum::offset_basis, checksum::offset_basis + 1}) {
                for (int trial = 0; trial < 20; ++trial) {
                    std::vector<std::size_t> cuts(trial % 6);  // empty stretches too
                    for (std::size_t& cut : cuts) cut = length == 0 ? 0 : random() % (length + 1);
                    // folded subtracts neighbouring cuts as unsigned numbers, so a descending pair
                    // would wrap to a huge length.
                    std::sort(cuts.begin(), cuts.end());
                    // folded adds to the count it is given, so each trial starts from zero.
                    std::uint64_t ones = 0;
                    EXPECT_EQ(folded(bits, cuts, start, ones), fnv_over(bits, start))
                        << p.name << " length " << length << " stretches " << cuts.size() + 1;
                    EXPECT_EQ(ones, expected_ones);
                }
            }
        }
    }
}

TEST(SharedChecksum, MultiplierIsThePrimeToThePower) {
    std::uint64_t power = 1;
    for (std::size_t length = 0; length < 300; ++length) {
        EXPECT_EQ(checksum_multiplier(length), power) << length;
        // Unsigned overflow wraps modulo 2^64, just as the hash's own multiplication does.
        power *= checksum::prime;
    }
}

}  // namespace
}  // namespace sdlm::bench
