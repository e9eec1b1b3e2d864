/*
 * Converts typed values to INI text and back on top of the profile functions. A read hands the
 * default over as text, so a missing key and a present one pass through the same parsing, and the
 * type hint decides what that parsing yields. IniExchange adds the field's own type: the
 * FieldValue specialisations return nullopt for a value that does not fit, which triggers the
 * fallback to the default. Nothing is remembered between calls.
 */
#include "settings/ini_io.h"

#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

#include <fcntl.h>
#include <unistd.h>

#include "win/path.h"
#include "win/profile.h"
#include "platform/ascii.h"
#include "win/regular_file.h"

namespace sentavo {

namespace {

constexpr win::DWORD kReadBufferSize = 750;

// The value's invariant text form as the reader's default: numbers with their sign blank
// (" 3", "-30", " .1"), Booleans as "True"/"False".
std::string DefaultText(const IniValue& v)
{
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            // Float has its own branch because widening 0.1f to double first would bring out
            // digits such as .10000000149; Integer, Long and double share the last branch.
            if constexpr (std::is_same_v<T, std::string>) return x;
            else if constexpr (std::is_same_v<T, bool>) return x ? "True" : "False";
            else if constexpr (std::is_same_v<T, float>) return runtime::StrSingle(x);
            else return runtime::Str(static_cast<double>(x));
        },
        v);
}

std::string WriteText(const IniValue& v)
{
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) return x;
            else if constexpr (std::is_same_v<T, bool>) return x ? "1" : "0";
            else if constexpr (std::is_same_v<T, float>) {
                std::string s = runtime::StrSingle(x);
                // The blank standing for a plus sign is dropped, so 3 is written as "3" and not "
                // 3".
                if (!s.empty() && s.front() == ' ') s.erase(0, 1);
                return s;
            } else return runtime::StrTrim(static_cast<double>(x));
        },
        v);
}

// Upper-casing also lets the "True" that DefaultText makes of a Boolean default read back as True.
// Blanks are not removed, so " 1" is False.
bool IsTrueText(std::string text)
{
    text = platform::AsciiUpper(text);
    return text == "1" || text == "WAHR" || text == "TRUE";
}

// The value as a number, or nullopt for a text.
std::optional<double> AsNumber(const IniValue& v)
{
    return std::visit(
        [](const auto& x) -> std::optional<double> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) return std::nullopt;
            else if constexpr (std::is_same_v<T, bool>) return x ? -1.0 : 0.0;
            else return static_cast<double>(x);
        },
        v);
}

// Texts are parsed here, before AsNumber could answer nullopt for them; a text without a number
// therefore becomes 0 and not a misfit.
std::optional<double> AsFieldNumber(const IniValue& v)
{
    if (const auto* s = std::get_if<std::string>(&v)) return ReadInvariantNumber(*s);
    return AsNumber(v);
}

// A value read (or a default) as a field of the given type, or nullopt when it does not fit.
template <class Field>
std::optional<Field> FieldValue(const IniValue& v);

template <>
std::optional<Integer> FieldValue<Integer>(const IniValue& v)
{
    const auto d = AsFieldNumber(v);
    // The range check lies in ToInteger: 100000 gives nullopt, and IniExchange then turns to the
    // default.
    return d ? runtime::ToInteger(*d) : std::nullopt;
}

template <>
std::optional<Long> FieldValue<Long>(const IniValue& v)
{
    const auto d = AsFieldNumber(v);
    return d ? runtime::ToLong(*d) : std::nullopt;
}

template <>
std::optional<double> FieldValue<double>(const IniValue& v)
{
    const auto d = AsFieldNumber(v);
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
}

template <>
std::optional<bool> FieldValue<bool>(const IniValue& v)
{
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* s = std::get_if<std::string>(&v)) return IsTrueText(*s);
    // Texts have returned above, so AsNumber holds a value here; any number other than 0 is True.
    return *AsNumber(v) != 0.0;
}

}  // namespace

double ReadInvariantNumber(std::string_view text)
{
    return runtime::Val(text);
}

IniValue IniReadValue(std::string_view fileName, std::string_view section, std::string_view key,
                      const IniValue& defaultValue, const IniValue& typeHint)
{
    const std::string sectionText(section), keyText(key), fileText(fileName);
    const std::string defaultText = DefaultText(defaultValue);
    char buffer[kReadBufferSize] = {};
    const win::DWORD copied =
        win::GetPrivateProfileString(sectionText.c_str(), keyText.c_str(), defaultText.c_str(), buffer,
                                     kReadBufferSize, fileText.c_str());
    // The returned count sets the length, capped at 749 so that the buffer's last place stays with
    // the terminator.
    const std::string text(buffer, copied < kReadBufferSize ? copied : kReadBufferSize - 1);

    // The hint alone picks the result type, whatever type the default has. An empty text falls
    // through the same conversions and gives False, "" or 0.
    if (std::holds_alternative<bool>(typeHint)) return IsTrueText(text);
    if (std::holds_alternative<std::string>(typeHint)) return text;
    return ReadInvariantNumber(text);
}

std::string IniReadProblem(std::string_view fileName)
{
    // The file is opened only to learn whether that works, and closed at once without reading.
    const int fd = win::OpenRegularFile(win::MapPath(fileName), O_RDONLY);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    // A missing file is no problem to report, since it reads as one without sections.
    return errno == ENOENT ? std::string() : win::FileErrorText(errno);
}

void IniWriteValue(std::string_view fileName, std::string_view section, std::string_view key,
                   const IniValue& value)
{
    win::WritePrivateProfileString(section, key, WriteText(value), fileName);
}

template <class Field>
void IniExchange(std::string_view fileName, std::string_view section, std::string_view key, Field& value,
                 Long direction, const IniValue& defaultValue)
{
    switch (direction) {
    case kIniReset:
        // A default that does not fit the field leaves it unchanged.
        if (auto v = FieldValue<Field>(defaultValue)) value = *v;
        break;
    case kIniRead: {
        // The default serves as its own type hint, so its type must suit the field: a text default
        // would bring the value back as text.
        const IniValue read = IniReadValue(fileName, section, key, defaultValue, defaultValue);
        // Two steps of fallback: with "100000" in the file and a default of 5, an Integer field
        // fails the first conversion and takes 5. If the default does not fit either, the field
        // keeps its old value.
        if (auto v = FieldValue<Field>(read)) value = *v;
        else if (auto d = FieldValue<Field>(defaultValue)) value = *d;
        break;
    }
    case kIniWrite:
        // Wrapping the field fixes the text form by its type: a bool is written as "1" or "0", a
        // double without a leading blank.
        IniWriteValue(fileName, section, key, IniValue(value));
        break;
    default:
        break;
    }
}

// The template's body exists only in this file, so a further field type needs a FieldValue
// specialisation, a line here and an extern declaration in the header.
template void IniExchange(std::string_view, std::string_view, std::string_view, Integer&, Long, const IniValue&);
template void IniExchange(std::string_view, std::string_view, std::string_view, Long&, Long, const IniValue&);
template void IniExchange(std::string_view, std::string_view, std::string_view, double&, Long, const IniValue&);
template void IniExchange(std::string_view, std::string_view, std::string_view, bool&, Long, const IniValue&);

}  // namespace sentavo
