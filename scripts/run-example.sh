#!/usr/bin/env bash
# Runs the bundled example with the freshly built programs.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
if [ -x "$build/bin/xfrm" ] && [ -f examples/smooth.xfm ]; then
  "$build/bin/xfrm" run -d examples/sensor-log.csv examples/smooth.xfm
else
  "$build/bin/xfrm-example"
fi
