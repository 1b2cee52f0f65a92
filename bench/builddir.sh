# Sourced by the benchmark scripts with their arguments: the first one, when it is not an option,
# is the build directory. Sets $build (default: build) and $build_args, how many arguments that
# took, for the caller's shift:   . bench/builddir.sh "$@"; shift "$build_args"
build=build
build_args=0
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build="$1"
  build_args=1
fi

# The scripts' own options, all of the form `--name VALUE`: bench_options "runs port udp-port" "$@"
# sets $runs, $port and $udp_port from --runs, --port and --udp-port, and ends the script on any other.
bench_options() {
  local known=" $1 " name
  shift
  while [ $# -gt 0 ]; do
    name=${1#--}
    [ "$name" != "$1" ] && [ "${known/ $name /}" != "$known" ] && [ $# -ge 2 ] ||
      { echo "unknown option $1" >&2; exit 2; }
    printf -v "${name//-/_}" '%s' "$2"
    shift 2
  done
}
