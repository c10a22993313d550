#!/usr/bin/env python3
"""What sdlm import and sdlm synth refuse, and how they say it: each case is
a netlist (or a Verilog design for synth), the command, the exit status and
the words the message must hold.  A refused import writes no bench."""
import argparse
import copy
import json
import random
import os
import subprocess
import sys


def netlist(ports, cells, netnames=None, modules=None):
    """A yosys JSON netlist of one module 'top' (plus any other modules)."""
    top = {"attributes": {"top": "00000000000000000000000000000001"},
           "ports": {name: {"direction": d, "bits": bits} for name, (d, bits) in ports.items()},
           "cells": {}, "netnames": dict(netnames or {})}
    for name, (_, bits) in ports.items():
        top["netnames"].setdefault(name, {"hide_name": 0, "bits": bits, "attributes": {}})
    for name, (cell_type, connections, src) in cells.items():
        directions = {p: ("output" if p in ("Y", "Q") else "input") for p in connections}
        top["cells"][name] = {"hide_name": 0, "type": cell_type, "parameters": {},
                              "attributes": {"src": src} if src else {},
                              "port_directions": directions, "connections": connections}
    all_modules = {"top": top}
    all_modules.update(modules or {})
    return {"creator": "hand-written", "modules": all_modules}


AB_Y = {"a": ("input", [2]), "b": ("input", [3]), "y": ("output", [4])}

IMPORT_CASES = [
    ("a flip-flop with an enable, which the script would have legalised",
     netlist({"c": ("input", [2]), "e": ("input", [3]), "d": ("input", [4]), "q": ("output", [5])},
             {"ff": ("$_DFFE_PP_", {"C": [2], "E": [3], "D": [4], "Q": [5]}, "design.v:7.5-7.30")}),
     [], ["cell 'ff' of type $_DFFE_PP_ (from design.v:7.5-7.30)", "cannot be mapped", "sdlm synth"]),
    ("two cells driving one net",
     netlist(AB_Y, {"first": ("$_NOT_", {"A": [2], "Y": [4]}, "two.v:3.1-3.9"),
                    "second": ("$_NOT_", {"A": [3], "Y": [4]}, "two.v:4.1-4.9")}),
     [], ["net 'y' has two drivers", "cell 'first' of type $_NOT_ (from two.v:3.1-3.9)",
          "cell 'second' of type $_NOT_ (from two.v:4.1-4.9)"]),
    ("a cell driving an input port's net",
     netlist(AB_Y, {"back": ("$_NOT_", {"A": [3], "Y": [2]}, "")}),
     [], ["two drivers", "input port 'a'", "cell 'back' of type $_NOT_ (no source location in the netlist)"]),
    ("a cell reading a net that nothing drives",
     netlist(AB_Y, {"g": ("$_AND_", {"A": [2], "B": [9], "Y": [4]}, "u.v:5.3-5.20")},
             {"floating": {"hide_name": 0, "bits": [9], "attributes": {}}}),
     [], ["cell 'g' of type $_AND_ (from u.v:5.3-5.20), input B", "net 'floating'", "nothing drives"]),
    ("an output that nothing drives",
     netlist(AB_Y, {}),
     [], ["output port bit 'y'", "nothing drives"]),
    ("an undefined constant on a cell input",
     netlist(AB_Y, {"g": ("$_OR_", {"A": [2], "B": ["x"], "Y": [4]}, "k.v:2.1-2.5")}),
     [], ["cell 'g' of type $_OR_ (from k.v:2.1-2.5), input B", "undefined constant x"]),
    ("a bidirectional port",
     netlist({"pad": ("inout", [2]), "y": ("output", [3])}, {"g": ("$_NOT_", {"A": [2], "Y": [3]}, "")}),
     [], ["port 'pad'", "bidirectional"]),
    ("a latch that starts at 1",
     netlist({"d": ("input", [2]), "e": ("input", [3]), "q": ("output", [4])},
             {"hold": ("$_DLATCH_P_", {"E": [3], "D": [2], "Q": [4]}, "l.v:4.5-4.40")},
             {"q": {"hide_name": 0, "bits": [4], "attributes": {"init": "1"}}}),
     [], ["cell 'hold' of type $_DLATCH_P_ (from l.v:4.5-4.40)", "initial value 1"]),
    ("an instance of a module left unflattened",
     netlist(AB_Y, {"sub": ("inner", {"A": [2], "Y": [4]}, "h.v:9.3-9.30")},
             modules={"inner": {"attributes": {}, "ports": {}, "cells": {}, "netnames": {}}}),
     [], ["cell 'sub' of type inner (from h.v:9.3-9.30)", "flatten"]),
    ("a clock that is no input port",
     netlist(AB_Y, {"g": ("$_AND_", {"A": [2], "B": [3], "Y": [4]}, "")}),
     ["--clock", "clk"], ["--clock clk", "no input port"]),
    ("several modules, none marked top, and no --top",
     {"modules": {"one": {"ports": {}, "cells": {}, "netnames": {}},
                  "two": {"ports": {}, "cells": {}, "netnames": {}}}},
     [], ["several modules (one, two)", "--top"]),
    ("a --top that the netlist lacks",
     netlist(AB_Y, {"g": ("$_AND_", {"A": [2], "B": [3], "Y": [4]}, "")}),
     ["--top", "missing"], ["no module 'missing'", "top"]),
    ("an input port tied to a constant",
     netlist({"a": ("input", ["1"]), "y": ("output", [3])}, {}),
     [], ["input port 'a' holds a constant bit"]),
    ("a port of no known direction",
     netlist({"a": ("sideways", [2]), "y": ("output", [2])}, {}),
     [], ["port 'a'", "direction 'sideways'"]),
    ("text that is not JSON",
     "module top(input a); endmodule\n",
     [], ["not a JSON netlist"]),
    ("a number beyond a double's range",
     '{"modules": {"top": {"ports": {"a": {"direction": "input", "bits": [1e999]}}, "cells": {}}}}',
     [], ["not a JSON netlist", "1e999"]),
    ("a module with nothing to run",
     netlist({}, {}),
     [], ["module 'top'", "nothing to run"]),
    ("a wire's offset beyond an int",
     netlist({"a": ("input", [2]), "b": ("input", [3]), "y": ("output", [2])}, {},
             {"w": {"hide_name": 0, "bits": [8, 9], "offset": 2 ** 63 - 1, "attributes": {}}}),
     [], ["wire 'w'", '"offset" holds 9223372036854775807', "not a whole number in an int's range"]),
    ("a hide_name that is not a whole number",
     netlist(AB_Y, {"g": ("$_AND_", {"A": [2], "B": [3], "Y": [4]}, "")},
             {"w": {"hide_name": 1e300, "bits": [2], "attributes": {}}}),
     [], ["wire 'w'", '"hide_name" holds 1e+300']),
    ("a cell name holding a terminal's escape",
     netlist({"c": ("input", [2]), "e": ("input", [3]), "d": ("input", [4]), "q": ("output", [5])},
             {"bad\x1b[31m": ("$_DFFE_PP_", {"C": [2], "E": [3], "D": [4], "Q": [5]}, "")}),
     [], ["cell 'bad\\x1b[31m' of type $_DFFE_PP_"]),
]

