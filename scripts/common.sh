# Shared by ./run-viewer, ./run-fenwold and ./run-tests: installs missing Debian packages, then configures and
# builds a preset. Sourced, not run.

# ensure_packages PKG...: installs what is missing (as root), or prints the line to run.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]} ..."
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Packages every build needs.
BASE_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
               libmuparser-dev libfftw3-dev qt6-base-dev fonts-dejavu-core fonts-liberation2 zlib1g-dev)

# clang 14 with its sanitizer and libFuzzer runtimes: the fuzz preset and the tests' clang check.
CLANG_PACKAGES=(clang libclang-rt-14-dev)

# build_preset NAME [TARGET...]: configures once, then builds incrementally.
build_preset() {
    local preset=$1
    shift
    if [ ! -f "build/$preset/build.ninja" ]; then
        cmake --preset "$preset" >/dev/null
    fi
    local jobs
    jobs=$(nproc)
    if [ $# -gt 0 ]; then
        cmake --build --preset "$preset" -j "$jobs" --target "$@"
    else
        cmake --build --preset "$preset" -j "$jobs"
    fi
}

# ensure_comma_locale: makes the de_DE.UTF-8 locale when it is missing and we may (root, locale
# sources present), so that the Qt shell's number test has a decimal-comma locale; the test is
# skipped otherwise.
ensure_comma_locale() {
    locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8' && return 0
    [ "$(id -u)" -eq 0 ] && command -v localedef >/dev/null || return 0
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
}
