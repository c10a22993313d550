// What a run leaves behind: VCD, CSV and WaveJSON files, and the waveform
// shown in the terminal.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "sdlm/run.hpp"

namespace sdlm::bench {

// Whether every value of probe p over the run, kept or not, was 0.0 or 1.0.
bool is_binary(const recorder& recording, std::size_t probe);

// A VCD file written as the run goes: one scope, one variable per probe (a
// 1-bit wire for a net whose values are all 0 or 1, a real otherwise), one
// time unit per step, a change written at the step it happens.  Whether a
// net is 0/1 is judged from its first value; a net that later takes another
// value is declared real when the file is finished (the file is then
// rewritten once, line by line).  Memory does not grow with the steps.
class vcd_writer {
public:
    // timescale as vcd_timescale answers it, such as "1 ns".
    vcd_writer(const std::string& path, const std::vector<std::string>& names, const std::string& scope,
               const std::string& timescale);
    ~vcd_writer();
    vcd_writer(const vcd_writer&) = delete;
    vcd_writer& operator=(const vcd_writer&) = delete;

    // Why the file could not be opened, else empty.
    const std::string& failure() const { return failure_; }
    // The values of step (one per name), steps written in order from 0.
    void write(std::int64_t step, const double* values);
    // Ends the file at time steps (the steps written); empty text on
    // success, else why writing failed.
    std::string finish(std::int64_t steps);

private:
    void header(const double* values);
    std::string declare_real_afterwards();

    std::string path_;
    std::vector<std::string> names_;
    std::string scope_;
    std::string timescale_;
    std::FILE* file_ = nullptr;
    std::string failure_;
    std::vector<std::string> codes_;
    std::vector<char> declared_binary_;
    std::vector<char> proved_real_;  // declared binary, then took another value
    std::vector<double> previous_;
    bool started_ = false;
};

// A CSV file written as the run goes: "step" and the probe names, then one
// row per step.
class csv_writer {
public:
    csv_writer(const std::string& path, const std::vector<std::string>& names);
    ~csv_writer();
    csv_writer(const csv_writer&) = delete;
    csv_writer& operator=(const csv_writer&) = delete;

    const std::string& failure() const { return failure_; }
    void write(std::int64_t step, const double* values);
    std::string finish();

private:
    std::string path_;
    std::size_t width_;
    std::FILE* file_ = nullptr;
    std::string failure_;
    std::string row_;
};

// The VCD and CSV writers of a run fed with the circuit's probed nets after
// each step.
class stream_writers {
public:
    stream_writers(const circuit& circuit, vcd_writer* vcd, csv_writer* csv);

    void operator()(std::int64_t step) {
        for (std::size_t p = 0; p < probes_.size(); ++p) row_[p] = values_[probes_[p]];
        if (vcd_) vcd_->write(step, row_.data());
        if (csv_) csv_->write(step, row_.data());
    }

private:
    const double* values_;
    std::vector<std::size_t> probes_;
    std::vector<double> row_;
    vcd_writer* vcd_;
    csv_writer* csv_;
};

// Closes out, a file opened for writing to path; answers the empty text, or
// "cannot write PATH: REASON" when a write to it or the close failed.
std::string close_output(std::FILE* out, const std::string& path);

// A VCD timescale from text such as "1ns", "10 ps" or "100us": 1, 10 or 100
// and one of s, ms, us, ns, ps, fs.  Answers it as VCD writes it ("10 ps"),
// or the empty text when text is none of these.
std::string vcd_timescale(const std::string& text);

// WaveJSON (WaveDrom) of a complete recording: the 0/1 nets; skipped
// receives the names of the others.  Empty text on success, else why it
// failed.
std::string write_wavejson(const std::string& path, const recorder& recording, const std::vector<std::string>& names,
                           const std::string& title, std::vector<std::string>& skipped);

// The terminal view: a step ruler, then one row per probe, one column per
// step, within width columns; a run too long for them shows its first and
// last steps and says so.  A 0/1 net is drawn "_" low and "‾" high ("-" when
// ascii); another net shows each value as "|value" where it starts, or,
// where its values do not all fit their columns, a list of STEP:VALUE at its
// changes on at most three lines.  It shows the first most_view_rows nets.
std::string render_waveform(const recorder& recording, const std::vector<std::string>& names, int width,
                            bool ascii = false);

// The most nets that the terminal view shows (the first probed), and the
// names of those it shows.
constexpr std::size_t most_view_rows = 200;
std::vector<std::string> view_names(const std::vector<std::string>& names);

// How many steps at the start and at the end the terminal view of a run
// shows: all steps when they fit.
void waveform_window(std::int64_t steps, const std::vector<std::string>& names, int width, std::int64_t& head,
                     std::int64_t& tail);

// A VCD scope name from a bench path: its file name without the extension,
// with characters other than letters, digits and '_' replaced by '_'.
std::string scope_name(const std::string& path);

}  // namespace sdlm::bench
