#!/bin/sh
# The Python module's tests (python/tests) with pytest, against the module in the build
# tree, under the interpreter it was built for.
. "$(dirname "$0")/common.sh"
[ -z "${XFRM_PYTHON_MISSING:-}" ] || skip "the Python module is $XFRM_PYTHON_MISSING"
"$XFRM_PYTHON" -c "import pytest" 2> /dev/null || skip "pytest for $XFRM_PYTHON is not installed (python3-pytest)"
cd "$XFRM_BINARY_DIR"
PYTHONPATH="$XFRM_BINARY_DIR/python" PYTHONDONTWRITEBYTECODE=1 \
    exec "$XFRM_PYTHON" -m pytest -q -p no:cacheprovider "$XFRM_SOURCE_DIR/python/tests"
