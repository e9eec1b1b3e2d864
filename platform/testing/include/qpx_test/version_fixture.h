#pragma once
// Byte fixtures for version records: little-endian words written one by one, and a minimal
// 64-bit ELF file holding one data section. Header-only.

#include <cstdint>
#include <string>

namespace qpx_test {

struct Bytes {
    std::string b;
    Bytes& U16(unsigned v)
    {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    Bytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32)); }
    Bytes& Str(const std::string& s)
    {
        U16(static_cast<unsigned>(s.size()));
        b += s;
        return *this;
    }
    Bytes& Raw(const std::string& s)
    {
        b += s;
        return *this;
    }
};

// A minimal 64-bit ELF file: a null section, the name table and one data section.
inline std::string Elf(const std::string& sectionName, const std::string& data, std::uint32_t type = 1)
{
    const std::string names = std::string("\0.shstrtab\0", 11) + sectionName + '\0';
    const std::uint64_t namesAt = 64, dataAt = namesAt + names.size(), shoff = dataAt + data.size();
    Bytes e;
    e.Raw(std::string("\x7f" "ELF\x02\x01\x01", 7)).Raw(std::string(9, '\0'));
    e.U16(3).U16(62).U32(1).U64(0).U64(0).U64(shoff).U32(0).U16(64).U16(56).U16(0).U16(64).U16(3).U16(1);
    e.Raw(names).Raw(data);
    auto header = [&](std::uint32_t name, std::uint32_t t, std::uint64_t off, std::uint64_t size) {
        e.U32(name).U32(t).U64(0).U64(0).U64(off).U64(size).U32(0).U32(0).U64(1).U64(0);
    };
    header(0, 0, 0, 0);
    header(1, 3, namesAt, names.size());
    header(11, type, dataAt, data.size());
    return e.b;
}

}  // namespace qpx_test
