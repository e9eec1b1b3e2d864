#pragma once
// Power conversions between W and dBm, one value or a whole array, and cutting a sub-range
// out of an array.

#include <span>
#include <vector>

#include "runtime/basic.h"

namespace sentavo::SpecialCalc {

using runtime::Long;

// Level in dBm of a power in W; any power of 0 or below counts as 1e-100 W (-970 dBm).
double PowerWTodBm(double powerW);
// Power in W of a level in dBm.
double PowerdBmToW(double leveldBm);
// Every element replaced by the level of its magnitude (a negative power gives the level of
// its absolute value, 0 gives -970 dBm).
void ArrayWTodBm(std::span<double> values);

// destination = source[start .. start + count - 1], cut at the end of the source, indexed
// from 0. A start outside the source or a count below 1 gives an empty destination.
template <class T>
void ArrayGetRange(const std::vector<T>& source, Long start, Long count, std::vector<T>& destination)
{
    std::vector<T> result;
    if (start >= 0 && count >= 1 && static_cast<std::size_t>(start) < source.size()) {
        long long last = static_cast<long long>(start) + count - 1;
        const long long upper = static_cast<long long>(source.size()) - 1;
        if (last > upper) last = upper;
        result.assign(source.begin() + start, source.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    }
    destination = std::move(result);
}

}  // namespace sentavo::SpecialCalc
