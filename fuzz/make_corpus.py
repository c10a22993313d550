#!/usr/bin/env python3
"""Writes the seed inputs of fuzz/corpus/ (seed-*) in the format that
sdlm_fuzz.cpp decodes: a stream of operations, each an opcode byte, a slot
byte and the bytes of its arguments.  Doubles are written as raw bit
patterns and names as raw bytes, so the seeds do not depend on the
harness's tables.  Inputs that the fuzzer found (found-*) and regression
cases (regression-*) are kept beside the seeds and are not written here.

The model types, their ports, pins and further names come from the host's
catalogue, as the harness's corpus replay prints them (--types).

Usage: fuzz/make_corpus.py [DIR [REPLAY]]
  DIR     default: the corpus/ beside this file
  REPLAY  the built fuzz_corpus_replay, default build/default/bin/fuzz_corpus_replay
"""
import os
import struct
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def model_table(replay):
    """name: (inputs, outputs, pins, own parameter names), in the library's order."""
    try:
        listing = subprocess.run([replay, "--types"], check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        sys.exit("make_corpus.py: cannot read the model types from %s (%s); build the default preset first"
                 % (replay, error))
    table = {}
    for line in listing.splitlines():
        name, inputs, outputs, pins, own = line.split("\t")
        table[name] = (int(inputs), int(outputs), pins.split(","), own.split(",") if own else [])
    return table


REPLAY = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "default", "bin", "fuzz_corpus_replay")
MODELS = model_table(REPLAY)
ORDER = list(MODELS)

NAN = struct.unpack("<d", struct.pack("<Q", 0x7FF8000000000000))[0]
HOSTILE = [
    NAN,
    struct.unpack("<d", struct.pack("<Q", 0xFFF8000000000000))[0],  # negative NaN
    struct.unpack("<d", struct.pack("<Q", 0x7FF8000000000001))[0],  # NaN with payload
    float("inf"), float("-inf"), 0.0, -0.0, 5e-324, 1.7976931348623157e308, -1.7976931348623157e308,
    2.0 ** 31, -(2.0 ** 31) - 1, 2.0 ** 53, 2.0 ** 63, -(2.0 ** 63),
]


def pins(model):
    return MODELS[model][2]


class Script:
    def __init__(self):
        self.data = bytearray()

    def op(self, opcode, slot, *payload):
        self.data += bytes([opcode, slot])
        for part in payload:
            self.data += part if isinstance(part, (bytes, bytearray)) else bytes([part])
        return self

    @staticmethod
    def value(v):
        return b"\xe0" + struct.pack("<d", v)

    @staticmethod
    def index(i):
        return bytes([i + 4]) if -4 <= i < 12 else b"\xff" + struct.pack("<I", i & 0xFFFFFFFF)

    @staticmethod
    def name(text):
        raw = text.encode("latin-1") if isinstance(text, str) else text
        assert len(raw) <= 40
        return bytes([200, len(raw)]) + raw

    def create(self, slot, model, mask=0, use_args=False):
        return self.op(0, slot, ORDER.index(model), mask, int(use_args), self.index(7), self.index(9))

    def create_named(self, slot, selector_and_bytes):
        return self.op(0, slot, selector_and_bytes, 0, self.index(0), self.index(0))

    def destroy(self, slot):
        return self.op(1, slot)

    def exports(self, model_index, hook_index):
        return self.op(2, 0, self.index(model_index), self.index(hook_index))

    def store(self, slot, number, forget=False):
        return self.op(3, slot, number, 0 if forget else 1)

    def store_all(self, slot):
        return self.op(4, slot)

    def real(self, slot, port, v):
        return self.op(5, slot, port, 0, self.value(v))

    def complex(self, slot, port, re, im):
        return self.op(5, slot, port, 1, 1, self.value(re), self.value(im))

    def fixed(self, slot, port, v, fmt, kinds=(2, 2)):
        payload = [port, 2, 0, self.index(kinds[0]), 0, self.index(kinds[1]), self.value(v)]
        for f in fmt:
            payload.append(b"\xff" + struct.pack("<i", f))
        return self.op(5, slot, *payload)

    def kinds(self, slot, port, first, second):
        return self.op(5, slot, port, 3, self.index(first), self.index(second))

    def attributes(self, slot, port, a, b, qualifies):
        return self.op(5, slot, port, 4, self.value(a), self.value(b), int(qualifies))

    def calculate(self, slot):
        return self.op(7, slot)

    def initialize(self, slot):
        return self.op(8, slot)

    def finalize(self, slot):
        return self.op(9, slot)

    def set(self, slot, name, v):
        return self.op(10, slot, self.name(name), self.value(v))

    def range(self, slot, name):
        return self.op(12, slot, self.name(name), 0)

    def text_queries(self, slot, name):
        for selector in (1, 2):
            self.op(12, slot, self.name(name), selector)
        return self.op(12, slot, self.name(name), 3, 3, b"abc")

    def ports(self, slot, index):
        for selector in range(6):
            self.op(13, slot, self.index(index), selector)
        return self

    def queries(self, slot):
        return self.op(14, slot)

    def propagate(self, slot, a):
        return self.op(15, slot, int(a))

    def vector(self, slot, values, x):
        return self.op(16, slot, 0, len(values), *[self.value(v) for v in values], self.value(x))

    def steps(self, slot, count, port, a, b):
        return self.op(17, slot, count - 1, port, self.value(a), self.value(b))

    def levels(self, slot, bits):
        return self.op(18, slot, bits)


