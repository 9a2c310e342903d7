#!/usr/bin/env bash
# The Debian package installed on this machine as a school installs it (CI runs this as root,
# after ./test has built dist/vorlan1_<version>_<arch>.deb):
#   apt-get installs it; the installed program runs offscreen, and a clerk of the group
#   vorlan1 saves a course into /var/lib/vorlan1/DataBase.mdb while a user outside the group
#   gets the read-only message; the same program built as a later version upgrades it (the
#   course and a changed conf stay); removing and purging it leave the records in place.
# Then it takes away everything it made, also when a step fails or it is stopped: the
# package, the group vorlan1, its users (named vorlan1ci-...), the records and the conf.
# A machine with a vorlan1 install or records of its own is left alone (skipped), and so is
# a run without root. Ends with one line "installed package: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

if [ "$(id -u)" -ne 0 ]; then
  echo "installed package: skipped (installing a package on this machine needs root)"
  exit 0
fi

# While it exists, the package, the group and the records on this machine are this test's
# own: a run stopped before its clean-up is cleaned up by the next one.
marker=/var/lib/vorlan1-package-test
records=/var/lib/vorlan1
clerk=vorlan1ci-clerk
other=vorlan1ci-other
installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' vorlan1 2>/dev/null)" = installed ]; }
known() { dpkg-query -W -f='${db:Status-Status}' vorlan1 2>/dev/null | grep -qv '^not-installed$'; }
apt=(apt-get -y -q -o DPkg::Lock::Timeout=600 -o Dpkg::Options::=--force-confold --no-install-recommends)

if [ ! -e "$marker" ] && { known || [ -e "$records" ] || [ -e /etc/vorlan1 ] || getent group vorlan1 >/dev/null; }; then
  echo "installed package: skipped (this machine has a vorlan1 install, records or group of its own)"
  exit 0
fi

tmp=$(mktemp -d)
chmod 0755 "$tmp"
upgrade_deb=
last_deb=$(cat build-package/last-deb 2>/dev/null || true)
clean_up() {
  if known; then "${apt[@]}" purge vorlan1 > "$tmp/purge.log" 2>&1 || dpkg --purge vorlan1 >/dev/null 2>&1; fi
  for user in "$clerk" "$other"; do
    if getent passwd "$user" >/dev/null; then userdel "$user" 2>/dev/null; fi
    if getent group "$user" >/dev/null; then groupdel "$user" 2>/dev/null; fi
  done
  if getent group vorlan1 >/dev/null; then groupdel vorlan1; fi
  rm -rf "$records" /etc/vorlan1
  [ -z "$upgrade_deb" ] || rm -f "$upgrade_deb"
  [ -z "$last_deb" ] || echo "$last_deb" > build-package/last-deb
  rm -rf "$tmp"
  rm -f "$marker"
}
if [ -e "$marker" ]; then
  echo "installed package: cleaning up after an earlier run that was stopped"
  clean_up
  tmp=$(mktemp -d)
  chmod 0755 "$tmp"
fi
touch "$marker"
trap clean_up EXIT
trap 'exit 130' INT TERM HUP

