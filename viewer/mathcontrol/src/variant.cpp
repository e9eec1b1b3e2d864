/*
 * Compares variant arrays, flattens nested rows into a matrix and reads numbers out of variants
 * and text. Variant::Number switches on the held type and passes strings on to NumericText, which
 * accepts plain decimal notation and nothing else. A value with no numeric reading comes back as
 * an empty optional instead of an error, so the choice of status is left to the caller.
 */
#include "mathcontrol/variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace mathcontrol {

bool VariantArray::operator==(const VariantArray& other) const
{
    return lower == other.lower && values == other.values;
}

DoubleMatrix::DoubleMatrix(Long firstRow, Long firstCol, const std::vector<std::vector<double>>& rowsData)
    : lower1(firstRow), lower2(firstCol), rows(static_cast<std::int64_t>(rowsData.size()))
{
    // Rows of unequal length are cut to the shortest, so that data is a full rows by cols block
    // stored row after row: {{1, 2, 3}, {4, 5}} gives cols 2 and data 1, 2, 4, 5.
    std::size_t width = rowsData.empty() ? 0 : rowsData.front().size();
    for (const auto& r : rowsData) width = std::min(width, r.size());
    cols = static_cast<std::int64_t>(width);
    data.reserve(rowsData.size() * width);
    for (const auto& r : rowsData) data.insert(data.end(), r.begin(), r.begin() + static_cast<std::ptrdiff_t>(width));
}

std::optional<double> NumericText(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);

    // from_chars takes no leading plus, so the sign comes off here and is put back on the result.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Check the whole form first: from_chars alone would also take "inf", "nan" and hex.
    std::size_t pos = 0, digits = 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (pos < text.size() && isDigit(text[pos])) ++pos, ++digits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && isDigit(text[pos])) ++pos, ++digits;
    }
    if (digits == 0) return std::nullopt;
    bool negativeExponent = false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negativeExponent = text[pos++] == '-';
        std::size_t expDigits = 0;
        while (pos < text.size() && isDigit(text[pos])) ++pos, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value unset when out of range, so the exponent's sign tells the direction:
    // "1e-400" gives 0, "1e400" an infinity.
    if (ec == std::errc::result_out_of_range) {
        // Too small reads as 0, too large as an infinity that later arithmetic reports as overflow.
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<double> Variant::Number() const
{
    switch (Type()) {
    // Empty counts as 0, whereas types without a case here, such as arrays, have no number.
    case VarType::Empty: return 0.0;
    case VarType::Integer: return static_cast<double>(*AsInteger());
    case VarType::Long: return static_cast<double>(*AsLong());
    case VarType::Double: return *AsDouble();
    case VarType::String: return NumericText(*AsString());
    default: return std::nullopt;
    }
}

}  // namespace mathcontrol
