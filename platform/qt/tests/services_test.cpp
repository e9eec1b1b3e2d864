// The shell's dialog services: metrics, message and input boxes, file choice, clipboard, colours
// and the wait cursor.

#include <QClipboard>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest/QTest>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

#include "qt_fixture.h"
#include "qtshell/color.h"
#include "qtshell/services.h"
#include "ui/dialogs.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace {

using qttest::ShellTest;

// Acts on the modal dialogs as they open, one action per dialog, in order. An action may
// return false to be asked again on the next round (the dialog is not ready for it yet).
class ModalScript {
public:
    using Action = std::function<bool(QWidget*)>;
    // The script must exist before the call that opens the dialog, because that call blocks. The
    // zero-interval timer keeps firing inside the dialog's own event loop, and that is how the
    // actions get their turn. The lambda holds this, but the timer is a member, so no round comes
    // after the script is gone.
    explicit ModalScript(std::vector<Action> actions) : actions_(actions.begin(), actions.end())
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Round(); });
        timer_.start(0);
    }
    // Also true after the script has given up, since that clears the queue; the failure has then
    // been recorded already.
    bool Done() const { return actions_.empty(); }

private:
    void Round()
    {
        QWidget* w = QApplication::activeModalWidget();
        // A dialog that has had its action can stay the active one for some rounds while it
        // closes. The mark keeps the next action from being spent on it. Rounds with no dialog, or
        // with a marked one, do not count as idle.
        if (!w || w->property("qpxScripted").toBool() || actions_.empty())
            return;
        // The action stays at the front of the queue while it runs, so a false answer simply
        // brings the same action back on the next round.
        if (!actions_.front()(w)) {
            // A script that cannot act would leave the dialog open for ever.
            if (++idle_ > 10000) {
                // Reached on the 10001st refusal in a row. The test is marked as failed and the
                // dialog rejected, so that the blocked call returns and the test program goes on.
                ADD_FAILURE() << "no scripted action fits the open " << w->metaObject()->className();
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
                actions_.clear();
                timer_.stop();
            }
            return;
        }
        // The count starts again here, so the next action has the full number of rounds to wait
        // for its dialog.
        idle_ = 0;
        // The mark is written after the action has run, so an action may close the dialog but must
        // not delete it.
        w->setProperty("qpxScripted", true);
        actions_.pop_front();
        if (actions_.empty())
            timer_.stop();
    }
    std::deque<Action> actions_;
    QTimer timer_;
    int idle_ = 0;
};

// Finds the first button whose text matches once the mnemonic marks are gone, so "&Yes" is found
// as "Yes". The marks are removed from a copy, and the button keeps its own text. Gives null when
// no button fits.
QAbstractButton* ButtonText(QWidget* w, const QString& text)
{
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->text().remove('&') == text)
            return b;
    return nullptr;
}

// The text is captured by value because the action runs long after this call has returned. As long
// as no such button exists it answers false, which makes the script try again.
ModalScript::Action Click(QString text)
{
    return [text](QWidget* w) {
        QAbstractButton* b = ButtonText(w, text);
        if (!b)
            return false;
        b->click();
        return true;
    };
}

// Accepts whatever modal widget is open and so is used up on its first round. The key goes to the
// dialog itself, not to a chosen child, which leaves it to the dialog to find its default or
// cancel button.
ModalScript::Action Key(Qt::Key key)
{
    return [key](QWidget* w) {
        QTest::keyClick(w, key);
        return true;
    };
}

// ---------------------------------------------------------------- metrics

TEST_F(ShellTest, MetricsReportTheRealScreenAndFonts)
{
    runtime::MetricsProvider& m = runtime::Metrics();
    // Checks that the Qt provider is the one installed; the comparisons below would mean little
    // against another one.
    ASSERT_NE(dynamic_cast<qtshell::QtMetrics*>(&m), nullptr);
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(m.ScreenWidthPx(), screen.width());
    EXPECT_EQ(m.ScreenHeightPx(), screen.height());

    runtime::FontSpec font;
    QFontMetrics fm(qtshell::ToQFont(font));
    // The width of a text of several lines is that of its widest line, here "abcdef", and the
    // height is the line height times the number of lines. The CR LF pairs must add nothing to
    // either.
    EXPECT_EQ(m.TextWidthPx(font, "ab\r\nabcdef\r\nabc"), fm.horizontalAdvance(QStringLiteral("abcdef")));
    EXPECT_EQ(m.TextHeightPx(font, "ab\r\nabcdef\r\nabc"), 3 * fm.height());
    // The byte 0x80 is the euro sign in Windows-1252, so measuring it undecoded would give another
    // character's width.
    EXPECT_EQ(m.TextWidthPx(font, "\x80"), fm.horizontalAdvance(QString::fromUtf8("\u20ac")));
    runtime::FontSpec big = font;
    big.size = 24;
    EXPECT_GT(m.TextWidthPx(big, "abcdef"), m.TextWidthPx(font, "abcdef"));

    // Windows size their client area with the shell's caption height.
    ui::Window w("W");
    w.Move(0, 0, 300, 200);
    // The 8 stands for a 4-pixel border above and below. With a caption of 20 pixels, for example,
    // the client height would be 200 - 8 - 20 = 172.
    EXPECT_EQ(w.ClientHeight(), 200 - 8 - m.CaptionHeightPx());
}

