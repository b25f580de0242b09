#!/usr/bin/env bash
# Runs the bundled example, examples/smooth.xfm, over examples/sensor-log.csv with the
# freshly built programs and prints the resulting worksheet.
# Usage: scripts/run-example.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
build=${1:-build}
# The build folder is relative to where the script was called from, not to the sources.
build=$(cd "$build" 2>/dev/null && pwd) || { echo "no build folder: ${1:-build}" >&2; exit 2; }
cd "$(dirname "$0")/.."
if [ -x "$build/bin/xfrm" ]; then
  echo "xfrm run -d examples/sensor-log.csv examples/smooth.xfm" >&2
  exec "$build/bin/xfrm" run -d examples/sensor-log.csv examples/smooth.xfm
fi
# Without the command-line host (its libraries were missing at configure time), the
# small host shows that the libraries work.
exec "$build/bin/xfrm-example"
