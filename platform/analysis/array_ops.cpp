/*
 * Does arithmetic on arrays of doubles and reports trouble through a Status. The
 * element-by-element functions build their result in a local vector, put each value through
 * CheckValue and move the vector into the output only once all have passed, so after a failure the
 * caller's output is unchanged. Sum keeps the same rule for its single value, while Join and
 * Filled return their vector directly and have no status.
 */
#include "analysis/array_ops.h"

namespace analysis {

namespace {

template <typename Op>
Status ElementWise(std::span<const double> a, std::span<const double> b, std::vector<double>& out, Op op)
{
    // Two empty inputs are equal in length and give an empty result.
    if (a.size() != b.size()) return Status::LengthMismatch;
    std::vector<double> r(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double v = op(a[i], b[i]);
        if (Status s = CheckValue(v); s != Status::Ok) return s;
        r[i] = v;
    }
    out = std::move(r);
    return Status::Ok;
}

}  // namespace

Status Sum(std::span<const double> x, double& sum)
{
    double s = 0;
    for (double v : x) s += v;
    if (Status st = CheckValue(s); st != Status::Ok) return st;
    sum = s;
    return Status::Ok;
}

Status Subset(std::span<const double> x, std::size_t start, std::size_t length, std::vector<double>& out)
{
    // Written without start + length, which could wrap. With 5 elements, start 3 and length 3 fail
    // as 3 > 2, while start 5 and length 0 give an empty result.
    if (start > x.size() || length > x.size() - start) return Status::OutOfRange;
    out.assign(x.begin() + static_cast<std::ptrdiff_t>(start),
               x.begin() + static_cast<std::ptrdiff_t>(start + length));
    return Status::Ok;
}

std::vector<double> Join(std::span<const std::vector<double>> parts)
{
    std::size_t total = 0;
    for (const auto& p : parts) total += p.size();
    std::vector<double> r;
    r.reserve(total);
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

std::vector<double> Filled(std::size_t count, double value) { return std::vector<double>(count, value); }

Status Add(std::span<const double> a, std::span<const double> b, std::vector<double>& out)
{
    return ElementWise(a, b, out, [](double x, double y) { return x + y; });
}

Status Subtract(std::span<const double> a, std::span<const double> b, std::vector<double>& out)
{
    return ElementWise(a, b, out, [](double x, double y) { return x - y; });
}

Status Multiply(std::span<const double> a, std::span<const double> b, std::vector<double>& out)
{
    return ElementWise(a, b, out, [](double x, double y) { return x * y; });
}

Status Divide(std::span<const double> a, std::span<const double> b, std::vector<double>& out)
{
    if (a.size() != b.size()) return Status::LengthMismatch;
    // The whole divisor is searched first, so a zero anywhere, also a negative zero, is reported
    // ahead of a quotient that CheckValue would refuse.
    for (double d : b)
        if (d == 0) return Status::DivisionByZero;
    return ElementWise(a, b, out, [](double x, double y) { return x / y; });
}

Status Scale(std::span<const double> x, double factor, double offset, std::vector<double>& out)
{
    std::vector<double> r(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = x[i] * factor + offset;
        if (Status s = CheckValue(v); s != Status::Ok) return s;
        r[i] = v;
    }
    out = std::move(r);
    return Status::Ok;
}

Status ComplementOfLast(std::span<const double> x, std::vector<double>& out)
{
    if (x.empty()) return Status::EmptyInput;
    const double last = x.back();
    if (last == 0) return Status::DivisionByZero;
    std::vector<double> r(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Input 1, 2, 4 gives 0.75, 0.5, 0.
        const double v = 1 - x[i] / last;
        if (Status s = CheckValue(v); s != Status::Ok) return s;
        r[i] = v;
    }
    out = std::move(r);
    return Status::Ok;
}

}  // namespace analysis
