#!/usr/bin/env python3
"""Runs a Verilog design through `sdlm synth` and `sdlm run`, and its RTL
through Icarus Verilog with the same stimulus, and compares every output bit
at every step.

The design's first line (or --settings) says how to drive it:

    // equivalence: top=NAME clocks=clk[,other:slow] async=rst_n:0.9 ...

  top=NAME            the top module
  clocks=A[:slow],... clock inputs: period 2 (0, 1, 0, 1, ...: rising at the
                      odd steps), or with :slow 0, 1, 1, 0 repeated (both
                      edges at odd steps)
  async=IN:P,...      inputs that change only at even steps, where no clock
                      has an edge (a change at an edge is a race in the RTL
                      itself); P is the chance of a 1
  chance=IN:P,...     the chance of a 1 on other inputs (0.5 unless said)
  first=IN:V,...      the value of an input at step 0
  setreset=S,R        set and reset (active high) of the same flip-flops: set
                      is held off at the step where reset is released, where
                      the RTL's edge-triggered set would miss it
  settle=K            steps at the start at which the RTL may still show x
  flow=cells          instead of synthesis, read the design with GATES defined
                      (it instantiates yosys's cells) and import that netlist
  steps=N seed=S      length of the run and seed of the random stimulus

Both simulators see, at step t: the clocks' values, then the data applied
just after any edge, then the outputs.  A flip-flop so samples at an edge
the data of the step before, as sdlm's flip-flops read their data inputs.
"""
import argparse
import json
import os
import random
import re
import subprocess
import sys


def design_settings(path, given):
    with open(path) as source:
        first = source.readline()
    match = re.match(r"//\s*equivalence:(.*)", given or first)
    if not match:
        sys.exit(f"{path}: the first line does not say how to drive the design")
    settings = {"clocks": "", "async": "", "chance": "", "first": "", "setreset": "", "settle": "0", "flow": "synth",
                "steps": "300", "seed": "1"}
    for word in match.group(1).split():
        key, _, value = word.partition("=")
        if key not in settings and key != "top":
            sys.exit(f"{path}: unknown setting '{key}'")
        settings[key] = value
    return settings


def pairs(text):
    """'a:1,b:2' -> {'a': '1', 'b': '2'}; 'a' -> {'a': ''}."""
    result = {}
    for item in filter(None, text.split(",")):
        name, _, value = item.partition(":")
        result[name] = value
    return result


