// The dialog service: scripted message and input boxes, file choice rules, fonts, colours, the
// clipboard and the wait cursor.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runtime/app.h"
#include "ui/dialogs.h"

namespace {

namespace fs = std::filesystem;

// Checks what dialogs decide and record without putting one on a screen. The pure rules (button
// sets, filter text, extensions, file checks) are called directly with tables of cases. The other
// tests install a ScopedDialogs, queue answers in it, call the ui functions as a program would,
// and then read back the requests it recorded. Answers are used up in the order they were queued,
// so the queueing order must match the order of the calls under test. FileChoiceTest adds a
// scratch directory because the file rules look at real files.
TEST(MessageBoxStyle, ButtonsAndDefaultAnswer)
{
    // The default button flag picks by position in the button list: with Yes, No, Cancel the third
    // is Cancel. A position past the end falls back to the first button, as the row with OK alone
    // and kMbDefButton3 shows.
    struct Case {
        int style;
        std::vector<int> buttons;
        int def;
    } cases[] = {
        {ui::kMbOk | ui::kMbIconExclamation, {ui::kIdOk}, ui::kIdOk},
        {ui::kMbOkCancel, {ui::kIdOk, ui::kIdCancel}, ui::kIdOk},
        {ui::kMbYesNo | ui::kMbIconQuestion, {ui::kIdYes, ui::kIdNo}, ui::kIdYes},
        {ui::kMbYesNo | ui::kMbDefButton2, {ui::kIdYes, ui::kIdNo}, ui::kIdNo},
        {ui::kMbYesNoCancel | ui::kMbDefButton3, {ui::kIdYes, ui::kIdNo, ui::kIdCancel}, ui::kIdCancel},
        {ui::kMbOk | ui::kMbDefButton3, {ui::kIdOk}, ui::kIdOk},
        {ui::kMbRetryCancel, {ui::kIdRetry, ui::kIdCancel}, ui::kIdRetry},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::MessageBoxButtons(c.style), c.buttons) << c.style;
        EXPECT_EQ(ui::MessageBoxDefault(c.style), c.def) << c.style;
    }
}

TEST(ScriptedDialogs, MessageBoxesAreAnsweredFromTheScriptAndRecorded)
{
    ui::ScopedDialogs dialogs;
    runtime::App().Title = "Sentavo";
    // One answer is queued for two boxes. The first takes it and returns No although its default
    // is Yes; the second finds the queue empty.
    dialogs->AnswerMessageBox(ui::kIdNo);
    EXPECT_EQ(ui::MsgBox("Save changes?", ui::kMbYesNo | ui::kMbIconQuestion), ui::kIdNo);
    EXPECT_EQ(ui::MsgBox("Done", ui::kMbOk, "Info"), ui::kIdOk) << "unscripted: the default button";
    // With nothing queued, the handler chooses the answer from the request it is given, so one
    // handler can serve several boxes.
    dialogs->OnMessageBox = [](const ui::MessageBoxRequest& r) { return r.text == "Retry?" ? ui::kIdRetry : ui::kIdCancel; };
    EXPECT_EQ(ui::MsgBox("Retry?", ui::kMbRetryCancel), ui::kIdRetry);
    ASSERT_EQ(dialogs->messageBoxes.size(), 3u);
    EXPECT_EQ(dialogs->messageBoxes[0].caption, "Sentavo") << "no caption: the program's title";
    EXPECT_EQ(dialogs->messageBoxes[0].style, ui::kMbYesNo | ui::kMbIconQuestion);
    EXPECT_EQ(dialogs->messageBoxes[1].caption, "Info");
    // Strict mode only shows when neither a handler nor a queued answer is left; then an
    // unanswered box throws instead of returning its default button.
    dialogs->OnMessageBox = nullptr;
    dialogs->SetStrict(true);
    EXPECT_THROW(ui::MsgBox("unexpected"), std::logic_error);
}

TEST(ScriptedDialogs, InputBoxTellsCancelFromAnEmptyAnswer)
{
    ui::ScopedDialogs dialogs;
    // An empty string stands for OK with nothing typed, nullopt for Cancel. Callers must test the
    // optional itself, not whether the text is empty.
    dialogs->AnswerInputBox(std::string());
    dialogs->AnswerInputBox(std::nullopt);
    dialogs->AnswerInputBox("Sensor A");
    EXPECT_EQ(ui::InputBox("Name:", "Rename", "old"), std::optional<std::string>(""));
    EXPECT_EQ(ui::InputBox("Name:"), std::nullopt);
    EXPECT_EQ(ui::InputBox("Name:"), std::optional<std::string>("Sensor A"));
    EXPECT_EQ(ui::InputBox("Name:"), std::nullopt) << "unscripted: cancelled";
    EXPECT_EQ(dialogs->inputBoxes[0].defaultText, "old");
    // The unscripted fourth box is recorded too, so the list counts calls and not answers used.
    EXPECT_EQ(dialogs->inputBoxes.size(), 4u);
}

