#!/usr/bin/env bash
# Starts the program under a virtual X display with a window manager, waits, and saves a
# screenshot: scripts/screenshot.sh OUT.png [SECONDS] [xdotool-like commands are not needed]
set -euo pipefail
out=${1:-/tmp/vorlan.png}
wait=${2:-4}
here=$(cd "$(dirname "$0")/.." && pwd)
xvfb-run -a -s '-screen 0 1366x768x24' bash -c "
  openbox >/dev/null 2>&1 &
  sleep 0.5
  '${VORLAN_BIN:-$here/build/app/Vorlan1}' >/dev/null 2>&1 &
  sleep $wait
  import -window root '$out'
  kill %2 %1 2>/dev/null || true
"
echo "$out"
