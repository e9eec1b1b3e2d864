#!/usr/bin/env bash
# Checks that every source of a configured build also compiles with clang: each entry of the
# build's compile_commands.json is run again through clang++ -fsyntax-only, in parallel. A
# construct that g++ takes and clang rejects (or warns about) fails here, before it reaches the
# clang-only presets. Usage: scripts/clang_syntax_check.sh BUILD_DIR [CLANGXX]
set -euo pipefail
build=${1:?usage: clang_syntax_check.sh BUILD_DIR [CLANGXX]}
clangxx=${2:-clang++}
commands="$build/compile_commands.json"
[ -f "$commands" ] || { echo "clang check: no $commands (configure the build first)" >&2; exit 2; }
command -v "$clangxx" >/dev/null || { echo "clang check: $clangxx not found" >&2; exit 2; }

# CMake writes one "command" line per entry and escapes only backslashes and double quotes.
# The compiler is swapped, its output dropped, and the flags only g++ knows are left out. A
# source built into several targets (the fuzz replay driver) is checked once.
list=$(mktemp)
trap 'rm -f "$list"' EXIT
sed -n 's/^  "command": "\(.*\)",\{0,1\}$/\1/p' "$commands" |
    sed -e 's/\\\\/\x01/g' -e 's/\\"/"/g' -e 's/\x01/\\/g' \
        -e "s#^[^ ]*[cg]++ #$clangxx -fsyntax-only -Werror #" \
        -e 's/ -o [^ ]*//' -e 's/ -Wno-restrict//' | awk '!seen[$NF]++' >"$list"
count=$(wc -l <"$list")
[ "$count" -gt 0 ] || { echo "clang check: no compile commands in $commands" >&2; exit 2; }

cd "$build"
echo "clang check: $count sources with $("$clangxx" --version | head -n1)"
# Each line is one shell command line as CMake wrote it (its quoting included).
if ! xargs -d '\n' -n 1 -P "$(nproc)" sh -c 'eval "$1" || { echo "clang check: failed: ${1##* }" >&2; exit 1; }' sh <"$list"; then
    echo "clang check: clang rejects or warns about the sources above" >&2
    exit 1
fi
echo "clang check: all $count sources compile with clang"
