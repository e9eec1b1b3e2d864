// Fits, equation solving, polynomials and complex arithmetic on sample arrays.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/array_ops.h"
#include "analysis/complex_ops.h"
#include "analysis/signal_ops.h"
#include "mathcontrol/math_control.h"
#include "runtime/basic.h"
#include "support.h"

namespace mathcontrol {

using namespace detail;

namespace {

// The normal-equation matrix of a polynomial fit grows with the square of the order; beyond
// this many elements the fit is refused as out of memory rather than left to run for hours.
constexpr std::int64_t kMaxMatrixElements = std::int64_t{1} << 22;

// RegressLinW also calls this with out being the same vector as a, so the product has to work in
// place.
MathStatus Product(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& out)
{
    return FromAnalysis(analysis::Multiply(a, b, out));
}

MathStatus SumOf(const std::vector<double>& a, double& out) { return FromAnalysis(analysis::Sum(a, out)); }

// Fills d with measured minus fitted, one value per element of x. y is read at x's own indices, so
// it must cover x's bounds, and elements beyond them are ignored. With inDB true both sides become
// levels first and d holds differences of levels; an absent inDB counts as false.
MathStatus Residuals(MathControl& mc, const Variant& x, const Variant& y, const Variant& coefficients,
                     std::optional<bool> inDB, std::vector<double>& d)
{
    ArrayIn ax, ay;
    MC_TRY(ArrayIn::Open(x, ax));
    MC_TRY(ArrayIn::Open(y, ay));
    d.clear();
    const bool levels = inDB.value_or(false);
    for (std::int64_t i = ax.Lower(); i <= ax.Upper(); ++i) {
        double xi = 0, yi = 0, p = 0, di = 0;
        MC_TRY(ax.Get(i, xi));
        MC_TRY(ay.Get(i, yi));
        MC_TRY(mc.PolyCalc(coefficients, xi, p));
        if (levels) {
            Variant ly, lp;
            MC_TRY(mc.ConvertAmpToDB(Variant(yi), ly));
            MC_TRY(mc.ConvertAmpToDB(Variant(p), lp));
            MC_TRY(Checked(*ly.Number() - *lp.Number(), di));
        } else {
            MC_TRY(Checked(yi - p, di));
        }
        d.push_back(di);
    }
    return MathStatus::Ok;
}

}  // namespace

// Weighted straight-line fit with weights 1 / sigma^2, solved in closed form from five sums. For x
// = 1, 2, 3, y = 3, 5, 7 and sigma = 1: S = 3, Sx = 6, Sy = 15, Sxx = 14, Sxy = 34, so D = 6,
// slope = (102 - 90) / 6 = 2 and intercept = (210 - 204) / 6 = 1. Values are paired by position,
// not by index.
MathStatus MathControl::RegressLinW(const Variant& x, const Variant& y, const Variant& sigma, double& slope,
                                    double& intercept)
{
    ArrayIn ax, ay, as;
    MC_TRY(ArrayIn::Open({{x, ax}, {y, ay}, {sigma, as}}));
    std::vector<double> vx, vy, vs;
    MC_TRY(ArrayIn::Values({{ax, vx}, {ay, vy}, {as, vs}}));

    std::vector<double> ones, s2, w, t, xx;
    MC_TRY(FromAnalysis(analysis::Ramp(ax.Count(), 1, 1, ones)));
    MC_TRY(Product(vs, vs, s2));
    MC_TRY(FromAnalysis(analysis::Divide(ones, s2, w)));

    double S = 0, Sxx = 0, Sx = 0, Sy = 0, Sxy = 0;
    MC_TRY(SumOf(w, S));
    MC_TRY(Product(vx, vx, xx));
    MC_TRY(Product(xx, w, t));
    MC_TRY(SumOf(t, Sxx));
    MC_TRY(Product(vx, w, t));
    MC_TRY(SumOf(t, Sx));
    MC_TRY(Product(vy, w, t));
    MC_TRY(SumOf(t, Sy));
    MC_TRY(Product(vx, vy, t));
    MC_TRY(Product(t, w, t));
    MC_TRY(SumOf(t, Sxy));

    double D = 0, m = 0, c = 0;
    // In exact arithmetic D is 0 when the x values are all equal, as with a single point: no slope
    // is defined then.
    MC_TRY(Checked(S * Sxx - Sx * Sx, D));
    MC_TRY(Div(S * Sxy - Sy * Sx, D, m));
    MC_TRY(Div(Sy * Sxx - Sx * Sxy, D, c));
    // Both outputs are set after both divisions, so a failing fit leaves them as they were.
    slope = m;
    intercept = c;
    return MathStatus::Ok;
}

// Least-squares polynomial through the normal equations: moments of x form the matrix, mixed
// moments of y and x the right side, and MatrixSolve yields the coefficients. x and y are passed
// to ArrayAdjustIndex first and may come back changed, even if the order is then refused.
MathStatus MathControl::RegressPoly(Variant& x, Variant& y, Long order, Variant& coefficients)
{
    RaiseMathMessage("calculating regression " + WholeNumberText(order) + "-th order, please wait...");
    Variant ignored;
    MC_TRY(ArrayAdjustIndex(x, y, ignored));
    // The moments up to 2 * order are counted in an Integer, as ever.
    if (order < 0) return MathStatus::SubscriptOutOfRange;
    const std::int64_t kMax = 2 * static_cast<std::int64_t>(order);
    if (kMax > std::numeric_limits<Integer>::max()) return MathStatus::Overflow;
    const std::int64_t size = static_cast<std::int64_t>(order) + 1;
    // Order 2047 gives 2048 * 2048 elements and just passes; order 2048 is refused. The test
    // stands before the moments so that no long work is started in vain.
    if (size * size > kMaxMatrixElements) return MathStatus::OutOfMemory;

    Variant moments;
    MC_TRY(ArrayMoments(x, moments, static_cast<Integer>(kMax), ignored));
    // A reference into moments, which must stay unchanged until the matrix is filled.
    const auto& m = moments.AsDoubleArray()->values;
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(size), std::vector<double>(static_cast<std::size_t>(size)));
    // Element (i, j) is the moment of order i + j, so the highest index used is 2 * order. For
    // order 2, row 1 holds m[1], m[2], m[3].
    for (std::int64_t i = 0; i < size; ++i)
        for (std::int64_t j = 0; j < size; ++j)
            rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = m[static_cast<std::size_t>(i + j)];

