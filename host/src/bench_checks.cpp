// Checks of an instance's parameters that need what the catalogue knows of
// its model: a value the model takes otherwise than written, or settings
// with which its output never changes.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "chunks.hpp"

#include "sdlm/bench.hpp"
#include "sdlm/catalogue.hpp"

namespace sdlm::bench {
namespace {

// A parameter's value as the instance will have it: the bench's, else the
// catalogue's default.
struct setting {
    double value = 0.0;
    bool given = false;
    std::string text;  // "N=3", or "N=1 (the default)"
};

setting setting_of(const instance& inst, const catalogue::model_type& type, const std::string& name) {
    setting result;
    for (const auto& p : inst.parameters) {
        if (p.name == name) {
            result.value = p.value;
            result.given = true;
            result.text = name + "=" + p.text;
        }
    }
    if (result.given) return result;
    for (const auto& p : type.parameters) {
        if (name == p.name) result.value = p.default_value;
    }
    result.text = name + "=" + format_number(result.value) + " (the default)";
    return result;
}

void warn(diagnostics& found, const bench& read, const instance& inst, const std::string& message) {
    found.push_back({read.file, inst.line, true, "instance '" + inst.name + "': " + message});
}

void check_divider(diagnostics& found, const bench& read, const instance& inst, const catalogue::model_type& type) {
    const setting ratio = setting_of(inst, type, "N");
    if (!std::isfinite(ratio.value)) return;  // the library's range check speaks
    if (ratio.given && ratio.value >= 1.0 && std::trunc(ratio.value) != ratio.value) {
        warn(found, read, inst, ratio.text + " is not a whole number: divn counts modulo its integer part, " +
                                    format_number(std::trunc(ratio.value)));
    }
    if (ratio.value < 2.0) {
        warn(found, read, inst, "with " + ratio.text + " the divn's output stays 0; give N=2 or more");
    }
}

// The low bits of a parameter's integer part, as the lfsr takes them: 64-bit
// truncation, no bits for values of 2^63 or more.
std::uint64_t low_bits(double value, int count) {
    if (!(std::fabs(value) < 9.2233720368547758e18)) return 0;
    const auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    return count >= 64 ? bits : bits & ((std::uint64_t{1} << count) - 1);
}

int parity(std::uint64_t bits) {
    int odd = 0;
    for (; bits != 0; bits &= bits - 1) odd ^= 1;
    return odd;
}

void check_shift_register(diagnostics& found, const bench& read, const instance& inst,
                          const catalogue::model_type& type) {
    const setting length = setting_of(inst, type, "SR_LENGTH");
    const setting taps = setting_of(inst, type, "TAP_CONNECTIONS");
    const setting content = setting_of(inst, type, "INITIAL_CONTENT");
    if (!(length.value >= 0.0 && length.value < 32.0) || !std::isfinite(taps.value) || !std::isfinite(content.value)) {
        return;  // outside the ranges: the library's range check speaks
    }
    const int stages = static_cast<int>(length.value);
    const std::string settings = length.text + ", " + taps.text + ", " + content.text;
    if (stages == 0) return warn(found, read, inst, "with " + length.text + " the lfsr has no stage; its output stays 0");
    const std::uint64_t mask = (std::uint64_t{1} << stages) - 1;
    const std::uint64_t tap_bits = low_bits(taps.value, stages);
    std::uint64_t state = low_bits(content.value, stages);
    // Each edge outputs the top stage, then shifts the feedback bit in.  A
    // state that never changes again is reached within as many edges as
    // there are stages, if at all.
    int last_change = 0;
    int previous = -1;
    for (int edge = 1; edge <= 2 * stages; ++edge) {
        const int output = static_cast<int>(state >> (stages - 1)) & 1;
        if (output != previous) last_change = edge;
        previous = output;
        state = ((state << 1) & mask) | static_cast<std::uint64_t>(parity(state & tap_bits));
    }
    const std::uint64_t next = ((state << 1) & mask) | static_cast<std::uint64_t>(parity(state & tap_bits));
    if (next != state) return;
    const std::string level = state == 0 ? "0" : "1";
    if (last_change <= 1) {
        return warn(found, read, inst, "with " + settings + " the lfsr's output stays " + level);
    }
    warn(found, read, inst, "with " + settings + " the lfsr's output stays " + level + " from rising edge " +
                                std::to_string(last_change) + " on");
}

}  // namespace

void check_parameters(const bench& read, diagnostics& found, unsigned threads) {
    const catalogue::model_type* const divider = catalogue::find("divn");
    const catalogue::model_type* const shift_register = catalogue::find("lfsr");
    const std::size_t count = read.instances.size();
    std::vector<diagnostics> chunks(chunk_count(count, threads));
    for_each_chunk(count, chunks.size(), [&](std::size_t chunk, std::size_t first, std::size_t last) {
        catalogue::type_lookup type_of;
        for (std::size_t i = first; i < last; ++i) {
            const instance& inst = read.instances[i];
            const catalogue::model_type* type = type_of(inst.type);
            if (type == divider) check_divider(chunks[chunk], read, inst, *type);
            if (type == shift_register) check_shift_register(chunks[chunk], read, inst, *type);
        }
    });
    for (diagnostics& part : chunks) {
        found.insert(found.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
}

}  // namespace sdlm::bench
