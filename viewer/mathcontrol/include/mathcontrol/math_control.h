#pragma once
// The viewer's signal-math control: numeric operations on scalars and on one-dimensional sample
// arrays. Every method returns a status (Ok or the run-time error that stopped it) and gives its
// result through its last reference parameter. Results that a failed method had not reached are
// left as they were; reshaping steps that come before the failing one (matching two inputs'
// lengths, shaping an output like an input) have taken effect.
//
// Arrays travel in Variants and keep their bounds; arrays the control makes are Double arrays.
// Operations that work positionally (element-wise products, polar forms, sums) pair elements by
// position; the rest index every input with the bounds of the first.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mathcontrol/variant.h"

namespace mathcontrol {

// Numbered as the run-time errors of the original runtime, which callers may compare against.
enum class MathStatus {
    Ok = 0,
    InvalidCall = 5,  // invalid argument: log or square root of a bad value, mismatched lengths
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    DivisionByZero = 11,
    TypeMismatch = 13,
};

class MathControl {
public:
    // Progress and warning texts (Windows-1252); runs synchronously before the method goes on.
    using MessageHandler = std::function<void(const std::string& text)>;
    // The control's one message box (text with an OK button only), shown by the host's dialog
    // service.
    using MessageBoxHandler = std::function<void(const std::string& text)>;

    static constexpr int kSizeTwips = 480;
    static constexpr int kTapRows = 24;
    static constexpr int kNoiseBandwidthEntries = 7;
    // pi as the control has always used it: 15 significant digits, not the nearest Double.
    static constexpr double kPi = 3.14159265358979;

    MathControl();

    void SetMathMessageHandler(MessageHandler handler) { mathMessage_ = std::move(handler); }
    void SetMessageBoxHandler(MessageBoxHandler handler) { messageBox_ = std::move(handler); }

    // The control keeps a fixed size whatever the host asks for.
    void Resize(int widthTwips, int heightTwips);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Feedback taps for register length L (1 to 24): element i stands for register cell i + 1.
    const std::vector<bool>& TapRow(int length) const { return tapTable_.at(static_cast<std::size_t>(length - 1)); }
    // Equivalent noise bandwidth of each window, in bins (entries 0 and 4 held as Integers).
    const std::array<Variant, kNoiseBandwidthEntries>& NoiseBandwidthTable() const { return noiseBandwidth_; }

    // ---- Methods, in the order of the control's interface ----------------------------------

    // Time in seconds as text with an automatic unit ("001h 02m 05s", "12.500 s", "2.000 ms").
    MathStatus ZeitString(const Variant& time, std::string& result);
    // Number at the start of the text, its first "," read as the decimal point.
    MathStatus Value(std::string_view text, double& result);
    MathStatus ConvertGradToRad(const Variant& x, Variant& result);
    MathStatus ConvertRadToGrad(const Variant& x, Variant& result);
    // 10 * log10(|x|); 0 gives the Integer -1000.
    MathStatus ConvertPowerToDB(const Variant& x, Variant& result);
    // 20 * log10(|x|); 0 gives the Integer -1000.
    MathStatus ConvertAmpToDB(const Variant& x, Variant& result);
    // 10 ^ (x / 20): the amplitude ratio, as callers have always used it.
    MathStatus ConvertDBToPower(const Variant& x, Variant& result);
    // Rounds every sample, in place, to a grid of 2^(bits - 1) steps of the largest magnitude
    // (halves to even). An all-zero record fails with DivisionByZero.
    MathStatus SetResolution(Variant& samples, Integer bits);

