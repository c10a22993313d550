// Any bench of real sources, as a netlist of real_model modules: its
// instances become modules on sc_signal<double> nets, its sources are
// written from sdlm's record of the bench, and every other net is compared
// with it step by step.  The bench's probe line is dropped (a copy is run)
// so that sdlm records every net.  Exits 77 (skipped) for a bench with
// complex or fixed-point sources, which these signals cannot carry.
//
//   bench_netlist_test SDLM BENCH
#include "bench_comparison.hpp"
#include "sdlm_systemc/model.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

struct instance {
    std::string name;
    std::string type;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;  // "-" for an unconnected output
    std::vector<sdlm::systemc::parameter_setting> parameters;
};

struct netlist {
    std::set<std::string> sources;
    std::vector<instance> instances;
    bool has_complex_or_fixed = false;
};

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream stream(line.substr(0, line.find('#')));
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// Decimal, hexadecimal (strtod) or 0b binary, as benches write numbers.
double number_of(const std::string& text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
        return static_cast<double>(std::strtoull(text.c_str() + 2, nullptr, 2));
    }
    return std::strtod(text.c_str(), nullptr);
}

instance instance_of(const std::vector<std::string>& words) {
    instance result{words[1], words[2], {}, {}, {}};
    std::size_t i = 3;
    for (; i < words.size() && words[i] != "->"; ++i) result.inputs.push_back(words[i]);
    for (++i; i < words.size(); ++i) {
        const auto equals = words[i].find('=');
        if (equals == std::string::npos) {
            result.outputs.push_back(words[i]);
        } else {
            result.parameters.push_back({words[i].substr(0, equals), number_of(words[i].substr(equals + 1))});
        }
    }
    return result;
}

// Reads the bench and writes it without its probe line to copy.
netlist read_bench(const std::string& path, const std::string& copy) {
    std::ifstream in(path);
    std::ofstream out(copy);
    netlist result;
    const std::set<std::string> source_statements = {"const", "clock", "pattern", "bits", "random"};
    for (std::string line; std::getline(in, line);) {
        const auto words = words_of(line);
        if (!words.empty() && words[0] == "probe") continue;
        out << line << '\n';
        if (words.size() < 2) continue;
        if (source_statements.count(words[0]) != 0) result.sources.insert(words[1]);
        if (words[0] == "complex" || words[0] == "fixed") result.has_complex_or_fixed = true;
        if (words[0] == "inst") result.instances.push_back(instance_of(words));
    }
    return result;
}

// SystemC names may not hold the '.', '[' and ']' that bench names may.
std::string object_name(const std::string& name) {
    std::string result = name;
    for (char& c : result) {
        if (c == '.' || c == '[' || c == ']') c = '_';
    }
    return result;
}

}  // namespace

int sc_main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SDLM BENCH\n", argv[0]);
        return 2;
    }
    const std::string copy = std::string(argv[0]) + "." + object_name(std::string(argv[2]).substr(std::string(argv[2]).find_last_of('/') + 1));
    const netlist bench_netlist = read_bench(argv[2], copy);
    if (bench_netlist.has_complex_or_fixed) {
        std::printf("%s has complex or fixed-point sources: skipped\n", argv[2]);
        return 77;
    }
    auto run = testbench::run_sdlm(argv[1], copy, copy + ".csv");

    std::map<std::string, std::unique_ptr<sc_core::sc_signal<double>>> nets;
    std::vector<std::unique_ptr<sc_core::sc_signal<double>>> unconnected;
    auto net = [&](const std::string& name) -> sc_core::sc_signal<double>& {
        auto& slot = nets[name];
        if (!slot) slot = std::make_unique<sc_core::sc_signal<double>>(object_name(name).c_str());
        return *slot;
    };
    std::vector<std::unique_ptr<sdlm::systemc::real_model>> modules;
    for (const instance& i : bench_netlist.instances) {
        modules.push_back(std::make_unique<sdlm::systemc::real_model>(object_name(i.name).c_str(), i.type, i.parameters));
        auto& module = *modules.back();
        for (std::size_t port = 0; port < i.inputs.size(); ++port) module.inputs[port](net(i.inputs[port]));
        for (std::size_t port = 0; port < i.outputs.size(); ++port) {
            if (i.outputs[port] == "-") {
                unconnected.push_back(std::make_unique<sc_core::sc_signal<double>>());
                module.outputs[port](*unconnected.back());
            } else {
                module.outputs[port](net(i.outputs[port]));
            }
        }
    }

    testbench::bench_comparison bench("bench", run);
    for (const std::string& name : run.nets) {
        if (bench_netlist.sources.count(name) != 0) bench.drive(name, net(name));
        else bench.watch(name, net(name));
    }
    sc_core::sc_start(bench.duration());
    return bench.finish();
}
