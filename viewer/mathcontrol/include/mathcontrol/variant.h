#pragma once
// The one value type the math control takes and gives where a method works on untyped values:
// empty, the two integer widths, Double, text, and the arrays the control handles. Arrays keep
// their lower bound, as callers index them with their own bounds (0-based and others occur).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mathcontrol {

using Integer = std::int16_t;
using Long = std::int32_t;

class Variant;

// One-dimensional array of Doubles: elements lower, lower + 1, ...
struct DoubleArray {
    Long lower = 0;
    std::vector<double> values;

    std::int64_t Count() const { return static_cast<std::int64_t>(values.size()); }
    std::int64_t Upper() const { return lower + Count() - 1; }
    bool Holds(std::int64_t index) const { return index >= lower && index <= Upper(); }
    double& At(std::int64_t index) { return values[static_cast<std::size_t>(index - lower)]; }
    double At(std::int64_t index) const { return values[static_cast<std::size_t>(index - lower)]; }
    bool operator==(const DoubleArray&) const = default;
};

// One-dimensional array of untyped elements (numbers held as Integer, Long or Double, text...):
// what a caller hands in when its array is not a Double array.
struct VariantArray {
    Long lower = 0;
    std::vector<Variant> values;

    // Defined below, once Variant is complete.
    std::int64_t Count() const;
    std::int64_t Upper() const;
    bool Holds(std::int64_t index) const;
    bool operator==(const VariantArray&) const;
};

// Two-dimensional array of Doubles, rows lower1 .. lower1 + rows - 1, columns likewise.
struct DoubleMatrix {
    Long lower1 = 0;
    Long lower2 = 0;
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    std::vector<double> data;  // row by row

    DoubleMatrix() = default;
    // Rows of equal length; a ragged list is cut to its shortest row.
    DoubleMatrix(Long firstRow, Long firstCol, const std::vector<std::vector<double>>& rowsData);

    bool Holds(std::int64_t i, std::int64_t j) const {
        return i >= lower1 && i < lower1 + rows && j >= lower2 && j < lower2 + cols;
    }
    double& At(std::int64_t i, std::int64_t j) {
        return data[static_cast<std::size_t>((i - lower1) * cols + (j - lower2))];
    }
    double At(std::int64_t i, std::int64_t j) const {
        return data[static_cast<std::size_t>((i - lower1) * cols + (j - lower2))];
    }
    bool operator==(const DoubleMatrix&) const = default;
};

enum class VarType { Empty, Integer, Long, Double, String, DoubleArray, VariantArray, DoubleMatrix };

class Variant {
public:
    Variant() = default;
    Variant(Integer v) : v_(v) {}
    Variant(Long v) : v_(v) {}
    Variant(double v) : v_(v) {}
    Variant(std::string v) : v_(std::move(v)) {}
    Variant(const char* v) : v_(std::string(v)) {}
    Variant(DoubleArray v) : v_(std::move(v)) {}
    Variant(VariantArray v) : v_(std::move(v)) {}
    Variant(DoubleMatrix v) : v_(std::move(v)) {}

    // A Double array from lower upwards.
    static Variant Array(std::vector<double> values, Long lower = 0) {
        return Variant(DoubleArray{lower, std::move(values)});
    }

    VarType Type() const { return static_cast<VarType>(v_.index()); }
    bool IsEmpty() const { return Type() == VarType::Empty; }
    // One-dimensional array of any element type.
    bool IsArray() const { return Type() == VarType::DoubleArray || Type() == VarType::VariantArray; }

    const Integer* AsInteger() const { return std::get_if<Integer>(&v_); }
    const Long* AsLong() const { return std::get_if<Long>(&v_); }
    const double* AsDouble() const { return std::get_if<double>(&v_); }
    const std::string* AsString() const { return std::get_if<std::string>(&v_); }
    const DoubleArray* AsDoubleArray() const { return std::get_if<DoubleArray>(&v_); }
    DoubleArray* AsDoubleArray() { return std::get_if<DoubleArray>(&v_); }
    const VariantArray* AsVariantArray() const { return std::get_if<VariantArray>(&v_); }
    VariantArray* AsVariantArray() { return std::get_if<VariantArray>(&v_); }
    const DoubleMatrix* AsDoubleMatrix() const { return std::get_if<DoubleMatrix>(&v_); }

    // The number this value stands for: Empty counts as 0, text only when all of it (blanks
    // aside) is a number written with "." as the decimal point. nullopt for anything else.
    std::optional<double> Number() const;

    bool operator==(const Variant& other) const { return v_ == other.v_; }

private:
    std::variant<std::monostate, Integer, Long, double, std::string, DoubleArray, VariantArray, DoubleMatrix> v_;
};

inline std::int64_t VariantArray::Count() const { return static_cast<std::int64_t>(values.size()); }
inline std::int64_t VariantArray::Upper() const { return lower + Count() - 1; }
inline bool VariantArray::Holds(std::int64_t index) const { return index >= lower && index <= Upper(); }

// Reads a whole text as a number (see Variant::Number): optional sign, digits with at most one
// ".", optional exponent; blanks around it allowed. Never depends on the process locale.
std::optional<double> NumericText(std::string_view text);

}  // namespace mathcontrol
