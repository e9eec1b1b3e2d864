// The File menu's settings-file commands: one sensor's settings saved under "Sensor" and
// loaded into the same or another sensor, the dialogs they ask, cancelling, missing keys, an
// unwritable file, and a load during a run reaching the sensor at the next cycle.
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "qpx_test/fifo_releaser.h"
#include "run_fixture.h"
#include "settings/ini_io.h"
#include "settings/sensor_settings.h"
#include "windows/setup_form.h"
#include "ui/common_dialog.h"

namespace measurementtest {
namespace {

using sentavo::MDIMain;
using sentavo::SensorSettings;

// Adds file helpers and a recognizable settings record to the run fixture. The tests queue the
// answer to a file dialog first and then call the menu command, because the command asks for the
// file while it runs.
class SettingsFileTest : public RunTest {
protected:
    // Builds a path in the test's own folder without creating anything there.
    std::string File(const char* name) const { return dir_.File(name); }

    static void WriteText(const std::string& path, const std::string& text)
    {
        // Binary mode keeps the "\r\n" of the texts as given. The stream is a temporary, closed at
        // the end of this statement, so the file is complete before a test loads it.
        std::ofstream(path, std::ios::binary) << text;
    }

    // A record unlike the defaults in every section.
    static SensorSettings Distinct()
    {
        SensorSettings s;
        // Fills the record with the defaults first, so the fields not set below have known values
        // and whole records can be compared.
        sentavo::ExchangeSensorSettings(s, "", "Sensor", sentavo::kIniReset);
        s.Modes.Mode = sentavo::kModeTimeslot;
        s.Modes.TSlotCount = 5;
        s.Modes.TSlotWidth = 0.0025;
        s.Modes.ScopePoints = 500;
        s.Averaging.Mode = 2;
        s.Averaging.ManCount = 64;
        s.Trigger.Mode = 1;
        s.Trigger.level = -12.5;
        s.Correction.Offset = true;
        s.Correction.OffsetVal = 3.5;
        s.Advanced.RangePath = 1;
        // Switched on because this is the one setting a save must leave out. With it off, the
        // tests could not tell whether it had been dropped.
        s.Advanced.ContMeas = true;
        return s;
    }
};

TEST_F(SettingsFileTest, SaveAsksForAFileProposingSettingsIniAndWritesTheSensorSections)
{
    // Sensor 1 and not 0, so a save that took the first entry instead of the current one would be
    // noticed.
    sentavo::CurrentSensor = 1;
    Entry(1).Settings = Distinct();
    const std::string path = File("one.ini");
    dialogs_->AnswerFile({path});
    MDIMain->Save_Sensor_Settings.UserClick();

    ASSERT_EQ(dialogs_->fileDialogs.size(), 1u);
    const ui::FileDialogRequest& request = dialogs_->fileDialogs[0];
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.title, "Save sensor configuration");
    EXPECT_EQ(request.filter, "Sensor Configuration (*.ini)|*.ini");
    EXPECT_EQ(request.initialName, runtime::App().Path + "/Settings.ini");
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_TRUE(request.noReadOnly);
    // The same two options as raw flags: 0x8000 for no read-only file plus 0x2 for the overwrite
    // prompt.
    EXPECT_EQ(MDIMain->Dialog.Flags, 0x8002);

    // Read as bytes, so the line ends can be checked as well.
    const std::string text = qpx_test::ReadBytes(path);
    for (const char* section : {"[Sensor_MODE]", "[Sensor_AVER]", "[Sensor_TRIG]", "[Sensor_CORR]", "[Sensor_ADVA]"})
        EXPECT_NE(text.find(section), std::string::npos) << section;
    // Mode is stored as a number: the timeslot mode set in Distinct appears as 2.
    EXPECT_NE(text.find("Mode=2\r\n"), std::string::npos);
    EXPECT_NE(text.find("OffsetVal=3.5\r\n"), std::string::npos);
    EXPECT_EQ(text.find("ContMeas"), std::string::npos);
    // The save does not merely skip the key, it also switches continuous measurement off in the
    // live entry.
    EXPECT_FALSE(Entry(1).Settings.Advanced.ContMeas);
    EXPECT_TRUE(dialogs_->messageBoxes.empty());

    // Saving over it again asks first.
    dialogs_->AnswerFile({path});
    MDIMain->Save_Sensor_Settings_Click();
    EXPECT_EQ(dialogs_->fileQuestions, std::vector<std::string>{"overwrite " + path});
}

TEST_F(SettingsFileTest, SavedSettingsLoadIntoAnotherSensorWithTheDialogAsSaveLeftIt)
{
    sentavo::CurrentSensor = 0;
    Entry(0).Settings = Distinct();
    const std::string path = File("shared.ini");
    dialogs_->AnswerFile({path});
    MDIMain->Save_Sensor_Settings_Click();

    sentavo::CurrentSensor = 1;
    // Both marks are cleared, so that a set mark afterwards can only come from the load.
    Entry(1).SettingsModified = false;
    sentavo::SettingsDirty = false;
    dialogs_->AnswerFile({path});
    MDIMain->Load_Sensor_Settings.UserClick();

    ASSERT_EQ(dialogs_->fileDialogs.size(), 2u);
    const ui::FileDialogRequest& request = dialogs_->fileDialogs[1];
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.title, "Load sensor configuration");
    EXPECT_EQ(request.filter, "Sensor Configuration (*.ini)|*.ini|All files (*.*)|*.*");
    // One dialog serves both commands: the save's flags and file name stay.
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_TRUE(request.noReadOnly);
    EXPECT_EQ(request.initialName, path);

