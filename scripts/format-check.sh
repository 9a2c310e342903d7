#!/usr/bin/env bash
# Checks the tracked C++ sources against the repository's .clang-format without changing them:
# prints the files whose layout differs and exits 1 when there is any, 0 when all agree.
#   scripts/format-check.sh            every tracked .cpp and .h
#   scripts/format-check.sh FILE...    only these
# To see what clang-format would make of one: clang-format --style=file FILE | diff FILE -
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "format-check: clang-format is not installed (scripts/install-deps.sh test installs it)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
# One run over every file; clang-format names each file whose layout differs in its warnings.
status=0
said=$(clang-format --style=file --dry-run --Werror "${files[@]}" 2>&1) || status=$?
mapfile -t differ < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*$/\1/p' <<<"$said" | sort -u)
if [ "$status" -ne 0 ] && [ ${#differ[@]} -eq 0 ]; then
  # Not a difference of layout: a file that cannot be read, a .clang-format it does not take.
  echo "format-check: clang-format failed:" >&2
  echo "$said" >&2
  exit 2
fi
if [ ${#differ[@]} -gt 0 ]; then
  echo "format-check: ${#differ[@]} of ${#files[@]} files differ from .clang-format:"
  printf '  %s\n' "${differ[@]}"
  exit 1
fi
echo "format-check: ${#files[@]} files agree with .clang-format"
