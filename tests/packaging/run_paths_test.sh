#!/bin/sh
# The programs and libraries of the build tree search for libraries only in folders named
# whole: no run path entry is empty or relative, which the loader would take to mean the
# working folder, where a library placed by anyone would be loaded first.
. "$(dirname "$0")/common.sh"
command -v readelf >/dev/null || skip "readelf is not installed"
checked=0
for file in "$@"; do
    [ -f "$file" ] || fail "$file is missing"
    for kind in RUNPATH RPATH; do
        path=$(dynamic_entry "$file" "$kind")
        [ -n "$path" ] || continue
        # Each entry, an empty one included, on a line of its own.
        printf '%s\n' "$path" | tr ':' '\n' | while IFS= read -r entry; do
            case "$entry" in
            /* | '$ORIGIN' | '$ORIGIN'/*) ;;
            *) fail "$file has the $kind entry '$entry' in '$path'" ;;
            esac
        done
    done
    checked=$((checked + 1))
done
echo "$checked files: every run path entry is a whole folder"
