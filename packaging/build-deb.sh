#!/usr/bin/env bash
# Builds dist/vorlan1_<version>_<arch>.deb with debhelper, offline, and prints its path.
#
# dpkg-buildpackage wants debian/ at the top of the tree it builds; ours lives in
# packaging/debian beside the Windows setup, so each run lays a fresh tree in
# build-package/tree holding only a copy of it, and debian/rules builds the source tree
# itself (VORLAN_SOURCE) in build-package/cmake, a CMake build folder kept between runs.
# VORLAN_VERSION_SUFFIX=+x adds a changelog entry of a later version (the upgrade test).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
work=$root/build-package
tree=$work/tree
rm -rf "$tree"
mkdir -p "$tree" dist
cp -r packaging/debian "$tree/debian"

version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
if [ -n "${VORLAN_VERSION_SUFFIX:-}" ]; then
  version=$version$VORLAN_VERSION_SUFFIX
  {
    printf 'vorlan1 (%s) unstable; urgency=medium\n\n  * The same program, built again as a later version.\n\n' "$version"
    printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Maintainer)" "$(date -R -u)"
    cat "$tree/debian/changelog"
  } > "$tree/debian/changelog.new"
  mv "$tree/debian/changelog.new" "$tree/debian/changelog"
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=vorlan1_${version}_${arch}.deb

echo "Building $deb (log: build-package/build.log)"
rm -f "$work"/vorlan1_*
if ! (cd "$tree" && VORLAN_SOURCE=$root VORLAN_CMAKE_BUILD=$work/cmake \
      dpkg-buildpackage -b -us -uc -j"${BUILD_JOBS:-$(nproc)}") > "$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  echo "./package: the package did not build (whole log: build-package/build.log)" >&2
  exit 1
fi
mv "$work/$deb" "dist/$deb"
rm -f "$work"/vorlan1_*
# The package of the source as it stands (./test checks it), not a later version's.
[ -n "${VORLAN_VERSION_SUFFIX:-}" ] || echo "dist/$deb" > "$work/last-deb"
echo "dist/$deb"
