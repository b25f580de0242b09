#!/bin/sh
# The embedding examples against the installed tree in $1: examples/embed/embed.c built
# through pkg-config, and the CMake project through find_package(xfrm CONFIG), both run.
. "$(dirname "$0")/common.sh"
prefix=$1
example="$prefix/share/doc/xfrm/examples/embed"
expected=$(cat "$XFRM_SOURCE_DIR/examples/embed/expected-output.txt")
make_scratch

command -v pkg-config > /dev/null || skip "pkg-config is not installed (package pkgconf)"
export PKG_CONFIG_PATH="$prefix/$XFRM_LIBDIR/pkgconfig"
# shellcheck disable=SC2046 # the flags are words
"${CC:-cc}" -std=c99 -Wall -Wextra -pedantic -Werror $(sanitizer_flags) "$example/embed.c" \
    $(pkg-config --cflags --libs xfrm) -Wl,-rpath,"$(pkg-config --variable=libdir xfrm)" \
    -o "$scratch/embed-pc" || fail "embed.c does not build through pkg-config"
output=$("$scratch/embed-pc") || fail "embed.c built through pkg-config exits with $?"
expect_output "$output" "embed.c built through pkg-config" "$expected"

cmake -S "$example" -B "$scratch/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="${CC:-cc}" -DCMAKE_C_FLAGS="$(sanitizer_flags)" \
    > "$scratch/cmake.log" 2>&1 &&
    cmake --build "$scratch/cmake" >> "$scratch/cmake.log" 2>&1 ||
    { cat "$scratch/cmake.log"; fail "the CMake project does not build against $prefix"; }
output=$("$scratch/cmake/embed") || fail "the CMake project's embed exits with $?"
expect_output "$output" "the CMake project's embed" "$expected"
echo "both embedding examples build and run against $prefix"
