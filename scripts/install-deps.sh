#!/usr/bin/env bash
# Installs the Debian packages the program needs: scripts/install-deps.sh run installs what
# building and running it needs; scripts/install-deps.sh test (the default) that and what the
# tests, benchmarks and screenshots need as well. Does nothing when everything is present.
set -euo pipefail

# Building and running the program.
run_packages=(
  g++ cmake ninja-build pkg-config python3-fonttools
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libqt6opengl6-dev
  qt6-translations-l10n qt6-l10n-tools
  libsqlite3-dev sqlite3 libgl-dev
  fonts-dejavu-core fonts-noto-core fonts-farsiweb fonts-liberation2
  libpq-dev libssl-dev libxlsxwriter-dev
  libjpeg-dev zlib1g-dev
  # the old program's Jet files (libmdb, for the reader tool) and spreadsheets (liborcus)
  mdbtools-dev liborcus-dev
)

# Only the tests, the benchmarks and the screenshots.
test_packages=(
  libbenchmark-dev
  xvfb xauth x11-apps x11-utils xdotool openbox imagemagick poppler-utils
  postgresql python3-openpyxl clang-format
  # testing: mdb-export proves the tests' Jet files
  mdbtools
  # the server tests: throwaway certificates for a test cluster's TLS
  openssl
  # the Debian package: building it (./package) and checking it (./test)
  debhelper dpkg-dev lintian appstream desktop-file-utils librsvg2-bin
)

# Only the Windows build and its check (scripts/windows-deps.sh, ./package windows,
# scripts/windows-check.sh): scripts/install-deps.sh windows installs these alone. (Not
# Wine's font package: installed, its Tahoma would stand in for the Linux program's own
# faces; the Windows check unpacks it into its Wine folder instead.)
windows_packages=(
  mingw-w64 nsis wine wine64 dpkg-dev tcl cmake ninja-build sqlite3 libboost1.74-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-farsiweb fonts-liberation2
  xvfb xauth xdotool openbox imagemagick
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  windows) packages=("${windows_packages[@]}") ;;
  *) echo "usage: $0 [run|test|windows]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
lock=(-o DPkg::Lock::Timeout=900)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
"${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