    // Stores x and y as the interpolation table (unless keep); arrays of different lengths
    // store nothing and set the sticky ErrorStatus.
    MathStatus LoadInterpolation(const Variant& x, const Variant& y, bool keep);
    // Delays the complex record by shift samples (a fraction too), in place, by turning the phase
    // of its centred spectrum. Records of odd length fail with SubscriptOutOfRange.
    MathStatus ShiftSamples(Variant& re, Variant& im, double shift);
    // Delay in samples from the magnitude-weighted slope of a centred cross spectrum's phase
    // over frequency (the phase is taken as it is, not unwrapped).
    MathStatus GetSampleShiftFDom(const Variant& magnitude, const Variant& phase, double& result);
    // Delay of signal 2 against signal 1, in samples.
    MathStatus GetSampleShift(const Variant& re1, const Variant& im1, const Variant& re2, const Variant& im2,
                              double& result);
    // 1 / slope of the unweighted straight-line fit of y over x (slope 0: DivisionByZero).
    MathStatus GetSteigung(const Variant& x, const Variant& y, double& intercept, double& result);
    // Centred cross spectrum conj(F(signal 1)) * F(signal 2) as magnitude and phase (radians),
    // with the lower bound of re1. Records of odd length fail with SubscriptOutOfRange.
    MathStatus ShiftService(const Variant& re1, const Variant& im1, const Variant& re2, const Variant& im2,
                            Variant& magnitude, Variant& phase);

    // Straight line y = intercept + slope * x weighted with 1 / sigma^2.
    MathStatus RegressLinW(const Variant& x, const Variant& y, const Variant& sigma, double& slope,
                           double& intercept);
    // Least-squares polynomial through the normal equations; coefficients 0 To order, constant
    // term first. Matches the lengths of x and y in place first.
    MathStatus RegressPoly(Variant& x, Variant& y, Long order, Variant& coefficients);
    // Mean signed residual of the polynomial over x; with inDB, of the levels in dB.
    MathStatus RegressError(const Variant& x, const Variant& y, const Variant& coefficients,
                            std::optional<bool> inDB, double& result);
    // Root-mean-square residual.
    MathStatus RegressErrorRMS(const Variant& x, const Variant& y, const Variant& coefficients,
                               std::optional<bool> inDB, double& result);
    // Solution of a * x = b by elimination without pivoting: a zero pivot fails with
    // DivisionByZero, so the caller orders the system. a and b are not changed.
    MathStatus MatrixSolve(const Variant& a, const Variant& b, Variant& result);
    // Sum of coefficient(LBound + k) * x^k.
    MathStatus PolyCalc(const Variant& coefficients, double x, double& result);
    // One complex product, then the message box "Old Function ElementComplexMult called".
    MathStatus ElementComplexMult(double re1, double im1, double re2, double im2, Variant& outRe, Variant& outIm);
    // Element-wise ratio signal 2 / signal 1 built from polar forms with unwrapped phase.
    MathStatus SParameter(const Variant& re1, const Variant& im1, const Variant& re2, const Variant& im2,
                          Variant& outRe, Variant& outIm);
    // outA = -2 * im, outB = re^2 + im^2 - 1.
    MathStatus ReflImp(const Variant& re, const Variant& im, Variant& outA, Variant& outB);
    // output = samples LBound, LBound + factor, ... (a Double array from LBound). A negative
    // factor picks nothing; factor 0 fails with InvalidCall.
    MathStatus SampleDown(const Variant& samples, Variant& output, Integer factor);

