// Registry values and the sensor table's result arrays per measurement mode.

#include <gtest/gtest.h>

#include <string>

#include "settings/reg_access.h"
#include "settings/sentavo_global.h"
#include "qpx_test/replace_hook.h"
#include "qpx_test/temp_folder.h"
#include "win/registry.h"

namespace sentavo {
namespace {

// Runs each test against a registry store kept in a file of its own temporary folder. The store
// path is global, so it is set before and cleared after each test.
class Registry : public ::testing::Test {
protected:
    qpx_test::TempFolder dir;
    void SetUp() override { win::SetRegistryStorePath(dir.File("registry")); }
    void TearDown() override { win::SetRegistryStorePath(""); }

    // No test creates this key first; the first write under it does.
    static constexpr const char* kKey = "SOFTWARE\\Tavrek\\QpxDll\\Sensors";

    // The stored type and data, read directly.
    std::pair<win::DWORD, std::string> Raw(const char* name)
    {
        win::HKEY key = 0;
        // A key that cannot be opened gives type 0 and no data, which matches none of the expected
        // values.
        if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kKey, 0, win::KEY_READ, &key) != 0) return {0, ""};
        // size goes in as the room in data and comes back as the number of bytes stored, a text's
        // closing NUL included.
        win::DWORD type = 0, size = 64;
        win::BYTE data[64] = {};
        win::RegQueryValueEx(key, name, nullptr, &type, data, &size);
        win::RegCloseKey(key);
        return {type, std::string(reinterpret_cast<char*>(data), size)};
    }
};

// A text that reads as a number is stored as a number. Fractions round half to even: 2.5 becomes 2
// and -3.5 becomes -4.
TEST_F(Registry, NumbersAndNumericTextsBecome32BitNumbers)
{
    using RegAccess::RegWriteValue;
    RegWriteValue(win::HKEY_LOCAL_MACHINE, kKey, "a", std::string("5"));
    RegWriteValue(win::HKEY_LOCAL_MACHINE, kKey, "b", 12.0);
    RegWriteValue(win::HKEY_LOCAL_MACHINE, kKey, "c", std::string(" 2.5 "));
    RegWriteValue(win::HKEY_LOCAL_MACHINE, kKey, "d", -3.5);
    // The lowest byte comes first, so 5 is 05 00 00 00. The explicit length 4 is needed, as the
    // string would otherwise end at the first zero byte.
    EXPECT_EQ(Raw("a"), (std::pair<win::DWORD, std::string>{win::REG_DWORD, std::string("\x05\0\0\0", 4)}));
    EXPECT_EQ(Raw("b"), (std::pair<win::DWORD, std::string>{win::REG_DWORD, std::string("\x0c\0\0\0", 4)}));
    EXPECT_EQ(Raw("c"), (std::pair<win::DWORD, std::string>{win::REG_DWORD, std::string("\x02\0\0\0", 4)}));
    // -4 in two's complement: fc ff ff ff.
    EXPECT_EQ(Raw("d"), (std::pair<win::DWORD, std::string>{win::REG_DWORD, std::string("\xfc\xff\xff\xff", 4)}));
    EXPECT_EQ(RegAccess::LastResult(), 0);
}

TEST_F(Registry, OtherTextsAndHugeNumbersBecomeTexts)
{
    using RegAccess::RegWriteValue;
    RegWriteValue(win::HKEY_LOCAL_MACHINE, kKey, "x", std::string(" x "));
    // Outer blanks are dropped and the closing NUL is stored, which makes two bytes.
    EXPECT_EQ(Raw("x"), (std::pair<win::DWORD, std::string>{win::REG_SZ, std::string("x\0", 2)}));
    // 3000000000 would fit 32 bits without a sign but exceeds 2147483647, the signed limit, so it
    // stays a text.
    RegWriteValue(win::HKEY_LOCAL_MACHINE, kKey, "big", std::string("3000000000"));
    EXPECT_EQ(Raw("big"), (std::pair<win::DWORD, std::string>{win::REG_SZ, std::string("3000000000\0", 11)}));
    // A Double that is too big is stored as its plain digits, without an exponent.
    RegWriteValue(win::HKEY_LOCAL_MACHINE, kKey, "bigNumber", 1e10);
    EXPECT_EQ(Raw("bigNumber"), (std::pair<win::DWORD, std::string>{win::REG_SZ, std::string("10000000000\0", 12)}));
    // Near-numbers: a comma, a trailing letter, nothing at all, a lone sign and an unfinished
    // exponent. Only the type is checked.
    for (const char* text : {"1,5", "12a", "", "-", "1e"}) {
        RegWriteValue(win::HKEY_LOCAL_MACHINE, kKey, "t", std::string(text));
        EXPECT_EQ(Raw("t").first, win::REG_SZ) << text;
    }
}

