#!/usr/bin/env bash
# Builds the Debian package (release preset, CPack), installs it with
# dpkg -i, uses what it installed as a user would (sdlm on PATH, its
# examples, the pkg-config file, the CMake package), removes it with dpkg -r
# and checks that nothing of it is left.  Needs root (or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
package=sys-digital-logic-models
work=build/release/package

fail() { echo "FAILED: $*" >&2; exit 1; }
remove_package() { $SUDO dpkg -r "$package" >/dev/null 2>&1 || true; }

cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-4}" >/dev/null
rm -rf "$work"
(cd build/release && cpack -G DEB -B "$PWD/package" >/dev/null)
deb=$(ls "$work"/*.deb)
echo "package: $deb"
contents=$(dpkg-deb -c "$deb")
grep -q '\./usr/lib/libsys_digital_logic_models.so.1.0.0$' <<<"$contents" || fail "the package holds no /usr/lib library"

trap remove_package EXIT
$SUDO dpkg -i "$deb" >/dev/null
command -v sdlm >/dev/null || fail "no sdlm on PATH after dpkg -i"
listing=$(sdlm list)
grep -q '^library .*/usr/bin/../lib/libsys_digital_logic_models.so$' <<<"$listing" ||
    fail "the installed sdlm does not load the installed library"
sdlm run /usr/share/sys_digital_logic_models/examples/ripple_counter.bench --quiet ||
    fail "the installed sdlm cannot run the installed examples"
[ -f "$(pkg-config --variable=library sys_digital_logic_models)" ] || fail "pkg-config does not name the installed library"
probe=$(mktemp -d)
printf 'cmake_minimum_required(VERSION 3.25)\nproject(probe NONE)\nfind_package(sys_digital_logic_models 1 CONFIG REQUIRED)\nmessage(STATUS "library=${sys_digital_logic_models_LIBRARY}")\n' >"$probe/CMakeLists.txt"
found=$(cmake -S "$probe" -B "$probe/build")
grep -q 'library=/usr/lib/libsys_digital_logic_models.so' <<<"$found" ||
    fail "find_package does not find the installed package"
rm -rf "$probe"

$SUDO dpkg -r "$package" >/dev/null
trap - EXIT
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then fail "$package is still installed"; fi
for left in /usr/bin/sdlm /usr/lib/libsys_digital_logic_models.so.1 /usr/include/sys_digital_logic_models \
            /usr/share/sys_digital_logic_models /usr/lib/cmake/sys_digital_logic_models; do
    [ ! -e "$left" ] || fail "$left is left after dpkg -r"
done
echo "deb: installed, used and removed cleanly"
