#!/usr/bin/env bash
# Checks a built Debian package without installing it: packaging/check-deb.sh DEB
#   lintian finds no error and no warning; the desktop entry and the metainfo validate; the
#   package holds what it must; unpacked into a throwaway root, the program starts offscreen
#   against a throwaway records folder and saves a course there, and vorlan-server answers
#   --help. Needs the build folder build/ (the driver that plays the clerk).
# Ends with one line "package: N passed, N failed"; exit status 1 when a check failed.
set -uo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "${1:?usage: packaging/check-deb.sh DEB}")
driver=$PWD/build/tests/package/libvorlan_drive.so
[ -f "$driver" ] || { echo "check-deb: no $driver: build first" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
. packaging/checks.sh

lint() { lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v '^running with root privileges'; return "${PIPESTATUS[0]}"; }
check "lintian: no error, no warning" lint
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$tmp/control"
app_id=ir.darvik.vorlan1
check "the desktop entry validates" desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
check "the metainfo validates" appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"

holds() {
  local missing=0 path
  for path in usr/lib/vorlan1/Vorlan1 usr/lib/vorlan1/libprogres.so usr/lib/vorlan1/vorlan-server \
              usr/lib/vorlan1/vorlan-jet-reader \
              usr/share/vorlan1/empty-DataBase.mdb usr/share/man/man1/vorlan-server.1.gz \
              usr/share/man/man1/vorlan1.1.gz usr/share/doc/vorlan1/copyright usr/share/doc/vorlan1/changelog.gz \
              etc/vorlan1/server.conf usr/share/icons/hicolor/scalable/apps/$app_id.svg; do
    [ -e "$root/$path" ] || { echo "missing: /$path"; missing=1; }
  done
  for size in 16 22 24 32 48 64 128 256; do
    [ -f "$root/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" ] || { echo "no ${size}px icon"; missing=1; }
  done
  for link in vorlan1:Vorlan1 vorlan-server:vorlan-server; do
    [ "$(readlink -f "$root/usr/bin/${link%%:*}")" = "$root/usr/lib/vorlan1/${link#*:}" ] \
      || { echo "/usr/bin/${link%%:*} does not start /usr/lib/vorlan1/${link#*:}"; missing=1; }
  done
  grep -qx /etc/vorlan1/server.conf "$tmp/control/conffiles" || { echo "server.conf is no conffile"; missing=1; }
  # Every file of the built program folder, but the tool that draws the bar styles for the
  # README, goes into the package's.
  for file in build-package/cmake/app/*; do
    [ -f "$file" ] || continue
    case "$(basename "$file")" in progres-render) continue ;; esac
    [ -e "$root/usr/lib/vorlan1/$(basename "$file")" ] || { echo "not packaged: $(basename "$file")"; missing=1; }
  done
  return $missing
}
check "the package holds the program folder, launchers, icons, manual pages, conf" holds

depends() {
  local needs
  needs=$(dpkg-deb -f "$deb" Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
  local missing=0 p
  # What the program loads at run time besides its libraries: the Persian words of Qt's
  # own buttons, the fonts that scripts/install-deps.sh installs.
  for p in qt6-translations-l10n adduser \
           $(grep -o '\bfonts-[a-z0-9.-]*' scripts/install-deps.sh | sort -u); do
    grep -qx "$p" <<<"$needs" || { echo "Depends lacks $p"; missing=1; }
  done
  return $missing
}
check "Depends names the libraries and what loads at run time" depends

same_schema() { diff <(sqlite3 "$root/usr/share/vorlan1/empty-DataBase.mdb" .dump) <(sqlite3 build/pristine/DataBase.mdb .dump); }
check "the empty database is the build's schema" same_schema

# The unpacked program is a portable folder: its records are its own data/, here a copy of the
# package's empty database. It must never reach the records of an installed copy.
starts() {
  mkdir -p "$root/usr/lib/vorlan1/data" "$tmp/home"
  cp "$root/usr/share/vorlan1/empty-DataBase.mdb" "$root/usr/lib/vorlan1/data/DataBase.mdb"
  local out
  out=$(env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/home" QT_QPA_PLATFORM=offscreen \
        VORLAN_CLASS_REGISTRY="$tmp/home/classes.reg" LD_PRELOAD="$driver" VORLAN_DRIVE_COURSE="15|هندسه|7|2.5" \
        timeout 120 "$root/usr/lib/vorlan1/Vorlan1" 2>"$tmp/stderr") || { echo "$out"; cat "$tmp/stderr"; return 1; }
  echo "$out"
  grep -qx "main window: shown" <<<"$out" || return 1
  grep -qx "message:  درس با مشخصه 15ثبت شد." <<<"$out" || return 1
  [ "$(sqlite3 "$root/usr/lib/vorlan1/data/DataBase.mdb" "SELECT Cid, booknam FROM Tbl_lessen")" = "15|هندسه" ]
}
check "the unpacked program starts offscreen and saves a course into its own records" starts

tool() {
  local out
  out=$(env -i PATH=/usr/bin:/bin HOME="$tmp/home" "$root/usr/lib/vorlan1/vorlan-server" --help) || return 1
  grep -q "^usage: vorlan-server" <<<"$out"
}
check "vorlan-server answers --help" tool

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
