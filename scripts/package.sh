#!/usr/bin/env bash
# Builds the Debian package kontaro_<version>_amd64.deb into build-package/
# (or $KONTARO_PACKAGE_DIR): installs what is missing, makes a Release build
# of the two programs without tests or benchmarks, and lets CPack put it
# together, its dependencies worked out by dpkg-shlibdeps.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KONTARO_PACKAGE_DIR:-$root/build-package}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKONTARO_BUILD_TESTS=OFF -DKONTARO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/kontaro_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/kontaro_*.deb
