#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer
# (LeakSanitizer comes with ASan on Linux) in build-asan/ and runs the whole
# test suite there, offscreen, with the settings in a temporary folder.
# Exits non-zero on any build failure, test failure or sanitizer report.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KONTARO_ASAN_BUILD_DIR:-$root/build-asan}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKONTARO_SANITIZE=ON -DKONTARO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"

config_home=$(mktemp -d)
trap 'rm -rf "$config_home"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$config_home"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leaks allocated inside system libraries (fontconfig) depend on the
# machine's font set-up, not on our code: scripts/lsan.supp names them.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$build"
ctest --output-on-failure -j2
