// The version records of the three built sensor libraries: project version and file name.
#include <gtest/gtest.h>

#include <string>

#include "win/version_record.h"

namespace {

TEST(BuiltLibraries, EachCarriesTheProjectVersionAndItsFileName)
{
    struct Case {
        const char* path;
        const char* file;
    };
    const Case cases[] = {
        {QPX_TEST_DRIVER_LIB, "libtvqpxz.so"},
        {QPX_TEST_DEVICELIST_LIB, "libQPXControl2.so"},
        {QPX_TEST_SIM_LIB, "libqpxsensorsim.so"},
    };
    // The three rows share the loop body, so a library that differs from the others only in its
    // file name needs just a row here.
    for (const Case& c : cases) {
        const auto rec = win::ReadVersionRecord(c.path);
        // Stops the test at once, since the lines below dereference the record.
        ASSERT_TRUE(rec.has_value()) << c.path;
        // A version 3.4.5 would be held as 0x00030004 here and as 0x00050000 in the next word,
        // whose low half stays zero.
        EXPECT_EQ(rec->fixed.fileVersionMS, (std::uint32_t{QPX_TEST_VERSION_MAJOR} << 16) | QPX_TEST_VERSION_MINOR);
        EXPECT_EQ(rec->fixed.fileVersionLS, std::uint32_t{QPX_TEST_VERSION_PATCH} << 16);
        EXPECT_EQ(rec->fixed.productVersionMS, rec->fixed.fileVersionMS);
        EXPECT_EQ(rec->fixed.fileOS, 0u);
        EXPECT_EQ(rec->fixed.fileType, 2u);
        EXPECT_EQ(rec->language, 0x0409);
        EXPECT_EQ(rec->codePage, 1252);
        EXPECT_EQ(rec->strings.at("OriginalFileName"), c.file);
        EXPECT_FALSE(rec->strings.at("FileDescription").empty());
    }
}

}  // namespace
