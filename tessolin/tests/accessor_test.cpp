// The data set object: counts, resizers, range and order checks, strings and the text dump.
#include "common.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

using namespace tessolin_test;

namespace {

// Exact text of a set whose counts are all zero: the fixed fields print with empty or zero values,
// while the sections driven by a channel or point count print their headings alone. Two tests
// compare against it whole, and the small-set dump test edits a copy of it, so a change in spacing
// or wording here also has to be carried into the search strings used there.
const std::string kEmptyDump =
    "String Content\r\n"
    "--------------\r\n"
    "Sensor Name:          \"\"\r\n"
    "Stock Number:         \"\"\r\n"
    "Serial Number:        \"\"\r\n"
    "Calibration Date [0]: \"\"\r\nCalibration Lab. [0]: \"\"\r\nCalibration Eng. [0]: \"\"\r\n"
    "Calibration Date [1]: \"\"\r\nCalibration Lab. [1]: \"\"\r\nCalibration Eng. [1]: \"\"\r\n"
    "Calibration Date [2]: \"\"\r\nCalibration Lab. [2]: \"\"\r\nCalibration Eng. [2]: \"\"\r\n"
    "Calibration Date [3]: \"\"\r\nCalibration Lab. [3]: \"\"\r\nCalibration Eng. [3]: \"\"\r\n"
    "Calibration Date [4]: \"\"\r\nCalibration Lab. [4]: \"\"\r\nCalibration Eng. [4]: \"\"\r\n"
    "Calibration Date [5]: \"\"\r\nCalibration Lab. [5]: \"\"\r\nCalibration Eng. [5]: \"\"\r\n"
    "S-Par. Dev. Mnemonic: \"\"\r\n"
    "\r\nNumerical Content\r\n"
    "-----------------\r\n"
    "Reference Temperature:      0 K\r\n"
    "Dither Parameter:           0\r\n"
    "Reference Frequency:        0 Hz\r\n"
    "Lower Power Limit:          0 W\r\n"
    "Upper Power Limit:          0 W\r\n"
    "Lower Power Limit (padded): 0 W\r\n"
    "Upper Power Limit (padded): 0 W\r\n"
    "\r\nZero Defaults\r\n"
    "-------------\r\n"
    "\r\nDiode Parameters (r_null, r_b, n_ref, a_therm, b_therm, c_therm, d_therm, c_j)\r\n"
    "------------------------------------------------------------------------------\r\n"
    "\r\nMiscellaneous\r\n"
    "-------------\r\n"
    "Interpolation Polynomial Descriptor: 00000000H\r\n"
    "S-Parameter Correction Default:      00000000H\r\n"
    "\r\nAbsolute/Reflection Calibration Data\r\n"
    "------------------------------------\r\n"
    "\r\nLinearity Calibration Data\r\n"
    "--------------------------\r\n"
    "\r\nS-Parameter Calibration Data\r\n"
    "----------------------------\r\n";

// Swaps the first match only, so the search text has to be long enough to pick out one field. A
// text that is not found is recorded as a failure but does not stop the test; the input comes back
// unchanged and the caller's later edits still run.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // std::string::replace throws std::out_of_range for a position of npos, which would end the
    // test before the remaining differences are shown.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// The calibration strings have six fixed slots, so slot 5 can be read in a new set. The zero
// defaults hang on the channel count instead, and with a count of 0 even channel 0 is out of
// range.
TEST(DataSet, NewSetIsEmpty)
{
    CTessolin d;
    EXPECT_EQ(d.GetAbsoReflFreqNumber(), 0u);
    EXPECT_EQ(d.GetAbsoReflLevelNumber(), 0u);
    EXPECT_EQ(d.GetLinCalPointNumber(), 0u);
    EXPECT_EQ(d.GetSParaCalPointNumber(), 0u);
    EXPECT_EQ(d.GetChannelNumber(), 0u);
    EXPECT_EQ(d.GetSensorName(), "");
    EXPECT_EQ(d.GetCalEng(M(5)), "");
    EXPECT_EQ(d.GetIntPolyDescr(), 0u);
    EXPECT_EQ(d.GetRefFrequency(), 0.0f);
    EXPECT_TESSOLIN_ERROR(d.GetZeroDefault(0, Ch(0)), ERR_INDEX_RANGE);
    EXPECT_EQ(d.Visualize(), kEmptyDump);
}

// The second read of the count shows that the refused value 4 was not stored or clamped: the 3 set
// before is still in place.
TEST(DataSet, ChannelCountUpToThree)
{
    CTessolin d;
    d.SetChannelNumber(3);
    EXPECT_EQ(d.GetChannelNumber(), 3u);
    EXPECT_TESSOLIN_ERROR(d.SetChannelNumber(4), ERR_INDEX_RANGE);
    EXPECT_EQ(d.GetChannelNumber(), 3u);
}

// Lowering the channel count hides the upper channels without clearing them. Channel 1 is refused
// while the count is 1, and its 5.0 and 42 are back once the count is 2 again.
TEST(DataSet, ChannelCountChangeKeepsValues)
{
    CTessolin d;
    d.SetChannelNumber(2);
    d.SetRNullRef(1, 5.0f);
    d.SetZeroDefault(1, Ch(1), 42);
    d.SetChannelNumber(1);
    EXPECT_TESSOLIN_ERROR(d.GetRNullRef(1), ERR_INDEX_RANGE);
    d.SetChannelNumber(2);
    EXPECT_EQ(d.GetRNullRef(1), 5.0f);
    EXPECT_EQ(d.GetZeroDefault(1, Ch(1)), 42);
}

// Every refused call throws 32 and leaves the data set exactly as it was.
TEST(DataSet, IndexChecksRefuseWithoutChange)
{
    CTessolin d;
    d.SetChannelNumber(1);
    d.SetAbsoReflCalPointNumber(2, 0);
    // The two frequencies have to rise, because the setter also compares an entry with the one
    // before it.
    d.SetAbsoReflFreq(0, 1e9f);
    d.SetAbsoReflFreq(1, 2e9f);
    d.SetLinCalPointNumber(2);
    d.SetSParaCalPointNumber(1);
    // The order sits in the second byte of the descriptor: 0x0101 >> 8 is 1, so coefficients 0 and
    // 1 are within reach and index 2 is the first one refused.
    d.SetIntPolyDescr(0x0101);  // order 1
    d.SetSensorName("unchanged");

    // The call is stored as a function object so that it runs inside the loop, where the error
    // check and the trace with the case name surround it.
    struct Case {
        const char* name;
        std::function<void(CTessolin&)> call;
    };
    // Indexes here lie outside the set built above, many of them by exactly one, or are negative
    // enum values. Where a setter also checks order, the value must not trip that check: 3e9 for
    // frequency 2 is above its predecessor 2e9, so only the index can be the cause. A level count
    // of 0 still allows level index 0 in the records, but the level list itself cannot be written
    // at index 0.
    const Case cases[] = {
        {"GetReflReal(1, 1) with level count 0", [](CTessolin& s) { s.GetReflReal(1, 1); }},
        {"SetReflImag(2, 0)", [](CTessolin& s) { s.SetReflImag(2, 0, 1.0f); }},
        {"GetAbsoReflFreq(2)", [](CTessolin& s) { s.GetAbsoReflFreq(2); }},
        {"SetAbsoReflFreq(2)", [](CTessolin& s) { s.SetAbsoReflFreq(2, 3e9f); }},
        {"GetAbsoCFMagn channel 1 of 1", [](CTessolin& s) { s.GetAbsoCFMagn(0, 0, 1); }},
        {"SetAbsoCFSigma level 1", [](CTessolin& s) { s.SetAbsoCFSigma(0, 1, 0, 1.0f); }},
        {"SetAbsoReflLevel(0) with level count 0", [](CTessolin& s) { s.SetAbsoReflLevel(0, 7); }},
        {"GetAbsoReflLevel(1) with level count 0", [](CTessolin& s) { s.GetAbsoReflLevel(1); }},
        {"GetLinCoeff above order 1", [](CTessolin& s) { s.GetLinCoeff(0, 2); }},
        {"SetLinCoeff above order 1", [](CTessolin& s) { s.SetLinCoeff(1, 2, 5); }},
        {"GetLinLevel(2)", [](CTessolin& s) { s.GetLinLevel(2); }},
        {"SetLinSigma(2)", [](CTessolin& s) { s.SetLinSigma(2, 1.0f); }},
        {"GetSParaReal type 4", [](CTessolin& s) { s.GetSParaReal(0, S(4)); }},
        {"SetSParaImag type -1", [](CTessolin& s) { s.SetSParaImag(0, S(-1), 1.0f); }},
        {"SetSParaSigma point 1", [](CTessolin& s) { s.SetSParaSigma(1, S(0), 1.0f); }},
        {"SetSParaFreq point 1", [](CTessolin& s) { s.SetSParaFreq(1, 1.0f); }},
        {"GetCalDate(6)", [](CTessolin& s) { s.GetCalDate(M(6)); }},
        {"SetCalLab(-1)", [](CTessolin& s) { s.SetCalLab(M(-1), "x"); }},
        {"SetCalEng(6)", [](CTessolin& s) { s.SetCalEng(M(6), "x"); }},
        {"SetZeroDefault chopper 2", [](CTessolin& s) { s.SetZeroDefault(0, Ch(2), 1); }},
        {"GetZeroDefault chopper -1", [](CTessolin& s) { s.GetZeroDefault(0, Ch(-1)); }},
        {"SetRNullRef channel 1", [](CTessolin& s) { s.SetRNullRef(1, 1.0f); }},
        {"GetCJ channel 3", [](CTessolin& s) { s.GetCJ(3); }},
        {"SetChannelNumber(4)", [](CTessolin& s) { s.SetChannelNumber(4); }},
    };
    // Taken once, after the setup. All cases share the same set, so each comparison also covers
    // the calls before it, and the first failing trace names the call that made the change.
    const std::string before = d.Visualize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TESSOLIN_ERROR(c.call(d), ERR_INDEX_RANGE);
        EXPECT_EQ(d.Visualize(), before);
    }
}

