#!/usr/bin/env bash
# Starts the program under a virtual X display with a window manager, waits, and saves a
# screenshot: scripts/screenshot.sh OUT.png [SECONDS [PROGRAM ARGUMENTS...]]
# The program starts from a throwaway portable folder with an empty database. VORLAN_BIN names
# another program to start (build/tests/app/window_viewer NAME opens one window over a sample
# database: Form1, Frm_Archiv, msgbox:4, dialog:save, ...).
set -euo pipefail
out=${1:-/tmp/vorlan.png}
wait=${2:-4}
shift $(( $# > 2 ? 2 : $# ))
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${VORLAN_BIN:-}" ]; then
  folder=$(mktemp -d)
  trap 'rm -rf "$folder"' EXIT
  bash "$here/scripts/program-folder.sh" "$here/build/app" "$folder" >/dev/null
  VORLAN_BIN=$folder/Vorlan1
fi
export SHOT_BIN=$VORLAN_BIN SHOT_OUT=$out
xvfb-run -a -s '-screen 0 1366x768x24' bash -c '
  openbox >/dev/null 2>&1 &
  sleep 0.5
  "$SHOT_BIN" "$@" >/dev/null 2>&1 &
  sleep '"$wait"'
  import -window root "$SHOT_OUT"
  kill %2 %1 2>/dev/null || true
' shot "$@"
echo "$out"
