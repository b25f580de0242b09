#!/bin/sh
# Installs the build into a temporary prefix and moves the tree to $1: what the tests use
# afterwards must work from a prefix that is not the one it was installed into.
. "$(dirname "$0")/common.sh"
prefix=$1
rm -rf "$(dirname "$prefix")"
mkdir -p "$(dirname "$prefix")"
staged="$(dirname "$prefix")/staged"
cmake --install "$XFRM_BINARY_DIR" --prefix "$staged" > "$(dirname "$prefix")/install.log" 2>&1 ||
    { cat "$(dirname "$prefix")/install.log"; fail "cmake --install failed"; }
mv "$staged" "$prefix"
echo "installed into $staged, moved to $prefix"