TRISTATE = """module top(input a, input en, output y);
    assign y = en ? a : 1'bz;
endmodule
"""

CONFLICTS = """module top(input a, input b, output y, output z);
    assign y = a & b;
    assign y = a | b;
    wire floating;
    assign z = floating ^ a;
endmodule
"""

BROKEN = """module top(input a, output y)
    assign y = a;
endmodule
"""


def run(command, environment=None):
    done = subprocess.run(command, capture_output=True, text=True, env=environment)
    return done.returncode, done.stdout + done.stderr


def check(name, status, output, bench, expected_status, words):
    problems = []
    if status != expected_status:
        problems.append(f"exit status {status}, wanted {expected_status}")
    for word in words:
        if word not in output:
            problems.append(f"the message lacks '{word}'")
    if any(c < " " and c not in "\n\t" for c in output):
        problems.append("the message holds a control byte")
    if expected_status != 0 and os.path.exists(bench):
        problems.append("a bench was written all the same")
    if problems:
        print(f"FAILED: {name}: " + "; ".join(problems) + f"\n  output: {output.strip()}")
    return not problems


def import_cases(sdlm, work):
    passed = True
    for number, (name, document, options, words) in enumerate(IMPORT_CASES):
        path = os.path.join(work, f"case{number}.json")
        with open(path, "w") as out:
            out.write(document if isinstance(document, str) else json.dumps(document))
        bench = os.path.join(work, f"case{number}.bench")
        if os.path.exists(bench):
            os.remove(bench)
        status, output = run([sdlm, "import", path, "-o", bench] + options)
        passed &= check(name, status, output, bench, 1, words + [path])
    # A netlist that cannot be read is named with the reason, not taken as
    # an empty text.
    directory = os.path.join(work, "a directory")
    os.makedirs(directory, exist_ok=True)
    bench = os.path.join(work, "directory.bench")
    status, output = run([sdlm, "import", directory, "-o", bench])
    passed &= check("a directory in place of the netlist", status, output, bench, 1,
                    [f"cannot read the netlist '{directory}': Is a directory"])
    # A bench imported to standard output that cannot hold it is lost: the
    # import fails.
    if os.access("/dev/full", os.W_OK):
        path = os.path.join(work, "and.json")
        with open(path, "w") as out:
            json.dump(netlist(AB_Y, {"g": ("$_AND_", {"A": [2], "B": [3], "Y": [4]}, "")}), out)
        with open("/dev/full", "w") as full:
            done = subprocess.run([sdlm, "import", path], stdout=full, stderr=subprocess.PIPE, text=True)
        passed &= check("a bench written to a full standard output", done.returncode, done.stderr, bench, 1,
                        ["cannot write to standard output: No space left on device"])
    return passed