// A level count of 0 means one record per frequency, reached through level index 0. The level
// value for that index reads as 0 although no list entry exists, while writing it is refused, as
// the index checks above show.
TEST(DataSet, ImplicitSingleLevel)
{
    CTessolin d;
    d.SetChannelNumber(1);
    d.SetAbsoReflCalPointNumber(2, 0);
    d.SetReflReal(1, 0, 0.5f);
    d.SetAbsoCFMagn(1, 0, 0, 123);
    EXPECT_EQ(d.GetReflReal(1, 0), 0.5f);
    EXPECT_EQ(d.GetAbsoCFMagn(1, 0, 0), 123);
    EXPECT_EQ(d.GetAbsoReflLevel(0), 0);
}

// A coefficient index above 2 has no slot, whatever the order byte claims.
TEST(DataSet, CoefficientSlotsEndAtTwo)
{
    CTessolin d;
    d.SetLinCalPointNumber(1);
    d.SetIntPolyDescr(0x0501);
    d.SetLinCoeff(0, 2, 9);
    // The order byte of 0x0501 is 5, yet the record has three slots, so index 2 is the last one
    // that can be stored.
    EXPECT_EQ(d.GetLinCoeff(0, 2), 9);
    EXPECT_TESSOLIN_ERROR(d.SetLinCoeff(0, 3, 1), ERR_INDEX_RANGE);
    // Index 5 equals the claimed order and is still refused; the slot limit wins over the order
    // byte.
    EXPECT_TESSOLIN_ERROR(d.GetLinCoeff(0, 5), ERR_INDEX_RANGE);
}

