#pragma once
// The settings archive in the updater's tests: the bytes an object writes to a fresh archive,
// and an object read back from bytes.

#include <cstdint>
#include <vector>

#include "mfc/archive.h"

namespace archivetest {

using Bytes = std::vector<std::uint8_t>;

// Appends a little-endian 32-bit word, as the archive stores one.
inline void Le32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// What serialize(archive) writes, the archive closed.
template <class Serialize>
Bytes StoredBy(Serialize serialize)
{
    Bytes bytes;
    mfc::CArchive ar(bytes);
    serialize(ar);
    ar.Close();
    return bytes;
}

template <class Object>
Bytes Stored(Object& object)
{
    return StoredBy([&object](mfc::CArchive& ar) { object.Serialize(ar); });
}

// Runs serialize(archive) on an archive reading bytes; whether the archive stayed sound.
template <class Serialize>
bool LoadedBy(const Bytes& bytes, Serialize serialize)
{
    mfc::CArchive in(bytes.data(), bytes.size());
    serialize(in);
    return in.IsOk();
}

template <class Object>
bool Loaded(Object& object, const Bytes& bytes)
{
    return LoadedBy(bytes, [&object](mfc::CArchive& ar) { object.Serialize(ar); });
}

}  // namespace archivetest
