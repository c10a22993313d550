/*
 * Builds the writers, the recording and the monitor that a run feeds after each step, and closes
 * the files when it ends. The probed nets' names are gathered once and shared by the writers and
 * the renderers. One recording serves both the WaveJSON file and the terminal view, so it is made
 * when either is wanted. A file that could not be opened is kept in failure_ for the caller to ask
 * about, while failures at the end are printed by finish().
 */
#include "run_outputs.hpp"

#include <cstdio>

#include "sdlm/bench.hpp"

namespace sdlm::cli {
namespace {

std::vector<std::string> probe_names(const sdlm::bench::circuit& circuit) {
    std::vector<std::string> names;
    for (const std::size_t net : circuit.probes()) names.push_back(circuit.net_names()[net]);
    return names;
}

// The recording that the WaveJSON file (every step) or the terminal view
// (the steps it shows) needs, or null.
std::unique_ptr<sdlm::bench::recorder> recording_for(const sdlm::bench::circuit& circuit,
                                                     const output_options& options,
                                                     const std::vector<std::string>& names, std::int64_t steps) {
    // WaveJSON comes first: its recording keeps all steps as the head and none as the tail,
    // whether or not the view is on.
    if (options.wavejson) return std::make_unique<sdlm::bench::recorder>(circuit, steps, steps, 0);
    if (!options.view) return nullptr;
    std::int64_t head = 0, tail = 0;
    // Sets head and tail to the numbers of first and last steps that fit the width beside the
    // names.
    sdlm::bench::waveform_window(steps, sdlm::bench::view_names(names), options.view_width, head, tail);
    return std::make_unique<sdlm::bench::recorder>(circuit, steps, head, tail, sdlm::bench::most_view_rows);
}

}  // namespace

run_outputs::run_outputs(const sdlm::bench::circuit& circuit, const output_options& options, std::string scope,
                         std::int64_t steps)
    : options_(options),
      scope_(std::move(scope)),
      names_(probe_names(circuit)),
      vcd_(options.vcd ? std::make_unique<sdlm::bench::vcd_writer>(*options.vcd, names_, scope_, options.timescale)
                       : nullptr),
      csv_(options.csv ? std::make_unique<sdlm::bench::csv_writer>(*options.csv, names_) : nullptr),
      recording_(recording_for(circuit, options, names_, steps)),
      writers_(circuit, vcd_.get(), csv_.get()),
      monitor_(steps, options.progress) {
    // When both files fail, the CSV's reason replaces the VCD's.
    if (vcd_ && !vcd_->failure().empty()) failure_ = vcd_->failure();
    if (csv_ && !csv_->failure().empty()) failure_ = csv_->failure();
}

std::string run_outputs::view() const {
    if (!options_.view || !recording_) return "";
    return sdlm::bench::render_waveform(*recording_, names_, options_.view_width, options_.ascii);
}

bool run_outputs::finish(std::int64_t steps_done, bool complete) {
    bool ok = true;
    // A failure is printed even when quiet and clears ok for good; a success is told only for a
    // complete run that is not quiet.
    auto report = [&](const char* kind, const std::string& file, const std::string& failure, const std::string& note) {
        if (!failure.empty()) {
            std::fprintf(stderr, "sdlm: %s\n", sdlm::bench::printable(failure).c_str());
            ok = false;
        } else if (!options_.quiet && complete) {
            std::printf("%-10s %s%s\n", kind, file.c_str(), note.c_str());
        }
    };
    if (vcd_) {
        report("vcd", *options_.vcd, vcd_->finish(steps_done), " (" + std::to_string(names_.size()) + " variables)");
    }
    if (csv_) report("csv", *options_.csv, csv_->finish(), "");
    if (options_.wavejson) {
        std::vector<std::string> skipped;
        const std::string failure =
            sdlm::bench::write_wavejson(*options_.wavejson, *recording_, names_, scope_, skipped);
        std::string note;
        // Skipped names a and b give " (not 0/1, left out: a, b)"; with none skipped the note
        // stays empty.
        for (const auto& name : skipped) note += (note.empty() ? " (not 0/1, left out: " : ", ") + name;
        if (!note.empty()) note += ")";
        report("wavejson", *options_.wavejson, failure, note);
    }
    return ok;
}

}  // namespace sdlm::cli
