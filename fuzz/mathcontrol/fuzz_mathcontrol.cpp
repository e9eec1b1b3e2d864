// Feeds the math control's array members arrays of arbitrary bounds, element kinds and values
// (Doubles of every kind, text, integers) and arbitrary scalar arguments. Every call must come
// back with a status: no crash, no out-of-bounds access, no undefined behaviour, no hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "mathcontrol/math_control.h"

using namespace mathcontrol;

namespace {

// Hands out the input front to back. Each draw moves p_, so the order of calls decides what every
// byte means. Past the end it yields zeros, which turn into zero counts and values, so a short
// input still makes a full run. The buffer is borrowed and must outlive the reader.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

    std::uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }

    std::int32_t Int32()
    {
        std::uint32_t v = 0;
        // The first byte ends up highest: 00 00 01 02 gives 258. The value is built unsigned so
        // that the shifts cannot overflow a signed type.
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return static_cast<std::int32_t>(v);
    }

    // Mostly small, sometimes anything a Double can hold (NaN, infinities, denormals included).
    double Number()
    {
        const std::uint8_t kind = Byte();
        // Three kinds in four take this path: a signed byte divided by 1 to 8. Kind 3 and byte 10
        // give 10 / 4 = 2.5. The rest take eight raw bytes as the bit pattern.
        if (kind < 192) return static_cast<double>(static_cast<std::int8_t>(Byte())) / ((kind & 7) + 1);
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | Byte();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    // A lower bound: mostly near 0, sometimes at the ends of a Long.
    Long Lower()
    {
        const std::uint8_t kind = Byte();
        // The remainder keeps the sign, so this gives -7 to 7; a byte of -10 becomes -2.
        if (kind < 200) return static_cast<Long>(static_cast<std::int8_t>(Byte()) % 8);
        return Int32();
    }

    Variant Element()
    {
        // Remainders 5 to 7 share the default, so numbers are the commonest element. The two texts
        // differ in that one reads as a number and the other does not.
        switch (Byte() % 8) {
        case 0: return Variant(static_cast<Integer>(static_cast<std::int8_t>(Byte())));
        case 1: return Variant(Int32());
        case 2: return Variant("x");
        case 3: return Variant("2.5");
        case 4: return Variant();
        default: return Variant(Number());
        }
    }

    // Seven kinds in ten are Double arrays; a Variant array, a single number and an empty Variant
    // get one each. The count byte is drawn before the kind is looked at, so the last two use it
    // up as well. An exhausted input gives an empty Double array with lower bound 0.
    Variant Value()
    {
        const std::uint8_t kind = Byte() % 10;
        const std::size_t count = Byte() % 17;
        if (kind < 7) {
            DoubleArray a{Lower(), {}};
            for (std::size_t i = 0; i < count; ++i) a.values.push_back(Number());
            return Variant(std::move(a));
        }
        if (kind == 7) {
            VariantArray a{Lower(), {}};
            for (std::size_t i = 0; i < count; ++i) a.values.push_back(Element());
            return Variant(std::move(a));
        }
        if (kind == 8) return Variant(Number());
        return Variant();
    }

    DoubleMatrix Matrix()
    {
        const std::size_t rows = Byte() % 6, cols = Byte() % 6;
        // Declarators are evaluated left to right, unlike function arguments, so the same bytes
        // always give the same two bounds.
        const Long l1 = Lower(), l2 = Lower();
        std::vector<std::vector<double>> data(rows, std::vector<double>(cols));
        for (auto& r : data)
            for (double& v : r) v = Number();
        return DoubleMatrix(l1, l2, data);
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};


// One run over the members, group by group. The arguments every group shares are read first,
// in the order of the members below; later groups read their own after them. The outputs are
// shared too, so what one call leaves in them is the next call's input, as a caller's would be.
class Run {
public:
    // The fields below have already drawn the shared arguments when this body runs. The empty
    // handlers take the control's messages and drop them.
    explicit Run(Reader& in) : in(in)
    {
        mc.SetMathMessageHandler([](const std::string&) {});
        mc.SetMessageBoxHandler([](const std::string&) {});
    }

    void ArrayMembers()
    {
        {
            // Copies, so that a0 and b0 stay as drawn for the calls and groups that follow.
            Variant a = a0, b = b0;
            // Ok promises two arrays of equal length. The lambda dereferences the Variant array
            // whenever there is no Double array, so Ok for anything else would fail here too.
            if (mc.ArrayAdjustIndex(a, b, r) == MathStatus::Ok) {
                const auto count = [](const Variant& v) {
                    return v.AsDoubleArray() ? v.AsDoubleArray()->Count() : v.AsVariantArray()->Count();
                };
                if (count(a) != count(b)) __builtin_trap();
            }
        }
        // The output starts as an arbitrary value instead of an empty one, so the members also
        // meet outputs of the wrong kind or with odd bounds.
        out = b0;
        mc.ArraySetDim(a0, out, r);
        mc.ArrayShiftLeft(a0, out, shift);
        mc.ArrayShiftRight(a0, out, shift);
        mc.ArrayGetDisc(a0, s1, s2, l);
        mc.ArrayGetCont(a0, s1, shift, d);
        mc.ArrayGetPart(a0, out, first, last);
        // The pointer argument is tried both absent and present.
        mc.ArrayMoment(a0, ka, nullptr, r);
        mc.ArrayMoment(a0, kb, &b0, r);
        mc.ArrayMoments(a0, out, kMax, r);
        {
            Variant a = a0, b = b0;
            mc.ArrayMixMoment(a, b, ka, kb, r);
        }
        out = c0;
        mc.NumDDT(a0, out);
        {
            // ArrayNegative works on whatever ArrayDivide left, including after a refused
            // division.
            Variant a = a0;
            mc.ArrayDivide(a, s1);
            mc.ArrayNegative(a);
        }
        mc.ArrayNormalize(a0, out, s1);
        mc.ArrayFunctionSum(a0, r);
    }

    void RegressionMembers()
    {
        {
            Variant x = a0, y = b0, coef;
            mc.RegressPoly(x, y, order, coef);
            // If RegressPoly left no coefficients, c0 takes their place, so the error members run
            // either way. They get a0 and b0, not the copies handed to RegressPoly.
            mc.RegressError(a0, b0, coef.IsEmpty() ? c0 : coef, std::nullopt, d);
            mc.RegressErrorRMS(a0, b0, coef.IsEmpty() ? c0 : coef, true, d);
        }
        mc.RegressLinW(a0, b0, c0, d, e);
        mc.MatrixSolve(Variant(matrix), b0, r);
        mc.PolyCalc(a0, s1, d);
        mc.ArrayComplexMult(a0, b0, c0, d0, out, out2);
        // One output starts empty and the other arbitrary; ReflImp then gets both as SParameter
        // left them.
        out = Variant();
        out2 = c0;
        mc.SParameter(a0, b0, c0, d0, out, out2);
        mc.ReflImp(a0, b0, out, out2);
    }

    void PhaseAndIqMembers()
    {
        {
            Variant a = a0, b = b0, o = c0;
            mc.ArrayConvertIQtoAmp(a, b, o);
            mc.ArrayPhase(a, b, o);
            mc.ArrayPhaseAdd(a, b, o);
            mc.ArrayPhaseDiff(a, b, o);
            // the output may be one of the inputs
            mc.ArrayPhaseAdd(a, b, a);
            // Here the output is the second input, and the first already holds what the call
            // before stored in it.
            mc.ArrayPhaseDiff(a, b, b);
        }
        mc.ArrayPhaseAddConst(a0, out, s1);
        mc.ArrayKontPhase(a0, out);
        mc.ArrayFunctionCrestIQ(a0, b0, d);
        mc.ArrayConvertAmptoDB(a0, out);
        mc.ArrayConvertDBtoAmp(a0, out);
        mc.ArrayNormalizeIQ(a0, b0, out, out2, s1);
        {
            Variant i = a0, q = b0;
            mc.ArrayLimitIQ(i, q, 0, s1);
            // Both arguments are the same variable, so a member that changes one while reading the
            // other is exercised.
            mc.ArrayLimitIQ(i, i, 0, s2);
        }
        mc.IQPower(a0, b0, static_cast<float>(s2), d);
        {
            Variant x = a0;
            mc.ReflImp(x, b0, x, out);
            mc.NumDDT(x, x);
        }

        mc.ZeitString(Variant(s1), text);
        mc.PhaseDiff(s1, s2, d);
        mc.PhaseAdd(s1, s2, d);
        // A NaN in s1 compares as false here.
        mc.LoadInterpolation(a0, b0, s1 > 0);
    }

    // Noise, pseudo-noise and detection members. Record lengths stay small except where a length
    // is refused before anything is allocated.
    void NoiseAndDetectionMembers()
    {
        const float seed = static_cast<float>(in.Number());
        Long n = in.Int32();
        // Lengths from 4097 to 2^24 are folded below 4096, so 5000 becomes 904. Negative and
        // larger ones pass unchanged to reach the refusal.
        if (n > 4096 && n <= (Long{1} << 24)) n %= 4096;
        const Long mode = static_cast<Long>(in.Byte() % 7) - 1;
        // The low bit of a flag byte picks between any 32-bit value and a small one, here -2 to
        // 17. The two lengths below follow the same pattern with signed ranges.
        const Long blockLength = (in.Byte() & 1) ? in.Int32() : static_cast<Long>(in.Byte() % 20) - 2;
        const Integer pnLength = (in.Byte() & 1) ? static_cast<Integer>(in.Int32())
                                                 : static_cast<Integer>(static_cast<std::int8_t>(in.Byte()) % 28);
        const Integer peakCount = (in.Byte() & 1) ? static_cast<Integer>(in.Int32())
                                                  : static_cast<Integer>(static_cast<std::int8_t>(in.Byte()) % 40);
        // Gives an absent value, a small one from -19 to 19, or any 32-bit value, one third of the
        // remainders each.
        const auto optionalLong = [this]() -> std::optional<Long> {
            switch (in.Byte() % 3) {
            case 0: return std::nullopt;
            case 1: return static_cast<Long>(static_cast<std::int8_t>(in.Byte()) % 20);
            default: return in.Int32();
            }
        };
        const std::optional<Long> width = optionalLong(), from = optionalLong(), to = optionalLong();

        {
            Variant i = a0, q = b0;
            mc.SignalNoise(s1, s2, n, seed, s1 > s2, i, q);
            mc.SignalNoiseFDom(s1, s2, n, seed, i, q);
        }
        mc.PNInit(pnLength);
        // Runs even if PNInit refused the length. The optional argument is absent for every third
        // k, otherwise true for even k: absent, false, true, absent, true, false.
        for (int k = 0; k < 40; ++k) mc.PNGetNext(k % 3 == 0 ? std::optional<bool>() : std::optional<bool>(k % 2 == 0), l);
        mc.PNGetNextFloat(s1, s2, d);
        {
            Long first = 0, last = 0;
            mc.SignalSchwellDetect(a0, Variant(s1), first, last);
            mc.SignalSchwellDetect(a0, c0, first, last);
        }
        {
            bool found = false;
            mc.SignalFindFirst(a0, s1, found, d);
        }
        out = c0;
        mc.SignalPeakDetect(a0, peakCount, out, width, from, to);
        mc.HistoToCCDF(a0, out);
        mc.SignalCrossCorr(a0, b0, out);
        // The same array goes in as both inputs.
        mc.SignalCrossCorr(a0, a0, out);
        mc.SignalAnalogIQ(a0, b0, out);
        mc.SignalDetector(a0, out, mode, blockLength);
    }

    // Resolution, resampling, sample shift, windows, band power, filters and distortion.
    void ShiftWindowAndFilterMembers()
    {
        const Integer bits = static_cast<Integer>(static_cast<std::int8_t>(in.Byte()));
        // The small range is -5 to 5, so zero and negative factors occur often.
        const Integer factor = (in.Byte() & 1) ? static_cast<Integer>(in.Int32())
                                               : static_cast<Integer>(static_cast<std::int8_t>(in.Byte()) % 6);
        const Integer windowType = static_cast<Integer>(static_cast<std::int8_t>(in.Byte()) % 8);
        const Long windowIndex = (in.Byte() & 1) ? in.Int32() : static_cast<Long>(in.Byte() % 9) - 1;
        static const char* const kWindowNames[] = {"none", "Hanning", "hanning", "Flat Top", "Blackman-Harris", "Exact Blackman", ""};
        const std::string windowName = kWindowNames[in.Byte() % std::size(kWindowNames)];
        const double shiftBy = in.Number(), fCenter = in.Number();
        // One byte holds four choices: bits 1 and 2 pass c0 and d0 to SignalDistore, bit 4 leaves
        // amplitudeFirst absent, and otherwise bit 8 is its value. For example, 9 passes c0 alone
        // with amplitudeFirst true.
        const std::uint8_t curves = in.Byte();
        const std::optional<bool> amplitudeFirst =
            (curves & 4) ? std::optional<bool>() : std::optional<bool>((curves & 8) != 0);

        {
            Variant x = a0;
            mc.SetResolution(x, bits);
        }
        {
            Variant re = a0, im = b0;
            mc.FFTFlip(re, im);
            mc.ShiftSamples(re, im, shiftBy);
            // Real and imaginary part are one variable here, already changed by the two calls
            // above.
            mc.ShiftSamples(re, re, shiftBy);
        }
        mc.GetSampleShiftFDom(a0, b0, d);
        mc.GetSampleShift(a0, b0, c0, d0, d);
        // Compares the pair with itself.
        mc.GetSampleShift(a0, b0, a0, b0, d);
        mc.GetSteigung(a0, b0, d, e);
        {
            Variant m = c0, p = d0;
            mc.ShiftService(a0, b0, c0, d0, m, p);
        }
        mc.SampleDown(a0, out, factor);
        {
            Variant i = a0, q = b0;
            mc.SignalDistore(i, q, (curves & 1) ? &c0 : nullptr, (curves & 2) ? &d0 : nullptr, s1, amplitudeFirst);
        }
        float coher = 0;
        mc.SignalWindowCoher(windowName, coher);
        out = c0;
        out2 = d0;
        mc.SignalUseWindow(a0, b0, out, out2, windowType, s2);
        mc.SignalGetNoiseBW(windowIndex, d);
        mc.SignalPower(a0, s1, fCenter, s2, windowIndex, r);
        mc.SignalFilterReal(a0, b0, out);
        mc.SignalFilterComplex(a0, b0, c0, d0, out, out2);
    }

private:
    // Fields are initialised in declaration order, so the reader must stay ahead of everything
    // that draws from it. Reordering or inserting a drawing field shifts the bytes of all later
    // ones and changes what a saved input means.
    Reader& in;
    MathControl mc;

    // Const, because all the groups share these; a call that changes its argument gets a copy.
    const Variant a0 = in.Value(), b0 = in.Value(), c0 = in.Value(), d0 = in.Value();
    const double s1 = in.Number(), s2 = in.Number();
    const Long shift = in.Int32();
    const Long first = in.Lower(), last = in.Lower();
    const Integer kMax = static_cast<Integer>(static_cast<std::int8_t>(in.Byte()));
    // Runs from -1 to 6, so a negative order is tried as well.
    const Long order = static_cast<Long>(in.Byte() % 8) - 1;
    const Variant ka = Variant(in.Number()), kb = Variant(in.Number());
    const DoubleMatrix matrix = in.Matrix();

    // Scratch results carried from call to call and from group to group; a group assigns out or
    // out2 where it wants a known start.
    Variant out, out2, r;
    double d = 0, e = 0;
    Long l = 0;
    std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    // Construction draws the shared arguments. The last two groups draw more as they run, so
    // swapping them would change how an input is read.
    Run run(in);
    run.ArrayMembers();
    run.RegressionMembers();
    run.PhaseAndIqMembers();
    run.NoiseAndDetectionMembers();
    run.ShiftWindowAndFilterMembers();
    return 0;
}
