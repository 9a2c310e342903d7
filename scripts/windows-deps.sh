#!/usr/bin/env bash
# Cross-builds, from Debian's own source packages, what the Windows program links to: Qt's qtbase,
# SQLite, zlib, OpenSSL, libpq, libxlsxwriter, libjpeg-turbo, mdds and liborcus, with mingw-w64, into a cache
# folder outside the repository. The folder is named after the source versions (and this recipe's
# number), so a second run reuses it and a new Debian version of any of them builds a new one.
# Each library is stamped when it is installed whole; the folder is stamped `complete` when every
# one is, so a run that was stopped half way is seen and carried on from the first library
# without a stamp (that one built again from a fresh unpack).
#
#   scripts/windows-deps.sh      builds what is missing, then prints the prefix folder
#
# VORLAN_WINDOWS_CACHE  where the cache lives (default ~/.cache/vorlan1-windows)
# WINDOWS_BUILD_JOBS    parallel jobs (default: the cores, at most 6)
set -euo pipefail
exec 3>&1 1>&2
here=$(cd "$(dirname "$0")" && pwd)

# Bump when a build step below changes what it installs.
recipe=2
sources=(qt6-base sqlite3 zlib openssl postgresql-15 libxlsxwriter libjpeg-turbo mdds liborcus)
# liborcus is compiled against Boost's headers (header-only parts) of this Debian package.
boost_headers=libboost1.74-dev

cores=$(nproc)
jobs=${WINDOWS_BUILD_JOBS:-$((cores < 6 ? cores : 6))}
triple=x86_64-w64-mingw32
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

bash "$here/install-deps.sh" windows

# Debian's source packages: the machine's deb822 sources may list binary packages only.
ensure_deb_src() {
  local f changed=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    if grep -qE '^Types:[[:space:]]*deb[[:space:]]*$' "$f"; then
      "${sudo[@]}" sed -i -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' "$f"
      changed=1
    fi
  done
  if [ $changed -eq 1 ] || ! apt-cache showsrc --only-source qt6-base 2>/dev/null | grep -q '^Version'; then
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  fi
}
ensure_deb_src

# The version apt-get source would fetch: the highest one the sources offer.
source_version() {
  local best="" v
  for v in $(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p'); do
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done
  [ -n "$best" ] || { echo "windows-deps: Debian's source package $1 is not served" >&2; exit 1; }
  echo "$best"
}
declare -A version
key_text="recipe=$recipe"
for s in "${sources[@]}"; do
  version[$s]=$(source_version "$s")
  key_text+=" $s=${version[$s]}"
done
key_text+=" $boost_headers=$(dpkg-query -W -f='${Version}' "$boost_headers")"
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-16)

cache_root=${VORLAN_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorlan1-windows}
dir=$cache_root/$key
prefix=$dir/prefix
mkdir -p "$dir/stamps" "$prefix"

# One build at a time per cache: a second run waits for the first.
exec 9> "$cache_root/.lock"
flock 9
if [ -e "$dir/complete" ]; then
  echo "windows-deps: cached: $prefix"
  echo "$prefix" >&3
  exit 0
fi
printf '%s\n' "$key_text" > "$dir/versions"

toolchain=$dir/toolchain.cmake
cat > "$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple $prefix $prefix/qt)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# Unpacks Debian's source package (with Debian's patches applied) into a fresh build folder.
unpack() {
  local s=$1 work=$dir/build/$1
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get source -qq "$s=${version[$s]}" >/dev/null 2>"$work/apt.log") || {
    cat "$work/apt.log"; exit 1; }
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1
}

step() {   # step NAME: runs build_NAME unless its stamp says it is done
  local s=$1
  if [ -e "$dir/stamps/$s" ]; then return 0; fi
  echo "windows-deps: building $s ${version[$s]} ($jobs jobs)"
  local t0=$SECONDS
  "build_${s//-/_}"
  rm -rf "$dir/build/$s"
  touch "$dir/stamps/$s"
  echo "windows-deps: $s done in $((SECONDS - t0)) s"
}

cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix")

