#!/usr/bin/env bash
# Installs what the tests, the sanitizer and fuzzing builds, the bridges and
# the comparisons with other simulators need, beside the build's packages.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
packages=(
    cmake make g++ binutils libboost-dev python3 pkg-config
    libgtest-dev libbenchmark-dev                  # test and benchmark frameworks
    clang libclang-rt-14-dev llvm                  # fuzzing, clang builds
    yosys iverilog verilator ngspice               # netlist import, peers
    libsystemc-dev                                 # the SystemC modules
    nlohmann-json3-dev libzip-dev libxml2-dev zip unzip  # netlist JSON, FMU archive
    locales-all                                    # locale independence
    valgrind
    dpkg-dev file                                  # the Debian package's dependencies (CPack)
    gtkwave                                        # vcd2fst, fst2vcd: VCD files read back
)
installed=$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -c 'install ok installed' || true)
if [ "$installed" -eq "${#packages[@]}" ]; then
    exit 0  # all there already
fi
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
