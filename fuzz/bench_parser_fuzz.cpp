// libFuzzer harness of the bench reader: any bytes as a bench.  Reading may
// refuse them, but never crashes, and every diagnostic it gives is safe to
// print (no control byte, no malformed UTF-8).  Each line's first word is
// also read as a number: a value read must print as text that reads back as
// the same value, and a whole number must lie within the bounds asked.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target sdlm_bench_parser_fuzz
//   build/fuzz/bin/sdlm_bench_parser_fuzz -max_total_time=60 -dict=... DIR
//   (seed DIR with examples/*.bench)
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdlm/bench.hpp"
#include "sdlm/numbers.hpp"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

bool printable_only(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return sdlm::bench::printable(text) == text;  // well-formed UTF-8 stays as it is
}

void check_number(const std::string& word) {
    double value = 0.0;
    if (sdlm::numbers::read_real(word, value).ok()) {
        double back = 0.0;
        require(sdlm::numbers::read_real(sdlm::numbers::format(value), back).ok());
        require(back == value || (std::isnan(back) && std::isnan(value)));
    }
    std::int64_t whole = 0;
    if (sdlm::numbers::read_whole(word, -1000, 1000000, whole).ok()) require(whole >= -1000 && whole <= 1000000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sdlm::bench::diagnostics found;
    const sdlm::bench::bench read = sdlm::bench::parse(text, "fuzz.bench", found);
    for (const auto& d : found) require(printable_only(d.text()));
    require(read.steps >= 0 && read.steps <= sdlm::bench::most_steps);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", at), text.size());
        check_number(text.substr(at, end - at));
        at = end + 1;
    }
    return 0;
}
