#!/usr/bin/env bash
# Installs what building the library and sdlm needs on a fresh Debian
# machine: CMake, make, a C++ compiler, binutils and the Boost headers.
# Without nlohmann-json3-dev sdlm is built without sdlm import and sdlm
# synth, without libzip-dev and pkg-config without sdlm fmu; the test
# command installs those and what only the tests need
# (scripts/install-test-deps.sh).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends cmake make g++ binutils libboost-dev