def run_script(model):
    inputs, _, _, own = MODELS[model]
    s = Script().create(0, model).store_all(0)
    for name in pins(model):
        s.set(0, name, 1000.0).range(0, name)
    settings = {"N": 4.0, "N0": 1.0, "SR_LENGTH": 4.0, "TAP_CONNECTIONS": 9.0, "INITIAL_CONTENT": 1.0}
    for name in own:
        s.set(0, name, settings.get(name, 0.0)).range(0, name)
    s.initialize(0)
    for bits in range(1 << inputs):
        s.levels(0, bits)
    for port in range(inputs):
        s.real(0, port, 1.0)
    clock = {"dff": 1, "jkff": 2}.get(model, 0)
    s.steps(0, 40, clock, 1.0, 0.0)
    s.attributes(0, 0, 0.0, 2.0, False).attributes(0, inputs - 1, 3.5, NAN, True)
    s.propagate(0, True).propagate(0, False)
    s.ports(0, 0).ports(0, inputs).ports(0, -1).queries(0).text_queries(0, "RIN")
    s.vector(0, [1.0, NAN, -0.0], 2.0).exports(ORDER.index(model), 17)
    return s.finalize(0).calculate(0).destroy(0)


def hostile_script(model):
    s = Script().create(1, model).store_all(1)
    for name in pins(model) + MODELS[model][3]:
        for v in HOSTILE:
            s.set(1, name, v)
        s.initialize(1).steps(1, 6, 0, 1.0, 0.0)
    for v in HOSTILE:
        s.real(1, 0, v).calculate(1)
    return s


def fixed_script(model):
    s = Script().create(2, model).store_all(2).initialize(2)
    formats = [(0, 0, 0, 0, 0), (-1, 0, 0, 1, 0), (64, 0, 0, 0, 0), (65, 3, 1, 2, 1), (8, 100, 0, 1, 0),
               (8, -100, 0, 0, 1), (2147483647, -2147483648, 0, 0, 0), (-2147483648, 2147483647, 0, 0, 1),
               (8, 4, 7, 9, 5), (16, 8, 0, 0, 0)]
    for i, fmt in enumerate(formats):
        v = HOSTILE[i % len(HOSTILE)] if i % 2 else 200.0
        s.fixed(2, 0, v, fmt, kinds=(2, -1 if i % 3 == 0 else 2)).calculate(2)
    s.complex(2, 0, 0.75, NAN).calculate(2).kinds(2, 0, 7, 1).calculate(2)
    return s


