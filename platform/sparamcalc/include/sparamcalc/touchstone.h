#pragma once
// Readers of a two-port's Touchstone (version 1) file and of its uncertainty file.

#include <array>
#include <complex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sparamcalc {

// A refused file: the message names the file and, where there is one, the line.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& file, int line, const std::string& what);
    int Line() const { return line_; }

private:
    int line_;
};

struct TwoPortPoint {
    float frequencyHz;
    std::array<std::complex<double>, 4> s;  // S11, S21, S12, S22 (the file's order)
};

struct TwoPort {
    double unitHz = 1.0e9;  // of the frequencies as written
    std::vector<TwoPortPoint> points;
};

// Option line "# <unit> <parameter> <format> R <n>": tokens in any order and case, each optional
// (GHz S MA R 50), the first such line only. Only S-parameters of 50 Ohm, in RI, MA or DB
// (angles in degrees), 9 numbers a line, frequencies strictly ascending; noise data (a
// frequency not above the last) ends the S-parameters. "!" starts a comment anywhere.
TwoPort ReadTouchstone(std::string_view text, const std::string& fileName);

// Lines "frequency sigma11 sigma21 sigma12 sigma22" in the two-port's unit, one for each of its
// frequencies in the same order.
std::vector<std::array<float, 4>> ReadUncertainties(std::string_view text, const std::string& fileName,
                                                     const TwoPort& twoPort);

}  // namespace sparamcalc
