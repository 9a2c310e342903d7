#!/usr/bin/env bash
# The Windows check: cross-builds the program and a chosen part of the test suite, runs them
# under wine64 in a virtual display, then installs the setup program silently, starts the
# installed program, saves a course through the program's store, uninstalls, and checks that
# the course is still in %ProgramData%\Vorlan1\DataBase.mdb.
#
#   scripts/windows-check.sh
#
# Every Wine call has a time limit; the Wine folder is a fresh one in a temporary folder,
# removed at the end with its wineserver.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
t0=$SECONDS

# Record access, backup and restore with the fault loop, the typical road through the real
# windows, the control's pixel tables and its drawing and object layers, the reports' PDF and
# spreadsheet, and the limited child process (the Jet reader's start).
# (tst_backup is built too but not run: see README.md, what is not yet tried on Windows.)
tests=(tst_data_access tst_statement tst_backup_faults tst_typical_road progres_tst_styles
  progres_tst_gdi progres_tst_com progres_tst_control tst_reports tst_report_engine tst_child_process)
# Under Wine every file call of the fault loop costs many times more than on Linux: the loop
# fails each of the first 32 steps of an operation, then every VORLAN_FAULT_STRIDE-th, then
# each of the last ones (the Linux suite fails every step).
export VORLAN_FAULT_STRIDE=${VORLAN_FAULT_STRIDE:-20}
bash scripts/install-deps.sh windows
prefix=$(bash scripts/windows-build.sh "${tests[@]}" tst_backup backup_helper child_helper | tail -n1)
bash scripts/package-windows.sh >/dev/null
echo "windows-check: built in $((SECONDS - t0)) s"

work=$(mktemp -d /tmp/vorlan-wine.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" VORLAN_WINDOWS_PREFIX=$prefix
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"

# Wine's own Tahoma and the rest of its fonts, from Debian's fonts-wine unpacked (never
# installed: the Linux program would then find that Tahoma instead of its own faces).
fonts=${VORLAN_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorlan1-windows}/fonts-wine
if ! ls "$fonts"/usr/share/wine/fonts/tahoma.ttf >/dev/null 2>&1; then
  rm -rf "$fonts" && mkdir -p "$fonts"
  (cd "$fonts" && apt-get download -qq fonts-wine >/dev/null && dpkg-deb -x fonts-wine_*.deb .)
fi
export VORLAN_WINE_FONTS=$fonts/usr/share/wine/fonts

regex="^($(IFS='|'; echo "${tests[*]}"))\$"
setup=$(ls dist/Vorlan1-*-setup.exe | head -n1)
export VORLAN_SETUP=$root/$setup VORLAN_HELPER=$root/build-windows/tests/app/backup_helper.exe
export VORLAN_REGEX=$regex VORLAN_JOBS=${WINDOWS_TEST_JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}

# Inside the virtual display: a wineserver that outlives each program (so that no program's
# output pipe is held open by it), the prefix made once, then the tests and the setup cycle.
xvfb-run -a -s '-screen 0 1366x768x24' bash -c '
  set -euo pipefail
  timeout 60 wineserver -p
  timeout 300 /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  cp "$VORLAN_WINE_FONTS"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  # A crashing program just ends, as on Windows with no debugger set: Wine would otherwise start
  # its own debugger on it and wait (the child-process test crashes a child on purpose).
  timeout 60 /usr/lib/wine/wine64 reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" \
    /v Debugger /t REG_SZ /d "" /f >/dev/null 2>&1
  t=$SECONDS
  # The fault loop runs each case through every step of a restore: minutes under Wine.
  QT_LOGGING_RULES="qt.qpa.*=false" QTEST_FUNCTION_TIMEOUT=1800000 WINE_TIMEOUT=2400 \
    ctest --test-dir build-windows -R "$VORLAN_REGEX" \
    --output-on-failure --timeout 2400 --parallel "$VORLAN_JOBS"
  echo "windows-check: tests under Wine in $((SECONDS - t)) s"

  drive=$WINEPREFIX/drive_c
  program="$drive/Program Files/Vorlan1"
  records="$drive/ProgramData/Vorlan1/DataBase.mdb"
  timeout 300 /usr/lib/wine/wine64 "$VORLAN_SETUP" /S >/dev/null 2>&1
  for f in "$program/Vorlan1.exe" "$program/libprogres.dll" "$program/vorlan-server.exe" \
           "$program/plugins/platforms/qwindows.dll" "$program/plugins/sqldrivers/qsqlite.dll" \
           "$program/Uninstall.exe" "$program/installed.txt" "$records" \
           "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Vorlan1/Vorlan1.lnk" \
           "$drive/users/Public/Desktop/Vorlan1.lnk"; do
    [ -e "$f" ] || { echo "windows-check: the setup program did not install $f" >&2; exit 1; }
  done
  [ ! -e "$program/data" ] || { echo "windows-check: records under Program Files" >&2; exit 1; }

  # The installed program starts and shows its main window.
  (cd "$program" && timeout 120 /usr/lib/wine/wine64 ./Vorlan1.exe >/dev/null 2>&1 &)
  shown=""
  for i in $(seq 1 60); do
    if xdotool search --name "Darvik" >/dev/null 2>&1; then shown=1; break; fi
    sleep 1
  done
  [ -n "$shown" ] || { echo "windows-check: the installed program showed no window" >&2; exit 1; }
  # A course saved through the program'"'"'s store, as a window saves it, in the installed folder.
  out=$(printf "add 9001\ncourses\n" | WINE_TIMEOUT=120 scripts/wine-run.sh "$VORLAN_HELPER" session "C:/Program Files/Vorlan1" 2>/dev/null | tr -d "\r")
  echo "$out" | grep -qx "saved 9001" || { echo "windows-check: the course was not saved: $out" >&2; exit 1; }
  timeout 60 /usr/lib/wine/wine64 taskkill /IM Vorlan1.exe /F >/dev/null 2>&1 || true
  sleep 2

  timeout 300 /usr/lib/wine/wine64 "$program/Uninstall.exe" /S >/dev/null 2>&1
  # The uninstaller copies itself away and returns at once: wait for it to finish.
  for i in $(seq 1 60); do [ -e "$program/Vorlan1.exe" ] || break; sleep 1; done
  for f in "$program/Vorlan1.exe" "$program/Qt6Core.dll" "$drive/users/Public/Desktop/Vorlan1.lnk"; do
    [ ! -e "$f" ] || { echo "windows-check: the uninstaller left $f" >&2; exit 1; }
  done
  n=$(sqlite3 "$records" "SELECT count(*) FROM Tbl_lessen WHERE Cid = 9001")
  [ "$n" = 1 ] || { echo "windows-check: the course is gone from $records after uninstalling" >&2; exit 1; }
  echo "windows-check: install, start, save a course, uninstall: the course is kept"
  timeout 60 wineserver -k || true
'
echo "windows-check: passed in $((SECONDS - t0)) s"
