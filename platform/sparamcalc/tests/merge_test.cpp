// The merge: a calibration block, a two-port's S-parameters and uncertainties, limits, default and
// mnemonic into a new block.

#include "sparamcalc/sparamcalc.h"

#include "usbio/sim.h"

#include <tessolin/tessolin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sparamcalc {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

// Copies the four bytes, since an offset in the block need not be aligned for a 32-bit read. The
// value is taken in the machine's own byte order.
std::uint32_t U32(const Bytes& b, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}

// The checksum offset is header word 30 (bytes 20 + 4 * 30).
constexpr std::size_t kChecksumWord = 20 + 4 * 30;

// Makes an edited block pass the checksum again. The bytes before the checksum offset are summed
// modulo 2^32, then the sum and its complement are stored as a pair: a sum of 0x00000102 is
// followed by 0xFFFFFEFD. It must run after the last edit, because the header is part of the sum.
void Reseal(Bytes& b)
{
    const std::uint32_t offset = U32(b, kChecksumWord);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < offset; ++i)
        sum += b[i];
    PutU32(b, offset, sum);
    PutU32(b, offset + 4, ~sum);
}

// The block the tests start from. Its values differ from those Run passes and from those in the
// two-port file, so a field that was wrongly kept or wrongly replaced shows up. The lab name holds
// a carriage return on purpose, and the single S-parameter point lies at 3 GHz, which the two-port
// file does not contain.
CTessolin BaseSet()
{
    CTessolin set;
    set.SetSerialNumber("100042");
    set.SetChannelNumber(1);
    set.SetCalLab(MEAS_T{0}, "Lab\r\nNorth");
    set.SetSpdMnemonic("old.s2p");
    set.SetMinPower(1e-9f);
    set.SetMaxPower(0.2f);
    set.SetMinPowerPadded(5e-10f);
    set.SetMaxPowerPadded(0.3f);
    set.SetAbsoReflCalPointNumber(2, 0);
    set.SetAbsoReflFreq(0, 1e8f);
    set.SetAbsoReflFreq(1, 1e9f);
    set.SetAbsoCFMagn(1, 0, 0, 12345);
    set.SetSParaCalPointNumber(1);
    set.SetSParaFreq(0, 3e9f);
    set.SetSParaReal(0, S_PARA_TYPE_T{1}, 0.7f);
    set.SetSParaSigma(0, S_PARA_TYPE_T{1}, 0.07f);
    return set;
}

// Gives each test its own directory with a valid base block, a two-point S-parameter file and
// matching uncertainties. Tests overwrite these files when they need other input, call Run, and
// read the outcome through Result or LastError.
class Merge : public ::testing::Test {
protected:
    fs::path dir;
    fs::path base, s2p, unc, out;

