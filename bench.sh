#!/usr/bin/env bash
# Installs what is missing, builds in Release (build-release/), writes the
# benchmark corpora (20,000 and 100,000 files, kept in a cache folder between
# runs), runs every bench/bench_* executable and prints one table of their
# BENCH lines.
#
#   ./bench.sh [--sizes "20000 100000"] [--seed N] [--runs N] [--only NAME]
#
# KONTARO_BENCH_CACHE names the folder for the corpora (default
# ${XDG_CACHE_HOME:-~/.cache}/kontaro-bench). Raw output goes to
# build-release/bench-output.txt.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

sizes="20000 100000"
seed=20240101
runs=""
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench.sh: opción desconocida: $1" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps.sh"
build_dir="$root/build-release"
KONTARO_BUILD_DIR="$build_dir" KONTARO_BUILD_TYPE=Release "$root/scripts/build.sh" \
  -DKONTARO_BUILD_BENCH=ON

cache=${KONTARO_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kontaro-bench}
corpora=()
for size in $sizes; do
  dir="$cache/corpus-$size-seed$seed"
  echo "Corpus de $size archivos en $dir" >&2
  "$build_dir/bench/make_corpus" --seed "$seed" --count "$size" "$dir" >&2
  corpora+=("$dir")
done
# Benchmarks get no arguments: the corpora and the number of runs come in
# the environment (see bench/README.md).
export KONTARO_BENCH_CORPUS KONTARO_BENCH_RUNS
# The window and the report are measured without a display.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
KONTARO_BENCH_CORPUS=$(IFS=:; echo "${corpora[*]}")
KONTARO_BENCH_RUNS=$runs

output="$build_dir/bench-output.txt"
: > "$output"
status=0
for exe in "$build_dir"/bench/bench_*; do
  [ -x "$exe" ] && [ -f "$exe" ] || continue
  name=$(basename "$exe")
  if [ -n "$only" ] && [ "$name" != "$only" ]; then continue; fi
  echo "Ejecutando $name..." >&2
  if ! "$exe" | tee -a "$output" | grep '^BENCH ' >/dev/null; then
    echo "bench.sh: $name no dio ninguna cifra" >&2
    status=1
  fi
done

# One table: a row per figure, a column per corpus size ("name@files"
# lines), and one for the figures that do not depend on a corpus.
awk -v sizes="$sizes" '
  $1 == "BENCH" {
    name = $2; value = $3; unit = $4
    column = "-"
    if (split(name, parts, "@") == 2) { name = parts[1]; column = parts[2] }
    if (!(name in seen)) { seen[name] = 1; order[++rows] = name }
    cell[name, column] = value
    units[name] = unit
    if (column == "-") plain = 1
  }
  function group(s,    neg, p, out, digits) {
    neg = ""
    if (s ~ /^-/) { neg = "-"; s = substr(s, 2) }
    split(s, p, "."); digits = p[1]; out = ""
    while (length(digits) > 3) {
      out = "," substr(digits, length(digits) - 2) out
      digits = substr(digits, 1, length(digits) - 3)
    }
    return neg digits out (p[2] != "" ? "." p[2] : "")
  }
  function shown(v) {
    if (v == "") return ""
    if (v + 0 >= 100) return group(sprintf("%.0f", v))
    if (v + 0 >= 10) return sprintf("%.1f", v)
    return sprintf("%.3f", v)
  }
  END {
    n = split(sizes, size_list, " ")
    header = sprintf("%-34s", "Cifra")
    for (i = 1; i <= n; i++) header = header sprintf(" %16s", group(size_list[i]) " arch.")
    if (plain) header = header sprintf(" %14s", "sin corpus")
    header = header "  unidad"
    print header
    line = ""; for (i = 1; i < length(header) + 2; i++) line = line "-"; print line
    for (r = 1; r <= rows; r++) {
      name = order[r]
      row = sprintf("%-34s", name)
      for (i = 1; i <= n; i++) row = row sprintf(" %16s", shown(cell[name, size_list[i]]))
      if (plain) row = row sprintf(" %14s", shown(cell[name, "-"]))
      print row "  " units[name]
    }
  }
' "$output"
exit $status
