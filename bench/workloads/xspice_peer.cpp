// W1 and W2 for ngspice's XSPICE digital models: writes the netlist and its
// stimulus, and turns the value-change dump that ngspice writes of the
// probed nodes back into the report every runner prints.
//
//   sdlm_xspice_peer netlist w1 EDGES DIRECTORY [empty]
//   sdlm_xspice_peer netlist w2 STEPS GATES DIRECTORY [empty]
//   sdlm_xspice_peer report STEPS INSTANCES DIRECTORY [NODE...]
//
// netlist writes DIRECTORY/run.cir and its stimulus tables (for d_source)
// and prints the probed nodes' names, one a line, which report reads from
// its standard input when no node is named.  With "empty" the design is
// left out and every probed node is held low by a source that never changes:
// what the testbench alone costs.  Step t lasts from t to t + 1 microseconds; every
// model's delay is 1 ns, so the report samples each node at t + 0.5 us.
//
// W1: 31 d_dff stages, the first initially 1, the feedback a d_xor of the
// stages that taps 0x48000000 select (30 and 27); the output a d_dff that
// takes the top stage at each rising edge.  W2: GATES d_and gates whose
// inputs come from the workloads' xorshift generators.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/workload_common.hpp"

namespace {

using namespace sdlm_bench;

constexpr long step_nanoseconds = 1000;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "sdlm_xspice_peer: %s\n", message.c_str());
    std::exit(1);
}

std::ofstream open_for_writing(const std::string& path) {
    std::ofstream file(path);
    if (!file) fail("cannot write " + path);
    return file;
}

// The stimulus: the nodes that the d_source tables drive and their level at
// each step.
struct stimulus {
    std::vector<std::string> nodes;
    std::vector<std::vector<bool>> levels;  // by step, then node
    std::vector<std::string> held_low;      // nodes low throughout (the empty design's outputs)
};

// ngspice reads a table line, an instance's node list and eprvcd's nodes
// only up to some length, so sources and dumps take this many nodes each.
constexpr std::size_t nodes_per_source = 64;

// One d_source and its table: the nodes first to last of nodes, at the
// levels of rows (one row per step).
void write_source(const std::string& directory, std::size_t source, const std::vector<std::string>& nodes,
                  std::size_t first, std::size_t last, const std::vector<std::vector<bool>>& rows,
                  std::ostream& netlist) {
    const std::string table = directory + "/stimulus" + std::to_string(source) + ".txt";
    netlist << "astimulus" << source << " [";
    for (std::size_t n = first; n < last; ++n) netlist << ' ' << nodes[n];
    netlist << " ] stimulus" << source << "\n.model stimulus" << source << " d_source(input_file=\"" << table
            << "\")\n";
    std::ofstream file = open_for_writing(table);
    for (std::size_t step = 0; step < rows.size(); ++step) {
        file << static_cast<long>(step) * step_nanoseconds << 'n';
        for (std::size_t n = first; n < last; ++n) file << (rows[step][n] ? " 1s" : " 0s");
        file << '\n';
    }
}

void write_stimulus(const std::string& directory, const stimulus& drive, std::ostream& netlist) {
    std::size_t source = 0;
    for (std::size_t first = 0; first < drive.nodes.size(); first += nodes_per_source) {
        const std::size_t last = std::min(drive.nodes.size(), first + nodes_per_source);
        write_source(directory, source++, drive.nodes, first, last, drive.levels, netlist);
    }
    // One row at time 0: nothing changes after it.
    const std::vector<std::vector<bool>> low(1, std::vector<bool>(drive.held_low.size(), false));
    for (std::size_t first = 0; first < drive.held_low.size(); first += nodes_per_source) {
        const std::size_t last = std::min(drive.held_low.size(), first + nodes_per_source);
        write_source(directory, source++, drive.held_low, first, last, low, netlist);
    }
}

// The netlist: a title, the one analog node ngspice needs, the stimulus,
// the design and the control block, which dumps the probed nodes.
void write_netlist(const std::string& directory, const std::string& title, const stimulus& drive,
                   const std::string& design, const std::vector<std::string>& probes) {
    std::ofstream netlist = open_for_writing(directory + "/run.cir");
    netlist << title << "\nrdummy analog 0 1k\nvdummy analog 0 dc 0\n";
    write_stimulus(directory, drive, netlist);
    netlist << design;
    netlist << ".control\nset noaskquit\ntran 1u " << drive.levels.size() << "u\n";
    // eprvcd takes a bounded number of nodes: one dump per group.
    for (std::size_t first = 0, dump = 0; first < probes.size(); first += nodes_per_source, ++dump) {
        netlist << "eprvcd";
        for (std::size_t n = first; n < std::min(probes.size(), first + nodes_per_source); ++n) netlist << ' ' << probes[n];
        netlist << " > " << directory << "/probes" << dump << ".vcd\n";
    }
    netlist << ".endc\n.end\n";
    for (const std::string& node : probes) std::printf("%s\n", node.c_str());
}