    // Grows the shorter array (a Double array, values kept, new elements 0) to the bounds of the
    // longer; equal counts give b the bounds of a. result becomes Empty.
    MathStatus ArrayAdjustIndex(Variant& a, Variant& b, Variant& result);
    // target becomes a Double array with source's bounds, its values kept by position (a fresh
    // zero array when it was Empty; anything but a Double array fails with TypeMismatch).
    // result becomes Empty.
    MathStatus ArraySetDim(const Variant& source, Variant& target, Variant& result);
    // Rotations; output has the input's bounds. A shift of more than the length counts modulo
    // the length; an empty input with a non-zero shift fails with DivisionByZero.
    MathStatus ArrayShiftLeft(const Variant& input, Variant& output, Long shift);
    MathStatus ArrayShiftRight(const Variant& input, Variant& output, Long shift);
    // Bin of frequency f in a centred spectrum spanning fs.
    MathStatus ArrayGetDisc(const Variant& spectrum, double fs, double f, Long& result);
    // Phase continuation (radians): each step taken with the minus sign of the wrapped difference.
    MathStatus ArrayKontPhase(const Variant& phase, Variant& output);
    // ((index - LBound) / (UBound - LBound) - 0.5) * (span / 2): spans -span/4 to +span/4.
    MathStatus ArrayGetCont(const Variant& spectrum, double span, Long index, double& result);
    // output = elements first to last of input, as a Double array starting at input's LBound.
    MathStatus ArrayGetPart(const Variant& input, Variant& output, Long first, Long last);
    // Peak power / mean power of the I/Q record, linear; 0 for an all-zero record.
    MathStatus ArrayFunctionCrestIQ(const Variant& i, const Variant& q, double& result);
    // Sum of x^k, or with weights (nullptr when not given) sum(w * x^k) / sum(w).
    MathStatus ArrayMoment(const Variant& input, const Variant& k, const Variant* weights, Variant& result);
    // output(0) = element count, output(k) = sum of x^k for k = 1 to kMax. result becomes Empty.
    MathStatus ArrayMoments(const Variant& input, Variant& output, Integer kMax, Variant& result);
    // Sum of a^round(ka) * b^round(kb) (halves to even; a negative exponent counts as 0), after
    // matching the arrays' lengths in place.
    MathStatus ArrayMixMoment(Variant& a, Variant& b, const Variant& ka, const Variant& kb, Variant& result);
    // output(i) = input(i) - input(i - 1) above LBound; output(LBound) keeps what it held.
    MathStatus NumDDT(const Variant& input, Variant& output);
    MathStatus ConvertAmpPhaIQ(double amplitude, double phaseDeg, double& i, double& q);
    MathStatus ArrayConvertIQtoAmp(Variant& i, Variant& q, Variant& output);
    MathStatus ConvertIQtoAmp(double i, double q, double& result);
    MathStatus ArrayPhase(Variant& i, Variant& q, Variant& output);
    MathStatus ArrayPhaseAdd(Variant& a, Variant& b, Variant& output);
    MathStatus ArrayPhaseAddConst(const Variant& a, Variant& output, double c);
    // Sum of two phases in degrees, wrapped once into [-180, 180]; a sum still outside raises
    // the warning text and is returned as it is.
    MathStatus PhaseAdd(double p1, double p2, double& result);
    // Quadrant-correct phase in degrees; (0, 0) gives -90.
    MathStatus ConvertIQtoPhase(double i, double q, double& result);
    MathStatus ArrayPhaseDiff(Variant& a, Variant& b, Variant& output);
    MathStatus ArrayDivide(Variant& array, double divisor);
    // p2 - p1 in radians, the shorter way round, in [-pi, pi].
    MathStatus PhaseDiff(double p1, double p2, double& result);
    MathStatus ArrayConvertAmptoDB(const Variant& input, Variant& output);
    MathStatus ArrayConvertDBtoAmp(const Variant& input, Variant& output);
    // Inner bounds of the span above min + (max - min) * fraction: one sample inside it at each
    // end. Without a sample above the threshold the walk leaves the record: SubscriptOutOfRange.
    MathStatus SignalSchwellDetect(const Variant& x, const Variant& fraction, Long& first, Long& last);
    // AM/AM and AM/PM distortion of the record, in place: each magnitude times scale is the read
    // position (0 = first element, linear, held at the ends) in the amplitude curve, giving the new
    // magnitude, and in the phase curve, whose value (degrees) PhaseAdd adds to the phase. With
    // amplitudeFirst (the default) the phase curve reads the distorted magnitudes, else the
    // record's own. A curve not given (nullptr) leaves its part alone.
    MathStatus SignalDistore(Variant& i, Variant& q, const Variant* amCurve, const Variant* pmCurve, double scale,
                             std::optional<bool> amplitudeFirst);
    // First x >= 0 on a grid refined from steps of 0.001 down to 1e-8 where the polynomial reaches
    // target or goes negative; x never steps back, so each finer step adds to the crossing found.
    // found is False and the result 0 when it ends negative or never leaves [0, target).
    MathStatus SignalFindFirst(const Variant& coefficients, double target, bool& found, double& result);
    // n complex samples (0 To n - 1) of noise limited to the band around 0 Hz, the largest magnitude
    // 1. Equal seeds give equal noise. n is even, 2 to 2^24.
    MathStatus SignalNoise(double bandwidth, double fs, Long n, float seed, bool removeMean, Variant& i, Variant& q);
    // The noise as a centred spectrum (bins 0 To n - 1): magnitude 1 and a random phase in the band,
    // 0 outside. The seed is mixed into the generator's state (no reset).
    MathStatus SignalNoiseFDom(double bandwidth, double fs, Long n, float seed, Variant& magnitude, Variant& phase);
    // Pseudo-noise register of length 1 to 24 with random start bits, cell 1 always set; a length
    // above 24 changes nothing.
    MathStatus PNInit(Integer length);
    // Clocks the register once and gives its value, cell 1 the most significant bit; with bitOnly,
    // the value over 2^length rounded (1 when cell 1 and another cell are set).
    MathStatus PNGetNext(std::optional<bool> bitOnly, Long& result);
    // PNGetNext's value mapped into [lo, hi).
    MathStatus PNGetNextFloat(double lo, double hi, double& result);
    // Swaps the two halves of each array in place (zero frequency to the middle). An odd length
    // fails with SubscriptOutOfRange and leaves both arrays.
    MathStatus FFTFlip(Variant& re, Variant& im);
    // Indices (a Double array 0 To count - 1) of the count largest samples between first and last
    // (each only where it lies within the bounds), each blanking width samples either side before
    // the next is looked for. count < 1 gives the single element 0.
    MathStatus SignalPeakDetect(const Variant& x, Integer count, Variant& peaks, std::optional<Long> width = {},
                                std::optional<Long> first = {}, std::optional<Long> last = {});
    // Share of the histogram's total above each bin: 1 - (running sum) / total, bounds kept.
    MathStatus HistoToCCDF(const Variant& histogram, Variant& output);
    // -20 * log10 of the named window's coherent gain; an unknown name (names are
    // case-sensitive) fails with InvalidCall.
    MathStatus SignalWindowCoher(const std::string& name, float& result);
    // outI = I * sqrt(w), outQ = Q * sqrt(w): the window applies to power. Types 1 to 4 are the
    // periodic triangular, Hann, Hamming and 4-term Blackman-Harris windows, 5 a cosine taper on
    // the outer quarters, anything else no window. spare is not used.
    MathStatus SignalUseWindow(const Variant& i, const Variant& q, Variant& outI, Variant& outQ, Integer type,
                               double spare);
    // Circular cross-correlation r(L + m) = sum over i of a(L + i) * b(L + (i + m) mod n) / n, with
    // a's bounds. Arrays of different lengths only raise "not equal field length!!!".
    MathStatus SignalCrossCorr(const Variant& a, const Variant& b, Variant& output);
    // 20 * log10 of the mean magnitude of the record, plus offset.
    MathStatus IQPower(const Variant& i, const Variant& q, float offset, double& result);
    // Power in dBm (volts over 50 ohms) of the band fCenter +- bandwidth / 2 of a centred spectrum
    // spanning fs, less the window's noise bandwidth in dB; an empty band gives -400 before that.
    MathStatus SignalPower(const Variant& spectrum, double fs, double fCenter, double bandwidth, Long window,
                           Variant& result);
    // y(i) = sum of h(k) * x(i - k) over the elements of x, with x's bounds: a 1-based h delays
    // one more sample than a 0-based one.
    MathStatus SignalFilterReal(const Variant& x, const Variant& h, Variant& output);
    MathStatus SignalFilterComplex(const Variant& xRe, const Variant& xIm, const Variant& hRe, const Variant& hIm,
                                   Variant& outRe, Variant& outIm);
    // 1 for x >= 0 (zero included), else -1.
    MathStatus MathSignum(double x, Integer& result);
    // sin(x) / x, exactly 1 at 0.
    MathStatus MathSi(double x, double& result);
    // n! in Doubles; 1 for every n < 2; above 170 an overflow.
    MathStatus MathFak(Long n, double& result);
    MathStatus ArrayNormalize(const Variant& input, Variant& output, double level);
    // Scales the pair so that its largest magnitude becomes sqrt(power); I and Q of different
    // bounds fail with SubscriptOutOfRange.
    MathStatus ArrayNormalizeIQ(const Variant& i, const Variant& q, Variant& outI, Variant& outQ, double power);
    // Scales each pair down, in place, so that neither part exceeds limit on the positive side.
    MathStatus ArrayLimitIQ(Variant& i, Variant& q, double spare, double limit);
    // Distance between consecutive I/Q points: LBound To UBound - 1 (one point gives none).
    MathStatus SignalAnalogIQ(const Variant& i, const Variant& q, Variant& output);
    // One value per block of blockLength samples (0 To blocks - 1): mode 0 maximum, 1 minimum,
    // 2 mean, 3 RMS, any other 0. Blocks start at LBound, LBound + blockLength, ... and the last one
    // ends at UBound, so every sample counts.
    MathStatus SignalDetector(const Variant& x, Variant& output, Long mode, Long blockLength);
    MathStatus ConstPi(double& result);
    // Sum of all elements; Empty when the input is not an array with a numeric first element.
    MathStatus ArrayFunctionSum(const Variant& input, Variant& result);
    MathStatus ArrayComplexMult(const Variant& re1, const Variant& im1, const Variant& re2, const Variant& im2,
                                Variant& outRe, Variant& outIm);
    MathStatus ArrayNegative(Variant& array);
    // Noise bandwidth table entry 0 to 6; others fail with SubscriptOutOfRange.
    MathStatus SignalGetNoiseBW(Long window, double& result);
    // 0, or -1 for good once a LoadInterpolation got arrays of different lengths.
    MathStatus ErrorStatus(Integer& result);
    // Always 0: nothing sets the flag.
    MathStatus FFTUnchanged(Integer& result);

private:
    void RaiseMathMessage(const std::string& text);
    // Applies f to each index of a's bounds, after matching a's and b's lengths; output gets a's
    // bounds.
    template <typename F>
    MathStatus PairwiseIntoOutput(Variant& a, Variant& b, Variant& output, F f);

    MessageHandler mathMessage_;
    MessageBoxHandler messageBox_;

    int width_ = kSizeTwips;
    int height_ = kSizeTwips;

    Integer errorStatus_ = 0;   // 0 or -1; set by an unequal LoadInterpolation, never cleared
    Integer fftUnchanged_ = 0;  // nothing sets it

    // Interpolation table as loaded, with the element counts of the last two arrays offered.
    Variant interpolationX_;
    Variant interpolationY_;
    Long interpolationCountX_ = 0;
    Long interpolationCountY_ = 0;

    // Pseudo-noise generator: register length, and cells / taps 1 to 32 (index 0 unused).
    Integer pnLength_ = 0;
    std::array<bool, 33> pnRegister_{};
    std::array<bool, 33> pnTaps_{};

    std::vector<std::vector<bool>> tapTable_;  // row L - 1 holds the taps of length L
    std::array<Variant, kNoiseBandwidthEntries> noiseBandwidth_;
};

}  // namespace mathcontrol
