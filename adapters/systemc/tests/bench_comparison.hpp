// Runs `sdlm run` on a bench and holds a SystemC circuit of the same bench
// against it step by step: step k is the time k ns; the bench's sources are
// written from sdlm's record at each step, and every other recorded net is
// compared with its SystemC signal half a nanosecond later, once the delta
// cycles have settled.  Every net of the record must be driven or watched.
#pragma once

#include <systemc>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace testbench {

struct recorded_run {
    std::vector<std::string> nets;           // in column order
    std::vector<std::vector<double>> steps;  // one value per net
};

inline recorded_run read_csv(const std::string& path) {
    std::ifstream file(path);
    recorded_run run;
    std::string line;
    auto cells = [](const std::string& text) {
        std::vector<std::string> out;
        std::stringstream stream(text);
        for (std::string cell; std::getline(stream, cell, ',');) out.push_back(cell);
        return out;
    };
    if (!std::getline(file, line)) return run;
    const auto header = cells(line);
    run.nets.assign(header.begin() + 1, header.end());  // column 0 is the step
    while (std::getline(file, line)) {
        const auto row = cells(line);
        std::vector<double> values;
        for (std::size_t i = 1; i < row.size(); ++i) values.push_back(std::strtod(row[i].c_str(), nullptr));
        run.steps.push_back(values);
    }
    return run;
}

// Runs sdlm on the bench and reads what it recorded (written to csv).
inline recorded_run run_sdlm(const std::string& sdlm, const std::string& bench, const std::string& csv) {
    const std::string command = "'" + sdlm + "' run '" + bench + "' --quiet --csv '" + csv + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    recorded_run run = read_csv(csv);
    if (run.steps.empty()) {
        std::fprintf(stderr, "%s recorded no step\n", csv.c_str());
        std::exit(1);
    }
    return run;
}

// argv[1] is sdlm, argv[2] the bench.
inline recorded_run run_sdlm(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SDLM BENCH\n", argv[0]);
        std::exit(2);
    }
    return run_sdlm(argv[1], argv[2], std::string(argv[0]) + ".csv");
}

class bench_comparison : public sc_core::sc_module {
public:
    SC_HAS_PROCESS(bench_comparison);

    bench_comparison(sc_core::sc_module_name name, recorded_run run) : sc_core::sc_module(name), run_(std::move(run)) {
        SC_METHOD(drive_step);
        SC_METHOD(sample_step);
        sensitive << first_sample_;
        dont_initialize();
    }

    template <class Value>
    void drive(const std::string& net, sc_core::sc_signal<Value>& signal) {
        const std::size_t column = column_of(net);
        drivers_.push_back([this, column, &signal] { signal.write(as<Value>(run_.steps[step_][column])); });
    }

    template <class Value>
    void watch(const std::string& net, const sc_core::sc_signal_in_if<Value>& signal) {
        const std::size_t column = column_of(net);
        watchers_.push_back([this, net, column, &signal] {
            const double expected = run_.steps[sampled_][column];
            const double seen = static_cast<double>(signal.read());
            if (seen != expected) {
                mismatches_.push_back("step " + std::to_string(sampled_) + " " + net + ": SystemC " +
                                      std::to_string(seen) + ", sdlm " + std::to_string(expected));
            }
        });
    }

    sc_core::sc_time duration() const { return sc_core::sc_time(static_cast<double>(run_.steps.size()), sc_core::SC_NS); }

    // After sc_start: prints what differed and answers the exit status.
    int finish() const {
        bool failed = false;
        for (std::size_t i = 0; i < run_.nets.size(); ++i) {
            if (!covered_[i]) {
                std::printf("net %s is neither driven nor watched\n", run_.nets[i].c_str());
                failed = true;
            }
        }
        if (sampled_ != run_.steps.size()) {
            std::printf("sampled %zu of %zu steps\n", sampled_, run_.steps.size());
            failed = true;
        }
        for (std::size_t i = 0; i < mismatches_.size() && i < 20; ++i) std::printf("%s\n", mismatches_[i].c_str());
        if (!mismatches_.empty()) std::printf("%zu values differ\n", mismatches_.size());
        failed = failed || !mismatches_.empty();
        if (!failed) std::printf("%zu steps of %zu nets agree with sdlm\n", run_.steps.size(), run_.nets.size());
        return failed ? 1 : 0;
    }

private:
    template <class Value>
    static Value as(double value) {
        if constexpr (std::is_same_v<Value, bool>) {
            return value >= 0.5;
        } else {
            return value;
        }
    }

    std::size_t column_of(const std::string& net) {
        covered_.resize(run_.nets.size());
        for (std::size_t i = 0; i < run_.nets.size(); ++i) {
            if (run_.nets[i] == net) {
                covered_[i] = true;
                return i;
            }
        }
        std::fprintf(stderr, "sdlm recorded no net %s\n", net.c_str());
        std::exit(1);
    }

    void start_of_simulation() override {
        covered_.resize(run_.nets.size());
        first_sample_.notify(sc_core::sc_time(0.5, sc_core::SC_NS));
    }

    void drive_step() {
        for (const auto& drive : drivers_) drive();
        if (++step_ < run_.steps.size()) next_trigger(sc_core::sc_time(1, sc_core::SC_NS));
        else next_trigger(never_);
    }

    void sample_step() {
        for (const auto& watch : watchers_) watch();
        if (++sampled_ < run_.steps.size()) next_trigger(sc_core::sc_time(1, sc_core::SC_NS));
        else next_trigger(never_);
    }

    recorded_run run_;
    std::vector<bool> covered_;
    std::vector<std::function<void()>> drivers_;
    std::vector<std::function<void()>> watchers_;
    std::vector<std::string> mismatches_;
    std::size_t step_ = 0;
    std::size_t sampled_ = 0;
    sc_core::sc_event first_sample_;
    sc_core::sc_event never_;
};

}  // namespace testbench