    RaiseMathMessage("moment must be calculated slow");
    std::vector<double> r(static_cast<std::size_t>(size));
    for (std::int64_t k = 0; k < size; ++k) {
        Variant v;
        MC_TRY(ArrayMixMoment(y, x, Variant(1.0), Variant(static_cast<double>(k)), v));
        r[static_cast<std::size_t>(k)] = *v.AsDouble();
    }

    RaiseMathMessage("solving equation system");
    Variant solution;
    // Matrix and right side both start at 0, so MatrixSolve finds matching indices and element k
    // of the solution belongs to x^k, the order PolyCalc expects.
    MC_TRY(MatrixSolve(Variant(DoubleMatrix(0, 0, rows)), NewArray(0, std::move(r)), solution));
    RaiseMathMessage("equation system solved");
    coefficients = std::move(solution);
    return MathStatus::Ok;
}

// Mean of the signed residuals, so deviations of opposite sign cancel: residuals 1 and -1 give 0,
// where RegressErrorRMS gives 1.
MathStatus MathControl::RegressError(const Variant& x, const Variant& y, const Variant& coefficients,
                                     std::optional<bool> inDB, double& result)
{
    std::vector<double> d;
    MC_TRY(Residuals(*this, x, y, coefficients, inDB, d));
    double s = 0;
    for (double v : d) MC_TRY(Checked(s + v, s));
    return Div(s, static_cast<double>(d.size()), result);
}

// Root of the mean squared residual. The divisor is the number of points, not reduced by the
// number of coefficients.
MathStatus MathControl::RegressErrorRMS(const Variant& x, const Variant& y, const Variant& coefficients,
                                        std::optional<bool> inDB, double& result)
{
    std::vector<double> d;
    MC_TRY(Residuals(*this, x, y, coefficients, inDB, d));
    double s = 0;
    for (double v : d) MC_TRY(Checked(s + v * v, s));
    double q = 0;
    MC_TRY(Div(s, static_cast<double>(d.size()), q));
    return Sqrt(q, result);
}

