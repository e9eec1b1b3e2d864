#pragma once
// How the profile functions read one line of an INI file (its content, without the line end).
// The parsed copies of files and a batch's edited copy both use it, so that they agree on what
// is a section, a key and a value.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "detail.h"

namespace win::detail {

enum class LineKind : std::uint8_t { Other, Section, Key };

struct LineShape {
    LineKind kind = LineKind::Other;
    std::string_view name;    // section or key name, trimmed; a view into the content
    std::size_t valueAt = 0;  // Key: offset in the content just after "="
};

// ";" starts a comment only as the first non-blank character; a "[" line without a later "]"
// is neither a section nor a key.
inline LineShape ShapeOfLine(std::string_view content)
{
    LineShape shape;
    const std::string_view trimmed = TrimBlanks(content);
    if (trimmed.empty() || trimmed.front() == ';')
        return shape;
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            shape.kind = LineKind::Section;
            shape.name = TrimBlanks(trimmed.substr(1, close - 1));
        }
        return shape;
    }
    const std::size_t eq = content.find('=');
    if (eq == std::string_view::npos)
        return shape;
    shape.kind = LineKind::Key;
    shape.name = TrimBlanks(content.substr(0, eq));
    shape.valueAt = eq + 1;
    return shape;
}

// The value a key line gives: trimmed, and one pair of enclosing quotes removed.
inline std::string_view ValueOfLine(std::string_view content, std::size_t valueAt)
{
    std::string_view value = TrimBlanks(content.substr(valueAt));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// Where a write puts the new value of a key line: after "=" and the blanks that follow it, so
// that the spelling of the key and the text up to the value stay.
inline std::size_t ValueStartOfLine(std::string_view content, std::size_t valueAt)
{
    while (valueAt < content.size() && (content[valueAt] == ' ' || content[valueAt] == '\t'))
        ++valueAt;
    return valueAt;
}

}  // namespace win::detail