def run(command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {' '.join(command)}\n{done.stdout}{done.stderr}")
    return done


def port_bits(netlist, top):
    """[(direction, port, [bench net of each bit, least significant first])]."""
    ports = []
    for name, port in json.load(open(netlist))["modules"][top]["ports"].items():
        width = len(port["bits"])
        offset = port.get("offset", 0)
        upto = port.get("upto", 0)
        if width == 1 and offset == 0:
            names = [name]
        else:
            names = [f"{name}[{offset + (width - 1 - i if upto else i)}]" for i in range(width)]
        ports.append((port["direction"], name, names))
    return ports


def clock_wave(kind, step):
    if kind == "slow":
        return 1 if step % 4 in (1, 2) else 0
    return step % 2


def stimulus(settings, inputs):
    """{bench net: [value at each step]} for every input bit."""
    steps = int(settings["steps"])
    generator = random.Random(int(settings["seed"]))
    clocks = pairs(settings["clocks"])
    asynchronous = {name: float(p) for name, p in pairs(settings["async"]).items()}
    first = {name: int(v) for name, v in pairs(settings["first"]).items()}
    chances = {name: float(p) for name, p in pairs(settings["chance"]).items()}
    values = {}
    for _, port, nets in inputs:
        for net in nets:
            if port in clocks:
                values[net] = [clock_wave(clocks[port], t) for t in range(steps)]
                continue
            chance = asynchronous.get(port, chances.get(port, 0.5))
            wave = []
            for t in range(steps):
                if port in asynchronous and t % 2 == 1:
                    wave.append(wave[-1])
                else:
                    wave.append(1 if generator.random() < chance else 0)
            if port in first:
                wave[0] = first[port]
                if port in asynchronous and steps > 1:
                    wave[1] = first[port]
            values[net] = wave
    if settings["setreset"]:
        set_name, reset_name = settings["setreset"].split(",")
        s, r = values[set_name], values[reset_name]
        for t in range(1, steps):
            if r[t - 1] and not r[t]:
                s[t] = 0
                if t + 1 < steps and t % 2 == 0:
                    s[t + 1] = 0
    return values


def synthesise(arguments, design, settings, work):
    top = settings["top"]
    netlist = os.path.join(work, top + ".json")
    bench = os.path.join(work, top + ".bench")
    clock_options = [word for port in pairs(settings["clocks"]) for word in ("--clock", port)]
    if settings["flow"] == "cells":
        run(["yosys", "-q", "-p", f"read_verilog -icells -DGATES {design}; hierarchy -top {top}; "
             f"write_json {netlist}"])
        run([arguments.sdlm, "import", netlist, "-o", bench] + clock_options)
    else:
        run([arguments.sdlm, "synth", design, "--top", top, "-o", bench, "--json", netlist] + clock_options)
    return netlist, bench


def run_sdlm(arguments, bench, values, steps, work, name):
    """The bench with the stimulus in place of its sources; {net: [values]}."""
    lines = []
    for line in open(bench):
        words = line.split()
        if words and words[0] in ("bits", "clock") and words[1] in values:
            line = f"bits {words[1]} {''.join(map(str, values[words[1]]))}\n"
        elif words and words[0] == "steps":
            line = f"steps {steps}\n"
        lines.append(line)
    driven = os.path.join(work, name + "_driven.bench")
    with open(driven, "w") as out:
        out.writelines(lines)
    csv = os.path.join(work, name + ".csv")
    run([arguments.sdlm, "run", driven, "--quiet", "--csv", csv, "--library", arguments.library])
    rows = [row.strip().split(",") for row in open(csv)]
    header = rows[0]
    return {net: [row[i] for row in rows[1:]] for i, net in enumerate(header) if i > 0}


def run_icarus(design, settings, ports, values, work):
    """{output net: [values]} from the RTL under Icarus Verilog."""
    top = settings["top"]
    steps = int(settings["steps"])
    clocks = pairs(settings["clocks"])
    inputs = [(port, nets) for direction, port, nets in ports if direction == "input"]
    outputs = [(port, nets) for direction, port, nets in ports if direction == "output"]
    memory = os.path.join(work, top + "_stimulus.mem")
    data_nets = [net for port, nets in inputs if port not in clocks for net in nets]
    clock_nets = [net for port, nets in inputs if port in clocks for net in nets]
    with open(memory, "w") as out:
        for t in range(steps):
            out.write("".join(str(values[net][t]) for net in clock_nets + data_nets) + "\n")
    width = len(clock_nets) + len(data_nets)
    declarations = []
    for port, nets in inputs:
        size = f"[{len(nets) - 1}:0] " if len(nets) > 1 else ""
        declarations.append(f"    reg {size}{port}{' = 0' if port in clocks else ''};")
    for port, nets in outputs:
        size = f"[{len(nets) - 1}:0] " if len(nets) > 1 else ""
        declarations.append(f"    wire {size}{port};")
    index = width - 1

    def assignments(port_nets):
        nonlocal index
        text = []
        for port, nets in port_nets:
            for i in range(len(nets)):
                target = f"{port}[{i}]" if len(nets) > 1 else port
                text.append(f"            {target} = stimulus[t][{index}];")
                index -= 1
        return "\n".join(text)

    clock_assignments = assignments([(p, n) for p, n in inputs if p in clocks])
    data_assignments = assignments([(p, n) for p, n in inputs if p not in clocks])
    connections = ", ".join(f".{port}({port})" for _, port, _ in ports)
    shown = ", ".join(port for port, _ in outputs)
    bench = f"""`timescale 1ns/1ns
module equivalence_bench;
{chr(10).join(declarations)}
    reg [{width - 1}:0] stimulus [0:{steps - 1}];
    integer t;
    {top} dut ({connections});
    initial begin
        $readmemb("{memory}", stimulus);
        for (t = 0; t < {steps}; t = t + 1) begin
{clock_assignments}
            #1;
{data_assignments}
            #4;
            $display("%b", {{{shown}}});
            #5;
        end
        $finish;
    end
endmodule
"""
    harness = os.path.join(work, top + "_bench.v")
    with open(harness, "w") as out:
        out.write(bench)
    compiled = os.path.join(work, top + ".vvp")
    run(["iverilog", "-g2012", "-o", compiled, harness, design])
    lines = [line for line in run(["vvp", "-n", compiled]).stdout.splitlines() if re.fullmatch(r"[01xz]+", line)]
    result = {net: [] for _, nets in outputs for net in nets}
    for line in lines:
        at = 0
        for _, nets in outputs:
            field = line[at:at + len(nets)]
            at += len(nets)
            for i, net in enumerate(nets):
                result[net].append(field[len(nets) - 1 - i])
    return result


def compare(rtl, gates, values, settings):
    steps = int(settings["steps"])
    settle = int(settings["settle"])
    mismatches = []
    for net, expected in rtl.items():
        if net not in gates:
            mismatches.append(f"{net}: not probed by the bench")
            continue
        if len(expected) != steps or len(gates[net]) != steps:
            mismatches.append(f"{net}: {len(expected)} RTL steps, {len(gates[net])} sdlm steps, {steps} wanted")
            continue
        for t in range(steps):
            want, got = expected[t], gates[net][t]
            if want in "xz" and t < settle:
                continue
            if want != got:
                inputs = " ".join(f"{n}={v[t]}" for n, v in sorted(values.items()))
                mismatches.append(f"step {t}: {net} is {got} in sdlm, {want} in the RTL ({inputs})")
                break
    return mismatches


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sdlm", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--settings", help="the settings, for a design whose first line does not give them")
    parser.add_argument("design")
    arguments = parser.parse_args()
    design = os.path.abspath(arguments.design)
    settings = design_settings(design, "// equivalence: " + arguments.settings if arguments.settings else None)
    os.makedirs(arguments.work, exist_ok=True)
    netlist, bench = synthesise(arguments, design, settings, arguments.work)
    ports = port_bits(netlist, settings["top"])
    values = stimulus(settings, [p for p in ports if p[0] == "input"])
    steps = int(settings["steps"])
    gates = run_sdlm(arguments, bench, values, steps, arguments.work, settings["top"])
    rtl = run_icarus(design, settings, ports, values, arguments.work)
    mismatches = compare(rtl, gates, values, settings)
    cells = sum(1 for line in open(bench) if line.startswith("inst "))
    if mismatches:
        print(f"{os.path.basename(design)}: sdlm differs from Icarus Verilog on the RTL:")
        for line in mismatches:
            print("  " + line)
        return 1
    print(f"{os.path.basename(design)}: {len(rtl)} output bits equal over {steps} steps ({cells} instances)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
