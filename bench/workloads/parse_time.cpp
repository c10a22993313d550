// How long sdlm takes to read a bench: the file read and parsed by
// bench::load, and the text alone parsed by bench::parse, best of RUNS.
//
//   sdlm_parse_time [--runs RUNS] FILE...
//
// bench/workloads/parse_time.sh makes W2 benches of 10^4, 10^5 and 10^6
// gates and times each.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sdlm/bench.hpp"
#include "support/workload_common.hpp"

namespace {

// The times start far above any real measurement, so the first run's std::min always replaces
// them.
struct timing {
    double load_seconds = 1e300;
    double parse_seconds = 1e300;
    std::size_t statements = 0;
};

std::size_t statements_of(const sdlm::bench::bench& read) {
    return read.sources.size() + read.instances.size() + read.probes.size();
}

// Returns false if the file can't be opened or load() reports errors, after printing the first
// diagnostic in the latter case. The text is read once up front so that the parse timing includes
// no file access.
bool time_file(const std::string& path, int runs, timing& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string contents = text.str();
    for (int run = 0; run < runs; ++run) {
        sdlm::bench::diagnostics found;
        const sdlm_bench::stopwatch load_watch;
        const sdlm::bench::bench loaded = sdlm::bench::load(path, found);
        // Taken before the error check to keep that out of the figure. The loaded bench lives
        // until the end of the run, so freeing it falls in neither timing.
        const double load_seconds = load_watch.seconds();
        if (sdlm::bench::has_errors(found)) {
            std::fprintf(stderr, "%s\n", found.front().text().c_str());
            return false;
        }
        // Diagnostics that are not errors may remain from load(); parse() starts with an empty
        // list as load() did.
        found.clear();
        const sdlm_bench::stopwatch parse_watch;
        const sdlm::bench::bench parsed = sdlm::bench::parse(contents, path, found);
        const double parse_seconds = parse_watch.seconds();
        // The two minima are kept apart, so the best load and the best parse may come from
        // different runs.
        out.load_seconds = std::min(out.load_seconds, load_seconds);
        out.parse_seconds = std::min(out.parse_seconds, parse_seconds);
        out.statements = statements_of(parsed);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Counts as the option only when another word follows; as the last word, --runs is taken
        // for a file name. If repeated, the last value holds.
        if (word == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            files.push_back(word);
        }
    }
    // atoi gives 0 for a word that is not a number, so such a RUNS is refused here too.
    if (files.empty() || runs < 1) {
        std::fprintf(stderr, "usage: sdlm_parse_time [--runs RUNS] FILE...\n");
        return 2;
    }
    std::printf("%-32s %12s %10s %10s %12s\n", "file", "statements", "load s", "parse s", "parse ns/stmt");
    for (const auto& path : files) {
        timing measured;
        // The first file that fails ends the program; rows already printed for earlier files
        // stand.
        if (!time_file(path, runs, measured)) {
            std::fprintf(stderr, "sdlm_parse_time: cannot time %s\n", path.c_str());
            return 1;
        }
        // Seconds become nanoseconds per statement: 0.5 s over 1000000 statements prints 500.0.
        std::printf("%-32s %12zu %10.4f %10.4f %12.1f\n", path.c_str(), measured.statements, measured.load_seconds,
                    measured.parse_seconds, 1e9 * measured.parse_seconds / static_cast<double>(measured.statements));
    }
    return 0;
}
