#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz/ and shares
# SECONDS (default 60) among them: the CFDI reader, the ZIP package reader
# and the SAT metadata list reader, each seeded from the test fixtures.
# Exits non-zero when any fuzzer finds a crash, a leak, a hang or an input
# that runs out of memory; the input that did it is kept in
# build-fuzz/crashes/<target>/.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build=${KONTARO_FUZZ_BUILD_DIR:-$root/build-fuzz}
cxx=${KONTARO_FUZZ_CXX:-clang++-14}
targets=(fuzz_parse_cfdi fuzz_zip_package fuzz_sat_metadata)
share=$((seconds / ${#targets[@]}))
if [ "$share" -lt 1 ]; then
  share=1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DKONTARO_FUZZ=ON -DKONTARO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

# A small valid package from the fixtures, rebuilt each run: an invoice, a
# payment receipt and a metadata list, deflated as packages usually are.
zip_seeds=$build/seeds/zip
rm -rf "$zip_seeds" && mkdir -p "$zip_seeds/content"
cp "$root/tests/data/scan/ingreso_40.xml" "$root/tests/data/payments/pago10_marzo.xml" \
  "$root/fuzz/seeds/sat_metadata/metadatos.txt" "$zip_seeds/content/"
(cd "$zip_seeds/content" && cmake -E tar cf ../paquete.zip --format=zip \
  ingreso_40.xml pago10_marzo.xml metadatos.txt)
(cd "$zip_seeds/content" && cmake -E tar cf ../una_factura.zip --format=zip ingreso_40.xml)
rm -rf "$zip_seeds/content"

# Per target: its seeds and its dictionary.
seeds_of() {
  case "$1" in
  fuzz_parse_cfdi) echo "$root/tests/data/parser $root/tests/data/payments" ;;
  fuzz_zip_package) echo "$zip_seeds" ;;
  fuzz_sat_metadata) echo "$root/fuzz/seeds/sat_metadata" ;;
  esac
}
dict_of() {
  case "$1" in
  fuzz_parse_cfdi) echo "$root/fuzz/cfdi.dict" ;;
  fuzz_zip_package) echo "$root/fuzz/zip.dict" ;;
  fuzz_sat_metadata) echo "$root/fuzz/sat_metadata.dict" ;;
  esac
}

status=0
failed=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target # what the fuzzer learns; kept between runs
  crashes=$build/crashes/$target
  mkdir -p "$corpus" "$crashes"
  echo "Fuzzing $target for ${share}s; findings go to $crashes/"
  code=0
  # shellcheck disable=SC2046 # the seed folders are separate arguments
  "$build/fuzz/$target" "$corpus" $(seeds_of "$target") \
    -dict="$(dict_of "$target")" -max_total_time="$share" -timeout=10 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$crashes/" || code=$?
  if [ "$code" -ne 0 ]; then
    echo "$target found a problem (exit $code); inputs kept in $crashes/:" >&2
    ls -l "$crashes" >&2
    failed+=("$target")
    status=$code
  fi
done
if [ "$status" -ne 0 ]; then
  echo "Findings in: ${failed[*]}" >&2
fi
exit "$status"
