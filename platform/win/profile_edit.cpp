/*
 * Edits the text of an INI-style file in memory and leaves untouched lines as they were. The
 * constructor cuts the text into blocks, one for the lines before the first header and one for
 * each header, and indexes the latter by folded section name. A block stays a byte range of
 * original_ until an edit needs its lines; then it becomes a list whose texts lie in original_ or
 * owned_. Lookups and edits go from the index to the blocks, and Text joins what remains in block
 * order.
 */
#include "profile_edit.h"

#include <unordered_set>
#include <utility>

namespace win::detail {

namespace {

constexpr std::string_view kBlanks = " \t";

}  // namespace

ProfileEdit::ProfileEdit(std::string original) : original_(std::move(original))
{
    blocks_.emplace_back();  // the lines before the first header
    std::size_t pos = 0;
    while (pos < original_.size()) {
        std::size_t next = 0;
        const Line line = LineAt(pos, original_.size(), next);
        const std::string_view content = Content(line);
        // Only a line that starts with "[" can be a header; most lines are not looked at further.
        const std::size_t first = content.find_first_not_of(kBlanks);
        if (first != std::string_view::npos && content[first] == '[') {
            const LineShape shape = ShapeOfLine(content);
            if (shape.kind == LineKind::Section) {
                blocks_.back().end = pos;
                Block block;
                block.begin = pos;
                blocks_.push_back(std::move(block));
                sections_[FoldCase(shape.name)].push_back(blocks_.size() - 1);
            }
        }
        pos = next;
    }
    blocks_.back().end = original_.size();
}

// line.at is an index into owned_ for an owned line and a byte offset into original_ otherwise.
// The view borrows that storage, so copy it before replacing the text.
std::string_view ProfileEdit::Content(const Line& line) const
{
    if (line.owned)
        return owned_[line.at];
    return std::string_view(original_.data() + line.at, line.length);
}

// Splits off the line at pos and sets next to the start of the following one. For "a=1\r\n" at 0,
// the LF is at 4, so next is 5, length is 3 and the end is CrLf. A CR elsewhere in the line stays
// part of its content.
ProfileEdit::Line ProfileEdit::LineAt(std::size_t pos, std::size_t blockEnd, std::size_t& next) const
{
    Line line;
    line.at = pos;
    const std::size_t lf = original_.find('\n', pos);
    if (lf == std::string::npos || lf >= blockEnd) {
        // The last line of the file: a lone CR ends it, or nothing.
        next = blockEnd;
        const bool cr = blockEnd > pos && original_[blockEnd - 1] == '\r';
        line.length = blockEnd - pos - (cr ? 1 : 0);
        line.end = cr ? End::Cr : End::None;
    } else {
        next = lf + 1;
        const bool cr = lf > pos && original_[lf - 1] == '\r';
        line.length = lf - pos - (cr ? 1 : 0);
        line.end = cr ? End::CrLf : End::Lf;
    }
    return line;
}

// Visits lines in order until visit returns true and gives that line's index. The count is the
// same for a byte range and a list, so an index found before Listed is still right after it.
template <typename Visit>
std::optional<std::size_t> ProfileEdit::FindLine(const Block& block, Visit&& visit) const
{
    if (block.deleted)
        return std::nullopt;
    if (block.listed) {
        for (std::size_t i = 0; i < block.lines.size(); ++i)
            if (visit(block.lines[i]))
                return i;
        return std::nullopt;
    }
    std::size_t index = 0;
    for (std::size_t pos = block.begin; pos < block.end; ++index) {
        // pos is passed both by value and as the output, so LineAt works from its own copy while
        // it moves pos on.
        if (visit(LineAt(pos, block.end, pos)))
            return index;
    }
    return std::nullopt;
}

std::optional<std::size_t> ProfileEdit::FindKey(const Block& block, std::string_view key) const
{
    return FindLine(block, [&](const Line& line) {
        const LineShape shape = ShapeOfLine(Content(line));
        return shape.kind == LineKind::Key && EqualNoCase(shape.name, key);
    });
}

// Needs a block that has a header and is not deleted: block 0 has none, and a deleted block has
// lost its lines.
std::string_view ProfileEdit::HeaderName(const Block& block) const
{
    if (block.listed)
        return ShapeOfLine(Content(block.lines.front())).name;
    std::size_t next = 0;
    return ShapeOfLine(Content(LineAt(block.begin, block.end, next))).name;
}

const std::vector<std::size_t>* ProfileEdit::BlocksOf(std::string_view section) const
{
    const auto it = sections_.find(FoldCase(section));
    return it == sections_.end() || it->second.empty() ? nullptr : &it->second;
}

// Turns a byte range into lines on first use; later calls return the same list. Each line keeps
// its original end, so this alone does not change what Text returns.
ProfileEdit::Block& ProfileEdit::Listed(std::size_t index)
{
    Block& block = blocks_[index];
    if (!block.listed) {
        for (std::size_t pos = block.begin; pos < block.end;)
            block.lines.push_back(LineAt(pos, block.end, pos));
        block.listed = true;
    }
    return block;
}

// Entries are never removed from owned_, so the returned index stays valid even when its line is
// deleted.
std::size_t ProfileEdit::Own(std::string text)
{
    owned_.push_back(std::move(text));
    return owned_.size() - 1;
}

// Takes the line end of the first surviving line that ends in LF or CRLF, and CRLF if there is
// none. The answer is cached until a section is deleted.
ProfileEdit::End ProfileEdit::NewLine()
{
    if (newLine_)
        return *newLine_;
    newLine_ = End::CrLf;
    for (const Block& block : blocks_) {
        if (block.deleted)
            continue;
        if (block.listed) {
            for (const Line& line : block.lines)
                if (line.end == End::Lf || line.end == End::CrLf)
                    return *(newLine_ = line.end);
            continue;
        }
        // The search may run past this block, so a hit counts only if it lies before block.end.
        const std::size_t lf = original_.find('\n', block.begin);
        if (lf != std::string::npos && lf < block.end)
            return *(newLine_ = (lf > block.begin && original_[lf - 1] == '\r') ? End::CrLf : End::Lf);
    }
    return *newLine_;
}

// Makes sure another line can follow this one. A lone CR gains an LF whatever newLine says,
// because the CR is already there; complete lines keep their own end.
void ProfileEdit::Complete(Line& line, End newLine)
{
    if (line.end == End::None)
        line.end = newLine;
    else if (line.end == End::Cr)
        line.end = End::CrLf;
}

void ProfileEdit::CompleteLastLine(End newLine)
{
    // Goes backwards past deleted and empty blocks to the last line that Text will write.
    for (std::size_t i = blocks_.size(); i-- > 0;) {
        Block& block = blocks_[i];
        if (block.deleted)
            continue;
        if (block.listed) {
            if (block.lines.empty())
                continue;
            Complete(block.lines.back(), newLine);
            return;
        }
        if (block.begin == block.end)
            continue;
        // Only the file's own last line can lack a line end.
        if (block.end == original_.size() && original_.back() != '\n')
            Complete(Listed(i).lines.back(), newLine);
        return;
    }
}

std::optional<std::string> ProfileEdit::Value(std::string_view section, std::string_view key) const
{
    const std::vector<std::size_t>* blocks = BlocksOf(section);
    if (!blocks)
        return std::nullopt;
    std::optional<std::string> value;
    for (const std::size_t index : *blocks) {
        FindLine(blocks_[index], [&](const Line& line) {
            const std::string_view content = Content(line);
            const LineShape shape = ShapeOfLine(content);
            if (shape.kind != LineKind::Key || !EqualNoCase(shape.name, key))
                return false;
            // An empty value still fills the optional, so the first matching key ends the search
            // even when nothing follows its "=".
            value = std::string(ValueOfLine(content, shape.valueAt));
            return true;
        });
        if (value)
            break;
    }
    return value;
}

std::string ProfileEdit::SectionNames() const
{
    std::string list;
    for (std::size_t i = 1; i < blocks_.size(); ++i) {
        if (blocks_[i].deleted)
            continue;
        const std::string_view name = HeaderName(blocks_[i]);
        const std::vector<std::size_t>* same = BlocksOf(name);
        // Lists a name only at its first block, in that header's spelling. Headers [A], [B], [a]
        // give "A\0B\0", as the third folds to the same entry as the first. No extra null closes
        // the list.
        if (same && same->front() == i) {
            list.append(name);
            list.push_back('\0');
        }
    }
    return list;
}

std::string ProfileEdit::KeyNames(std::string_view section) const
{
    std::string list;
    const std::vector<std::size_t>* blocks = BlocksOf(section);
    if (!blocks)
        return list;
    std::unordered_set<std::string> seen;
    for (const std::size_t index : *blocks)
        FindLine(blocks_[index], [&](const Line& line) {
            const LineShape shape = ShapeOfLine(Content(line));
            if (shape.kind == LineKind::Key && seen.insert(FoldCase(shape.name)).second) {
                list.append(shape.name);
                list.push_back('\0');
            }
            // Returning false keeps the walk going through the whole block; seen spans all blocks
            // of the section, so a repeated key is listed once.
            return false;
        });
    return list;
}

// Changes the first matching key in block order, the same line Value reads, and otherwise adds
// one. Returns false only when the text already holds this value.
bool ProfileEdit::Set(std::string_view section, std::string_view key, std::string_view value)
{
    const std::vector<std::size_t>* blocks = BlocksOf(section);
    if (blocks)
        for (const std::size_t index : *blocks) {
            const std::optional<std::size_t> at = FindKey(blocks_[index], key);
            if (!at)
                continue;
            Line& line = Listed(index).lines[*at];
            const std::string_view content = Content(line);
            const std::size_t keep = ValueStartOfLine(content, ShapeOfLine(content).valueAt);
            // Compares the raw rest of the line, not the result of ValueOfLine, so a difference in
            // the stored form alone still causes a rewrite.
            if (content.substr(keep) == value)
                return false;
            std::string changed;
            changed.reserve(keep + value.size());
            // The text before the value is kept as written. The new string is built in full first
            // because content may point into the owned_ entry that is replaced next.
            changed.append(content.substr(0, keep)).append(value);
            if (line.owned) {
                owned_[line.at] = std::move(changed);
            } else {
                line.at = Own(std::move(changed));
                line.owned = true;
            }
            return true;
        }

    const End newLine = NewLine();
    std::string entry;
    entry.reserve(key.size() + 1 + value.size());
    entry.append(key).append("=").append(value);
    Line added;
    added.end = newLine;
    added.owned = true;
    if (blocks) {
        // After the last key of the first block of the section, or right after its header.
        Block& block = Listed(blocks->front());
        std::size_t after = 0;
        for (std::size_t i = 1; i < block.lines.size(); ++i)
            if (ShapeOfLine(Content(block.lines[i])).kind == LineKind::Key)
                after = i;
        // The line before the new one may be the file's last and lack an end; without this the
        // entry would run on in the same line.
        Complete(block.lines[after], newLine);
        added.at = Own(std::move(entry));
        block.lines.insert(block.lines.begin() + static_cast<std::ptrdiff_t>(after + 1), added);
        return true;
    }

    // A new section at the end of the file.
    CompleteLastLine(newLine);
    Block block;
    block.listed = true;
    std::string header;
    header.reserve(section.size() + 2);
    header.append("[").append(section).append("]");
    added.at = Own(std::move(header));
    block.lines.push_back(added);
    added.at = Own(std::move(entry));
    block.lines.push_back(added);
    blocks_.push_back(std::move(block));
    sections_[FoldCase(section)] = {blocks_.size() - 1};
    return true;
}

// Removes every match in every block of the section. Leaving a later duplicate would make Value
// return it once the first was gone. Headers are not key lines, so they stay.
bool ProfileEdit::DeleteKey(std::string_view section, std::string_view key)
{
    const std::vector<std::size_t>* blocks = BlocksOf(section);
    if (!blocks)
        return false;
    bool changed = false;
    for (const std::size_t index : *blocks) {
        // Blocks without the key are skipped before Listed, so they remain plain byte ranges.
        if (!FindKey(blocks_[index], key))
            continue;
        std::erase_if(Listed(index).lines, [&](const Line& line) {
            const LineShape shape = ShapeOfLine(Content(line));
            return shape.kind == LineKind::Key && EqualNoCase(shape.name, key);
        });
        changed = true;
    }
    return changed;
}

bool ProfileEdit::DeleteSection(std::string_view section)
{
    const auto it = sections_.find(FoldCase(section));
    if (it == sections_.end() || it->second.empty())
        return false;
    for (const std::size_t index : it->second) {
        Block& block = blocks_[index];
        // The block is only marked, not erased from blocks_, because sections_ holds indices that
        // would shift.
        block.deleted = true;
        std::vector<Line>().swap(block.lines);
    }
    // Erased after the loop, which still reads the index list. A later Set then finds no section
    // and appends a new one at the end.
    sections_.erase(it);
    // The file's first complete line may have gone (a key line never is that line: its header
    // comes first).
    newLine_.reset();
    return true;
}

std::string ProfileEdit::Text() const
{
    // Indexed by the numeric value of End, so the order here must match the enumerators.
    static constexpr std::string_view kEnds[] = {"", "\r", "\n", "\r\n"};
    const auto endText = [](End end) { return kEnds[static_cast<std::size_t>(end)]; };
    // Measured first, so that the text is allocated once.
    std::size_t size = 0;
    for (const Block& block : blocks_) {
        if (block.deleted)
            continue;
        if (!block.listed)
            size += block.end - block.begin;
        else
            for (const Line& line : block.lines)
                size += Content(line).size() + endText(line.end).size();
    }
    std::string text;
    text.reserve(size);
    for (const Block& block : blocks_) {
        if (block.deleted)
            continue;
        if (!block.listed) {
            // An unlisted block is copied byte for byte, line ends included.
            text.append(original_, block.begin, block.end - block.begin);
            continue;
        }
        for (const Line& line : block.lines)
            text.append(Content(line)).append(endText(line.end));
    }
    return text;
}

}  // namespace win::detail
