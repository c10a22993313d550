#!/usr/bin/env bash
# The install tree as its users meet it.  One check per call:
#   install_test.sh tree    BUILD STAGE TREE   install BUILD into STAGE, then move it to TREE
#   install_test.sh layout  SOURCE TREE WORK   the files, links, SONAME, man page and examples
#   install_test.sh sdlm    SOURCE TREE WORK   bin/sdlm finds its own library, with no environment
#   install_test.sh c_host  SOURCE TREE WORK   examples/c_host/host.c built with pkg-config, run on the tree
#   install_test.sh cmake   SOURCE TREE WORK   the C host built with find_package (cmake_consumer/)
#   install_test.sh systemc SOURCE TREE WORK   adapters/systemc built with find_package, its tests run
# SDLM_TEST_CFLAGS, SDLM_TEST_CXXFLAGS and SDLM_TEST_LDFLAGS carry a
# sanitizer build's flags to what is built here.
set -euo pipefail
check="$1"

fail() { echo "FAILED: $*" >&2; exit 1; }

tree_step() {
    local build="$1" stage="$2" tree="$3"
    rm -rf "$stage" "$tree"
    cmake --install "$build" --prefix "$stage" >/dev/null
    mv "$stage" "$tree"  # nothing may depend on where it was installed
}

layout_step() {
    local source="$1" tree="$2"
    local lib="$tree/lib"
    for file in bin/sdlm include/sys_digital_logic_models/host_interface.h \
                include/sys_digital_logic_models/sdlm/catalogue.hpp lib/libsdlm_host.a \
                lib/cmake/sys_digital_logic_models/sys_digital_logic_models-config.cmake \
                lib/cmake/sys_digital_logic_models/sys_digital_logic_models-config-version.cmake \
                lib/pkgconfig/sys_digital_logic_models.pc share/man/man1/sdlm.1; do
        [ -f "$tree/$file" ] || fail "$file is not installed"
    done
    [ -f "$lib/libsys_digital_logic_models.so.1.0.0" ] && [ ! -L "$lib/libsys_digital_logic_models.so.1.0.0" ] ||
        fail "lib/libsys_digital_logic_models.so.1.0.0 is not the library file"
    [ "$(readlink "$lib/libsys_digital_logic_models.so.1")" = libsys_digital_logic_models.so.1.0.0 ] ||
        fail "lib/libsys_digital_logic_models.so.1 does not link to the .so.1.0.0"
    [ "$(readlink "$lib/libsys_digital_logic_models.so")" = libsys_digital_logic_models.so.1 ] ||
        fail "lib/libsys_digital_logic_models.so does not link to the .so.1"
    readelf -d "$lib/libsys_digital_logic_models.so.1.0.0" | grep -q 'SONAME.*\[libsys_digital_logic_models.so.1\]' ||
        fail "the library's SONAME is not libsys_digital_logic_models.so.1"
    [ -z "$(find "$tree/bin" -name '*.so*')" ] || fail "a library is installed in bin/"
    diff -r "$source/examples" "$tree/share/sys_digital_logic_models/examples" >/dev/null ||
        fail "share/sys_digital_logic_models/examples differs from examples/"
    local page="$tree/share/man/man1/sdlm.1"
    head -n 1 "$page" | grep -q '^\.TH SDLM 1' || fail "sdlm.1 does not start with .TH"
    for section in "SDLM LIST" "SDLM DESCRIBE" "SDLM RUN"; do
        grep -q "^\.SH $section" "$page" || fail "sdlm.1 has no section $section"
    done
}

