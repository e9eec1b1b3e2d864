#!/usr/bin/env bash
# The clang check over a build's compile commands: it passes sources clang takes (with the
# g++ flags and quoted defines CMake writes), and fails, naming the file, on a source clang
# rejects and on one only clang warns about.
# Usage: clang_check_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
check="$source_dir/scripts/clang_syntax_check.sh"
data="$source_dir/scripts/tests/clang_check"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# compile_commands FILE...: the build's list as CMake writes it for g++ with our flags.
compile_commands() {
    echo "["
    local file sep=""
    for file in "$@"; do
        printf '%s{\n  "directory": "%s",\n' "$sep" "$work"
        printf '  "command": "/usr/bin/c++ -O1 -g -fPIC -Wall -Wextra -Wno-restrict -DQPX_TEXT=\\\\\\"a\\\\\\" -std=c++20 -o %s.o -c %s",\n' "$file" "$data/$file"
        printf '  "file": "%s"\n}' "$data/$file"
        sep=$',\n'
    done
    printf '\n]\n'
}

# expect CODE FILE...: the check's exit code on a build of these sources.
expect() {
    local code=$1
    shift
    compile_commands "$@" >"$work/compile_commands.json"
    local said status=0
    said=$("$check" "$work" 2>&1) || status=$?
    if [ "$status" -ne "$code" ]; then
        echo "FAIL: $* gave $status, not $code: $said" >&2
        failures=$((failures + 1))
    elif [ "$code" -ne 0 ] && ! grep -q "failed: .*$2" <<<"$said"; then
        echo "FAIL: $* did not name $2: $said" >&2
        failures=$((failures + 1))
    fi
}

expect 0 fine.cpp
expect 1 fine.cpp binding_capture.cpp
expect 1 fine.cpp unused_field.cpp
[ "$failures" -eq 0 ] || exit 1
echo "the clang check passes and fails what it should"