. packaging/checks.sh
finish() {
  echo "installed package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

[ -n "$last_deb" ] && [ -f "$last_deb" ] || { ./package deb >/dev/null && last_deb=$(cat build-package/last-deb); }
driver=build/tests/package/libvorlan_drive.so
[ -f "$driver" ] || { echo "installed package: no $driver: run ./test first" >&2; exit 1; }
# Readable by the test users and by apt's own user.
install -m 0644 "$driver" "$tmp/libvorlan_drive.so"
cp "$last_deb" "$tmp/"
deb=$tmp/$(basename "$last_deb")
version=$(dpkg-deb -f "$deb" Version)

course() { sqlite3 "$records/DataBase.mdb" "SELECT Cid, booknam FROM Tbl_lessen ORDER BY Cid"; }
# run_as USER [COURSE]: the installed program as USER, offscreen, played by the driver.
run_as() (
  local home=$tmp/home-$1
  mkdir -p "$home"
  chown "$1" "$home"
  chmod 0700 "$home"
  # From the user's own folder: the clone this runs from may be closed to the user.
  cd "$home" && runuser -u "$1" -- env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen \
    LD_PRELOAD="$tmp/libvorlan_drive.so" VORLAN_DRIVE_COURSE="${2:-}" timeout 120 /usr/bin/vorlan1 2>"$home/stderr"
)

install_it() {
  "${apt[@]}" install "$deb" || return 1
  installed && [ "$(dpkg-query -W -f='${Version}' vorlan1)" = "$version" ] || { echo "not installed as $version"; return 1; }
  [ "$(readlink -f /usr/bin/vorlan1)" = /usr/lib/vorlan1/Vorlan1 ] || return 1
  getent group vorlan1 >/dev/null || { echo "no group vorlan1"; return 1; }
  [ "$(stat -c '%U:%G %a' "$records")" = "root:vorlan1 2775" ] || { stat -c '%U:%G %a' "$records"; return 1; }
  [ "$(stat -c '%U:%G %a' "$records/DataBase.mdb")" = "root:vorlan1 664" ] || { stat -c '%U:%G %a' "$records/DataBase.mdb"; return 1; }
  diff <(sqlite3 "$records/DataBase.mdb" .dump) <(sqlite3 build/pristine/DataBase.mdb .dump)
}
check "apt-get installs $(basename "$deb"): an empty database of the group vorlan1" install_it
installed || finish

users() {
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin --user-group "$clerk" &&
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin --user-group "$other" &&
  adduser --quiet "$clerk" vorlan1
}
check "the clerk joins the group as the README says (adduser NAME vorlan1)" users

clerk_saves() {
  local out
  out=$(run_as "$clerk" "15|رياضي|7|4") || { echo "$out"; cat "$tmp/home-$clerk/stderr"; return 1; }
  echo "$out"
  grep -qx "main window: shown" <<<"$out" && grep -qx "message:  درس با مشخصه 15ثبت شد." <<<"$out" &&
    [ "$(course)" = "15|رياضي" ]
}
check "the installed program shows its main window; a clerk of the group saves a course" clerk_saves

other_reads_only() {
  local out
  out=$(run_as "$other" "16|علوم|7|2") || { echo "$out"; cat "$tmp/home-$other/stderr"; return 1; }
  echo "$out"
  grep -qx "main window: shown" <<<"$out" &&
    grep -qx "message: پرونده یا پوشه بانک اطلاعات فقط‌خواندنی است؛ چیزی ذخیره نشد." <<<"$out" &&
    [ "$(course)" = "15|رياضي" ]
}
check "a user outside the group gets the read-only message and stores nothing" other_reads_only

upgrade() {
  echo "# the school's administrator was here" >> /etc/vorlan1/server.conf
  VORLAN_VERSION_SUFFIX=+ci1 BUILD_JOBS="${BUILD_JOBS:-$(nproc)}" bash packaging/build-deb.sh > "$tmp/upgrade.out" || {
    cat "$tmp/upgrade.out"; return 1; }
  upgrade_deb=$(tail -n 1 "$tmp/upgrade.out")
  cp "$upgrade_deb" "$tmp/"
  version=$(dpkg-deb -f "$upgrade_deb" Version)
  "${apt[@]}" install "$tmp/$(basename "$upgrade_deb")" || return 1
  [ "$(dpkg-query -W -f='${Version}' vorlan1)" = "$version" ] || { echo "still $(dpkg-query -W -f='${Version}' vorlan1)"; return 1; }
  [ "$(course)" = "15|رياضي" ] || { echo "the course is gone"; return 1; }
  grep -qx "# the school's administrator was here" /etc/vorlan1/server.conf || { echo "the conf was replaced"; return 1; }
  run_as "$clerk" | grep -qx "main window: shown"
}
check "upgrading to a later version keeps the records and the conf" upgrade

remove() {
  "${apt[@]}" remove vorlan1 || return 1
  [ ! -e /usr/bin/vorlan1 ] && [ ! -e /usr/lib/vorlan1 ] || { echo "the program is still there"; return 1; }
  [ "$(course)" = "15|رياضي" ] && [ -e /etc/vorlan1/server.conf ]
}
check "removing the package leaves the records and the conf" remove

purge() {
  "${apt[@]}" purge vorlan1 || return 1
  ! known || { echo "vorlan1 is still known to dpkg"; return 1; }
  [ ! -e /etc/vorlan1/server.conf ] || { echo "the conf outlived the purge"; return 1; }
  [ "$(course)" = "15|رياضي" ] && getent group vorlan1 >/dev/null &&
    [ "$(stat -c %G "$records/DataBase.mdb")" = vorlan1 ]
}
check "purging the package leaves the records and their group" purge

finish
