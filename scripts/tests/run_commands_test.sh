#!/usr/bin/env bash
# ./run-viewer and ./run-fenwold build only what they run: each script is run in a copy of the
# checkout with cmake and dpkg-query stood in for, and the targets it asks cmake to build are
# resolved in a configured build tree (the same CMake files) into the commands they need.
# Usage: run_commands_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A checkout with the scripts, a configured release build and its programs standing in.
clone=$work/clone
mkdir -p "$clone/scripts" "$clone/build/release/viewer" "$clone/build/release/updater" "$work/bin"
cp "$source_dir/run-viewer" "$source_dir/run-fenwold" "$clone/"
cp "$source_dir/scripts/common.sh" "$clone/scripts/"
touch "$clone/build/release/build.ninja"
for program in viewer/sentavo updater/fenwold; do
    printf '#!/bin/sh\necho started %s\n' "$program" >"$clone/build/release/$program"
    chmod +x "$clone/build/release/$program"
done
printf '#!/bin/sh\necho "$*" >>"%s/cmake.log"\n' "$work" >"$work/bin/cmake"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
chmod +x "$work/bin/cmake" "$work/bin/dpkg-query"

# targets_of SCRIPT: runs the script and sets `targets` to what its build asks for; empty when it
# failed, started no program or built the whole preset, each counted as a failure. It runs in
# this shell, never inside $(...), so its failures count.
targets_of() {
    targets=
    rm -f "$work/cmake.log"
    local said
    said=$(cd "$work" && PATH="$work/bin:$PATH" "$clone/$1" 2>&1) || { fail "$1 failed: $said"; return; }
    grep -q "^started" <<<"$said" || fail "$1 did not start its program: $said"
    local build
    build=$(grep -- '--build' "$work/cmake.log" || true)
    [ -n "$build" ] || { fail "$1 did not build"; return; }
    grep -q -- '--target' <<<"$build" || { fail "$1 builds the whole preset: cmake $build"; return; }
    targets=$(sed 's/.*--target //' <<<"$build")
    [ -n "$targets" ] || fail "$1 names no target: cmake $build"
}

# check SCRIPT NEEDED...: the commands for the script's targets link or write every NEEDED
# (an extended regular expression each) and build no test, benchmark or fuzz target.
check() {
    local script=$1
    shift
    targets_of "$script"
    [ -n "$targets" ] || return 0
    local commands
    # shellcheck disable=SC2086
    commands=$(ninja -C "$build_dir" -t commands $targets) || { fail "$script: unknown targets $targets"; return; }
    local needed
    for needed in "$@"; do
        grep -Eq -- "$needed" <<<"$commands" || fail "$script ($targets) does not build $needed"
    done
    local extra
    extra=$(grep -Eo -- '-o [^ ]*/(bench_[^ /]*|[^ /]*_tests|fuzz_[^ /]*)( |$)|-c [^ ]*/(tests|bench|fuzz)/[^ ]*' <<<"$commands" | sort -u || true)
    [ -z "$extra" ] || fail "$script ($targets) also builds: $extra"
}

check run-viewer '-o viewer/sentavo( |$)' 'libtvqpxz\.so' 'libQPXControl2\.so' 'libqpxsensorsim\.so' \
    'offscreen [^ ]*/sentavo_pictures ' 'copy_directory [^ ]*/viewer/about/help '
check run-fenwold '-o updater/fenwold( |$)' 'offscreen [^ ]*/fenwold_pictures ' 'Sample\.qpx'

[ "$failures" -eq 0 ] || exit 1
echo "run commands build only what they run"