sdlm_step() {
    local tree="$1" work="$2"
    local listing
    listing=$(cd / && env -u SDLM_LIBRARY -u LD_LIBRARY_PATH "$tree/bin/sdlm" list) || fail "sdlm list failed"
    echo "$listing" | grep -q "^library .*$tree/bin/../lib/libsys_digital_logic_models.so$" ||
        fail "sdlm list did not load the library of its install: $(echo "$listing" | head -n 1)"
    (cd / && env -u SDLM_LIBRARY "$tree/bin/sdlm" run "$tree/share/sys_digital_logic_models/examples/lfsr.bench" --quiet) ||
        fail "sdlm run of the installed lfsr example failed"
    # A tool with no library of its own says which file it could not load.
    local alone="$work/alone"
    rm -rf "$alone" && mkdir -p "$alone/bin"
    cp "$tree/bin/sdlm" "$alone/bin/"
    local status=0 message
    message=$(cd / && env -u SDLM_LIBRARY "$alone/bin/sdlm" list 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "sdlm without a library exited $status, not 1"
    echo "$message" | grep -q 'libsys_digital_logic_models.so: cannot load library' ||
        fail "sdlm without a library said: $message"
}

c_host_step() {
    local source="$1" tree="$2" work="$3"
    export PKG_CONFIG_PATH="$tree/lib/pkgconfig"
    local library
    library=$(pkg-config --variable=library sys_digital_logic_models)
    [ "$library" -ef "$tree/lib/libsys_digital_logic_models.so.1" ] || fail "pkg-config names $library"
    # shellcheck disable=SC2046,SC2086
    cc -std=c99 -Wall -Wextra -Wpedantic -Werror ${SDLM_TEST_CFLAGS:-} $(pkg-config --cflags sys_digital_logic_models) \
        "$source/examples/c_host/host.c" -o "$work/c_host" ${SDLM_TEST_LDFLAGS:-} \
        $(pkg-config --libs sys_digital_logic_models) || fail "examples/c_host/host.c does not build with pkg-config"
    "$work/c_host" "$library" || fail "the C host failed on $library"
}

cmake_step() {
    local source="$1" tree="$2" work="$3"
    local build="$work/cmake_consumer"
    rm -rf "$build"
    cmake -S "$source/tests/install/cmake_consumer" -B "$build" -DCMAKE_PREFIX_PATH="$tree" \
        -DSDLM_SOURCE_DIR="$source" -DCMAKE_C_FLAGS="${SDLM_TEST_CFLAGS:-}" \
        -DCMAKE_EXE_LINKER_FLAGS="${SDLM_TEST_LDFLAGS:-}" >"$work/cmake_consumer.log" ||
        { cat "$work/cmake_consumer.log"; fail "find_package does not find the install tree"; }
    cmake --build "$build" >>"$work/cmake_consumer.log" 2>&1 ||
        { tail -n 40 "$work/cmake_consumer.log"; fail "the C host does not build on the CMake package"; }
    ctest --test-dir "$build" --output-on-failure
}

systemc_step() {
    local source="$1" tree="$2" work="$3"
    local build="$work/systemc"
    rm -rf "$build"
    cmake -S "$source/adapters/systemc" -B "$build" -DCMAKE_PREFIX_PATH="$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="${SDLM_TEST_CXXFLAGS:-}" -DCMAKE_EXE_LINKER_FLAGS="${SDLM_TEST_LDFLAGS:-}" >"$work/systemc.log" ||
        { cat "$work/systemc.log"; fail "adapters/systemc does not configure against the install tree"; }
    cmake --build "$build" -j 2 >>"$work/systemc.log" 2>&1 ||
        { tail -n 40 "$work/systemc.log"; fail "adapters/systemc does not build"; }
    ctest --test-dir "$build" -j 2 --output-on-failure
}

case "$check" in
    tree) tree_step "$2" "$3" "$4" ;;
    layout) layout_step "$2" "$3" ;;
    sdlm) sdlm_step "$3" "$4" ;;
    c_host) c_host_step "$2" "$3" "$4" ;;
    cmake) cmake_step "$2" "$3" "$4" ;;
    systemc) systemc_step "$2" "$3" "$4" ;;
    *) fail "unknown check $check" ;;
esac