// Entries can be filled in any sequence, because a setter looks at the entry directly before it
// and not at the one after. A table can therefore hold values that do not rise throughout while it
// is being filled.
TEST(DataSet, OrderedSettersCompareWithPredecessorOnly)
{
    CTessolin d;
    d.SetAbsoReflCalPointNumber(3, 3);
    d.SetLinCalPointNumber(3);
    d.SetSParaCalPointNumber(3);
    d.SetAbsoReflFreq(0, 10.0f);
    // Entry 1 is still 0 from the resize, so 5 passes the check and the list reads 10, 0, 5.
    d.SetAbsoReflFreq(2, 5.0f);
    // The first level may be negative: with no entry before it, there is nothing to compare with,
    // and an imagined predecessor of 0 would wrongly refuse it.
    d.SetAbsoReflLevel(0, -3);
    d.SetLinLevel(0, 100);
    d.SetSParaFreq(0, 10.0f);
    const std::string before = d.Visualize();

    // An equal value is refused as well, so the rule is strictly greater than the predecessor.
    EXPECT_TESSOLIN_ERROR(d.SetAbsoReflFreq(1, 10.0f), ERR_FREQUENCY_ORDER);
    EXPECT_TESSOLIN_ERROR(d.SetAbsoReflFreq(1, 9.0f), ERR_FREQUENCY_ORDER);
    // Comparisons with NaN are false. A check written as "refuse if value <= predecessor" would
    // let it in; the refusal has to be "not greater than the predecessor".
    EXPECT_TESSOLIN_ERROR(d.SetAbsoReflFreq(1, std::numeric_limits<float>::quiet_NaN()), ERR_FREQUENCY_ORDER);
    EXPECT_TESSOLIN_ERROR(d.SetAbsoReflLevel(1, -3), ERR_LEVEL_ORDER);
    EXPECT_TESSOLIN_ERROR(d.SetLinLevel(1, 100), ERR_LEVEL_ORDER);
    EXPECT_TESSOLIN_ERROR(d.SetLinLevel(1, 99), ERR_LEVEL_ORDER);
    EXPECT_TESSOLIN_ERROR(d.SetSParaFreq(1, 10.0f), ERR_FREQUENCY_ORDER);
    EXPECT_EQ(d.Visualize(), before);

    // Greater than the predecessor is enough, even when a later entry is smaller.
    d.SetAbsoReflFreq(1, 11.0f);
    // The list now reads 10, 11, 5: the new value was measured against 10, and the 5 behind it
    // played no part.
    EXPECT_EQ(d.GetAbsoReflFreq(1), 11.0f);
    d.SetAbsoReflLevel(1, -2);
    d.SetLinLevel(1, 101);
    d.SetSParaFreq(1, 10.5f);
    EXPECT_EQ(d.GetSParaFreq(1), 10.5f);
    // Index 0 has no predecessor.
    d.SetAbsoReflFreq(0, 1e12f);
    // The value 1e12 is far above entry 1, which holds 11, and is accepted because the successor
    // is not consulted.
    EXPECT_EQ(d.GetAbsoReflFreq(0), 1e12f);
}

