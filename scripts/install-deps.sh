#!/usr/bin/env bash
# Installs what building the library and sdlm needs on a fresh Debian
# machine: a C++ compiler, CMake and the Boost headers.  The test command
# installs what only the tests need (scripts/install-test-deps.sh).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends cmake make g++ binutils libboost-dev pkg-config libzip-dev
