#!/usr/bin/env bash
# Builds the reader's libFuzzer target (clang, ASan + UBSan) in build-fuzz/ and
# runs it for SECONDS (default 60), seeded with the reader's test fixtures.
# Exits non-zero when the fuzzer finds a crash, a leak, a hang or an input that
# runs out of memory; the input that did it is kept in build-fuzz/crashes/.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build=${KONTARO_FUZZ_BUILD_DIR:-$root/build-fuzz}
cxx=${KONTARO_FUZZ_CXX:-clang++-14}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DKONTARO_FUZZ=ON -DKONTARO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_parse_cfdi

corpus=$build/corpus        # what the fuzzer learns; kept between runs
crashes=$build/crashes
mkdir -p "$corpus" "$crashes"
echo "Fuzzing the CFDI reader for ${seconds}s; findings go to $crashes/"
status=0
"$build/fuzz/fuzz_parse_cfdi" "$corpus" "$root/tests/data/parser" \
  -dict="$root/fuzz/cfdi.dict" -max_total_time="$seconds" -timeout=10 \
  -max_len=16384 -print_final_stats=1 -artifact_prefix="$crashes/" || status=$?
if [ "$status" -ne 0 ]; then
  echo "The fuzzer found a problem (exit $status); inputs kept in $crashes/:" >&2
  ls -l "$crashes" >&2
fi
exit "$status"