// Gaussian elimination without exchanging rows, then back substitution. For rows (2, 1) and (4, 3)
// with b = (5, 11): row 0 becomes (1, 0.5 | 2.5), row 1 becomes (0, 0.25 | 0.25) and then (0, 1 |
// 1), which gives x1 = 1 and x0 = 2.5 - 0.5 = 2.
MathStatus MathControl::MatrixSolve(const Variant& a, const Variant& b, Variant& result)
{
    const DoubleMatrix* pa = a.AsDoubleMatrix();
    if (!pa) return MathStatus::TypeMismatch;
    // The element count must fit the stated dimensions before anything is addressed through them.
    if (pa->rows < 0 || pa->cols < 0 || static_cast<std::int64_t>(pa->data.size()) != pa->rows * pa->cols)
        return MathStatus::InvalidCall;
    ArrayIn ab;
    MC_TRY(ArrayIn::Open(b, ab));
    DoubleMatrix m = *pa;  // the caller's arrays stay as they are
    const std::int64_t first = m.lower1, last = m.lower1 + m.rows - 1;
    const std::int64_t lastCol = m.lower2 + m.cols - 1;
    std::vector<double> rhs(static_cast<std::size_t>(m.rows));
    auto B = [&](std::int64_t i) -> double& { return rhs[static_cast<std::size_t>(i - first)]; };
    // b is read at the matrix's row indices and must cover them; further elements are ignored.
    for (std::int64_t i = first; i <= last; ++i) MC_TRY(ab.Get(i, B(i)));

    for (std::int64_t i = first; i <= last; ++i) {
        // The diagonal is where row and column index are equal, not their positions, so differing
        // lower bounds shift it.
        if (!m.Holds(i, i)) return MathStatus::SubscriptOutOfRange;
        // Held as a copy: the first pass of the loop overwrites this very element with 1.
        const double p = m.At(i, i);
        for (std::int64_t j = i; j <= lastCol; ++j) MC_TRY(Div(m.At(i, j), p, m.At(i, j)));
        MC_TRY(Div(B(i), p, B(i)));
        for (std::int64_t k = i + 1; k <= last; ++k) {
            const double q = m.At(k, i);
            // A zero here is already eliminated, and dividing the row by it would fail.
            if (q == 0) continue;
            for (std::int64_t j = i; j <= lastCol; ++j) {
                double v = 0;
                MC_TRY(Div(m.At(k, j), q, v));
                // At j = i this is q / q - 1 = 0, which clears the column below the diagonal.
                // Scaling the whole row together with B(k) leaves the equation's solution the
                // same.
                MC_TRY(Checked(v - m.At(i, j), m.At(k, j)));
            }
            double v = 0;
            MC_TRY(Div(B(k), q, v));
            MC_TRY(Checked(v - B(i), B(k)));
        }
    }

    std::vector<double> xs(static_cast<std::size_t>(m.rows));
    auto X = [&](std::int64_t i) -> double& { return xs[static_cast<std::size_t>(i - first)]; };
    // The diagonal is 1 by now, so the last unknown can be read off directly. Without rows there
    // is no last element to touch, and the result is an empty array.
    if (m.rows > 0) X(last) = B(last);
    for (std::int64_t i = last - 1; i >= first; --i) {
        double s = 0;
        for (std::int64_t j = i + 1; j <= last; ++j) {
            if (!m.Holds(i, j)) return MathStatus::SubscriptOutOfRange;
            MC_TRY(Checked(s + m.At(i, j) * X(j), s));
        }
        MC_TRY(Checked(B(i) - s, X(i)));
    }
    result = NewArray(first, std::move(xs));
    return MathStatus::Ok;
}

// Powers count from the array's lower bound, so the first element is the constant term whatever
// its index. Coefficients 1, 2, 3 at x = 2 give 1 + 4 + 12 = 17; an empty array gives 0.
MathStatus MathControl::PolyCalc(const Variant& coefficients, double x, double& result)
{
    ArrayIn c;
    MC_TRY(ArrayIn::Open(coefficients, c));
    double s = 0;
    for (std::int64_t i = c.Lower(); i <= c.Upper(); ++i) {
        double ci = 0, p = 0;
        MC_TRY(c.Get(i, ci));
        MC_TRY(Pow(x, static_cast<double>(i - c.Lower()), p));
        MC_TRY(Checked(s + ci * p, s));
    }
    result = s;
    return MathStatus::Ok;
}

