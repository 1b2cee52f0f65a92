# Sourced by the benchmark scripts with their arguments: the first one, when it is not an option,
# is the build directory. Sets $build (default: build) and $build_args, how many arguments that
# took, for the caller's shift:   . bench/builddir.sh "$@"; shift "$build_args"
build=build
build_args=0
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build="$1"
  build_args=1
fi
