#!/bin/sh
# Our libraries' sonames (of the files given) are our own: no library that the system's
# loader knows has one of them, so neither can stand in for the other when a prefix of ours
# comes first on the library path (a plain libdw.so.1 is the system's DWARF library).
. "$(dirname "$0")/common.sh"
ldconfig=$(command -v ldconfig || echo /sbin/ldconfig)
[ -x "$ldconfig" ] || skip "ldconfig is not installed"
known=$("$ldconfig" -p)
for library in "$@"; do
    soname=$(dynamic_entry "$library" SONAME)
    [ -n "$soname" ] || fail "$library has no soname"
    case "$soname" in libxfrm*.so.[0-9]*) ;; *) fail "$soname is not named as ours (libxfrm...)" ;; esac
    # An installed copy of this very library is no clash: it exports what ours does.
    marker=$(nm -D --defined-only "$library" | awk '$2 == "T" { print $3 }' | sort | head -n 1)
    for path in $(echo "$known" | awk -v s="$soname" '$1 == s { print $NF }'); do
        if nm -D --defined-only "$path" 2>/dev/null | awk '{ print $3 }' | grep -qx "$marker"; then
            continue
        fi
        fail "$soname is also the soname of the system's $path"
    done
    echo "$soname: no system library has it"
done