MathStatus MathControl::ElementComplexMult(double re1, double im1, double re2, double im2, Variant& outRe,
                                           Variant& outIm)
{
    double re = 0, im = 0;
    MC_TRY(FromAnalysis(analysis::ComplexMultiply(re1, im1, re2, im2, re, im)));
    outRe = Variant(re);
    outIm = Variant(im);
    // The message box is an optional callback, called after the outputs are set.
    if (messageBox_) messageBox_("Old Function ElementComplexMult called");
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayComplexMult(const Variant& re1, const Variant& im1, const Variant& re2,
                                         const Variant& im2, Variant& outRe, Variant& outIm)
{
    ArrayIn a, b, c, d;
    MC_TRY(ArrayIn::Open({{re1, a}, {im1, b}, {re2, c}, {im2, d}}));
    std::vector<double> va, vb, vc, vd, re, im;
    MC_TRY(ArrayIn::Values({{a, va}, {b, vb}, {c, vc}, {d, vd}}));
    MC_TRY(FromAnalysis(analysis::ComplexMultiply(va, vb, vc, vd, re, im)));
    // The products keep the bounds of the first input.
    outRe = NewArray(a.Lower(), std::move(re));
    // ArrayIn keeps the lower bound as a value, so it still holds if outRe was the same Variant as
    // re1.
    outIm = NewArray(a.Lower(), std::move(im));
    return MathStatus::Ok;
}

// Complex quotient of the second signal by the first, taken in polar form: magnitudes are divided,
// phases subtracted. 2j over 1 gives magnitude 2 and phase pi / 2, hence 0 + 2j. The outputs are
// dimensioned first, so a later failure leaves them resized but without results.
MathStatus MathControl::SParameter(const Variant& re1, const Variant& im1, const Variant& re2, const Variant& im2,
                                   Variant& outRe, Variant& outIm)
{
    Variant ignored;
    MC_TRY(ArraySetDim(re1, outRe, ignored));
    MC_TRY(ArraySetDim(im1, outIm, ignored));
    ArrayIn a, b, c, d;
    MC_TRY(ArrayIn::Open({{re1, a}, {im1, b}, {re2, c}, {im2, d}}));
    std::vector<double> va, vb, vc, vd;
    MC_TRY(ArrayIn::Values({{a, va}, {b, vb}, {c, vc}, {d, vd}}));

    std::vector<double> m1, p1, m2, p2, m, p, unwrapped, re, im;
    MC_TRY(FromAnalysis(analysis::ToPolar(va, vb, m1, p1)));
    MC_TRY(FromAnalysis(analysis::ToPolar(vc, vd, m2, p2)));
    MC_TRY(FromAnalysis(analysis::Divide(m2, m1, m)));
    MC_TRY(FromAnalysis(analysis::Subtract(p2, p1, p)));
    // Unwrapping adds whole turns, which change the real and imaginary parts by no more than
    // rounding.
    MC_TRY(FromAnalysis(analysis::UnwrapPhase(p, unwrapped)));
    MC_TRY(FromAnalysis(analysis::ToRect(m, unwrapped, re, im)));
    // WriteBack lets a Double array take over the length of the values, so a different count would
    // alter the bounds just set.
    if (static_cast<std::int64_t>(re.size()) != a.Count()) return MathStatus::InvalidCall;
    WriteBack(outRe, re);
    WriteBack(outIm, im);
    return MathStatus::Ok;
}

// For each element outA = -2 * im and outB = re^2 + im^2 - 1; re = 1, im = 2 gives -4 and 4.
// Results go straight into the outputs, so those before a failing element remain.
MathStatus MathControl::ReflImp(const Variant& re, const Variant& im, Variant& outA, Variant& outB)
{
    Variant ignored;
    MC_TRY(ArraySetDim(re, outA, ignored));
    MC_TRY(ArraySetDim(im, outB, ignored));
    ArrayIn r, i;
    MC_TRY(ArrayIn::Open(re, r));
    MC_TRY(ArrayIn::Open(im, i));
    // These references rely on ArraySetDim having left Double arrays in both outputs.
    DoubleArray& A = *outA.AsDoubleArray();
    DoubleArray& B = *outB.AsDoubleArray();
    for (std::int64_t k = r.Lower(); k <= r.Upper(); ++k) {
        double x = 0, y = 0, va = 0, vb = 0;
        MC_TRY(r.Get(k, x));
        MC_TRY(i.Get(k, y));
        // outB has the bounds of im, which may differ from those of re that drive the loop.
        if (!A.Holds(k) || !B.Holds(k)) return MathStatus::SubscriptOutOfRange;
        MC_TRY(Checked(y * -2, va));
        MC_TRY(Checked((x * x + y * y) - 1, vb));
        A.At(k) = va;
        B.At(k) = vb;
    }
    return MathStatus::Ok;
}

}  // namespace mathcontrol