// ---------------------------------------------------------------- message and input boxes

TEST_F(ShellTest, MessageBoxesAnswerWithTheButtonTheUserChose)
{
    struct Case {
        int style;
        ModalScript::Action act;
        int answer;
        const char* what;
    };
    const Case cases[] = {
        {ui::kMbYesNoCancel | ui::kMbIconQuestion, Click("No"), ui::kIdNo, "a clicked button"},
        {ui::kMbAbortRetryIgnore, Click("Retry"), ui::kIdRetry, "abort, retry, ignore"},
        {ui::kMbYesNo | ui::kMbDefButton2, Key(Qt::Key_Return), ui::kIdNo, "Return takes the second default"},
        {ui::kMbOkCancel, Key(Qt::Key_Escape), ui::kIdCancel, "Escape is Cancel"},
        {ui::kMbOk, Key(Qt::Key_Escape), ui::kIdOk, "Escape on a lone OK"},
    };
    for (const Case& c : cases) {
        // A new script for each case lives until the end of the pass, so an action left over from
        // one box cannot answer the next.
        ModalScript script({c.act});
        EXPECT_EQ(ui::MsgBox("Replace?", c.style, "Caf\xe9"), c.answer) << c.what;
        EXPECT_TRUE(script.Done()) << c.what;
    }

    // The texts are decoded, the buttons are the style's.
    QString title, text;
    int buttons = 0;
    // Everything is read before OK is clicked, while the box is still open. The three variables
    // are captured by reference and outlive the script.
    ModalScript look({[&](QWidget* w) {
        title = w->windowTitle();
        text = static_cast<QMessageBox*>(w)->text();
        buttons = static_cast<int>(static_cast<QMessageBox*>(w)->buttons().size());
        ButtonText(w, "OK")->click();
        return true;
    }});
    // CR LF must arrive as one LF, and the bytes 0x93 and 0x94 as the curly quotes they stand for
    // in Windows-1252.
    ui::MsgBox("Line\r\n\x93quoted\x94", ui::kMbOkCancel, "Caf\xe9");
    EXPECT_EQ(title, QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(text, QString::fromUtf8("Line\n\u201cquoted\u201d"));
    EXPECT_EQ(buttons, 2);
}

TEST_F(ShellTest, TheLayersMessagesAndTimersRunWhileADialogIsOpen)
{
    ui::Window w("Busy");
    w.Show();
    std::vector<std::string> seen;
    w.OnMessage = [&](std::uint32_t msg, std::uintptr_t, std::intptr_t, std::intptr_t&) {
        seen.push_back(msg == ui::kWmTimer ? "timer" : "message");
        return true;
    };
    // Both events are made ready before the box opens: the message is queued, and the 10 ms timer
    // falls due through the hand-moved clock. The clock does not move again, so one timer event is
    // expected and the message comes first.
    ui::PostMessage(w.Handle(), ui::kWmUser);
    w.SetTimer(1, 10);
    clock.Advance(10);
    shell.EventLoop().Rearm();
    // The box closes only once both have come through.
    ModalScript script({[&](QWidget* box) {
        // If deliveries stopped while the box is open, this would go on refusing until the script
        // gives up, so the test would fail and not hang.
        if (seen.size() < 2)
            return false;
        ButtonText(box, "OK")->click();
        return true;
    }});
    EXPECT_EQ(ui::MsgBox("Working"), ui::kIdOk);
    EXPECT_EQ(seen, (std::vector<std::string>{"message", "timer"}));
}

TEST_F(ShellTest, InputBoxReturnsTheTypedTextOrNothingWhenCancelled)
{
    // The two actions serve two calls: the first box uses up the typing, and the Escape stays
    // queued for the second.
    ModalScript script({[](QWidget* w) {
                            auto* edit = w->findChild<QLineEdit*>();
                            if (!edit)
                                return false;
                            EXPECT_EQ(edit->text(), QStringLiteral("5"));
                            edit->setText(QString::fromUtf8("12 \u00b5s"));
                            QTest::keyClick(edit, Qt::Key_Return);
                            return true;
                        },
                        Key(Qt::Key_Escape)});
    EXPECT_EQ(ui::InputBox("Interval", "Settings", "5"), std::optional<std::string>("12 \xb5s"));
    // A cancelled box gives no value at all, which a caller can tell from an empty text that was
    // confirmed.
    EXPECT_EQ(ui::InputBox("Interval", "Settings", "5"), std::nullopt);
}

// A program whose life runs inside its start function (a modal main dialog) quits from a
// handler; the message it shows on its way out must still wait for the user. Qt's own loop
// is not running, so a quit must not leave Qt's loops ending as soon as they start.
TEST_F(ShellTest, ADialogAfterAQuitOutsideRunStillWaitsForTheUser)
{
    ui::Quit(5);
    qtshell::Guard([] { ui::Loop().DoEvents(); });  // the handler unwinds with the quit
    ASSERT_TRUE(shell.EventLoop().QuitRequested()) << "the quit stays with the layer's loop";
    ModalScript script({[](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>();
        if (!edit)
            return false;
        // The typed text differs from the default "old", so a box that closed by itself could not
        // pass with its initial text.
        edit->setText(QStringLiteral("kept"));
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    }});
    EXPECT_EQ(ui::InputBox("Save as", "Exit", "old"), std::optional<std::string>("kept"))
        << "the box closed before the user answered";
    EXPECT_TRUE(script.Done());
    shell.EventLoop().ResetQuit();
}

// ---------------------------------------------------------------- colours

TEST(QtColors, PlainColoursSwapTheirBytesAndSystemColoursFollowThePalette)
{
    // This is a plain TEST without the shell fixture, so the application has to be brought up by
    // hand before palettes are used.
    qttest::TheApp();
    QPalette p;
    // Every role set here has a colour of its own, so a system colour mapped to the wrong role
    // shows up as a wrong value.
    p.setColor(QPalette::Active, QPalette::Button, QColor(1, 2, 3));
    p.setColor(QPalette::Active, QPalette::Base, QColor(4, 5, 6));
    p.setColor(QPalette::Active, QPalette::Highlight, QColor(7, 8, 9));
    p.setColor(QPalette::Active, QPalette::ToolTipBase, QColor(10, 11, 12));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(13, 14, 15));
    struct Case {
        ui::Color in;
        QColor out;
    };
    // A plain colour keeps red in its lowest byte: 0x123456 has red 0x56, green 0x34 and blue
    // 0x12. ButtonFace and InactiveBorder share one palette role, so the same answer is expected
    // for both.
    const Case cases[] = {
        {0x0000FF, QColor(255, 0, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0x123456, QColor(0x56, 0x34, 0x12)},
        {ui::syscolor::ButtonFace, QColor(1, 2, 3)},
        {ui::syscolor::InactiveBorder, QColor(1, 2, 3)},
        {ui::syscolor::WindowBackground, QColor(4, 5, 6)},
        {ui::syscolor::Highlight, QColor(7, 8, 9)},
        {ui::syscolor::InfoBackground, QColor(10, 11, 12)},
        {ui::syscolor::GrayText, QColor(13, 14, 15)},
        {ui::syscolor::ActiveTitleBar, QColor(0, 0, 128)},  // no role: the classic scheme
        {0x80000077u, QColor(0, 0, 0)},                      // no such system colour
    };
    for (const Case& c : cases)
        EXPECT_EQ(qtshell::ToQColor(c.in, p), c.out) << std::hex << c.in;
    EXPECT_EQ(qtshell::FromQColor(QColor(0x56, 0x34, 0x12)), 0x123456u);
}

// ---------------------------------------------------------------- files

TEST(QtNameFilters, TurnsTheFilterTextIntoQtsFiltersNamingEachPatternOnce)
{
    struct Case {
        const char* filter;
        QStringList expected;
    };
    // The text is a chain of description and pattern pairs split by bars. Semicolons between
    // patterns become blanks, and "*.*" becomes "*", which also takes names without a dot. A bar
    // at the very end is accepted.
    const Case cases[] = {
        {"Text|*.txt|All|*.*", {"Text (*.txt)", "All (*)"}},
        {"Touchstone|*.s2p;*.S2P|", {"Touchstone (*.s2p *.S2P)"}},
        // A description that names its patterns keeps them once, in Qt's form.
        {"CSV Files (*.csv)|*.csv", {"CSV Files (*.csv)"}},
        {"Text Files(*.txt)|*.txt", {"Text Files(*.txt)"}},
        {"Sensor Configuration (*.ini)|*.ini|All files (*.*)|*.*",
         {"Sensor Configuration (*.ini)", "All files (*)"}},
        {"Touchstone (*.s2p)|*.s2p;*.S2P", {"Touchstone (*.s2p *.S2P)"}},
        {"Networks (*.s2p; *.s3p)|*.s2p;*.s3p", {"Networks (*.s2p *.s3p)"}},
        // Brackets that name something else stay, and the patterns follow.
        {"Backup (old)|*.bak", {"Backup (old) (*.bak)"}},
        {"Data (*.dat)|*.txt", {"Data (*.dat) (*.txt)"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qtshell::QtNameFilters(c.filter), c.expected) << c.filter;
    // Three parts leave "All" without a pattern, and that is an error, not a filter that is
    // quietly dropped.
    EXPECT_THROW(qtshell::QtNameFilters("Text|*.txt|All"), std::invalid_argument);
}

TEST_F(ShellTest, SavingOverAnExistingFileAsksFirstAndNoReturnsToTheChoice)
{
    const char* tmp = std::getenv("QPX_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "qt_services_files";
    std::filesystem::create_directories(dir);
    // The file on disk is out.txt while the script picks "out". The question about overwriting can
    // therefore come up only if the extension is added before the check for an existing file.
    std::ofstream(dir / "out.txt") << "old";
    const std::string stem = (dir / "out").string();

    ui::FileDialogRequest request;
    request.save = true;
    request.title = "Save data";
    request.filter = "Text|*.txt|All|*.*";
    // Filter numbers count from 1, so 2 is the "All" pair; the script checks that it is the one
    // selected when the dialog opens.
    request.filterIndex = 2;
    request.defaultExt = "txt";
    request.overwritePrompt = true;
    request.initialDir = dir.string();

    auto choose = [&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg)
            return false;
        EXPECT_EQ(dlg->selectedNameFilter(), QStringLiteral("All (*)"));
        dlg->selectFile(QString::fromStdString(stem));
        // The cast is needed because accept is protected in QFileDialog but public in QDialog. The
        // call is virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dlg)->accept();  // the file dialog checks the choice as its own OK does
        return true;
    };
    auto cancel = [](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg)
            return false;
        dlg->reject();
        return true;
    };
    {
        // "out" gets its extension, exists, the user says No, then cancels the dialog.
        ModalScript script({choose, Click("No"), cancel});
        EXPECT_EQ(ui::Dialogs().ChooseFile(request), std::nullopt);
        EXPECT_TRUE(script.Done());
    }
    {
        ModalScript script({choose, Click("Yes")});
        auto result = ui::Dialogs().ChooseFile(request);
        ASSERT_TRUE(result.has_value());
        // The path comes back with the extension that was added, and the filter number is the one
        // that went in.
        EXPECT_EQ(result->path, (dir / "out.txt").string());
        EXPECT_EQ(result->filterIndex, 2);
    }
}

// The user types the full path of a file the selected filter hides and presses Enter: the
// dialog takes it, as the common dialog does, in every kind of file dialog.
TEST_F(ShellTest, ATypedPathOfAnExistingFileOpensWhateverTheSelectedFilter)
{
    const char* tmp = std::getenv("QPX_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "qt_services_typed";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "mysettings").string();
    std::ofstream(path) << "[Sensor_MODE]\n";
    // Gives the listing one row that the .ini filter shows. The script waits for a row as its sign
    // that the folder has been read; "mysettings" has no extension and stays hidden.
    std::ofstream(dir / "shown.ini") << "[Sensor_MODE]\n";
    const bool nativeWas = QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs);
    // The script finds the parts of the dialog by the object names of Qt's own widgets, which a
    // native dialog would not have. The former setting is put back at the end.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);

    struct Case {
        bool save;
        bool fileMustExist;
        const char* what;
    };
    const Case cases[] = {
        {false, false, "open"},
        {false, true, "open, the file must exist"},
        {true, false, "save"},
    };
    for (const Case& c : cases) {
        ui::FileDialogRequest request;
        request.save = c.save;
        request.title = "Sensor configuration";
        request.filter = "Sensor Configuration (*.ini)|*.ini|Text (*.txt)|*.txt";
        request.fileMustExist = c.fileMustExist;
        request.initialDir = dir.string();

        bool buttonEnabled = false;
        ModalScript script({[&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            auto* edit = dlg ? dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            auto* list = dlg ? dlg->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
            auto* buttons = dlg ? dlg->findChild<QDialogButtonBox*>() : nullptr;
            // Waits for the listing, which then knows the typed file and hides it.
            if (!edit || !list || !buttons || list->model()->rowCount(list->rootIndex()) == 0)
                return false;
            EXPECT_EQ(dlg->selectedNameFilter(), QStringLiteral("Sensor Configuration (*.ini)")) << c.what;
            edit->setFocus();
            edit->setText(QString::fromStdString(path));
            QPushButton* accept = buttons->button(c.save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
            // The state of the button is read before Enter, since the dialog may be gone
            // afterwards. It shows that the hidden file was accepted as a choice while it was
            // being typed.
            buttonEnabled = accept && accept->isEnabled();
            QTest::keyClick(edit, Qt::Key_Return);
            // Enter that did nothing leaves the dialog open; close it so the case ends.
            if (dlg->isVisible())
                dlg->reject();
            return true;
        }});
        const auto result = ui::Dialogs().ChooseFile(request);
        EXPECT_TRUE(script.Done()) << c.what;
        EXPECT_TRUE(buttonEnabled) << c.what;
        ASSERT_TRUE(result.has_value()) << c.what;
        EXPECT_EQ(result->path, path) << c.what;
        // The request names no filter number, so the first filter counts as selected and 1 is
        // reported.
        EXPECT_EQ(result->filterIndex, 1) << c.what;
    }
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, nativeWas);
}

TEST_F(ShellTest, ATypedPathOfAMissingFileIsRefusedWhereTheFileMustExist)
{
    const char* tmp = std::getenv("QPX_TEST_TMP");
    const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp");
    const std::string missing = (dir / "qt_services_no_such_file.ini").string();
    // Clears away a leftover of that name; removing a file that is not there is no error.
    std::filesystem::remove(missing);

    ui::FileDialogRequest request;
    request.title = "Open";
    request.filter = "Sensor Configuration (*.ini)|*.ini";
    request.fileMustExist = true;
    request.initialDir = dir.string();

    QString refusal;
    // Three steps in order: type the path in the file dialog, confirm the message that refuses it,
    // then cancel the file dialog that is open again. Each action checks the class of the widget
    // and waits if another one is in front.
    ModalScript script({[&](QWidget* w) {
                            auto* edit = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                            if (!qobject_cast<QFileDialog*>(w) || !edit)
                                return false;
                            edit->setText(QString::fromStdString(missing));
                            QTest::keyClick(edit, Qt::Key_Return);
                            return true;
                        },
                        [&](QWidget* w) {
                            auto* box = qobject_cast<QMessageBox*>(w);
                            if (!box)
                                return false;
                            refusal = box->text();
                            ButtonText(box, "OK")->click();
                            return true;
                        },
                        [](QWidget* w) {
                            auto* dlg = qobject_cast<QFileDialog*>(w);
                            if (!dlg)
                                return false;
                            dlg->reject();
                            return true;
                        }});
    EXPECT_EQ(ui::Dialogs().ChooseFile(request), std::nullopt);
    EXPECT_TRUE(script.Done());
    // Looks for the phrase alone, so the rest of the message may change without breaking the test.
    EXPECT_TRUE(refusal.contains(QStringLiteral("File not found"))) << refusal.toStdString();
}

// ---------------------------------------------------------------- clipboard and pointer

TEST_F(ShellTest, ClipboardTextCrossesAsWindows1252WithCrLf)
{
    // The blank after \x80 is needed: a hex escape takes in all hex digits that follow, so a 5
    // directly behind it would become part of it.
    ui::Dialogs().SetClipboardText("a\r\n\x80 5");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("a\n\u20ac 5"));
    // Sets the clipboard from Qt's side, as another program would, to test the way back: LF
    // becomes CR LF and e-acute becomes the byte 0xe9.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("x\ny \u00e9"));
    EXPECT_EQ(ui::Dialogs().ClipboardText(), "x\r\ny \xe9");
}

TEST_F(ShellTest, TheScreenPointerShowsTheWaitCursorOnce)
{
    ui::DialogService& d = ui::Dialogs();
    d.SetScreenPointer(ui::kPointerHourglass);
    // Qt keeps override cursors on a stack, where two pushes need two pops. The second call must
    // therefore not push again, or the single default below would leave a wait cursor behind.
    d.SetScreenPointer(ui::kPointerHourglass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    d.SetScreenPointer(ui::kPointerDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "one default undoes any number of hourglasses";
    EXPECT_EQ(d.ScreenPointer(), ui::kPointerDefault);
}

}  // namespace
