#pragma once
// A fuzz target's own invariants: a broken one ends the run with its text, so libFuzzer keeps
// the input and the replay test fails on it.

#include <cstdio>
#include <cstdlib>

namespace qpx_fuzz {

inline void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace qpx_fuzz
