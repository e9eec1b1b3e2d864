#pragma once
// A window's own settings values in the settings archive: written in order, and read back into
// scratch copies that take effect together only while the archive is sound, so a damaged file
// leaves the values the window had.

#include <tuple>
#include <type_traits>

#include "mfc/archive.h"

namespace updater {

template <class... T>
void SerializeValues(mfc::CArchive& ar, T&... values)
{
    if (ar.IsStoring()) {
        (ar << ... << values);
        return;
    }
    std::tuple<std::remove_cvref_t<T>...> read{};
    std::apply([&ar](auto&... value) { (ar >> ... >> value); }, read);
    ar.Commit([read, &values...] { std::tie(values...) = read; });
}

}  // namespace updater
