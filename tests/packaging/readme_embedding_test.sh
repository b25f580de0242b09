#!/bin/sh
# The README's "Embedding" section: each "$ command" line of its console blocks, run with
# PREFIX naming the installed tree in $1 from a copy of the sources' examples, prints
# the lines that follow it there.
. "$(dirname "$0")/common.sh"
[ "${XFRM_SANITIZE:-OFF}" != "ON" ] ||
    skip "the README's commands build without sanitizers: run them in a plain build"
[ -z "${XFRM_PYTHON_MISSING:-}" ] || skip "the Python module is $XFRM_PYTHON_MISSING"
command -v pkg-config > /dev/null || skip "pkg-config is not installed (package pkgconf)"
PREFIX=$1
export PREFIX
make_scratch
cp -r "$XFRM_SOURCE_DIR/examples" "$scratch/examples"
# The section's console blocks as records: "C<TAB>command" and "O<TAB>output line".
awk '/^## / { inside = ($0 == "## Embedding") }
     inside && /^```console/ { block = 1; next }
     inside && /^```/ { block = 0 }
     block && /^\$ / { print "C\t" substr($0, 3); next }
     block { print "O\t" $0 }' "$XFRM_SOURCE_DIR/README.md" > "$scratch/commands"
[ "$(grep -c '^C' "$scratch/commands")" -ge 3 ] || fail "the README has no Embedding section"
# The Python script it shows is the one it runs.
awk '/^## / { inside = ($0 == "## Embedding") }
     inside && /^```python/ { block = 1; next }
     inside && /^```/ { block = 0 }
     block' "$XFRM_SOURCE_DIR/README.md" > "$scratch/shown.py"
cmp -s "$scratch/shown.py" "$XFRM_SOURCE_DIR/examples/embed/smooth.py" ||
    fail "the README's Python script is not examples/embed/smooth.py"

run_one() {
    [ -n "$command" ] || return 0
    actual=$(cd "$scratch" && sh -c "$command" 2>&1) || fail "README: $command failed:
$actual"
    expect_output "$actual" "README: $command" "$expected"
    echo "ok: $command"
}
command="" expected=""
tab=$(printf '\t')
while IFS="$tab" read -r kind text; do
    if [ "$kind" = C ]; then
        run_one
        command=$text expected=""
    else
        expected="${expected:+$expected
}$text"
    fi
done < "$scratch/commands"
run_one
