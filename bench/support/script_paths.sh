# Sourced by the scripts in bench/: the repository, the build directory (the
# script's first argument, by default build/default), its bin/ and a work
# directory of the given name in it, made if need be.
#   . "$(dirname "$0")/support/script_paths.sh" NAME "$@"
repo=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${2:-$repo/build/default}" && pwd)
bin=$build_dir/bin
work=$build_dir/$1
mkdir -p "$work"