// An overlong string is cut without an error. The limits are 63 characters for the names, numbers
// and calibration texts, and 127 for the mnemonic.
TEST(DataSet, StringSettersTruncate)
{
    const std::string s100(100, 'x');
    const std::string s200(200, 'm');
    // The getter is wrapped to return a std::string by value, which gives all fields one
    // signature, whatever type the accessor itself returns.
    struct Case {
        const char* name;
        std::function<void(CTessolin&, const std::string&)> set;
        std::function<std::string(const CTessolin&)> get;
        std::size_t limit;
    };
    const Case cases[] = {
        {"sensor name", [](CTessolin& d, const std::string& v) { d.SetSensorName(v); },
         [](const CTessolin& d) { return d.GetSensorName(); }, 63},
        {"stock number", [](CTessolin& d, const std::string& v) { d.SetStockNumber(v); },
         [](const CTessolin& d) { return d.GetStockNumber(); }, 63},
        {"serial number", [](CTessolin& d, const std::string& v) { d.SetSerialNumber(v); },
         [](const CTessolin& d) { return d.GetSerialNumber(); }, 63},
        {"cal date 5", [](CTessolin& d, const std::string& v) { d.SetCalDate(M(5), v); },
         [](const CTessolin& d) { return d.GetCalDate(M(5)); }, 63},
        {"cal lab 0", [](CTessolin& d, const std::string& v) { d.SetCalLab(M(0), v); },
         [](const CTessolin& d) { return d.GetCalLab(M(0)); }, 63},
        {"cal eng 3", [](CTessolin& d, const std::string& v) { d.SetCalEng(M(3), v); },
         [](const CTessolin& d) { return d.GetCalEng(M(3)); }, 63},
        {"mnemonic", [](CTessolin& d, const std::string& v) { d.SetSpdMnemonic(v); },
         [](const CTessolin& d) { return d.GetSpdMnemonic(); }, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTessolin d;
        // The 100-character text is too short to reach the mnemonic's limit of 127, so that case
        // takes the one with 200.
        const std::string& longText = c.limit == 63 ? s100 : s200;
        c.set(d, longText);
        EXPECT_EQ(c.get(d), longText.substr(0, c.limit));
        // A text of exactly the limit has to survive whole, which catches a limit that is off by
        // one.
        const std::string exact(c.limit, 'e');
        c.set(d, exact);
        EXPECT_EQ(c.get(d), exact);
        // A shorter text follows a longer one, so leftovers of the old value behind the new end
        // would show up here.
        c.set(d, "short");
        EXPECT_EQ(c.get(d), "short");
    }
}

// Growing keeps the existing entries under their old indexes and fills the new ones with 0;
// shrinking drops the tail, and its indexes are refused from then on.
TEST(DataSet, ResizersKeepLeadingEntries)
{
    CTessolin d;
    d.SetChannelNumber(2);
    d.SetAbsoReflCalPointNumber(2, 2);
    d.SetAbsoReflFreq(0, 1.0f);
    d.SetAbsoReflFreq(1, 2.0f);
    d.SetAbsoReflLevel(0, 10);
    d.SetAbsoReflLevel(1, 20);
    // Gives the four records the distinct values 1, 2, 11 and 12, so a record that lands under the
    // wrong frequency or level is noticed.
    for (std::uint32_t f = 0; f < 2; ++f)
        for (std::uint32_t l = 0; l < 2; ++l)
            d.SetAbsoCFMagn(f, l, 1, std::int32_t(10 * f + l + 1));

    // Both dimensions grow in one call. The number of levels per frequency changes from 2 to 3, so
    // records have to be moved by frequency and level; in a flat table, (1, 1) goes from place
    // 1*2+1 = 3 to 1*3+1 = 4.
    d.SetAbsoReflCalPointNumber(3, 3);
    EXPECT_EQ(d.GetAbsoReflFreqNumber(), 3u);
    EXPECT_EQ(d.GetAbsoReflLevelNumber(), 3u);
    EXPECT_EQ(d.GetAbsoReflFreq(1), 2.0f);
    EXPECT_EQ(d.GetAbsoReflFreq(2), 0.0f);
    EXPECT_EQ(d.GetAbsoReflLevel(1), 20);
    EXPECT_EQ(d.GetAbsoReflLevel(2), 0);
    EXPECT_EQ(d.GetAbsoCFMagn(1, 1, 1), 12);
    // Level 2 is new under an old frequency, and the next line reads an old level under a new
    // frequency. Both kinds of added record have to start at 0.
    EXPECT_EQ(d.GetAbsoCFMagn(1, 2, 1), 0);
    EXPECT_EQ(d.GetAbsoCFMagn(2, 0, 1), 0);

    // Going to level count 0 leaves the implicit single level, so the record (0, 0) keeps its
    // value 1.
    d.SetAbsoReflCalPointNumber(1, 0);
    EXPECT_EQ(d.GetAbsoReflFreqNumber(), 1u);
    EXPECT_EQ(d.GetAbsoCFMagn(0, 0, 1), 1);
    EXPECT_TESSOLIN_ERROR(d.GetAbsoReflFreq(1), ERR_INDEX_RANGE);

    d.SetLinCalPointNumber(2);
    d.SetLinLevel(1, 77);
    d.SetLinCalPointNumber(4);
    EXPECT_EQ(d.GetLinLevel(1), 77);
    EXPECT_EQ(d.GetLinLevel(3), 0);
    d.SetLinCalPointNumber(1);
    EXPECT_TESSOLIN_ERROR(d.GetLinLevel(1), ERR_INDEX_RANGE);

    d.SetSParaCalPointNumber(2);
    d.SetSParaSigma(0, S(3), 0.75f);
    d.SetSParaCalPointNumber(5);
    EXPECT_EQ(d.GetSParaSigma(0, S(3)), 0.75f);
    EXPECT_EQ(d.GetSParaReal(4, S(0)), 0.0f);
}

// The refusal has to come before any count or table is altered, since a count that ran ahead of
// its table would let accessors read past the end.
TEST(DataSet, ResizeBeyondMemoryIsRefusedWithoutChange)
{
    CTessolin d;
    FillSmall(d);
    const std::string before = d.Visualize();
    const auto max = std::numeric_limits<std::uint32_t>::max();
    // In 32 bits, 0xFFFFFFFF * 0xFFFFFFFF wraps to 1, which would look like a request for a single
    // record. The size calculation has to notice this and report lack of memory.
    EXPECT_TESSOLIN_ERROR(d.SetAbsoReflCalPointNumber(max, max), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(d.GetAbsoReflFreqNumber(), 1u);
    EXPECT_EQ(d.GetAbsoReflLevelNumber(), 0u);
    EXPECT_EQ(d.Visualize(), before);
}

// Edits to a string and to a table entry of the copy must not reach the source, so the copy needs
// tables of its own.
TEST(DataSet, CopiesAreIndependent)
{
    CTessolin a;
    FillSmall(a);
    CTessolin b(a);
    b.SetSensorName("B");
    b.SetAbsoReflFreq(0, 5.0f);
    EXPECT_EQ(a.GetSensorName(), "A");
    EXPECT_EQ(a.GetAbsoReflFreq(0), 1e9f);
}

// A set whose content was moved away is an empty set: its counts agree with its tables, so
// accessors refuse instead of reading tables that are gone.
TEST(DataSet, MovedFromSetIsEmpty)
{
    // The expected dump comes from a separate set, because the set that is moved from can no
    // longer supply it.
    CTessolin full;
    FillFull(full);
    const std::string dump = full.Visualize();

    CTessolin a;
    FillFull(a);
    CTessolin b(std::move(a));
    EXPECT_EQ(b.Visualize(), dump);

    CTessolin c;
    FillSmall(c);
    // The target already holds the small set, so the move assignment also has to replace old
    // counts, tables and strings, not just fill an empty object.
    c = std::move(b);
    EXPECT_EQ(c.Visualize(), dump);

    // One source was emptied by the move constructor and the other by move assignment; both have
    // to end in the same state.
    for (CTessolin* moved : {&a, &b}) {
        EXPECT_EQ(moved->GetAbsoReflFreqNumber(), 0u);
        EXPECT_EQ(moved->GetAbsoReflLevelNumber(), 0u);
        EXPECT_EQ(moved->GetLinCalPointNumber(), 0u);
        EXPECT_EQ(moved->GetSParaCalPointNumber(), 0u);
        EXPECT_EQ(moved->GetChannelNumber(), 0u);
        EXPECT_TESSOLIN_ERROR(moved->GetAbsoReflFreq(0), ERR_INDEX_RANGE);
        EXPECT_TESSOLIN_ERROR(moved->GetLinLevel(0), ERR_INDEX_RANGE);
        EXPECT_TESSOLIN_ERROR(moved->GetSParaFreq(0), ERR_INDEX_RANGE);
        // Covers what the counts do not: strings, scalar values and the descriptor have to be back
        // at their empty values too.
        EXPECT_EQ(moved->Visualize(), kEmptyDump);
        // Still usable as a set of its own.
        FillSmall(*moved);
        EXPECT_EQ(moved->GetAbsoReflFreq(0), 1e9f);
    }
}

// Builds the expected text from the empty dump, one field at a time. The edits rely on finding the
// first match, so their search strings include enough of the label or of the following line to hit
// the right field.
TEST(Visualize, SmallSet)
{
    CTessolin d;
    FillSmall(d);
    std::string expected = kEmptyDump;
    expected = Replace(expected, "Sensor Name:          \"\"", "Sensor Name:          \"A\"");
    expected = Replace(expected, "0 K\r\n", "300 K\r\n");
    expected = Replace(expected, "Parameter:           0", "Parameter:           -1");
    expected = Replace(expected, "0 Hz", "1e+06 Hz");
    expected = Replace(expected, "Lower Power Limit:          0 W", "Lower Power Limit:          1e-09 W");
    expected = Replace(expected, "Upper Power Limit:          0 W", "Upper Power Limit:          1 W");
    // Both padded limits end in the same characters; including the start of the next line ties
    // this edit to the lower one.
    expected = Replace(expected, "(padded): 0 W\r\nUpper", "(padded): 5e-10 W\r\nUpper");
    expected = Replace(expected, "Upper Power Limit (padded): 0 W", "Upper Power Limit (padded): 2 W");
    // A section's lines go between its underline and the blank line before the next heading, so
    // that heading serves as the anchor. One channel gives one line with its two zero defaults.
    expected = Replace(expected, "-------------\r\n\r\nDiode", "-------------\r\n-5, 5\r\n\r\nDiode");
    expected = Replace(expected, "-\r\n\r\nMiscellaneous",
                       "-\r\n500 Ohm, 2 Ohm, 1, 0, 0, 1.5, 2.5, 0.3 pF\r\n\r\nMiscellaneous");
    expected = Replace(expected, "Descriptor: 00000000H", "Descriptor: 00000101H");
    // The heading text "Calibration Data" occurs three times, and the length of the underline
    // singles out this section. With a level count of 0, the line starts with the bare frequency
    // instead of a {frequency, level} pair.
    expected = Replace(expected, "Calibration Data\r\n------------------------------------\r\n",
                       "Calibration Data\r\n------------------------------------\r\n"
                       "1e+09, {1, 0.5}, {0.25, -0.25, 0.125}\r\n");
    // The S-parameter section closes the dump, so its line can simply be appended: the frequency,
    // then one group for each of the four types.
    expected += "2e+09, {1, -1, 0.5}, {2, -2, 0.25}, {3, -3, 0.125}, {4, -4, 0.0625}\r\n";
    EXPECT_EQ(d.Visualize(), expected);
}

TEST(Visualize, LevelsAndLinearityLines)
{
    CTessolin d;
    FillFull(d);
    const std::string text = d.Visualize();
    // The line breaks at both ends of the table lines make the search match whole lines, so an
    // extra or missing column fails. Integer factors are shown divided by 2^30: 10 / 2^30 gives
    // 9.31323e-09, and 0x40000000 gives 1. The capacitance is held in farads and shown in
    // picofarads.
    for (const char* line : {
             "\r\n{1e+09, -1000}, {1, 0.01}, {1, 0.02}, {1, 0.03}, {0, -0, 0.001}\r\n",
             "\r\n{2e+09, 1000}, {1, 0.01}, {1, 0.02}, {1, 0.03}, {0.1, -0.1, 0.001}\r\n",
             "\r\n0.5, {9.31323e-09, 1, -4.65661e-09}, 0.5\r\n",
             "\r\n101, -102\r\n",
             "Interpolation Polynomial Descriptor: AB000201H\r\n",
             "S-Parameter Correction Default:      DEADBEEFH\r\n",
             "S-Par. Dev. Mnemonic: \"SPD-7\"\r\n",
             "Calibration Date [2]: \"2026-01-03\"\r\n",
             "1002 Ohm, 12 Ohm, 1.07, 0.003, -0.006, 2.5, 0.75, 3 pF\r\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Order 0 shows only coefficient 0; an order byte beyond the record shows the three it holds.
    d.SetIntPolyDescr(0x0001);
    EXPECT_NE(d.Visualize().find("\r\n0.5, {9.31323e-09}, 0.5\r\n"), std::string::npos);
    d.SetIntPolyDescr(0x0901);
    // The two coefficients hidden under order 0 are back, so changing the descriptor affects what
    // is shown and leaves the stored values alone. An order of 9 is capped at the three slots.
    EXPECT_NE(d.Visualize().find("\r\n0.5, {9.31323e-09, 1, -4.65661e-09}, 0.5\r\n"), std::string::npos);
}
