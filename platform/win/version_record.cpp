/*
 * Finds a version record inside a 64-bit ELF library and decodes it, without loading the library.
 * ReadVersionRecord takes the whole file into memory, FindVersionRecord walks the section table to
 * the section named kVersionSection, and ParseVersionRecord decodes that section's bytes. Offsets
 * and lengths from the file are checked before use, and a failed check ends in nullopt without a
 * reason. The functions share no state; each Reader keeps its own position.
 */
#include "win/version_record.h"

#include <fstream>
#include <iterator>

namespace win {

namespace {

// Little-endian reads with bounds checks: each returns false past the end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool U16(std::uint16_t& v) { return Uint(v, 2); }
    bool U32(std::uint32_t& v) { return Uint(v, 4); }
    bool U64(std::uint64_t& v) { return Uint(v, 8); }
    bool Text(std::size_t n, std::string& out)
    {
        if (n > bytes_.size() - at_)
            return false;
        out.assign(bytes_.substr(at_, n));
        at_ += n;
        return true;
    }
    bool Seek(std::uint64_t at)
    {
        if (at > bytes_.size())
            return false;
        at_ = static_cast<std::size_t>(at);
        return true;
    }

private:
    // n must not exceed the size of T. The lowest byte comes first: BD 04 EF FE gives 0xFEEF04BD.
    // On failure neither v nor the position changes.
    template <class T>
    bool Uint(T& v, std::size_t n)
    {
        if (n > bytes_.size() - at_)
            return false;
        v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = static_cast<T>(v | (static_cast<T>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i)));
        at_ += n;
        return true;
    }
    std::string_view bytes_;
    // Never beyond bytes_.size(), since Seek and the reads check before moving it; the
    // subtractions in Text and Uint rely on this not to wrap around.
    std::size_t at_ = 0;
};

// Compares by subtraction because offset + length could overflow 64 bits and seem to fit. With
// size 100, offset 90 allows a length of at most 10.
bool InFile(std::uint64_t offset, std::uint64_t length, std::size_t size)
{
    return offset <= size && length <= size - offset;
}

}  // namespace

std::optional<VersionRecord> ParseVersionRecord(std::string_view bytes)
{
    Reader r(bytes);
    VersionRecord rec;
    FixedFileInfo& f = rec.fixed;
    for (std::uint32_t* v : {&f.signature, &f.strucVersion, &f.fileVersionMS, &f.fileVersionLS, &f.productVersionMS,
                             &f.productVersionLS, &f.fileFlagsMask, &f.fileFlags, &f.fileOS, &f.fileType,
                             &f.fileSubtype, &f.fileDateMS, &f.fileDateLS})
        if (!r.U32(*v))
            return std::nullopt;
    if (f.signature != kVersionSignature)
        return std::nullopt;
    std::uint16_t count = 0;
    if (!r.U16(rec.language) || !r.U16(rec.codePage) || !r.U16(count))
        return std::nullopt;
    // Each pair is a 16-bit length and name, then a 16-bit length and value. A count larger than
    // the pairs present fails the whole record; bytes after the last pair are ignored.
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint16_t n = 0;
        std::string name, value;
        if (!r.U16(n) || !r.Text(n, name) || !r.U16(n) || !r.Text(n, value))
            return std::nullopt;
        rec.strings.emplace(std::move(name), std::move(value));  // the first of twins counts
    }
    return rec;
}

std::optional<VersionRecord> FindVersionRecord(std::string_view file)
{
    // 64-bit little-endian ELF only: the libraries are built for this machine.
    if (file.size() < 64 || file.substr(0, 4) != "\x7f" "ELF" || file[4] != 2 || file[5] != 1)
        return std::nullopt;
    Reader r(file);
    std::uint64_t shoff = 0;
    std::uint16_t shentsize = 0, shnum = 0, shstrndx = 0;
    if (!r.Seek(0x28) || !r.U64(shoff) || !r.Seek(0x3A) || !r.U16(shentsize) || !r.U16(shnum) || !r.U16(shstrndx))
        return std::nullopt;
    // Headers may be longer than 64 bytes, as shentsize is the stride, but not shorter. The
    // product is taken in 64 bits so that it cannot overflow, and shstrndx >= shnum also refuses
    // an empty table.
    if (shentsize < 64 || shstrndx >= shnum || !InFile(shoff, std::uint64_t{shentsize} * shnum, file.size()))
        return std::nullopt;

    struct Section {
        std::uint32_t name = 0, type = 0;
        std::uint64_t offset = 0, size = 0;
    };
    // Reads name and type at the start of header i, then jumps to 0x18, where offset and size
    // follow each other.
    auto section = [&](std::uint16_t i) -> std::optional<Section> {
        Section s;
        Reader h(file);
        if (!h.Seek(shoff + std::uint64_t{shentsize} * i) || !h.U32(s.name) || !h.U32(s.type) ||
            !h.Seek(shoff + std::uint64_t{shentsize} * i + 0x18) || !h.U64(s.offset) || !h.U64(s.size))
            return std::nullopt;
        return s;
    };
    const auto names = section(shstrndx);
    if (!names || !InFile(names->offset, names->size, file.size()))
        return std::nullopt;
    const std::string_view nameTable = file.substr(static_cast<std::size_t>(names->offset),
                                                   static_cast<std::size_t>(names->size));
    const std::string_view wanted(kVersionSection);
    for (std::uint16_t i = 0; i < shnum; ++i) {
        const auto s = section(i);
        // A bad name offset skips only this section; the wanted one may still follow.
        if (!s || s->name >= nameTable.size())
            continue;
        std::string_view name = nameTable.substr(s->name);
        // Without a closing zero byte, find gives npos and the name runs to the end of the table.
        name = name.substr(0, name.find('\0'));
        if (name != wanted)
            continue;
        constexpr std::uint32_t kNoBits = 8;
        // A section of this type takes no space in the file, so its offset and size describe no
        // bytes to parse. The first section with the wanted name decides: if it is unusable, no
        // later one is tried.
        if (s->type == kNoBits || !InFile(s->offset, s->size, file.size()))
            return std::nullopt;
        return ParseVersionRecord(
            file.substr(static_cast<std::size_t>(s->offset), static_cast<std::size_t>(s->size)));
    }
    return std::nullopt;
}

std::optional<VersionRecord> ReadVersionRecord(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return FindVersionRecord(bytes);
}

}  // namespace win