TEST_F(Registry, ReadGivesTextNumberOrEmpty)
{
    using RegAccess::RegReadValue;
    using RegAccess::RegValue;
    RegAccess::RegWriteValue(win::HKEY_LOCAL_MACHINE, kKey, "Name", std::string("Bench A"));
    RegAccess::RegWriteValue(win::HKEY_LOCAL_MACHINE, kKey, "Count", -7.0);
    // An empty value name addresses the key's default value, a normal value that can be written
    // and read.
    RegAccess::RegWriteValue(win::HKEY_LOCAL_MACHINE, kKey, "", std::string("default"));
    // Written as "Name" and read as "name": value names match in any case.
    EXPECT_EQ(RegReadValue(win::HKEY_LOCAL_MACHINE, kKey, "name"), RegValue(std::string("Bench A")));
    EXPECT_EQ(RegReadValue(win::HKEY_LOCAL_MACHINE, kKey, "Count"), RegValue(runtime::Long{-7}));
    EXPECT_EQ(RegReadValue(win::HKEY_LOCAL_MACHINE, kKey, ""), RegValue(std::string("default")));
    // A missing value and a missing key both read as an empty text, so only LastResult tells them
    // from a stored empty one.
    EXPECT_EQ(RegReadValue(win::HKEY_LOCAL_MACHINE, kKey, "absent"), RegValue(std::string()));
    EXPECT_EQ(RegReadValue(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", "Name"), RegValue(std::string()));
    // Belongs to the read just above, of a key that does not exist.
    EXPECT_NE(RegAccess::LastResult(), 0);
    // The same path under another root is a different key.
    EXPECT_EQ(RegReadValue(win::HKEY_CURRENT_USER, kKey, "Name"), RegValue(std::string()));

    // a text stored without its NUL reads as empty
    win::HKEY key = 0;
    ASSERT_EQ(win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kKey, 0, win::KEY_WRITE, &key), 0);
    // Goes past RegWriteValue, which adds the NUL itself; length 3 stores the letters alone.
    win::RegSetValueEx(key, "NoNul", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>("abc"), 3);
    win::RegCloseKey(key);
    EXPECT_EQ(RegReadValue(win::HKEY_LOCAL_MACHINE, kKey, "NoNul"), RegValue(std::string()));
}

TEST_F(Registry, WriteUnderANewKeyRewritesTheStoreOnceAndReportsItsFailure)
{
    // Counts how often a file is replaced and can make a chosen step of the replacement fail.
    qpx_test::ReplaceProbe probe;
    RegAccess::RegWriteValue(win::HKEY_LOCAL_MACHINE, kKey, "Name", std::string("Bench A"));
    // Creating the key and setting its value together cost one rewrite of the store, not two.
    EXPECT_EQ(probe.Replacements(dir.File("registry")), 1);
    EXPECT_EQ(RegAccess::LastResult(), 0);

    // From here the rename step fails with EACCES, which must surface as the Windows code for
    // access denied.
    probe.FailAt(win::ReplaceStep::Rename, EACCES);
    RegAccess::RegWriteValue(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", "Name", std::string("x"));
    EXPECT_EQ(RegAccess::LastResult(), static_cast<win::LONG>(win::ERROR_ACCESS_DENIED));
    // The failed attempt is counted too.
    EXPECT_EQ(probe.Replacements(dir.File("registry")), 2);
    // Error 0 switches the failure off again, so the read below runs under normal conditions.
    probe.FailAt(win::ReplaceStep::Rename, 0);
    // The value whose write failed must not be visible afterwards, not even from memory.
    EXPECT_EQ(RegAccess::RegReadValue(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", "Name"),
              RegAccess::RegValue(std::string()));
}

// The sensor table is a global, so it is reset on both sides of each test; otherwise entries would
// carry over to the next one.
class SensorTable : public ::testing::Test {
protected:
    void SetUp() override { ResetSentavoGlobal(); }
    void TearDown() override { ResetSentavoGlobal(); }
};

TEST_F(SensorTable, TimeslotEntryGetsFreshSlotStatistics)
{
    Sensors.resize(2);
    // This reference stays valid through both calls, since ResizeSensorArrays does not change the
    // table's own size.
    SensorEntry& e = Sensors[1];
    e.Settings.Modes.Mode = kModeTimeslot;
    e.Settings.Modes.TSlotCount = 1;
    e.SlotTableState = true;
    // A history in a timeslot entry, there only to show that the call leaves it alone.
    e.History = {1, 2, 3};
    ResizeSensorArrays(1);
    ASSERT_EQ(e.SlotStats.size(), 1u);
    EXPECT_EQ(e.SlotStats[0].Samples.size(), 30u);
    EXPECT_TRUE(e.SlotStats[0].Restart);
    EXPECT_EQ(e.SlotStats[0].Count, -1);  // ring not set up
    EXPECT_FALSE(e.SlotTableState);
    EXPECT_EQ(e.History, (std::vector<double>{1, 2, 3}));  // untouched

    // Spoils the first slot before the count grows from 1 to 4. Growing the vector in place would
    // keep these values in slot 0, so the loop below proves that old slots are replaced as well.
    e.SlotStats[0].Mean = 5;
    e.SlotStats[0].Power = -3;
    e.SlotStats[0].Count = 12;
    e.Settings.Modes.TSlotCount = 4;
    ResizeSensorArrays(1);
    ASSERT_EQ(e.SlotStats.size(), 4u);
    for (const SlotStatistics& s : e.SlotStats) {
        EXPECT_EQ(s.Mean, 0);
        EXPECT_EQ(s.Sigma, 0);
        // Power is not set one by one in ResizeSensorArrays; its zero comes from the
        // value-initialized slot.
        EXPECT_EQ(s.Power, 0);
        EXPECT_EQ(s.StatWork1, 0);
        EXPECT_TRUE(s.Restart);
        EXPECT_EQ(s.Count, -1);
    }
}

TEST_F(SensorTable, ContAvAndBurstGetAnEmptyHistory)
{
    for (Long mode : {kModeContAv, kModeBurst}) {
        // A fresh entry per mode. The reference is taken after the assign, because replacing the
        // entries may invalidate older ones.
        Sensors.assign(1, SensorEntry{});
        SensorEntry& e = Sensors[0];
        e.Settings.Modes.Mode = mode;
        // Already the right length but full of 7s, so a mere resize would fail the check for
        // zeros.
        e.History.assign(30, 7.0);
        e.HistoryIndex = 12;
        e.HistoryFull = true;
        e.SlotStats.resize(3);
        ResizeSensorArrays(0);
        EXPECT_EQ(e.History, std::vector<double>(30, 0.0)) << mode;
        EXPECT_EQ(e.HistoryIndex, -1) << mode;
        EXPECT_FALSE(e.HistoryFull) << mode;
        // Slot statistics belong to timeslot mode and keep their three elements.
        EXPECT_EQ(e.SlotStats.size(), 3u) << mode;
    }
}

// These modes use neither array here, so the call must leave even odd contents, such as index 5
// with a single value, unchanged.
TEST_F(SensorTable, BufferedAndScopeEntriesStayAsTheyAre)
{
    for (Long mode : {kModeBufferedContAv, kModeScope}) {
        Sensors.assign(1, SensorEntry{});
        SensorEntry& e = Sensors[0];
        e.Settings.Modes.Mode = mode;
        e.History = {1};
        e.HistoryIndex = 5;
        e.SlotStats.resize(2);
        ResizeSensorArrays(0);
        EXPECT_EQ(e.History, std::vector<double>{1}) << mode;
        EXPECT_EQ(e.HistoryIndex, 5) << mode;
        EXPECT_EQ(e.SlotStats.size(), 2u) << mode;
    }
}

// 2 is the first position past a table of two entries; -1 checks the lower end.
TEST_F(SensorTable, IndexOutsideTheTableIsRefused)
{
    Sensors.resize(2);
    EXPECT_THROW(ResizeSensorArrays(2), std::out_of_range);
    EXPECT_THROW(ResizeSensorArrays(-1), std::out_of_range);
}

// Growing the table gives entries with zeroed settings, not the default settings. Whoever adds a
// sensor must reset its settings separately.
TEST_F(SensorTable, GrownEntryStartsAllZeroSettingsIncluded)
{
    Sensors.resize(1);
    Sensors[0].Present = true;
    // Direction 0 resets in memory only, so the empty file name is never used.
    ExchangeSensorSettings(Sensors[0].Settings, "", "SENS1", 0);  // defaults in the first entry
    Sensors.resize(3);
    const SensorEntry& grown = Sensors[2];
    EXPECT_TRUE(grown.ResourceString.empty());
    EXPECT_TRUE(grown.LogicalName.empty());
    EXPECT_TRUE(grown.IniSection.empty());
    EXPECT_FALSE(grown.Present);
    EXPECT_FALSE(grown.Opened);
    EXPECT_FALSE(grown.Selected);
    // 0 here, not the -1 of an empty history: ResizeSensorArrays sets that later.
    EXPECT_EQ(grown.HistoryIndex, 0);
    EXPECT_TRUE(grown.History.empty());
    EXPECT_EQ(grown.Settings, SensorSettings{});
    EXPECT_EQ(grown.Settings.Modes.TSlotCount, 0);
    // Zero is a real level and differs from the default of -30, so a missing reset is easy to
    // overlook.
    EXPECT_EQ(grown.Settings.Trigger.level, 0);
    EXPECT_EQ(grown.Settings.Trigger.Mode, 0);
    EXPECT_FALSE(grown.Settings.Advanced.RangeAuto);
    EXPECT_FALSE(grown.Settings.Averaging.Enable);
    // The defaults in the first entry survive the growth of the table.
    EXPECT_EQ(Sensors[0].Settings.Modes.TSlotCount, 8);
}

}  // namespace
}  // namespace sentavo
