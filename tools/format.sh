#!/usr/bin/env bash
# The C++ files of the source folders put in the style of .clang-format.
#   tools/format.sh            reformats them in place
#   tools/format.sh --check    changes nothing; lists the files that differ
#                              from the style and exits with 1 when any does
# The files are those git tracks (and new ones it does not ignore), so build
# folders are never touched. CLANG_FORMAT names another clang-format; the
# default is clang-format-14, the version the style was written for.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac

tool=${CLANG_FORMAT:-}
if [ -z "$tool" ]; then
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1; then tool=$candidate; break; fi
  done
fi
if [ -z "$tool" ] || ! command -v "$tool" >/dev/null 2>&1; then
  echo "tools/format.sh: clang-format-14 is not installed (apt-get install clang-format-14)" >&2
  exit 2
fi

files=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] && files+=("$f")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
[ ${#files[@]} -eq 0 ] && exit 0

if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$tool" -i --style=file
  exit 0
fi

differ=0
for f in "${files[@]}"; do
  if ! "$tool" --style=file "$f" | cmp -s - "$f"; then
    echo "$f"
    differ=1
  fi
done
if [ "$differ" -ne 0 ]; then
  echo "tools/format.sh: the files above are not in the style of .clang-format (tools/format.sh puts them in it)" >&2
fi
exit "$differ"
