#!/usr/bin/env bash
# The install tree as its users meet it.  One check per call:
#   install_test.sh tree    BUILD STAGE TREE   install BUILD into STAGE, then move it to TREE
#   install_test.sh layout  SOURCE TREE WORK   the files, links, SONAME, man page and examples
#   install_test.sh sdlm    SOURCE TREE WORK   bin/sdlm finds its own library, with no environment
#   install_test.sh c_host  SOURCE TREE WORK   examples/c_host/host.c built with pkg-config, run on the tree
#   install_test.sh cmake   SOURCE TREE WORK   the C host built with find_package (cmake_consumer/)
#   install_test.sh systemc SOURCE TREE WORK   adapters/systemc built with find_package, its tests run
#   install_test.sh fmu     SOURCE TREE WORK MASTER
#                                              bin/sdlm exports an installed example with the runtime of
#                                              its own install; the tests' FMU master steps it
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

fmu_step() {
    local tree="$1" work="$2" master="$3"
    local runtime="$tree/lib/sys_digital_logic_models/sdlm_fmu_runtime.so"
    local bench="$tree/share/sys_digital_logic_models/examples/lfsr.bench"
    local archive="$work/installed_lfsr.fmu"
    [ -f "$runtime" ] || fail "lib/sys_digital_logic_models/sdlm_fmu_runtime.so is not installed"
    rm -f "$archive"
    (cd / && env -u SDLM_FMU_RUNTIME -u SDLM_LIBRARY -u LD_LIBRARY_PATH "$tree/bin/sdlm" fmu "$bench" -o "$archive" \
        >/dev/null) || fail "the installed sdlm fmu failed on the installed lfsr example"
    unzip -p "$archive" binaries/linux64/installed_lfsr.so | cmp -s - "$runtime" ||
        fail "the archive's binary is not the installed runtime"
    # Every output after each one-step call is the value of sdlm run's step.
    local from_master from_run
    from_master=$(cd / && "$master" "$archive" 60 | awk 'NR > 1 { print $2 + 0, $3 + 0 }') ||
        fail "the FMU master could not step the FMU"
    (cd / && env -u SDLM_LIBRARY "$tree/bin/sdlm" run "$bench" --csv "$work/installed_lfsr.csv" --quiet) ||
        fail "sdlm run of the installed lfsr example failed"
    from_run=$(awk -F, 'NR > 1 { print $2 + 0, $3 + 0 }' "$work/installed_lfsr.csv")
    [ "$(echo "$from_master" | wc -l)" -eq 60 ] || fail "the FMU master printed $(echo "$from_master" | wc -l) steps, not 60"
    [ "$from_master" = "$from_run" ] || fail "the FMU's outputs differ from sdlm run's: $(diff <(echo "$from_master") <(echo "$from_run") | head -n 5)"
    # A tool with no runtime of its own says where it looked.
    local alone="$work/fmu_alone"
    rm -rf "$alone" && mkdir -p "$alone/bin"
    cp "$tree/bin/sdlm" "$alone/bin/"
    local status=0 message
    message=$(cd / && env -u SDLM_FMU_RUNTIME "$alone/bin/sdlm" fmu "$bench" -o "$work/alone.fmu" \
        --library "$tree/lib/libsys_digital_logic_models.so" 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "sdlm fmu without a runtime exited $status, not 1"
    echo "$message" | grep -q "sdlm_fmu_runtime.so is neither beside sdlm, nor in ../lib/sys_digital_logic_models/" ||
        fail "sdlm fmu without a runtime said: $message"
}

case "$check" in
    tree) tree_step "$2" "$3" "$4" ;;
    layout) layout_step "$2" "$3" ;;
    sdlm) sdlm_step "$3" "$4" ;;
    c_host) c_host_step "$2" "$3" "$4" ;;
    cmake) cmake_step "$2" "$3" "$4" ;;
    systemc) systemc_step "$2" "$3" "$4" ;;
    fmu) fmu_step "$3" "$4" "$5" ;;
    *) fail "unknown check $check" ;;
esac
