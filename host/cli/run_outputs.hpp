// What a run of `sdlm run` feeds after each step: the VCD and CSV files
// (written as the run goes), the recording of the WaveJSON file and the
// terminal view, and the monitor of Ctrl-C and progress.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run_monitor.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/run.hpp"
#include "sdlm/writers.hpp"

namespace sdlm::cli {

struct output_options {
    std::optional<std::string> vcd, csv, wavejson;
    std::string timescale = "1 ns";
    bool view = true;  // the terminal view
    int view_width = 80;
    bool ascii = false;
    bool quiet = false;
    bool progress = false;
};

class run_outputs {
public:
    // Opens the files; failure() tells why one could not be.
    run_outputs(const sdlm::bench::circuit& circuit, const output_options& options, std::string scope,
                std::int64_t steps);

    const std::string& failure() const { return failure_; }

    void operator()(std::int64_t step) {
        writers_(step);
        if (recording_) (*recording_)(step);
        monitor_(step);
    }

    // The steps are over: the progress line goes.
    void run_over() { monitor_.stop(); }

    // Ends the files at steps_done steps, shows the view of a complete run
    // and says what was written; answers whether every file was written.
    bool finish(std::int64_t steps_done, bool complete);

    // The terminal view (of a complete run), for the caller to print first.
    std::string view() const;

private:
    output_options options_;
    std::string scope_;
    std::vector<std::string> names_;
    std::unique_ptr<sdlm::bench::vcd_writer> vcd_;
    std::unique_ptr<sdlm::bench::csv_writer> csv_;
    std::unique_ptr<sdlm::bench::recorder> recording_;
    sdlm::bench::stream_writers writers_;
    run_monitor monitor_;
    std::string failure_;
};

// The observer that the step loops take: a handle on the outputs, so that
// nothing of them is lost when a loop ends by Ctrl-C.
struct outputs_observer {
    run_outputs* outputs;
    void operator()(std::int64_t step) { (*outputs)(step); }
};

}  // namespace sdlm::cli