TEST(FileFilter, DescriptionPatternPairs)
{
    using F = ui::FileFilter;
    EXPECT_EQ(ui::ParseFileFilter("Text|*.txt|All|*.*"), (std::vector<F>{{"Text", "*.txt"}, {"All", "*.*"}}));
    // A closing bar is allowed and adds no empty pair. The semicolons stay inside the one pattern,
    // since only bars split the text.
    EXPECT_EQ(ui::ParseFileFilter("S-Parameter (*.s2p)|*.s2p;*.S2P|"), (std::vector<F>{{"S-Parameter (*.s2p)", "*.s2p;*.S2P"}}));
    EXPECT_TRUE(ui::ParseFileFilter("").empty());
    // Three parts leave "All" without a pattern. The whole text is refused rather than the last
    // description dropped.
    EXPECT_THROW(ui::ParseFileFilter("Text|*.txt|All"), std::invalid_argument);
    EXPECT_THROW(ui::ParseFileFilter("Text"), std::invalid_argument);
}

// Gives each test an empty directory of its own and removes it afterwards. Existence and write
// permission decide the results, so files left from another test would change them.
class FileChoiceTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        const char* base = std::getenv("QPX_TEST_TMP");
        dir = fs::path(base ? base : fs::temp_directory_path().string()) / "ui_file_choice";
        // A run that was broken off may have skipped TearDown, so the directory is emptied before
        // use as well as after.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Some systems refuse to delete a read-only file, so the owner's rights come back first.
        // Most tests never make locked.txt; the error code overload keeps that from throwing here.
        fs::permissions(dir / "locked.txt", fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    std::string Make(const std::string& name, bool readOnly = false)
    {
        fs::path p = dir / name;
        // The temporary stream closes at the end of this statement, so the content is written
        // before the file may become read-only. The other order would make the open fail.
        std::ofstream(p) << "x";
        if (readOnly)
            fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        return p.string();
    }
};

TEST_F(FileChoiceTest, SaveAddsTheDefaultExtensionAndAsksBeforeOverwriting)
{
    std::string existing = Make("data.txt");
    ui::ScopedDialogs dialogs;
    ui::FileDialogRequest save;
    save.save = true;
    save.title = "Save readings";
    save.filter = "Text|*.txt|All|*.*";
    save.filterIndex = 2;
    save.defaultExt = "txt";
    save.overwritePrompt = true;
    // "data" first becomes data.txt, which exists, so the overwrite question follows. The false
    // answers No, and the same ChooseFile call goes on to the next queued answer.
    dialogs->AnswerFile({(dir / "data").string(), 0, false});  // "No" to replacing: stays open
    dialogs->AnswerFile({(dir / "fresh").string(), 1});
    auto r = ui::Dialogs().ChooseFile(save);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, (dir / "fresh.txt").string());
    EXPECT_EQ(r->filterIndex, 1);
    // The question names the path with its extension, which shows that the extension is added
    // before the check for an existing file. fresh.txt does not exist and so raises no question.
    EXPECT_EQ(dialogs->fileQuestions, (std::vector<std::string>{"overwrite " + existing}));

    dialogs->AnswerFile({existing});  // "Yes" to replacing
    r = ui::Dialogs().ChooseFile(save);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, existing);
    EXPECT_EQ(r->filterIndex, 2) << "the preselected filter";
    // Two calls make two records although three answers were used: staying open after a No does
    // not count as a new dialog.
    EXPECT_EQ(dialogs->fileDialogs.size(), 2u);
    EXPECT_EQ(dialogs->fileDialogs[0].title, "Save readings");
}