def synth_cases(sdlm, work):
    passed = True
    tristate = os.path.join(work, "tristate.v")
    broken = os.path.join(work, "broken.v")
    conflicts = os.path.join(work, "conflicts.v")
    open(conflicts, "w").write(CONFLICTS)
    open(tristate, "w").write(TRISTATE)
    open(broken, "w").write(BROKEN)
    bench = os.path.join(work, "synth.bench")
    cases = [
        ("a tristate buffer", [tristate], None, 1, ["type $_TBUF_", f"(from {tristate}:2.", "tristate"]),
        ("a design that yosys cannot read", [broken], None, 1, ["yosys failed", broken]),
        ("a net with two drivers and one with none", [conflicts], None, 1,
         ["multiple conflicting drivers", f"{conflicts}:2", f"{conflicts}:3", "floating", "no driver",
          "yosys failed"]),
        ("yosys missing", [tristate], {"PATH": "/nonexistent"}, 1, ["needs yosys", "not on PATH",
                                                                    "apt-get install yosys"]),
    ]
    for name, designs, environment, expected, words in cases:
        if os.path.exists(bench):
            os.remove(bench)
        env = dict(os.environ, **environment) if environment else None
        status, output = run([sdlm, "synth"] + designs + ["--top", "top", "-o", bench], env)
        passed &= check(name, status, output, bench, expected, words)
    status, output = run([sdlm, "synth", tristate, "-o", bench])
    passed &= check("synth without --top", status, output, bench, 2, ["--top"])
    return passed


def runs_cleanly(sdlm, library, bench, name):
    """Whether the imported bench runs with no message and status 0."""
    status, output = run([sdlm, "run", bench, "--quiet", "--library", library])
    if status != 0 or output:
        print(f"FAILED: {name}: the imported bench does not run cleanly: status {status}\n{output}")
        return False
    return True


def naming_case(sdlm, library, work):
    """Port bits are named by the port's own numbering, clocks get a clock,
    other inputs a line of zeros, outputs are probed in port order."""
    design = os.path.join(work, "named.v")
    open(design, "w").write("""module named(input clk, input [3:2] sel, output reg [7:4] q);
    always @(posedge clk) q <= {sel, sel};
endmodule
""")
    bench = os.path.join(work, "named.bench")
    status, output = run([sdlm, "synth", design, "--top", "named", "--clock", "clk", "-o", bench])
    lines = open(bench).read().splitlines() if status == 0 else []
    wanted = ["clock clk period=2", "bits sel[2] 00000000_00000000_00000000_00000000",
              "bits sel[3] 00000000_00000000_00000000_00000000", "probe q[4] q[5] q[6] q[7]"]
    missing = [w for w in wanted if w not in lines]
    if status != 0 or missing:
        print(f"FAILED: port naming: status {status}, missing {missing}\n{output}")
        return False
    return runs_cleanly(sdlm, library, bench, "port naming")


def colliding_names_case(sdlm, library, work):
    """A port named like the constant net, a name the bench cannot spell, an
    output that is another output and one tied to 1: each bit keeps its own
    net and its value."""
    document = netlist({"one": ("input", [2]), "data$in": ("input", [3]), "y": ("output", [4]),
                        "z": ("output", [4]), "k": ("output", ["1"]), "echo": ("output", [3])},
                       {"g": ("$_AND_", {"A": [2], "B": ["1"], "Y": [4]}, "")})
    path = os.path.join(work, "names.json")
    bench = os.path.join(work, "names.bench")
    open(path, "w").write(json.dumps(document))
    status, output = run([sdlm, "import", path, "-o", bench])
    if status != 0:
        print(f"FAILED: colliding names: import status {status}\n{output}")
        return False
    text = open(bench).read()
    text = text.replace("bits one 0", "pattern one 0 1 1 0 #").replace("bits data_in 0", "pattern data_in 1 0 0 1 #")
    driven = os.path.join(work, "names_driven.bench")
    open(driven, "w").write(text)
    csv = os.path.join(work, "names.csv")
    status, output = run([sdlm, "run", driven, "--steps", "4", "--quiet", "--csv", csv, "--library", library])
    if status != 0:
        print(f"FAILED: colliding names: run status {status}\n{output}\n{text}")
        return False
    rows = [line.strip().split(",") for line in open(csv)]
    columns = {name: [row[i] for row in rows[1:]] for i, name in enumerate(rows[0])}
    wanted = {"y": ["0", "1", "1", "0"], "z": ["0", "1", "1", "0"], "k": ["1"] * 4, "echo": ["1", "0", "0", "1"]}
    if rows[0][1:] != ["y", "z", "k", "echo"] or any(columns.get(n) != v for n, v in wanted.items()):
        print(f"FAILED: colliding names: columns {columns}\n{text}")
        return False
    return True


