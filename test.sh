#!/usr/bin/env bash
# Installs what is missing, builds, runs every test offscreen with the
# settings in a temporary folder, and checks that the code follows
# .clang-format.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
config_home=$(mktemp -d)
trap 'rm -rf "$config_home"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$config_home"
cd "${KONTARO_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j2
"$root/scripts/check-format.sh"
