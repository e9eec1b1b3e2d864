#pragma once
// The copy of an INI file that an open batch reads and changes. It keeps the file's bytes as
// read, an index of its sections, and line lists only for the sections that writes touched, so
// a write costs about the size of the sections it names rather than of the file, and the text
// is built once, when the batch closes. Every change leaves the lines a single write leaves in
// the file (profile.h states the rules).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "profile_line.h"

namespace win::detail {

class ProfileEdit {
public:
    explicit ProfileEdit(std::string original);

    // The bytes it was made from.
    const std::string& Original() const { return original_; }
    // The bytes with every change applied.
    std::string Text() const;

    // Names and keys are trimmed by the caller; they match regardless of letter case.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Distinct section names, or key names of a section, in file order (first spelling), each
    // ended by NUL.
    std::string SectionNames() const;
    std::string KeyNames(std::string_view section) const;

    // Each returns whether the text changed.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

private:
    enum class End : std::uint8_t { None, Cr, Lf, CrLf };

    struct Line {
        std::size_t at = 0;      // content: offset in original_, or index in owned_
        std::size_t length = 0;  // content length in original_
        End end = End::None;
        bool owned = false;
    };

    // A section header and the lines up to the next one; blocks_[0] holds the lines before the
    // first header. A block keeps its range of original_ until a change needs its lines.
    struct Block {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool listed = false;  // lines holds its lines (begin and end no longer count)
        bool deleted = false;
        std::vector<Line> lines;
    };

    std::string_view Content(const Line& line) const;
    // The line of original_ that starts at pos, within a block ending at blockEnd; next gets
    // the offset of the line after it.
    Line LineAt(std::size_t pos, std::size_t blockEnd, std::size_t& next) const;
    // Calls visit(line) for each line of the block in order until it returns true; returns the
    // index of that line.
    template <typename Visit>
    std::optional<std::size_t> FindLine(const Block& block, Visit&& visit) const;
    std::optional<std::size_t> FindKey(const Block& block, std::string_view key) const;
    std::string_view HeaderName(const Block& block) const;
    const std::vector<std::size_t>* BlocksOf(std::string_view section) const;
    Block& Listed(std::size_t index);

    std::size_t Own(std::string text);
    // The file's line end (that of its first complete line; CR LF when it has none).
    End NewLine();
    // Gives a line without a complete end one, before something is put after it.
    static void Complete(Line& line, End newLine);
    void CompleteLastLine(End newLine);

    std::string original_;
    std::vector<std::string> owned_;  // contents of lines that writes made or changed
    std::vector<Block> blocks_;
    // Blocks of each section by folded name, in file order; a deleted section has none.
    std::unordered_map<std::string, std::vector<std::size_t>> sections_;
    std::optional<End> newLine_;  // known until a section is deleted
};

}  // namespace win::detail