def quoted_line_breaks_case(sdlm, library, work):
    """A module name and a source location holding line breaks, which the
    bench quotes in comments: they stay inside their comments (as \\x0a), so
    that the bench holds only the statements that the import writes."""
    document = netlist(AB_Y, {"g": ("$_AND_", {"A": [2], "B": [3], "Y": [4]}, "d.v:1\nprobe a\nsteps 7")})
    document["modules"] = {"evil\nsteps 3\n": document["modules"]["top"]}
    path = os.path.join(work, "line_breaks.json")
    bench = os.path.join(work, "line_breaks.bench")
    open(path, "w").write(json.dumps(document))
    status, output = run([sdlm, "import", path, "-o", bench])
    lines = open(bench).read().splitlines() if status == 0 else []
    statements = [line for line in lines if line and not line.startswith("#")]
    wanted = ["steps 32", "bits a 00000000_00000000_00000000_00000000", "bits b 00000000_00000000_00000000_00000000",
              "inst g dand a b -> y  # $_AND_ d.v:1\\x0aprobe a\\x0asteps 7", "probe y"]
    if status != 0 or statements != wanted or "module evil\\x0asteps 3\\x0a." not in lines[0]:
        print(f"FAILED: quoted line breaks: status {status}, statements {statements}\n{output}")
        return False
    return runs_cleanly(sdlm, library, bench, "quoted line breaks")


def mutated_netlists_case(sdlm, work):
    """Seeded damage to a real netlist (values of the wrong kind, keys
    removed, bits added): every import ends with a bench or with a message
    about the file, never a crash or a bare library message."""
    generator = random.Random(4242)
    base = netlist({"clk": ("input", [2]), "d": ("input", [3]), "r": ("input", [4]), "q": ("output", [5]),
                    "y": ("output", [6])},
                   {"ff": ("$_DFF_PN0_", {"C": [2], "D": [3], "R": [4], "Q": [5]}, "m.v:3.1-3.9"),
                    "g": ("$_AOI3_", {"A": [3], "B": [5], "C": [4], "Y": [6]}, ""),
                    "hold": ("$_DLATCH_N_", {"E": [2], "D": [6], "Q": [7]}, "")},
                   {"q": {"hide_name": 0, "bits": [5], "attributes": {"init": "1"}}})
    replacements = ["input", "output", "inout", "$_DFF_P_", "$_AND_", None, 0, -1, 2 ** 40, "x", "z", "1", [],
                    {}, [2], True, 1.5, [["0"]], {"a": 1}]
    path = os.path.join(work, "mutated.json")
    bench = os.path.join(work, "mutated.bench")
    for attempt in range(150):
        document = copy.deepcopy(base)
        for _ in range(generator.randint(1, 3)):
            places = list(walk(document))[1:]
            parent, key = generator.choice(places)
            choice = generator.random()
            if choice < 0.6:
                parent[key] = copy.deepcopy(generator.choice(replacements))
            elif choice < 0.8 and isinstance(parent, dict):
                del parent[key]
            elif isinstance(parent, list):
                parent.append(copy.deepcopy(generator.choice(replacements)))
        open(path, "w").write(json.dumps(document))
        status, output = run([sdlm, "import", path, "-o", bench])
        if status not in (0, 1) or (status == 1 and not output.startswith(f"sdlm: {path}: ")):
            print(f"FAILED: damaged netlist {attempt}: status {status}: {output.strip()}\n{json.dumps(document)}")
            return False
    return True


def walk(value):
    """(parent, key) of every place in a JSON value, the root first as (None, None)."""
    yield None, None
    stack = [value]
    while stack:
        node = stack.pop()
        items = node.items() if isinstance(node, dict) else enumerate(node) if isinstance(node, list) else []
        for key, child in list(items):
            yield node, key
            stack.append(child)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sdlm", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--work", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.work, exist_ok=True)
    passed = import_cases(arguments.sdlm, arguments.work)
    passed &= synth_cases(arguments.sdlm, arguments.work)
    passed &= naming_case(arguments.sdlm, arguments.library, arguments.work)
    passed &= colliding_names_case(arguments.sdlm, arguments.library, arguments.work)
    passed &= quoted_line_breaks_case(arguments.sdlm, arguments.library, arguments.work)
    passed &= mutated_netlists_case(arguments.sdlm, arguments.work)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
