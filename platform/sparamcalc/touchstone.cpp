/*
 * Turns the text of a two-port Touchstone file, and of an uncertainty file that goes with it, into
 * numbers, and refuses what it cannot take with a FileError. Both readers draw lines from Lines,
 * split them with Tokens and convert them with Numbers. In ReadTouchstone the option line sets the
 * format and unit that Value and HzAsFloat then apply to the data lines. It has to run first,
 * because ReadUncertainties checks its rows against the unit and frequencies of the resulting
 * TwoPort.
 */
#include "sparamcalc/touchstone.h"

#include "platform/ascii.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace sparamcalc {

FileError::FileError(const std::string& file, int line, const std::string& what)
    : std::runtime_error(line > 0 ? file + ", line " + std::to_string(line) + ": " + what : file + ": " + what),
      line_(line)
{
}

namespace {

// Lines without their comments and line ends, numbered from 1.
class Lines {
public:
    // Only a view is kept, so the text must outlive this object and the lines and tokens cut from
    // it.
    explicit Lines(std::string_view text) : text_(text) {}

    bool Next(std::string_view& line)
    {
        // After a final line end the position equals the size, so "a\n" is one line, not two.
        if (position_ >= text_.size())
            return false;
        std::size_t end = text_.find('\n', position_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(position_, end - position_);
        // Without a last line end this goes one past the size, which the test at the top of Next
        // also takes as the end.
        position_ = end + 1;
        // Counted before the comment is cut, so blank and comment-only lines keep the numbers in
        // step with an editor's.
        ++number_;
        if (const std::size_t bang = line.find('!'); bang != std::string_view::npos)
            line = line.substr(0, bang);
        return true;
    }
    // Stays at the last line once Next has returned false; 0 if there was no line.
    int Number() const { return number_; }

private:
    std::string_view text_;
    std::size_t position_ = 0;
    int number_ = 0;
};

bool Blank(char c)
{
    // Lines are cut at '\n' only, so the '\r' of a CR LF file is dropped here as a blank.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string_view> Tokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && Blank(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !Blank(line[i]))
            ++i;
        // Trailing blanks end with i equal to start. No empty token is stored, which the callers'
        // use of front() relies on.
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

std::optional<double> Number(std::string_view token)
{
    // from_chars takes no leading plus, so one is removed. "+-5" keeps its plus and is refused
    // instead of being read as -5.
    if (token.size() > 1 && token[0] == '+' && token[1] != '-')
        token.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must be used up: "0,5" stops at the comma after reading 0. from_chars also
    // accepts "inf" and "nan", hence the check for a finite value.
    if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The numbers of a data line; a token that is none is an error.
std::vector<double> Numbers(const std::vector<std::string_view>& tokens, const std::string& file, int line)
{
    std::vector<double> values;
    for (const std::string_view t : tokens) {
        const std::optional<double> v = Number(t);
        if (!v)
            throw FileError(file, line, "\"" + std::string(t) + "\" is not a number");
        values.push_back(*v);
    }
    return values;
}

enum class Format { RI, MA, DB };

struct Options {
    // These defaults, GHz and MA, hold for a file without an option line and for whatever its
    // option line leaves out.
    double unitHz = 1.0e9;
    Format format = Format::MA;
};

Options ReadOptions(const std::vector<std::string_view>& tokens, const std::string& file, int line)
{
    Options o;
    // Token 0 is the '#' mark. The options may come in any order, and a later unit or format
    // replaces an earlier one.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::string t = platform::AsciiUpper(tokens[i]);
        if (t == "HZ")
            o.unitHz = 1.0;
        else if (t == "KHZ")
            o.unitHz = 1.0e3;
        else if (t == "MHZ")
            o.unitHz = 1.0e6;
        else if (t == "GHZ")
            o.unitHz = 1.0e9;
        else if (t == "S")
            continue;
        else if (t == "Y" || t == "Z" || t == "H" || t == "G")
            throw FileError(file, line, t + "-parameters are not supported, only S-parameters");
        else if (t == "RI")
            o.format = Format::RI;
        else if (t == "MA")
            o.format = Format::MA;
        else if (t == "DB")
            o.format = Format::DB;
        else if (t == "R") {
            const std::optional<double> r = i + 1 < tokens.size() ? Number(tokens[i + 1]) : std::nullopt;
            if (!r)
                throw FileError(file, line, "R needs the reference resistance");
            // An exact comparison is enough: "50", "50.0" and "5e1" all parse to exactly 50.
            if (*r != 50.0)
                throw FileError(file, line, "reference resistance " + std::string(tokens[i + 1]) +
                                                " is not supported, only 50 Ohm");
            // Steps over the resistance, which would otherwise be taken as an unknown option.
            ++i;
        } else {
            throw FileError(file, line, "unknown option \"" + std::string(tokens[i]) + "\"");
        }
    }
    return o;
}

std::complex<double> Value(Format format, double a, double b)
{
    constexpr double kDegree = std::numbers::pi / 180.0;
    switch (format) {
    case Format::RI: return {a, b};
    case Format::MA: return std::polar(a, b * kDegree);
    // Decibels of a magnitude are 20 times its log10, so -6.0206 gives 10^-0.30103, about 0.5;
    // with an angle of 180 degrees the value is -0.5.
    case Format::DB: return std::polar(std::pow(10.0, a / 20.0), b * kDegree);
    }
    return {};
}

float HzAsFloat(double value, double unitHz, const std::string& file, int line)
{
    const double hz = value * unitHz;
    // Zero is allowed. The negated comparison would catch a NaN too, and the upper bound lies
    // below the largest float, so the cast cannot overflow.
    if (!(hz >= 0) || hz > 3.0e38)
        throw FileError(file, line, "frequency out of range");
    return static_cast<float>(hz);
}

}  // namespace

TwoPort ReadTouchstone(std::string_view text, const std::string& fileName)
{
    TwoPort result;
    Options options;
    bool optionsSeen = false;
    bool noise = false;
    // In the file's own unit and as double, unlike the stored float in Hz, so it compares directly
    // with values[0].
    double lastFrequency = 0;
    Lines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        const int number = lines.Number();
        const std::vector<std::string_view> tokens = Tokens(line);
        if (tokens.empty())
            continue;
        // Tested ahead of the noise check, so a version 2 keyword is refused even after the
        // S-parameters have ended.
        if (tokens[0].front() == '[')
            throw FileError(fileName, number, "Touchstone version 2 keywords are not supported");
        if (tokens[0].front() == '#') {
            if (optionsSeen)
                continue;  // only the first option line counts
            optionsSeen = true;
            // A copy, since a stuck mark is split in two: "#GHz" becomes "#" and "GHz", the layout
            // ReadOptions expects.
            std::vector<std::string_view> all = tokens;
            if (all[0].size() > 1) {  // "#GHz": the first option stuck to the mark
                all[0].remove_prefix(1);
                all.insert(all.begin(), std::string_view("#"));
            }
            options = ReadOptions(all, fileName, number);
            result.unitHz = options.unitHz;
            continue;
        }
        if (noise)
            continue;
        const std::vector<double> values = Numbers(tokens, fileName, number);
        // Must come before the count of 9: a noise line has five numbers and would be refused
        // there. An equal frequency ends the S-parameters too, and from then on data lines are not
        // even parsed.
        if (!result.points.empty() && values[0] <= lastFrequency) {
            noise = true;  // noise parameters follow the S-parameters
            continue;
        }
        if (values.size() != 9)
            throw FileError(fileName, number,
                            "expected 9 numbers (a two-port), found " + std::to_string(values.size()));
        TwoPortPoint p;
        p.frequencyHz = HzAsFloat(values[0], options.unitHz, fileName, number);
        // Frequencies that rise as double can still meet as float: 1.00000000001 and 1.00000000002
        // GHz both become 1e9. This keeps the stored ones strictly rising.
        if (!result.points.empty() && !(p.frequencyHz > result.points.back().frequencyHz))
            throw FileError(fileName, number, "frequency not above the previous one");
        // Pairs follow the frequency in file order; k = 2, for S12, takes values[5] and values[6].
        for (std::size_t k = 0; k < 4; ++k)
            p.s[k] = Value(options.format, values[1 + 2 * k], values[2 + 2 * k]);
        lastFrequency = values[0];
        result.points.push_back(p);
    }
    if (result.points.empty())
        throw FileError(fileName, 0, "no S-parameter data");
    return result;
}

std::vector<std::array<float, 4>> ReadUncertainties(std::string_view text, const std::string& fileName,
                                                     const TwoPort& twoPort)
{
    std::vector<std::array<float, 4>> sigmas;
    Lines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        const int number = lines.Number();
        const std::vector<std::string_view> tokens = Tokens(line);
        if (tokens.empty())
            continue;
        const std::vector<double> values = Numbers(tokens, fileName, number);
        if (values.size() != 5)
            throw FileError(fileName, number, "expected 5 numbers (frequency and 4 sigmas), found " +
                                                  std::to_string(values.size()));
        // Must precede the frequency check, which uses sigmas.size() as an index into the points.
        if (sigmas.size() >= twoPort.points.size())
            throw FileError(fileName, number, "more lines than S-parameter frequencies");
        const float frequency = HzAsFloat(values[0], twoPort.unitHz, fileName, number);
        // Exact equality works because both sides went through HzAsFloat with the same unit, so
        // equal numbers in the two files give equal floats.
        if (frequency != twoPort.points[sigmas.size()].frequencyHz)
            throw FileError(fileName, number, "frequency differs from the S-parameter file's");
        std::array<float, 4> row{};
        for (std::size_t k = 0; k < 4; ++k) {
            if (values[1 + k] < 0)
                throw FileError(fileName, number, "negative uncertainty");
            row[k] = static_cast<float>(values[1 + k]);
        }
        sigmas.push_back(row);
    }
    // Only a shortage can get here, as a surplus line has already thrown. The number is that of
    // the last line read; for an empty text it is 0, and the message names no line.
    if (sigmas.size() != twoPort.points.size())
        throw FileError(fileName, lines.Number(), "fewer lines than S-parameter frequencies");
    return sigmas;
}

}  // namespace sparamcalc
