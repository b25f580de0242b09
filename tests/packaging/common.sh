# Shared by the packaging tests: skip and fail with a reason, a temporary folder that goes
# away, and the build's settings from the environment that CTest sets.
set -eu

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

# A fresh temporary folder in $scratch, removed when the script ends.
make_scratch() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/xfrm-packaging.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
}

# The dynamic section entry $2 (RUNPATH, SONAME) of file $1, or nothing.
dynamic_entry() {
    readelf -d "$1" | sed -n "s/.*($2).*\[\(.*\)\]\$/\1/p"
}

# Fails unless the output $1 of step $2 is the expected text $3.
expect_output() {
    [ "$1" = "$3" ] || fail "$2 printed
$1
instead of
$3"
}

# Programs built here link the sanitizers' run-time when the libraries were built with them.
sanitizer_flags() {
    if [ "${XFRM_SANITIZE:-OFF}" = "ON" ]; then echo "-fsanitize=address,undefined"; fi
}