def call_orders():
    s = Script()
    for slot, model in enumerate(["dff", "lfsr", "divn", "latch", "jkff"]):
        s.create(slot, model).store_all(slot)
        s.calculate(slot).finalize(slot).finalize(slot).calculate(slot)
        s.initialize(slot).initialize(slot).steps(slot, 8, 0, 1.0, 0.0).finalize(slot)
        s.steps(slot, 8, 0, 1.0, 0.0).initialize(slot).calculate(slot)
    return s


def missing_callbacks():
    s = Script().create(0, "tbmux").calculate(0).initialize(0).calculate(0).propagate(0, True)
    for number in (18, 1, 3):
        s.store(0, number).calculate(0)
    s.store(0, 1, forget=True).calculate(0).store(0, 18, forget=True).calculate(0)
    s.create(1, "jkff").initialize(1)
    for number in (3, 18, 2, 0, 19, 6, 8, 29, 255, 40):
        s.store(1, number)
    s.kinds(1, 2, 5, 5).steps(1, 6, 2, 1.0, 0.0).complex(1, 0, 1.0, 0.0).calculate(1)
    s.propagate(1, True).propagate(1, False)
    return s


def names():
    s = Script()
    for mask in (0x00, 0xFF, 0x55, 0xAA):
        for i, model in enumerate(ORDER):
            s.create(i % 6, model, mask=mask, use_args=bool(mask & 1))
    for raw in [b"dand ", b"and", b"", b"DFF\xff", b"\xe4\xf6", b"lfsr\x00x", b"TBMUX"]:
        s.create_named(0, bytes([13 * 8 + 60 + 60]) + bytes([len(raw)]) + raw)
    s.create(0, "divn")
    for text in ["", "N ", "n", "RIN\xff", "M_COUNTER\x01", "SR_LENGTH", " N"]:
        s.set(0, text, 3.0).range(0, text)
    s.create(1, "dff")  # leading zeros name no pin: "ROUT0" is not the slot before ROUT1
    for text in ["RIN0", "RIN01", "RIN001", "ROUT0", "ROUT01", "ROUT02"]:
        s.set(1, text, 7.0).range(1, text)
    s.op(10, 0, 255, 0x41, s.value(1.0)).op(12, 0, 255, 0x52, 0)  # 100000-character names
    s.op(0, 1, 255, 0, s.index(0), s.index(0))  # a 100000-character type name
    for i in (-1, 13, 2147483647, -2147483648, 0, 12):
        s.exports(i, i + 20)
    return s


def vectors():
    s = Script().create(0, "nand").store_all(0)
    s.op(16, 0, 0, 0, 1, s.value(0.0))  # count 0, NULL values
    s.vector(0, [float(i) for i in range(32)], NAN)
    s.op(16, 0, 1, s.name("RIN1"), s.index(-1), s.value(NAN))
    s.op(16, 0, 2, s.name("X"), s.index(2147483647), 3, b"abc")
    s.op(16, 0, 3, s.name("op"), s.index(0), *([b"\x00" * 8] * 13))
    return s


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(target, exist_ok=True)
    seeds = {}
    for model in ORDER:
        seeds["seed-run-" + model] = run_script(model)
        seeds["seed-hostile-" + model] = hostile_script(model)
        seeds["seed-fixed-" + model] = fixed_script(model)
    seeds["seed-call-orders"] = call_orders()
    seeds["seed-missing-callbacks"] = missing_callbacks()
    seeds["seed-names"] = names()
    seeds["seed-vectors"] = vectors()
    for name, script in sorted(seeds.items()):
        with open(os.path.join(target, name), "wb") as f:
            f.write(bytes(script.data))
    print("wrote %d seeds to %s" % (len(seeds), target))


if __name__ == "__main__":
    main()
