#!/usr/bin/env bash
# Configures and builds into build/ (or $KONTARO_BUILD_DIR) with Ninja.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KONTARO_BUILD_DIR:-$root/build}
build_type=${KONTARO_BUILD_TYPE:-RelWithDebInfo}
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@" >/dev/null
cmake --build "$build_dir"