    // The saved record without continuous measurement. It fits the source entry too, because the
    // save switched that setting off there, so one record serves for both comparisons.
    SensorSettings expected = Distinct();
    expected.Advanced.ContMeas = false;
    EXPECT_EQ(Entry(1).Settings, expected);
    EXPECT_EQ(Entry(0).Settings, expected);
    // The window shows the loaded record, and the sensor gets it at the next cycle.
    EXPECT_EQ(sentavo::SetupForm->SensTrigger.ListIndex(), 1);
    EXPECT_EQ(sentavo::SetupForm->SensSlotCount.Text(), "5");
    EXPECT_FALSE(sentavo::SetupForm->FormLoading);
    EXPECT_TRUE(Entry(1).SettingsModified);
}

// Save adds no extension, so Load must offer a filter that shows a file without one.
TEST_F(SettingsFileTest, AFileSavedWithoutAnExtensionLoadsThroughTheAllFilesFilter)
{
    sentavo::CurrentSensor = 0;
    Entry(0).Settings = Distinct();
    const std::string path = File("mysettings");
    dialogs_->AnswerFile({path});
    MDIMain->Save_Sensor_Settings_Click();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".ini"));

    sentavo::CurrentSensor = 1;
    // The second value is the filter the user picks, counted from 1, so 2 stands for "All files".
    dialogs_->AnswerFile({path, 2});
    MDIMain->Load_Sensor_Settings_Click();

    ASSERT_EQ(dialogs_->fileDialogs.size(), 2u);
    const ui::FileDialogRequest& load = dialogs_->fileDialogs[1];
    // The filter string alternates description and pattern between bars, so its four parts make
    // two filters.
    EXPECT_EQ(ui::ParseFileFilter(load.filter),
              (std::vector<ui::FileFilter>{{"Sensor Configuration (*.ini)", "*.ini"}, {"All files (*.*)", "*.*"}}));
    // Without a default extension, the dialog has nothing to append to "mysettings", and the name
    // is opened as typed.
    EXPECT_EQ(load.defaultExt, "");
    EXPECT_EQ(MDIMain->Dialog.FilterIndex, 2);
    SensorSettings expected = Distinct();
    expected.Advanced.ContMeas = false;
    EXPECT_EQ(Entry(1).Settings, expected);
}

TEST_F(SettingsFileTest, MissingKeysTakeTheirDefaultsAndContMeasStaysOff)
{
    sentavo::CurrentSensor = 0;
    // The entry starts with values unlike the defaults, so a key missing from the file shows
    // whether the load resets it or leaves the old value. TSlotCount, for one, must go from 5 back
    // to its default.
    Entry(0).Settings = Distinct();
    const std::string path = File("partial.ini");
    // The file asks for ContMeas=1, and the load must still leave continuous measurement off.
    WriteText(path, "[Sensor_MODE]\r\nMode=4\r\nScopePoints=2000\r\n[Sensor_ADVA]\r\nContMeas=1\r\n");
    dialogs_->AnswerFile({path});
    MDIMain->Load_Sensor_Settings_Click();

    SensorSettings expected;
    sentavo::ExchangeSensorSettings(expected, "", "Sensor", sentavo::kIniReset);
    expected.Modes.Mode = sentavo::kModeScope;
    expected.Modes.ScopePoints = 2000;
    EXPECT_EQ(Entry(0).Settings, expected);
    EXPECT_FALSE(Entry(0).Settings.Advanced.ContMeas);

    // A file with no "Sensor" sections at all resets the sensor.
    const std::string other = File("other.ini");
    // These settings are those of a sensor section in the program's own INI file. A load looks
    // under "Sensor", so the Mode=3 here has no effect.
    WriteText(other, "[QPX-W83;101_MODE]\r\nMode=3\r\n");
    Entry(0).Settings = Distinct();
    dialogs_->AnswerFile({other});
    MDIMain->Load_Sensor_Settings_Click();
    // The expected record still has the two values from the first file, so they go back to the
    // defaults, 0 and 312.
    expected.Modes.Mode = 0;
    expected.Modes.ScopePoints = 312;
    EXPECT_EQ(Entry(0).Settings, expected);
}

