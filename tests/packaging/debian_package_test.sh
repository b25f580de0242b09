#!/bin/sh
# The Debian package: CPack builds it from this build tree, its listing holds every part in
# its place under /usr, its dependencies come from dpkg-shlibdeps, and extracted into a
# temporary root it runs: xfrm --version, the embedding example and the Python module.
. "$(dirname "$0")/common.sh"
for tool in dpkg-deb dpkg-shlibdeps cpack; do
    command -v "$tool" > /dev/null || skip "$tool is not installed (package dpkg-dev)"
done
[ "${XFRM_SANITIZE:-OFF}" != "ON" ] || skip "no Debian package is made of a sanitizer build"
make_scratch
cpack --config "$XFRM_BINARY_DIR/CPackConfig.cmake" -G DEB -B "$scratch/out" \
    > "$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(ls "$scratch"/out/*.deb)
echo "built $(basename "$deb")"

listing=$(dpkg-deb -c "$deb")
for part in ./usr/bin/xfrm ./usr/include/xfrm/xfrm.h ./usr/include/xfrm/dw.h \
        "./usr/$XFRM_LIBDIR/libxfrm.so.1" "./usr/$XFRM_LIBDIR/libxfrm-dw.so.1" \
        "./usr/$XFRM_LIBDIR/libxfrm-platform.so.1" "./usr/$XFRM_LIBDIR/pkgconfig/xfrm.pc" \
        "./usr/$XFRM_LIBDIR/cmake/xfrm/xfrmConfig.cmake" "./usr/share/xfrm/QR~XFRML.DEU" \
        ./usr/share/doc/xfrm/README.md ./usr/share/doc/xfrm/examples/embed/embed.c \
        ./usr/share/man/man1/xfrm.1 ./usr/share/bash-completion/completions/xfrm; do
    echo "$listing" | grep -q " $part\( \|\$\)" || fail "the package has no $part:
$listing"
done
if [ -z "${XFRM_PYTHON_MISSING:-}" ]; then
    echo "$listing" | grep -q " ./usr/lib/python3/dist-packages/xfrm/_core" ||
        fail "the package has no Python module"
fi
echo "$listing" | grep -q "/usr/local" && fail "the package installs into /usr/local"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | grep -q "libc6 (>=" || fail "no versioned dependency on libc6 from dpkg-shlibdeps"
echo "$depends" | grep -q "libstdc++6" || fail "no dependency on libstdc++6 from dpkg-shlibdeps"
echo "$depends" | grep -q "xfrm" && fail "the package depends on itself"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
expect_output "$("$root/usr/bin/xfrm" --version)" "the package's xfrm --version" \
    "xfrm $(dpkg-deb -f "$deb" Version)"
if [ -e "$root/usr/bin/xfrm-worksheet" ]; then
    shown=$(QT_QPA_PLATFORM=offscreen timeout 60 "$root/usr/bin/xfrm-worksheet" --version 2> /dev/null) ||
        fail "the package's xfrm-worksheet does not start"
    expect_output "$shown" "the package's xfrm-worksheet --version" \
        "xfrm-worksheet $(dpkg-deb -f "$deb" Version)"
fi
if command -v pkg-config > /dev/null; then
    export PKG_CONFIG_PATH="$root/usr/$XFRM_LIBDIR/pkgconfig"
    # shellcheck disable=SC2046 # the flags are words
    "${CC:-cc}" "$root/usr/share/doc/xfrm/examples/embed/embed.c" $(pkg-config --cflags --libs xfrm) \
        -Wl,-rpath,"$(pkg-config --variable=libdir xfrm)" -o "$scratch/embed" ||
        fail "the embedding example does not build against the package"
    expect_output "$("$scratch/embed")" "the embedding example against the package" \
        "$(cat "$XFRM_SOURCE_DIR/examples/embed/expected-output.txt")"
fi
if [ -z "${XFRM_PYTHON_MISSING:-}" ]; then
    PYTHONPATH="$root/usr/lib/python3/dist-packages" "$XFRM_PYTHON" -c '
import sys, xfrm
assert xfrm.__file__.startswith(sys.argv[1]), xfrm.__file__
print(xfrm.run({"a": [1.0, 2.0]}, "col(2) = col(1) * 2")["col(2)"].tolist())' "$root" |
        grep -qx "\[2.0, 4.0\]" || fail "the package's Python module does not run"
fi
echo "the package lists, extracts and runs"
