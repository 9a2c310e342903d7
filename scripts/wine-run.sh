#!/usr/bin/env bash
# Runs a cross-built Windows program under wine64, with the Windows libraries of the build on
# its search path, under a time limit. ctest uses it as the emulator of build-windows/.
#
# WINEPREFIX must name the Wine folder to use (the Windows check makes a fresh one);
# VORLAN_WINDOWS_PREFIX the libraries' prefix; WINE_TIMEOUT the seconds allowed (600).
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to a Wine folder of this run}"
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
prefix=${VORLAN_WINDOWS_PREFIX:?set VORLAN_WINDOWS_PREFIX to the Windows libraries}
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
dirs=("$prefix/qt/bin" "$prefix/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
path=""
for d in "${dirs[@]}"; do path+="$(windows_path "$d");"; done
export WINEPATH="$path${WINEPATH:-}"
# A Qt Test program asked for its report on standard output ("-o -,txt") writes it to a file
# here, shown when it ends: under Wine that output does not reach a pipe reliably.
args=() report=""
for a in "$@"; do
  if [ "$a" = "-,txt" ] && [ -z "$report" ]; then
    report=$(mktemp /tmp/vorlan-wine-report.XXXXXX)
    a="$(windows_path "$report"),txt"
  fi
  args+=("$a")
done
if [ -z "$report" ]; then
  exec timeout --kill-after=10 "${WINE_TIMEOUT:-600}" /usr/lib/wine/wine64 "${args[@]}"
fi
rc=0
timeout --kill-after=10 "${WINE_TIMEOUT:-600}" /usr/lib/wine/wine64 "${args[@]}" || rc=$?
tr -d '\r' < "$report" || true
rm -f "$report"
exit $rc