TEST_F(SettingsFileTest, CancellingEitherDialogChangesNothing)
{
    sentavo::CurrentSensor = 0;
    Entry(0).Settings = Distinct();
    Entry(0).SettingsModified = false;
    // A copy taken before the commands run, to compare the whole record afterwards.
    const SensorSettings before = Entry(0).Settings;
    dialogs_->CancelFile();
    MDIMain->Save_Sensor_Settings_Click();
    dialogs_->CancelFile();
    MDIMain->Load_Sensor_Settings_Click();

    EXPECT_EQ(dialogs_->fileDialogs.size(), 2u);
    // The name the save proposes must not turn into a file when the dialog is cancelled.
    EXPECT_FALSE(std::filesystem::exists(File("Settings.ini")));
    EXPECT_EQ(Entry(0).Settings, before);
    EXPECT_FALSE(Entry(0).SettingsModified);
    // The dialog object is shared by both commands, so a name left behind here would be proposed
    // the next time.
    EXPECT_EQ(MDIMain->Dialog.FileName, "");
    EXPECT_TRUE(dialogs_->messageBoxes.empty());
}

TEST_F(SettingsFileTest, AnUnwritableFileIsReportedByName)
{
    sentavo::CurrentSensor = 0;
    // The folder does not exist, so the file cannot be created although the dialog returned a
    // name.
    const std::string path = File("missing-folder/settings.ini");
    dialogs_->AnswerFile({path});
    MDIMain->Save_Sensor_Settings_Click();

    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_NE(dialogs_->messageBoxes[0].text.find(path), std::string::npos) << dialogs_->messageBoxes[0].text;
    EXPECT_EQ(dialogs_->messageBoxes[0].style, ui::kMbOk | ui::kMbIconExclamation);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Covers two files that would open but should not be read. Opening a FIFO for reading normally
// waits for a writer and would hang the window. The null device reads as empty, and a file without
// "Sensor" sections would reset the sensor.
TEST_F(SettingsFileTest, AFileThatIsNoRegularFileIsRefusedByNameAndTheSensorKeepsItsSettings)
{
    const std::string fifo = File("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = File("device.ini");
    // A link, so the file type has to be judged by what it points to and not by the link itself.
    std::filesystem::create_symlink("/dev/null", device);
    sentavo::CurrentSensor = 0;
    for (const std::string& path : {fifo, device}) {
        SCOPED_TRACE(path);
        Entry(0).Settings = Distinct();
        Entry(0).SettingsModified = false;
        // Each round must count its own message; the one from the FIFO would otherwise make two
        // for the device.
        dialogs_->messageBoxes.clear();
        dialogs_->AnswerFile({path});
        {
            // Lives just for the load. If the load had waited on the FIFO, the releaser would have
            // had to free it, and Released() would tell.
            qpx_test::FifoReleaser releaser(fifo);
            MDIMain->Load_Sensor_Settings_Click();
            EXPECT_FALSE(releaser.Released()) << "the load waited for a writer";
        }
        // The record still has continuous measurement on, which a load that went through would
        // have switched off.
        EXPECT_EQ(Entry(0).Settings, Distinct());
        EXPECT_FALSE(Entry(0).SettingsModified);
        ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
        EXPECT_EQ(dialogs_->messageBoxes[0].text,
                  "The sensor settings could not be loaded: the file " + path + " cannot be read: not a regular file.");
        EXPECT_EQ(dialogs_->messageBoxes[0].style, ui::kMbOk | ui::kMbIconExclamation);
    }
}

TEST_F(SettingsFileTest, ALoadDuringARunReachesTheSensorAtTheNextCycle)
{
    sentavo::CurrentSensor = 0;
    // A copy of the entry with just the offset changed. It is written straight to the file, so the
    // running sensor knows nothing of it until the load.
    SensorSettings loaded = Entry(0).Settings;
    loaded.Correction.Offset = true;
    loaded.Correction.OffsetVal = 3.5;
    const std::string path = File("offset.ini");
    sentavo::ExchangeSensorSettings(loaded, path, "Sensor", sentavo::kIniWrite);

    // Declared outside the callbacks, which capture it by reference and run later, inside RunFor.
    std::size_t pushedAfterLoad = 0;
    After(30, [&] {
        // Drops the calls made so far, so the check at 60 sees what was sent after the load at 30.
        TakeCalls();
        dialogs_->AnswerFile({path});
        MDIMain->Load_Sensor_Settings_Click();
    }, "load");
    After(60, [&] {
        pushedAfterLoad = CountPrefix(TakeDriverCalls(), "tvqpxz_corr_setOffset(" + Handle() + ", 1, 3.5)");
    }, "check");
    RunFor(100);
    // Exactly one: the offset is sent when the changed settings are picked up and not again in
    // later cycles. SettingsModified is cleared by then, which marks the settings as delivered.
    EXPECT_EQ(pushedAfterLoad, 1u);
    EXPECT_FALSE(Entry(0).SettingsModified);
    EXPECT_TRUE(Entry(0).Settings.Correction.Offset);
}

}  // namespace
}  // namespace measurementtest
