#!/usr/bin/env bash
# Starts the program under a virtual X display with a window manager, waits, and saves a
# screenshot: scripts/screenshot.sh OUT.png [SECONDS [PROGRAM ARGUMENTS...]]
# VORLAN_BIN names another program to start (build/tests/app/window_viewer NAME opens one
# window over a sample database: Form1, Frm_Archiv, msgbox:4, dialog:save, ...).
set -euo pipefail
out=${1:-/tmp/vorlan.png}
wait=${2:-4}
shift $(( $# > 2 ? 2 : $# ))
here=$(cd "$(dirname "$0")/.." && pwd)
export SHOT_BIN=${VORLAN_BIN:-$here/build/app/Vorlan1} SHOT_OUT=$out
xvfb-run -a -s '-screen 0 1366x768x24' bash -c '
  openbox >/dev/null 2>&1 &
  sleep 0.5
  "$SHOT_BIN" "$@" >/dev/null 2>&1 &
  sleep '"$wait"'
  import -window root "$SHOT_OUT"
  kill %2 %1 2>/dev/null || true
' shot "$@"
echo "$out"
