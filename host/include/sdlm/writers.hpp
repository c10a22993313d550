// What a run leaves behind: VCD, CSV and WaveJSON files, and the waveform
// shown in the terminal.
#pragma once

#include <string>
#include <vector>

#include "sdlm/run.hpp"

namespace sdlm::bench {

// Whether every recorded value of probe p is exactly 0.0 or 1.0.
bool is_binary(const recorder& recording, std::size_t probe);

// Each writer answers the empty text on success, else why it failed.
// VCD: one scope, one variable per probe (a 1-bit wire for a 0/1 net, a
// real otherwise), one time unit per step.
std::string write_vcd(const std::string& path, const recorder& recording, const std::vector<std::string>& names,
                      const std::string& scope);
// CSV: "step" and the probe names, then one row per step.
std::string write_csv(const std::string& path, const recorder& recording, const std::vector<std::string>& names);
// WaveJSON (WaveDrom): the 0/1 nets; skipped receives the names of the others.
std::string write_wavejson(const std::string& path, const recorder& recording, const std::vector<std::string>& names,
                           const std::string& title, std::vector<std::string>& skipped);

// The terminal view: a step ruler, then one row per probe, one column per
// step, within width columns; a run too long for them shows its first and
// last steps and says so.  Symbols: "_" low, "‾" high for a 0/1 net; other
// nets show each value where it starts.
std::string render_waveform(const recorder& recording, const std::vector<std::string>& names, int width);

// How many steps at the start and at the end the terminal view of a run
// shows: all steps when they fit.
void waveform_window(std::int64_t steps, const std::vector<std::string>& names, int width, std::int64_t& head,
                     std::int64_t& tail);

// A VCD scope name from a bench path: its file name without the extension,
// with characters other than letters, digits and '_' replaced by '_'.
std::string scope_name(const std::string& path);

}  // namespace sdlm::bench
