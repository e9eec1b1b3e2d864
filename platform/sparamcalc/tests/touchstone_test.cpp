// Reading a two-port's Touchstone file and its uncertainty file.

#include "sparamcalc/touchstone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sparamcalc {
namespace {

// An absolute bound: the MA and DB rows go through pow, sin and cos, so 0.5 at 90 degrees has a
// real part near 1e-17, not an exact 0.
constexpr double kTolerance = 1e-9;

void ExpectNear(std::complex<double> actual, double re, double im, const std::string& what)
{
    EXPECT_NEAR(actual.real(), re, kTolerance) << what;
    EXPECT_NEAR(actual.imag(), im, kTolerance) << what;
}

struct ReadCase {
    const char* name;
    const char* text;
    // Held as float because it is compared without tolerance; the listed values, such as 1.5e9,
    // are exactly representable as float.
    float firstHz;
    double s11re, s11im, s21re, s21im;
    std::size_t points;
};

// Each row checks the number of points and, of the first point, the frequency, S11 and S21. In
// maMhzLowerCase 1000 times 1e6 gives 1e9 Hz, 0.5 at 90 degrees gives 0.5i, and 1 at 180 degrees
// gives -1. In noiseDataSkipped the frequency falls from 2 back to 1, so the five-number lines are
// left out and two points remain.
TEST(Touchstone, ReadsEachFormatUnitAndOptionRule)
{
    // -6.020599913279624 dB is a magnitude of 0.5.
    const ReadCase cases[] = {
        {"riHz", "# Hz S RI R 50\n1e9 0.1 0.2 0.9 0 0.8 0 0.1 -0.2\n2e9 0 0 1 0 1 0 0 0\n", 1.0e9f, 0.1, 0.2, 0.9, 0,
         2},
        {"maMhzLowerCase", "# mhz ma\n1000 0.5 90 1 180 1 0 0 0\n", 1.0e9f, 0, 0.5, -1, 0, 1},
        {"dbKhz", "# KHZ DB\n1000000 -6.020599913279624 180 0 0 0 0 0 0\n", 1.0e9f, -0.5, 0, 1, 0, 1},
        {"defaultsGhzMa", "1.5 0.5 0 0.25 -90 0 0 0 0\n", 1.5e9f, 0.5, 0, 0, -0.25, 1},
        {"anyOrder", "# ri R 50 s GHZ\n2 0.3 0.4 0 0 0 0 0 0\n", 2.0e9f, 0.3, 0.4, 0, 0, 1},
        {"markStuckToUnit", "#HZ RI\n5 0.3 0.4 0 0 0 0 0 0\n", 5.0f, 0.3, 0.4, 0, 0, 1},
        {"firstOptionLineOnly", "# Hz RI\n# GHz MA\n1e9 0.3 0.4 0 0 0 0 0 0\n", 1.0e9f, 0.3, 0.4, 0, 0, 1},
        {"commentsAndCrLf",
         "! measured 2026\r\n# Hz RI ! options\r\n! between\r\n1e9 0.1 0.2 0 0 0 0 0 0 ! first\r\n\r\n", 1.0e9f, 0.1,
         0.2, 0, 0, 1},
        {"plusSigns", "# Hz RI\n+1e9 +0.1 -0.2 0 0 0 0 0 0\n", 1.0e9f, 0.1, -0.2, 0, 0, 1},
        {"noiseDataSkipped",
         "# GHz RI\n1 0.1 0 0 0 0 0 0 0\n2 0.2 0 0 0 0 0 0 0\n! noise\n1 2.0 0.5 10 0.3\n3 2.5 0.4 12 0.3\n", 1.0e9f,
         0.1, 0, 0, 0, 2},
    };
    for (const ReadCase& c : cases) {
        // Declared outside the try block because the checks after it still need the result.
        TwoPort t;
        try {
            t = ReadTouchstone(c.text, "att.s2p");
        } catch (const FileError& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
            // A refused row is reported and passed over, so the rows after it still run.
            continue;
        }
        // ASSERT, not EXPECT: it ends the test here, since the lines below index points[0], which
        // an empty result does not have.
        ASSERT_EQ(t.points.size(), c.points) << c.name;
        EXPECT_EQ(t.points[0].frequencyHz, c.firstHz) << c.name;
        ExpectNear(t.points[0].s[0], c.s11re, c.s11im, std::string(c.name) + " S11");
        ExpectNear(t.points[0].s[1], c.s21re, c.s21im, std::string(c.name) + " S21");
    }
    // The file's order is S11, S21, S12, S22.
    const TwoPort order = ReadTouchstone("# Hz RI\n1 1 0 2 0 3 0 4 0\n", "x.s2p");
    // Each parameter has its own real part, 1 to 4 in file order, so a swap of S21 and S12 would
    // show.
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(order.points[0].s[k].real(), static_cast<double>(k + 1));
    // The unit is part of the result because ReadUncertainties scales its own frequencies by it.
    EXPECT_EQ(order.unitHz, 1.0);
}

struct RefusalCase {
    const char* name;
    const char* text;
    const char* message;  // the whole "file, line n: ..." start
};

TEST(Touchstone, RefusesWhatItCannotTakeNamingFileAndLine)
{
    const RefusalCase cases[] = {
        {"y", "# GHz Y RI\n1 0 0 0 0 0 0 0 0\n", "att.s2p, line 1: Y-parameters"},
        {"z", "# Z\n", "att.s2p, line 1: Z-parameters"},
        {"h", "# H\n", "att.s2p, line 1: H-parameters"},
        {"g", "! c\n# g\n", "att.s2p, line 2: G-parameters"},
        {"r75", "# GHz S RI R 75\n", "att.s2p, line 1: reference resistance 75"},
        {"rMissing", "# GHz R\n", "att.s2p, line 1: R needs"},
        {"unknownOption", "# GHz XY\n", "att.s2p, line 1: unknown option \"XY\""},
        {"version2", "[Version] 2.0\n# GHz S RI R 50\n", "att.s2p, line 1: Touchstone version 2"},
        {"version2Later", "# GHz RI\n1 0 0 0 0 0 0 0 0\n[Number of Ports] 2\n", "att.s2p, line 3: Touchstone version 2"},
        {"noData", "! only a comment\n# GHz RI\n\n", "att.s2p: no S-parameter data"},
        {"empty", "", "att.s2p: no S-parameter data"},
        {"onePort", "# GHz RI\n1 0.1 0.2\n", "att.s2p, line 2: expected 9 numbers (a two-port), found 3"},
        {"fourPortLine", "# GHz RI\n1 0 0 0 0 0 0 0 0 0 0\n", "att.s2p, line 2: expected 9 numbers"},
        {"notANumber", "# GHz RI\n1 0 0 0 0 abc 0 0 0\n", "att.s2p, line 2: \"abc\" is not a number"},
        {"commaDecimal", "# GHz RI\n1 0,5 0 0 0 0 0 0 0\n", "att.s2p, line 2: \"0,5\" is not a number"},
        {"sameAsFloat", "# GHz RI\n1.00000000001 0 0 0 0 0 0 0 0\n1.00000000002 0 0 0 0 0 0 0 0\n",
         "att.s2p, line 3: frequency not above"},
        {"negativeFrequency", "# GHz RI\n-1 0 0 0 0 0 0 0 0\n", "att.s2p, line 2: frequency out of range"},
    };
    for (const RefusalCase& c : cases) {
        try {
            ReadTouchstone(c.text, "att.s2p");
            // Reached only if nothing was thrown; an exception of another type leaves the loop and
            // fails the test.
            ADD_FAILURE() << c.name << " was taken";
        } catch (const FileError& e) {
            // rfind with position 0 can match only at the start, so 0 means that the message
            // begins with the expected text; the rest of it is left open.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.name << ": " << e.what();
        }
    }
}

TEST(Uncertainties, FollowTheTwoPortsFrequenciesLineForLine)
{
    const TwoPort t = ReadTouchstone("# MHz RI\n100 0 0 0 0 0 0 0 0\n2000 0 0 0 0 0 0 0 0\n", "att.s2p");
    // The leading comment line gives no row, so sigmas[0] comes from the second line of the text.
    const auto sigmas = ReadUncertainties("! sigmas\r\n100 0.01 0.02 0.03 0.04\r\n2000 0.1 0.2 0.3 0.4 ! last\r\n",
                                          "att.txt", t);
    ASSERT_EQ(sigmas.size(), 2u);
    EXPECT_EQ(sigmas[0][0], 0.01f);
    EXPECT_EQ(sigmas[0][3], 0.04f);
    EXPECT_EQ(sigmas[1][1], 0.2f);

    // All rows run against the same two-port of 100 and 2000 MHz. In otherUnit the value is scaled
    // by MHz as well, so 100e6 becomes 1e14 Hz instead of 1e8. In fewer, the line named is the
    // last one read, because the shortage shows only at the end.
    const RefusalCase cases[] = {
        {"otherFrequency", "100 0 0 0 0\n2001 0 0 0 0\n", "att.txt, line 2: frequency differs"},
        {"otherUnit", "100e6 0 0 0 0\n", "att.txt, line 1: frequency differs"},
        {"fewer", "100 0 0 0 0\n", "att.txt, line 1: fewer lines"},
        {"more", "100 0 0 0 0\n2000 0 0 0 0\n3000 0 0 0 0\n", "att.txt, line 3: more lines"},
        {"fourNumbers", "100 0 0 0\n", "att.txt, line 1: expected 5 numbers"},
        {"text", "100 0 0 0 x\n", "att.txt, line 1: \"x\" is not a number"},
        {"negative", "100 0 -1 0 0\n", "att.txt, line 1: negative uncertainty"},
    };
    for (const RefusalCase& c : cases) {
        try {
            ReadUncertainties(c.text, "att.txt", t);
            ADD_FAILURE() << c.name << " was taken";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.name << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace sparamcalc
