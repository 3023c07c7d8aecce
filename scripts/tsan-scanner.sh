#!/usr/bin/env bash
# Builds the scanner's tests with ThreadSanitizer (clang) in build-tsan/ and
# runs them. Not part of CI: Debian's Qt is not instrumented, so hand-overs
# inside Qt (QThread, QWaitCondition, posted events) show up as reports that
# are not races in this code; read each report's stack for frames of ours.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KONTARO_TSAN_BUILD_DIR:-$root/build-tsan}
cxx=${KONTARO_TSAN_CXX:-clang++-14}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DKONTARO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target tst_xml_scanner
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=offscreen "$build/tests/tst_xml_scanner"
