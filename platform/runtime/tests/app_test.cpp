// The running program's description (name, folder, version) and file dates.

#include "runtime/app.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

using namespace runtime;

TEST(App, DescribesTheRunningProgram)
{
    const std::string exe = ProgramFilePath();
    ASSERT_FALSE(exe.empty());
    // Ties the test to the executable's file name: renaming the test binary breaks this check and
    // the stat below.
    EXPECT_EQ(exe.substr(exe.find_last_of('/') + 1), "runtime_tests");
    EXPECT_EQ(App().Path, exe.substr(0, exe.find_last_of('/')));
    EXPECT_EQ(ProgramFolder(), App().Path);
    EXPECT_EQ(App().Major, QPX_TEST_VERSION_MAJOR);
    EXPECT_EQ(App().Minor, QPX_TEST_VERSION_MINOR);
    EXPECT_EQ(App().Revision, QPX_TEST_VERSION_PATCH);
    struct stat st {};
    EXPECT_EQ(stat((App().Path + "/runtime_tests").c_str(), &st), 0);
}

TEST(App, ProgramSetsItsNameAtStart)
{
    // App() returns a reference to one program-wide object, so the test works on the real one and
    // must copy it back at the end, or later tests would see the changed names.
    const AppObject saved = App();
    SetProgramName("Sentavo");
    EXPECT_EQ(App().Title, "Sentavo");
    EXPECT_EQ(App().EXEName, "Sentavo");
    EXPECT_EQ(App().ProductName, "Sentavo");
    App().Comments = "Viewer";
    EXPECT_EQ(App().Comments, "Viewer");
    App() = saved;
}

namespace {

// Runs a test body with TZ set to UTC, putting the old zone back.
class UtcZone {
public:
    UtcZone()
    {
        // The text is copied before setenv, which may invalidate the pointer from getenv. had_
        // tells an unset TZ from an empty one, so the destructor can unset it again.
        if (const char* tz = std::getenv("TZ")) saved_ = tz, had_ = true;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone()
    {
        if (had_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library keeps its own zone state, so it has to reread TZ after the restore too.
        tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

std::string TempDir()
{
    const char* d = std::getenv("QPX_TEST_TMP");
    return d ? d : "/tmp";
}

}  // namespace

TEST(App, FileDates)
{
    // Must outlive the date checks: file dates are read as local time, and hour 12 is expected
    // only in UTC.
    UtcZone utc;
    const std::string path = TempDir() + "/runtime_app_date_" + std::to_string(getpid());
    // The temporary stream closes at the end of this statement, so no late write can replace the
    // time set below.
    std::ofstream(path) << "x";
    // 2005-09-19 12:34:56 UTC
    const timespec times[2] = {{1127133296, 0}, {1127133296, 250000000}};
    // The second entry is the modification time; its 250000000 ns are the 250 ms expected below.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const auto d = FileModifiedDate(path);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->year, 2005);
    EXPECT_EQ(d->month, 9);
    EXPECT_EQ(d->day, 19);
    EXPECT_EQ(d->hour, 12);
    EXPECT_EQ(d->minute, 34);
    EXPECT_EQ(d->second, 56);
    EXPECT_EQ(d->millisecond, 250);
    unlink(path.c_str());
    EXPECT_FALSE(FileModifiedDate(path).has_value());

    const auto exeDate = FileModifiedDate(ProgramFilePath());
    ASSERT_TRUE(exeDate.has_value());
    const platform::DateTime p = ProgramFileDate();
    EXPECT_EQ(p.year, exeDate->year);
    EXPECT_EQ(p.month, exeDate->month);
    EXPECT_EQ(p.day, exeDate->day);
    EXPECT_EQ(p.second, exeDate->second);
}
