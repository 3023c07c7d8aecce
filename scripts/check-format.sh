#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the project is not laid out as
# .clang-format says. With --fix it lays them out instead.
#   scripts/check-format.sh [--fix]
# KONTARO_CLANG_FORMAT names the formatter (default clang-format-14, the
# version the tree is formatted with: another version may lay out otherwise).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
formatter=${KONTARO_CLANG_FORMAT:-clang-format-14}
cd "$root"

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked files and new ones not yet added, as they are in the working tree.
  while IFS= read -r file; do
    [ -f "$file" ] && files+=("$file")
  done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  while IFS= read -r file; do
    files+=("$file")
  done < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi

if [ "${1:-}" = --fix ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi

report=$("$formatter" --dry-run "${files[@]}" 2>&1) || {
  echo "check-format: $formatter failed:" >&2
  echo "$report" >&2
  exit 2
}
unformatted=$(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: \(warning\|error\): code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "Estos archivos no siguen .clang-format (corríjalos con scripts/check-format.sh --fix):" >&2
  printf '%s\n' "$unformatted" | sed 's/^/  /' >&2
  exit 1
fi