build_zlib() {
  # A static library (Debian's source lacks the Windows resource file of the DLL).
  local src; src=$(unpack zlib)
  (cd "$src" && CC=$triple-gcc-posix AR=$triple-ar RANLIB=$triple-ranlib CFLAGS=-O2 \
      ./configure --static --prefix="$prefix" >/dev/null && make -s -j "$jobs" libz.a >/dev/null \
    && make -s install-libs install-headers >/dev/null 2>&1 || make -s install >/dev/null)
}

build_sqlite3() {
  # The amalgamation is generated on the build machine, then compiled for Windows, with the
  # options Debian's own library has.
  local src; src=$(unpack sqlite3)
  (cd "$src" && mkdir -p _host && cd _host && ../configure --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
  local opts=(-O2 -DSQLITE_ENABLE_COLUMN_METADATA=1 -DSQLITE_ENABLE_FTS3=1 -DSQLITE_ENABLE_FTS4=1
    -DSQLITE_ENABLE_FTS5=1 -DSQLITE_ENABLE_RTREE=1 -DSQLITE_ENABLE_JSON1=1
    -DSQLITE_ENABLE_UNLOCK_NOTIFY=1 -DSQLITE_ENABLE_DBSTAT_VTAB=1 -DSQLITE_SECURE_DELETE=1
    -DSQLITE_ENABLE_MATH_FUNCTIONS=1 -DSQLITE_THREADSAFE=1 "-DSQLITE_API=__declspec(dllexport)")
  mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include" "$prefix/lib/pkgconfig"
  $triple-gcc-posix "${opts[@]}" -shared "$src/_host/sqlite3.c" -o "$prefix/bin/libsqlite3-0.dll" \
    -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a"
  cp "$src/_host/sqlite3.h" "$src/_host/sqlite3ext.h" "$prefix/include/"
}

build_qt6_base() {
  local src; src=$(unpack qt6-base)
  local b=$src/_b
  mkdir -p "$b"
  (cd "$b" && "$src/configure" -prefix "$prefix/qt" -release -shared -xplatform win32-g++ \
      -device-option CROSS_COMPILE=$triple- -qt-host-path /usr \
      -nomake examples -nomake tests -opengl no -no-dbus -no-openssl \
      -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -no-icu \
      -sql-sqlite -system-sqlite -no-sql-psql -no-sql-odbc -no-sql-mysql \
      -- "-DCMAKE_TOOLCHAIN_FILE=$toolchain" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DFEATURE_tabletevent=OFF -DSQLite3_INCLUDE_DIR="$prefix/include" \
      -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.dll.a" > "$dir/qt-configure.log" 2>&1) || {
    tail -n 60 "$dir/qt-configure.log"; exit 1; }
  cmake --build "$b" --parallel "$jobs" > "$dir/qt-build.log" 2>&1 || {
    grep -E 'error|Error' "$dir/qt-build.log" | head -n 40; exit 1; }
  cmake --install "$b" > /dev/null
}

build_openssl() {
  local src; src=$(unpack openssl)
  (cd "$src" && CC=gcc CXX=g++ ./Configure mingw64 --cross-compile-prefix=$triple- --prefix="$prefix" \
      --libdir=lib shared no-tests >/dev/null \
    && make -s -j "$jobs" build_libs >/dev/null 2>&1 && make -s install_dev >/dev/null \
    && cp libcrypto-3-x64.dll libssl-3-x64.dll "$prefix/bin/")
}

build_postgresql_15() {
  # Only the client library, libpq, with OpenSSL for sslmode=verify-full.
  local src; src=$(unpack postgresql-15)
  (cd "$src" && ./configure --host=$triple --prefix="$prefix" --without-readline --without-icu \
      --without-zlib --with-openssl --with-includes="$prefix/include" --with-libraries="$prefix/lib" \
      CC=$triple-gcc-posix >/dev/null \
    && make -s -C src/include >/dev/null && make -s -C src/common -j "$jobs" >/dev/null \
    && make -s -C src/port -j "$jobs" >/dev/null \
    && make -s -C src/interfaces/libpq -j "$jobs" >/dev/null \
    && make -s -C src/interfaces/libpq install >/dev/null \
    && install -m 644 src/include/postgres_ext.h src/include/pg_config_ext.h "$prefix/include/")
}

build_libxlsxwriter() {
  local src; src=$(unpack libxlsxwriter)
  cmake -S "$src" -B "$src/_b" "${cmake_cross[@]}" -DBUILD_SHARED_LIBS=ON \
    -DZLIB_ROOT="$prefix" -DUSE_SYSTEM_MINIZIP=OFF >/dev/null
  cmake --build "$src/_b" -j "$jobs" >/dev/null
  cmake --install "$src/_b" >/dev/null
}

build_libjpeg_turbo() {
  # The library alone (Debian's JPEG 6.2 interface), without the SIMD parts (they need nasm).
  local src; src=$(unpack libjpeg-turbo)
  cmake -S "$src" -B "$src/_b" "${cmake_cross[@]}" -DWITH_SIMD=OFF -DENABLE_STATIC=OFF \
    -DWITH_TURBOJPEG=OFF >/dev/null
  cmake --build "$src/_b" -j "$jobs" >/dev/null
  cmake --install "$src/_b" >/dev/null
  rm -f "$prefix"/bin/{cjpeg,djpeg,jpegtran,rdjpgcom,wrjpgcom}.exe
}

build_mdds() {
  # Headers only.
  local src; src=$(unpack mdds)
  (cd "$src" && ./configure --prefix="$prefix" >/dev/null && make -s install >/dev/null)
}

build_liborcus() {
  # The parser and the core library, static, with the OpenDocument filter only (the program
  # reads .xlsx itself; libtool makes no DLL of a library that needs the static zlib). Boost is
  # used for header-only parts; its two uses of Boost.Filesystem (a file's size, a path joined)
  # are the standard library's std::filesystem here, so no Boost library is built.
  local src; src=$(unpack liborcus)
  local boost_inc=$dir/build/boost-include
  mkdir -p "$boost_inc"
  ln -sfn /usr/include/boost "$boost_inc/boost"
  sed -i -e 's|#include <boost/filesystem.hpp>|#include <filesystem>|' \
    -e 's|namespace fs = boost::filesystem;|namespace fs = std::filesystem;|' \
    "$src/src/parser/stream.cpp" "$src/src/liborcus/json_document_tree.cpp"
  (cd "$src" && PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig" PKG_CONFIG_PATH= \
      ./configure --host=$triple --prefix="$prefix" --disable-shared --enable-static \
      --disable-python --without-tools --disable-spreadsheet-model --without-xlsx-filter \
      --without-xls-xml-filter --without-gnumeric-filter --without-doc-example \
      CC=$triple-gcc-posix CXX=$triple-g++-posix CPPFLAGS="-isystem $boost_inc -I$prefix/include" \
      boost_cv_lib_filesystem=yes boost_cv_lib_filesystem_LIBS= boost_cv_lib_filesystem_LDFLAGS= \
      boost_cv_lib_filesystem_LDPATH= boost_cv_lib_system=yes boost_cv_lib_system_LIBS= \
      boost_cv_lib_system_LDFLAGS= boost_cv_lib_system_LDPATH= > "$dir/orcus-configure.log" 2>&1 \
    || { tail -n 40 "$dir/orcus-configure.log"; exit 1; }
    { make -C src/parser -j "$jobs" && make -C src/liborcus -j "$jobs"; } > "$dir/orcus-build.log" 2>&1 \
      || { grep -E 'error' "$dir/orcus-build.log" | head -n 40; exit 1; }
    make -s -C src/parser install >/dev/null && make -s -C src/liborcus install >/dev/null \
      && make -s -C include install >/dev/null && make -s install-pkgconfigDATA >/dev/null)
}

total=$SECONDS
for s in sqlite3 qt6-base zlib openssl postgresql-15 libxlsxwriter libjpeg-turbo mdds liborcus; do step "$s"; done
rm -rf "$dir/build"
touch "$dir/complete"
echo "windows-deps: ready in $((SECONDS - total)) s: $prefix"
echo "$prefix" >&3