    void SetUp() override
    {
        const char* tmp = std::getenv("QPX_TEST_TMP");
        // The test's name is part of the directory, so tests running side by side do not share
        // files.
        dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
              ("merge_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an aborted earlier run may have left, such as an old output file.
        fs::remove_all(dir);
        fs::create_directories(dir);
        base = dir / "100042_261213120000.bak";
        s2p = dir / "att.s2p";
        unc = dir / "att.txt";
        out = dir / "$temp.bin";
        CTessolin set = BaseSet();
        WriteBytes(base, set.WriteBuffer());
        // The option line sets MHz, so 100 and 1000 are read as 1e8 and 1e9 Hz. The uncertainty
        // file has to repeat the same numbers in the same unit.
        WriteBytes(s2p, "! 10 dB pad\n# MHz S RI R 50\n100 0.01 0.02 0.316 0.001 0.316 0.001 0.03 -0.04\n"
                        "1000 0.02 0.03 0.315 -0.01 0.315 -0.01 0.04 -0.05\n");
        WriteBytes(unc, "100 0.001 0.002 0.003 0.004\n1000 0.005 0.006 0.007 0.008\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    // The defaults are valid limits, so a test that passes only paths fails for no reason but its
    // files.
    std::uint64_t Run(const char* sPath, const char* uPath, const char* bPath, float lower = 1e-6f,
                      float upper = 0.1f, int def = 1, const char* mnemonic = "att.s2p")
    {
        const std::string o = out.string();
        return perform_merge_s_para(sPath, uPath, bPath, o.c_str(), lower, upper, def, mnemonic);
    }

    // Asks for the size first, then fetches the text into a buffer of exactly that size. The '#'
    // filling shows that the terminator was written by the call. The status 1, 0 has no effect
    // while a text is stored.
    static std::string LastError()
    {
        const std::uint32_t size = get_last_error_text(1, 0, nullptr, 0);
        std::string text(size, '#');
        EXPECT_EQ(get_last_error_text(1, 0, text.data(), size), size);
        EXPECT_EQ(text.back(), '\0');
        text.pop_back();
        return text;
    }

    CTessolin Result()
    {
        const Bytes block = ReadBytes(out);
        CTessolin set;
        // Validation comes first, so a test that reads the output also checks that it is a
        // well-formed block.
        set.ValidateBuffer(block);
        set.ParseBuffer(block);
        return set;
    }
};

TEST_F(Merge, MergesTheTwoPortIntoTheBlockAndKeepsEverythingElse)
{
    const std::string b = base.string(), s = s2p.string(), u = unc.string();
    // Shows that the setup really wrote a base block, before the merge is judged.
    ASSERT_NE(ReadBytes(base), Bytes());
    ASSERT_EQ(Run(s.c_str(), u.c_str(), b.c_str(), 1e-6f, 0.1f, -1, "att.s2p") & 0xFFFFFFFF, 0u) << LastError();
    const Bytes block = ReadBytes(out);
    EXPECT_EQ(block[15], '2');
    // This looks at the whole block, numbers included. Test values whose binary form holds a 0x0D
    // byte would fail here even with correct strings.
    EXPECT_EQ(std::count(block.begin(), block.end(), '\r'), 0);
    // The checksum pair takes 8 bytes from the checksum offset on and ends the block, so the
    // offset plus 8 is the total size.
    EXPECT_EQ(U32(block, 16), U32(block, kChecksumWord) + 8);
    EXPECT_EQ(U32(block, 16), block.size());

    CTessolin set = Result();
    ASSERT_EQ(set.GetSParaCalPointNumber(), 2u);
    EXPECT_EQ(set.GetSParaFreq(0), 1e8f);
    EXPECT_EQ(set.GetSParaFreq(1), 1e9f);
    // Types 0 to 3 are S11, S21, S12, S22.
    EXPECT_EQ(set.GetSParaReal(0, S_PARA_TYPE_T{0}), 0.01f);
    EXPECT_EQ(set.GetSParaImag(0, S_PARA_TYPE_T{0}), 0.02f);
    EXPECT_EQ(set.GetSParaReal(0, S_PARA_TYPE_T{1}), 0.316f);
    // Read from the sixth and seventh numbers of the 1000 MHz line: after the frequency come S11
    // and S21, two numbers each, then S12.
    EXPECT_EQ(set.GetSParaImag(1, S_PARA_TYPE_T{2}), -0.01f);
    EXPECT_EQ(set.GetSParaReal(1, S_PARA_TYPE_T{3}), 0.04f);
    EXPECT_EQ(set.GetSParaSigma(0, S_PARA_TYPE_T{0}), 0.001f);
    EXPECT_EQ(set.GetSParaSigma(1, S_PARA_TYPE_T{3}), 0.008f);
    EXPECT_EQ(set.GetMinPower(), 1e-6f);
    EXPECT_EQ(set.GetMaxPower(), 0.1f);
    // The padded limits are not arguments of the merge, so the base's values must remain beside
    // the new plain ones.
    EXPECT_EQ(set.GetMinPowerPadded(), 5e-10f);
    EXPECT_EQ(set.GetMaxPowerPadded(), 0.3f);
    EXPECT_EQ(set.GetSParaCorrDef(), 0xFFFFFFFFu);
    EXPECT_EQ(set.GetSpdMnemonic(), "att.s2p");
    // All else survives; strings lose their carriage returns.
    EXPECT_EQ(set.GetSerialNumber(), "100042");
    EXPECT_EQ(set.GetCalLab(MEAS_T{0}), "Lab\nNorth");
    EXPECT_EQ(set.GetAbsoReflFreqNumber(), 2u);
    EXPECT_EQ(set.GetAbsoCFMagn(1, 0, 0), 12345);
}

TEST_F(Merge, NullArgumentsKeepWhatTheyWouldReplace)
{
    const std::string b = base.string(), s = s2p.string();
    // No S-parameter file: points and sigmas stay, an uncertainty path is ignored; limits,
    // default and mnemonic still apply.
    ASSERT_EQ(Run(nullptr, "/no/such/file.txt", b.c_str(), 2e-6f, 0.05f, 0, "kept") & 0xFFFFFFFF, 0u) << LastError();
    CTessolin set = Result();
    ASSERT_EQ(set.GetSParaCalPointNumber(), 1u);
    // The base's own 3 GHz point, with its sigma below, shows that nothing was taken from a file.
    EXPECT_EQ(set.GetSParaFreq(0), 3e9f);
    EXPECT_EQ(set.GetSParaSigma(0, S_PARA_TYPE_T{1}), 0.07f);
    EXPECT_EQ(set.GetMinPower(), 2e-6f);
    EXPECT_EQ(set.GetMaxPower(), 0.05f);
    EXPECT_EQ(set.GetSParaCorrDef(), 0u);
    EXPECT_EQ(set.GetSpdMnemonic(), "kept");

    // A new S-parameter file without uncertainties: sigmas 0. No mnemonic: the block's stays.
    ASSERT_EQ(Run(s.c_str(), nullptr, b.c_str(), 1e-6f, 0.1f, 1, nullptr) & 0xFFFFFFFF, 0u) << LastError();
    // Each run starts again from the base file, so nothing set by the first run carries over.
    set = Result();
    ASSERT_EQ(set.GetSParaCalPointNumber(), 2u);
    for (std::int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(set.GetSParaSigma(1, S_PARA_TYPE_T{k}), 0.0f);
    EXPECT_EQ(set.GetSpdMnemonic(), "old.s2p");
    EXPECT_EQ(set.GetSParaCorrDef(), 1u);

    // A longer mnemonic is cut to 127 characters.
    const std::string longName(200, 'm');
    ASSERT_EQ(Run(nullptr, nullptr, b.c_str(), 1e-6f, 0.1f, 1, longName.c_str()) & 0xFFFFFFFF, 0u);
    EXPECT_EQ(Result().GetSpdMnemonic(), std::string(127, 'm'));
}

TEST_F(Merge, FailuresNameTheFileAndLineAndLeaveTheOutputAlone)
{
    const std::string b = base.string(), s = s2p.string(), u = unc.string();
    const fs::path badS2p = dir / "bad.s2p", badUnc = dir / "bad.txt", garbage = dir / "garbage.bak";
    WriteBytes(badS2p, "# GHz RI\n1 0 0 0 0 0 0 0 0\n2 0 0 0\n");
    WriteBytes(badUnc, "100 0 0 0 0\n999 0 0 0 0\n");
    WriteBytes(garbage, std::string(300, 'x'));
    // A block without S-parameter points parses but cannot be written again.
    Bytes noPoints = ReadBytes(base);
    // Header word 36 lies at byte 20 + 4 * 36 = 164. Without the new checksum made next, the block
    // would be refused when parsed and the incomplete case would not be reached.
    PutU32(noPoints, 20 + 4 * 36, 0);
    Reseal(noPoints);
    const fs::path incomplete = dir / "incomplete.bak";
    WriteBytes(incomplete, noPoints);
    const std::string bs = badS2p.string(), bu = badUnc.string(), g = garbage.string(), i = incomplete.string();
    // Known content in the output lets the loop below see whether a failed merge touched it.
    WriteBytes(out, "previous");

    struct Case {
        const char* name;
        const char* s;
        const char* u;
        const char* b;
        float lower, upper;
        std::uint32_t status;
        std::uint32_t line;
        std::string text;
    };
    // The rows hold pointers into the strings above, which must therefore stay alive and unchanged
    // until the loop ends.
    const Case cases[] = {
        {"noBase", s.c_str(), u.c_str(), nullptr, 0, 1, kNoBase, 0, "No calibration data block"},
        {"missingBase", s.c_str(), u.c_str(), "/no/such.bak", 0, 1, kFileRead, 0, "/no/such.bak: cannot be opened"},
        {"baseRefused", s.c_str(), u.c_str(), g.c_str(), 0, 1, kBadBase, 0, g + ": not a valid calibration"},
        {"badTouchstone", bs.c_str(), u.c_str(), b.c_str(), 0, 1, kBadSParameters, 3, bs + ", line 3: expected 9"},
        {"badUncertainty", s.c_str(), bu.c_str(), b.c_str(), 0, 1, kBadUncertainties, 2, bu + ", line 2: frequency"},
        {"missingTouchstone", "/no/att.s2p", nullptr, b.c_str(), 0, 1, kFileRead, 0, "/no/att.s2p: cannot be opened"},
        {"incomplete", nullptr, nullptr, i.c_str(), 0, 1, kIncompleteData, 0, i + ": the merged calibration data"},
        {"lowerAboveUpper", s.c_str(), u.c_str(), b.c_str(), 0.2f, 0.1f, kBadLimits, 0, "Lower power limit"},
    };
    for (const Case& c : cases) {
        const std::uint64_t status = Run(c.s, c.u, c.b, c.lower, c.upper);
        EXPECT_EQ(status & 0xFFFFFFFF, c.status) << c.name;
        if (c.line != 0) {
            EXPECT_EQ(status >> 32, c.line) << c.name;
        }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and the rest of the message is free to change.
        EXPECT_EQ(LastError().rfind(c.text, 0), 0u) << c.name << ": " << LastError();
        EXPECT_EQ(ReadBytes(out), Bytes({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'})) << c.name;
    }
}

TEST_F(Merge, AnOutputThatCannotBeWrittenFails)
{
    // The parent directories do not exist, so the merge itself succeeds and only the last step,
    // writing, fails.
    const std::string b = base.string(), s = s2p.string(), o = (dir / "no" / "such" / "$temp.bin").string();
    EXPECT_EQ(perform_merge_s_para(s.c_str(), nullptr, b.c_str(), o.c_str(), 0, 1, 1, nullptr) & 0xFFFFFFFF,
              kFileWrite);
    EXPECT_EQ(LastError(), o + ": cannot be written");
    EXPECT_FALSE(fs::exists(o));
}

TEST_F(Merge, TheErrorTextTellsItsSizeOnEveryCallAndFitsTheBuffer)
{
    // The missing base is noticed before anything else, which gives a fixed text that holds no
    // path.
    ASSERT_NE(Run(nullptr, nullptr, nullptr) & 0xFFFFFFFF, 0u);
    const std::string expected = "No calibration data block to start from";
    EXPECT_EQ(get_last_error_text(1, 0, nullptr, 0), expected.size() + 1);
    char small[5];
    // Four characters and the terminator fit, yet the full size of 40 is returned, so a caller can
    // tell that the text was cut.
    EXPECT_EQ(get_last_error_text(1, 0, small, sizeof small), expected.size() + 1);
    EXPECT_STREQ(small, "No c");
    EXPECT_EQ(LastError(), expected);
}

TEST_F(Merge, OldRevisionsAreRewrittenAsTheLatestWithTheTotalFromTheChecksum)
{
    // A revision-1 block from the calibration library's own test data.
    const std::string old = std::string(TESSOLIN_TEST_DATA) + "/full_rev1.bin";
    ASSERT_EQ(Run(nullptr, nullptr, old.c_str(), 1e-6f, 0.1f, 1, nullptr) & 0xFFFFFFFF, 0u) << LastError();
    const Bytes block = ReadBytes(out);
    EXPECT_EQ(block[15], '2');
    CTessolin before, after = Result();
    // The old block is parsed directly as well, to compare its contents with the rewritten one.
    before.ParseBuffer(ReadBytes(old));
    EXPECT_EQ(after.GetSerialNumber(), before.GetSerialNumber());
    EXPECT_EQ(after.GetSParaCalPointNumber(), before.GetSParaCalPointNumber());

    // Bytes after the checksum pair are dropped and the total rewritten.
    ASSERT_EQ(Run(nullptr, nullptr, base.string().c_str()) & 0xFFFFFFFF, 0u) << LastError();
    // The size comes from a merged block rather than from the base file, so both sides of the
    // later comparison went through the same writing.
    const std::size_t unpadded = ReadBytes(out).size();
    Bytes padded = ReadBytes(base);
    padded.insert(padded.end(), 16, 0xEE);
    // The total in the header must cover the 16 added bytes, and it must be set before the
    // checksum is made, since it is part of the sum. The added bytes lie behind the checksum pair
    // and are not summed.
    PutU32(padded, 16, static_cast<std::uint32_t>(padded.size()));
    Reseal(padded);
    const fs::path paddedPath = dir / "padded.bak";
    WriteBytes(paddedPath, padded);
    ASSERT_EQ(Run(nullptr, nullptr, paddedPath.string().c_str()) & 0xFFFFFFFF, 0u) << LastError();
    const Bytes merged = ReadBytes(out);
    EXPECT_EQ(merged.size(), unpadded);
    EXPECT_EQ(U32(merged, 16), U32(merged, kChecksumWord) + 8);
}

TEST_F(Merge, ResultsTooLargeForTheSensorFail)
{
    // 52 bytes a point: 2600 points pass 0x20000 bytes.
    std::string text = "# Hz RI\n";
    // The frequencies run from 1000 to 2600000 Hz and rise strictly, as the reader demands. The
    // points alone come to 2600 * 52 = 135200 bytes, above the limit of 131072.
    for (int i = 1; i <= 2600; ++i)
        text += std::to_string(i * 1000) + " 0 0 1 0 1 0 0 0\n";
    WriteBytes(s2p, text);
    WriteBytes(out, "previous");
    const std::string b = base.string(), s = s2p.string();
    EXPECT_EQ(Run(s.c_str(), nullptr, b.c_str()) & 0xFFFFFFFF, kBlockTooLarge);
    EXPECT_NE(LastError().find("too large"), std::string::npos);
    // The 8 bytes of "previous" are still there, so the size check came before the write.
    EXPECT_EQ(ReadBytes(out).size(), 8u);
}

TEST_F(Merge, UpperCasedPathsAreFoundIgnoringCase)
{
    // The files on disk are att.s2p and att.txt, so on a case-sensitive file system these names
    // match only through the lookup that ignores case.
    const std::string s = (dir / "ATT.S2P").string(), u = (dir / "Att.Txt").string(), b = base.string();
    ASSERT_EQ(Run(s.c_str(), u.c_str(), b.c_str()) & 0xFFFFFFFF, 0u) << LastError();
    EXPECT_EQ(Result().GetSParaCalPointNumber(), 2u);
}

TEST_F(Merge, TheShippedSamplesUpdateTheDefaultSimulatedSensor)
{
    // Replaces the fixture's base with the block of a simulated sensor, so the shipped files are
    // tried on a block that BaseSet did not make.
    WriteBytes(base, usbio::SimulatedSensor(usbio::SimSensorSpec{}).CalibrationBlock());
    const std::string s = std::string(SPARAM_SAMPLES) + "/att.s2p", u = std::string(SPARAM_SAMPLES) + "/att.txt";
    ASSERT_EQ(Run(s.c_str(), u.c_str(), base.string().c_str(), 1e-6f, 0.1f, 1, "att.s2p") & 0xFFFFFFFF, 0u)
        << LastError();
    CTessolin set = Result();
    ASSERT_EQ(set.GetSParaCalPointNumber(), 13u);
    // Index 12 is the last of the 13 points.
    EXPECT_EQ(set.GetSParaFreq(12), 18e9f);
    // 0.3068 at 68.5 degrees.
    EXPECT_NEAR(set.GetSParaReal(12, S_PARA_TYPE_T{1}), 0.3068 * std::cos(68.5 * 3.14159265358979 / 180), 1e-6);
    EXPECT_EQ(set.GetSParaSigma(12, S_PARA_TYPE_T{3}), 0.008f);
    EXPECT_EQ(set.GetSerialNumber(), "100001");
}

TEST(SparamLibrary, AFakeTakesThePlaceOfTheRealOneWhileInstalled)
{
    // Returns 7 and counts its calls, so the test can tell that the call reached the fake and did
    // so once.
    struct Fake final : Library {
        int calls = 0;
        std::uint64_t PerformMergeSPara(const char*, const char*, const char*, const char*, float, float, int,
                                        const char*) override
        {
            ++calls;
            return 7;
        }
        std::uint32_t GetLastErrorText(std::uint32_t, std::uint32_t, char*, std::uint32_t) override { return 1; }
    } fake;
    Library& real = CurrentLibrary();
    {
        // The inner block ends the scope before the check that the former library is back.
        ScopedLibrary scoped(fake);
        EXPECT_EQ(&CurrentLibrary(), &fake);
        EXPECT_EQ(CurrentLibrary().PerformMergeSPara(nullptr, nullptr, nullptr, "x", 0, 0, 0, nullptr), 7u);
    }
    EXPECT_EQ(&CurrentLibrary(), &real);
    EXPECT_EQ(fake.calls, 1);
}

}  // namespace
}  // namespace sparamcalc