TEST_F(FileChoiceTest, ReadOnlyMissingAndCreateRules)
{
    std::string locked = Make("locked.txt", true);
    std::string plain = Make("plain.txt");
    std::string missing = (dir / "missing.txt").string();
    // Each row sets the request flags and the file they meet. The same read-only file is refused
    // or accepted depending on noReadOnly alone, for opening as well as saving.
    struct Case {
        bool save, mustExist, createPrompt, noReadOnly;
        std::string path;
        ui::FileCheck expected;
    } cases[] = {
        {true, false, false, true, locked, ui::FileCheck::RefuseReadOnly},
        {false, false, false, true, locked, ui::FileCheck::RefuseReadOnly},
        {false, false, false, false, locked, ui::FileCheck::Accept},
        {false, true, false, false, missing, ui::FileCheck::RefuseMissing},
        {false, false, true, false, missing, ui::FileCheck::AskCreate},
        {false, false, true, false, plain, ui::FileCheck::Accept},
        {true, false, false, false, plain, ui::FileCheck::Accept},  // no overwrite prompt asked for
    };
    for (const auto& c : cases) {
        ui::FileDialogRequest r;
        r.save = c.save;
        r.fileMustExist = c.mustExist;
        r.createPrompt = c.createPrompt;
        r.noReadOnly = c.noReadOnly;
        EXPECT_EQ(ui::CheckFileChoice(r, c.path), c.expected) << c.path;
    }

    ui::ScopedDialogs dialogs;
    ui::FileDialogRequest save;
    save.save = true;
    save.noReadOnly = true;
    // The refused file leaves the dialog open, so a second answer is needed to end the call; here
    // it is Cancel, hence nullopt.
    dialogs->AnswerFile({locked});
    dialogs->CancelFile();
    EXPECT_EQ(ui::Dialogs().ChooseFile(save), std::nullopt);
    EXPECT_EQ(dialogs->fileQuestions, (std::vector<std::string>{"read-only " + locked}));
    EXPECT_EQ(ui::Dialogs().ChooseFile(save), std::nullopt) << "unscripted: cancelled";
}

TEST(DefaultExtension, OnlyForNamesWithoutOne)
{
    ui::FileDialogRequest r;
    r.defaultExt = "ini";
    EXPECT_EQ(ui::WithDefaultExtension(r, "/tmp/Settings"), "/tmp/Settings.ini");
    EXPECT_EQ(ui::WithDefaultExtension(r, "/tmp/Settings.cfg"), "/tmp/Settings.cfg");
    // Only the last path component is searched for a dot. Otherwise "my.dir" would pass for an
    // extension and nothing would be added.
    EXPECT_EQ(ui::WithDefaultExtension(r, "/tmp/my.dir/Settings"), "/tmp/my.dir/Settings.ini");
    // With no default extension the name stays as it is, without even a trailing dot.
    r.defaultExt.clear();
    EXPECT_EQ(ui::WithDefaultExtension(r, "/tmp/Settings"), "/tmp/Settings");
}

TEST(ScriptedDialogs, FontColourClipboardAndWaitCursor)
{
    ui::ScopedDialogs dialogs;
    ui::FontChoice initial{{"Courier New", 10, false, false, false}, 0x000000};
    ui::FontChoice chosen{{"Arial", 12, true, false, false}, 0x0000FF};
    dialogs->AnswerFont(chosen);
    dialogs->AnswerColor(0x00FF00);
    EXPECT_EQ(ui::Dialogs().ChooseFont(initial), chosen);
    // The single font answer is used up, so the second call counts as cancelled; colours follow
    // the same rule below.
    EXPECT_EQ(ui::Dialogs().ChooseFont(initial), std::nullopt);
    EXPECT_EQ(ui::Dialogs().ChooseColor(0xFFFFFF), std::optional<ui::Color>(0x00FF00));
    EXPECT_EQ(ui::Dialogs().ChooseColor(0xFFFFFF), std::nullopt);
    EXPECT_EQ(dialogs->fontDialogs.size(), 2u);
    // The record holds what the caller passed in, not the font that was chosen.
    EXPECT_EQ(dialogs->fontDialogs[0], initial);
    ui::Dialogs().SetClipboardText("line 1\r\nline 2");
    EXPECT_EQ(ui::Dialogs().ClipboardText(), "line 1\r\nline 2");
    ui::Dialogs().SetScreenPointer(ui::kPointerHourglass);
    ui::Dialogs().SetScreenPointer(ui::kPointerDefault);
    // Pointer changes are kept as numbers in call order: 11 for the hourglass, then 0 for the
    // default. A wait cursor that was never reset would show as a missing 0.
    EXPECT_EQ(dialogs->pointerChanges, (std::vector<std::int16_t>{11, 0}));
}

}  // namespace
