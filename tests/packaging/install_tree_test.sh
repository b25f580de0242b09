#!/bin/sh
# The installed tree in $1 (installed elsewhere, then moved): every part in its FHS place,
# programs and libraries that find each other relative to themselves, stripped outside
# Debug builds, the command-line host and the German catalog working from there.
. "$(dirname "$0")/common.sh"
prefix=$1
lib="$prefix/$XFRM_LIBDIR"
for part in bin/xfrm include/xfrm/xfrm.h include/xfrm/dw.h \
        "$XFRM_LIBDIR/libxfrm.so.1" "$XFRM_LIBDIR/libxfrm-dw.so.1" "$XFRM_LIBDIR/libxfrm-platform.so.1" \
        "$XFRM_LIBDIR/libxfrm.so" "$XFRM_LIBDIR/libxfrm-dw.so" \
        "$XFRM_LIBDIR/pkgconfig/xfrm.pc" "$XFRM_LIBDIR/cmake/xfrm/xfrmConfig.cmake" \
        "$XFRM_LIBDIR/cmake/xfrm/xfrmConfigVersion.cmake" "share/xfrm/QR~XFRML.DEU" \
        share/doc/xfrm/README.md share/doc/xfrm/language.md \
        share/doc/xfrm/examples/sensor-log.csv share/doc/xfrm/examples/embed/embed.c \
        share/doc/xfrm/examples/embed/CMakeLists.txt share/doc/xfrm/python.md \
        share/man/man1/xfrm.1 share/bash-completion/completions/xfrm \
        share/zsh/vendor-completions/_xfrm; do
    [ -e "$prefix/$part" ] || fail "the install has no $part"
done
[ ! -e "$lib/libdw.so.1" ] || fail "the install still has a libdw.so.1"
[ ! -e "$prefix/include/dw.h" ] || fail "the install puts a bare dw.h among the system's headers"

for library in "$lib"/libxfrm.so.1 "$lib"/libxfrm-dw.so.1 "$lib"/libxfrm-platform.so.1; do
    [ "$(dynamic_entry "$library" RUNPATH)" = '$ORIGIN' ] ||
        fail "$library has RUNPATH '$(dynamic_entry "$library" RUNPATH)', not \$ORIGIN"
done
if [ -e "$prefix/bin/xfrm-worksheet" ]; then
    runpath=$(dynamic_entry "$prefix/bin/xfrm-worksheet" RUNPATH)
    [ "$runpath" = '$ORIGIN/../'"$XFRM_LIBDIR" ] || fail "xfrm-worksheet has RUNPATH '$runpath'"
    found=$(ldd "$prefix/bin/xfrm-worksheet")
    echo "$found" | grep -q "not found" && fail "xfrm-worksheet misses libraries:
$found"
    echo "$found" | grep -q "libxfrm-dw.so.1 => $prefix/" ||
        fail "xfrm-worksheet does not load the installed worksheet library:
$found"
fi

if [ "${XFRM_BUILD_TYPE:-}" != "Debug" ]; then
    for binary in "$prefix"/bin/* "$lib"/libxfrm*.so.1; do
        readelf -S "$binary" | grep -q -e '\.debug_info' -e '\.symtab' &&
            fail "$binary is not stripped"
    done
fi

version=$(sed -n 's/^project(xfrm VERSION \([0-9.]*\).*/\1/p' "$XFRM_SOURCE_DIR/CMakeLists.txt")
expect_output "$("$prefix/bin/xfrm" --version)" "xfrm --version" "xfrm $version"
if [ -e "$prefix/bin/xfrm-worksheet" ]; then
    shown=$(QT_QPA_PLATFORM=offscreen timeout 60 "$prefix/bin/xfrm-worksheet" --version 2> /dev/null) ||
        fail "the installed xfrm-worksheet does not start"
    expect_output "$shown" "xfrm-worksheet --version" "xfrm-worksheet $version"
fi

# The German catalog, found beside the installed programs.
make_scratch
printf '[Intl]\nsLanguage=deu\n' > "$scratch/win.ini"
german=$(XFRM_SETTINGS_DIR="$scratch" "$prefix/bin/xfrm" check -e 'col(1) = sqrt(' 2>&1 || true)
echo "$german" | grep -q "Fehler beim Parsen" || fail "no German message from the install:
$german"

if command -v pkg-config > /dev/null; then
    flags=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs xfrm)
    case "$flags" in *"$prefix"*-lxfrm*) ;; *) fail "pkg-config gives '$flags'" ;; esac
fi
if [ -z "${XFRM_PYTHON_MISSING:-}" ]; then
    module=$(PYTHONPATH="$prefix/lib/python3/dist-packages" "$XFRM_PYTHON" -c '
import xfrm
assert xfrm.run({"a": [4.0]}, "col(2) = sqrt(col(1))")["col(2)"].tolist() == [2.0]
print(xfrm.__file__)') || fail "the installed Python module does not run"
    case "$module" in "$prefix"/*) ;; *) fail "xfrm was imported from $module" ;; esac
fi
echo "the installed tree is complete and works from $prefix"