void netlist_w1(long edges, const std::string& directory, bool empty) {
    constexpr int top = w1_stages - 1;
    std::ostringstream design;
    if (!empty) {
        design << ".model stage0 d_dff(ic=1 clk_delay=1n rise_delay=1n fall_delay=1n)\n"
               << ".model stage d_dff(ic=0 clk_delay=1n rise_delay=1n fall_delay=1n)\n"
               << ".model parity d_xor(rise_delay=1n fall_delay=1n)\n";
        std::vector<int> taps;
        for (int bit = 0; bit < 32; ++bit) {
            if ((w1_taps >> bit) & 1u) taps.push_back(bit);
        }
        if (taps.size() != 2) fail("the W1 taps must select two stages");
        design << "afeedback [c" << taps[0] << " c" << taps[1] << "] feedback parity\n";
        for (int stage = 0; stage <= top; ++stage) {
            const bool set = ((w1_initial_content >> stage) & 1u) != 0;
            design << "ac" << stage << ' ' << (stage == 0 ? std::string("feedback") : "c" + std::to_string(stage - 1))
                   << " clk NULL NULL c" << stage << " nc" << stage << (set ? " stage0\n" : " stage\n");
        }
        design << "aq c" << top << " clk NULL NULL q nq stage\n";
    }
    stimulus drive;
    drive.nodes = {"clk"};
    if (empty) drive.held_low = {"q"};
    for (long step = 0; step < 2 * edges; ++step) drive.levels.push_back({(step & 1) != 0});
    write_netlist(directory, "W1 lfsr of d_dff stages", drive, design.str(), {"q"});
}

void netlist_w2(long steps, int gates, const std::string& directory, bool empty) {
    std::ostringstream design;
    stimulus drive;
    std::vector<std::string> probes;
    if (!empty) design << ".model gate d_and(rise_delay=1n fall_delay=1n)\n";
    for (int g = 0; g < gates; ++g) {
        const std::string index = std::to_string(g);
        drive.nodes.push_back("a" + index);
        drive.nodes.push_back("b" + index);
        probes.push_back("y" + index);
        if (!empty) design << "ag" << index << " [a" << index << " b" << index << "] y" << index << " gate\n";
    }
    if (empty) drive.held_low = probes;
    std::vector<xorshift> randoms = w2_randoms(gates);
    for (long step = 0; step < steps; ++step) {
        std::vector<bool> levels;
        for (xorshift& random : randoms) levels.push_back(random.next() >= 0.5);
        drive.levels.push_back(std::move(levels));
    }
    write_netlist(directory, "W2 independent d_and gates", drive, design.str(), probes);
}

// A node's value changes from a value-change dump, by time in nanoseconds.
struct node_history {
    std::vector<std::pair<long, bool>> changes;
    std::size_t next = 0;
    bool value = false;

    bool at(long time) {
        while (next < changes.size() && changes[next].first <= time) value = changes[next++].second;
        return value;
    }
};

void read_dump(const std::string& path, std::ifstream& dump, std::map<std::string, node_history>& histories) {
    std::map<std::string, std::string> name_of_code;
    std::string line;
    long time = 0;
    while (std::getline(dump, line)) {
        if (line.rfind("$var", 0) == 0) {
            std::istringstream words(line);
            std::string var, kind, width, code, name;
            words >> var >> kind >> width >> code >> name;
            name_of_code[code] = name;
            histories[name];
        } else if (!line.empty() && line[0] == '#') {
            time = std::atol(line.c_str() + 1);
        } else if (!line.empty() && (line[0] == '0' || line[0] == '1' || line[0] == 'x' || line[0] == 'z')) {
            const auto code = name_of_code.find(line.substr(1));
            if (code == name_of_code.end()) fail(path + ": a value of an undeclared node: " + line);
            histories[code->second].changes.emplace_back(time, line[0] == '1');
        }
    }
}

// The dumps DIRECTORY/probes0.vcd, probes1.vcd, ... as far as they go.
std::map<std::string, node_history> read_dumps(const std::string& directory) {
    std::map<std::string, node_history> histories;
    for (int dump = 0;; ++dump) {
        const std::string path = directory + "/probes" + std::to_string(dump) + ".vcd";
        std::ifstream file(path);
        if (!file) break;
        read_dump(path, file, histories);
    }
    return histories;
}

void report(long steps, long instances, const std::string& directory, const std::vector<std::string>& nodes) {
    std::map<std::string, node_history> histories = read_dumps(directory);
    std::vector<node_history*> probed;
    for (const std::string& node : nodes) {
        const auto found = histories.find(node);
        if (found == histories.end()) fail("the dumps in " + directory + " have no node '" + node + "'");
        probed.push_back(&found->second);
    }
    probe_checksum probes;
    for (long step = 0; step < steps; ++step) {
        const long sample = step * step_nanoseconds + step_nanoseconds / 2;
        for (node_history* node : probed) probes.add(node->at(sample));
    }
    std::printf("steps %ld\ninstances %ld\n", steps, instances);
    std::printf("ones %" PRIu64 "\nchecksum %016" PRIx64 "\n", probes.ones, probes.hash);
}

std::vector<std::string> node_names(std::istream& input) {
    std::vector<std::string> names;
    std::string name;
    while (input >> name) names.push_back(name);
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto number = [&](std::size_t i) { return i < args.size() ? std::atol(args[i].c_str()) : 0L; };
    if (args.size() >= 4 && args[0] == "netlist" && args[1] == "w1") {
        netlist_w1(number(2), args[3], args.size() > 4 && args[4] == "empty");
    } else if (args.size() >= 5 && args[0] == "netlist" && args[1] == "w2") {
        netlist_w2(number(2), static_cast<int>(number(3)), args[4], args.size() > 5 && args[5] == "empty");
    } else if (args.size() >= 4 && args[0] == "report") {
        std::vector<std::string> nodes(args.begin() + 4, args.end());
        if (nodes.empty()) nodes = node_names(std::cin);
        report(number(1), number(2), args[3], nodes);
    } else {
        std::fprintf(stderr,
                     "usage: sdlm_xspice_peer netlist w1 EDGES DIR [empty] | netlist w2 STEPS GATES DIR [empty]\n"
                     "       sdlm_xspice_peer report STEPS INSTANCES DIR [NODE...]  (nodes else on stdin)\n");
        return 2;
    }
    return 0;
}
