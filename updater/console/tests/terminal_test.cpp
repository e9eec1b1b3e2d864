// The terminal against the simulated sensor on the virtual clock: lines, inputs and command
// files on the wire, send-as-hex, decoded and hex output, protocol prefixes, limits, loops, the
// post-filter and response-time windows, time-outs, checksums, device changes, closing, and
// its part of the settings file.
#include "console_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "mfc/archive.h"
#include "qpx_test/eventually.h"
#include "ui/control.h"

namespace {

using consoletest::ChildTest;
using updater::CFenwoldDlg;
using updater::CTerminalDlg;
using Child = CFenwoldDlg::Child;

// Builds one simulated sensor record in an array that starts zeroed, so bytes 1, 4 and 5 and the
// unused tail stay 0. The kind goes to byte 0, group and index to bytes 2 and 3, and the text
// starts at byte 6. At most 10 characters are copied; a longer text is cut without notice and
// without a terminator.
usbio::SensorRecordBytes Record(char kind, std::uint8_t group, std::uint8_t index, const std::string& text = {})
{
    usbio::SensorRecordBytes r{};
    r[0] = static_cast<std::uint8_t>(kind);
    r[2] = group;
    r[3] = index;
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 10), r.begin() + 6);
    return r;
}

// Fixture for the tests below. A typical test opens the terminal, drives it through Input, Click
// or Command, calls Settle so that the writer thread is done, and then compares Wire with what
// reached the sensor and Output with what the window shows.
class TerminalTest : public ChildTest {
protected:
    TerminalTest() { loop_->SetIdleJump(false); }

    CTerminalDlg& Open(const std::string& commandLine = {})
    {
        OpenChild(commandLine, Child::Terminal);
        return Terminal();
    }
    CTerminalDlg& Terminal() { return console_->Terminal(); }

    // Lets the writer finish and the records reach the window.
    void Settle()
    {
        // The writer has to finish first: until then the bytes on the wire are incomplete.
        EXPECT_TRUE(qpx_test::Eventually([&] { return !Device().IsWriting(); }));
        // At most 20 rounds, about 100 ms of real time. A queue that is still not empty after that
        // is not reported here, so a test that needs certain text must use WaitForOutput.
        for (int i = 0; i < 20; ++i) {
            ui::DoEvents();
            if (Device().QueuedRecordCount() == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The queue was counted after the pump, so one more turn handles messages that came in
        // meanwhile.
        ui::DoEvents();
    }
    // Pumps messages inside the polled condition, because the window is served by the test's own
    // thread and its output could not grow while that thread merely waited. On failure the whole
    // output is printed.
    void WaitForOutput(const std::string& part)
    {
        EXPECT_TRUE(qpx_test::Eventually([&] {
            ui::DoEvents();
            return Output().find(part) != std::string::npos;
        })) << part << " not in " << Output();
    }
    // Moves the virtual clock in steps of 100 ms and pumps after each one, so that timers are
    // served along the way and not once after a single jump. The time is rounded up to whole
    // steps: Pass(250) advances 300 ms.
    void Pass(std::uint32_t ms)
    {
        for (std::uint32_t t = 0; t < ms; t += 100) {
            clock_.Advance(100);
            ui::DoEvents();
        }
    }
    // Sets the member and then copies members to controls with UpdateData(false). Without the
    // second step the edit control would keep its old text, and a handler reading the controls
    // back would lose the new one.
    void Input(const std::string& text)
    {
        Terminal().inputText = text;
        Terminal().UpdateData(false);
    }
    void Command(std::uint32_t id) { Terminal().SendMessage(mfc::WM_COMMAND, id); }
    void Click(std::int32_t id) { Item(Terminal(), id).UserClick(); }
    // Flushes first, so that text still waiting in the output object is part of the result.
    std::string Output()
    {
        Terminal().output.Flush(false);
        return Terminal().output.FullText();
    }
    // Everything sensor 0 has received so far, not only the last send. Tests that compare it
    // exactly rely on having sent nothing else before.
    std::string Wire() const
    {
        const auto bytes = backend_.Sensor(0)->ReceivedBytes();
        return std::string(bytes.begin(), bytes.end());
    }
    // Hands text to the terminal as a pointer and a length. It has to be sent, not posted:
    // SendMessage returns after the handler has run, so the caller's string outlives its use. The
    // explicit length lets the text contain zero bytes.
    void Print(const std::string& text)
    {
        Terminal().SendMessage(fenwold::WM_TERMINAL_TEXT, reinterpret_cast<mfc::WPARAM>(text.data()),
                               static_cast<mfc::LPARAM>(text.size()));
    }
};

TEST_F(TerminalTest, OpensAsUsbTerminalWithoutIeeeReadAndWithItsDefaults)
{
    CTerminalDlg& t = Open("TERMINAL");
    EXPECT_EQ(t.GetWindowText(), "USB terminal");
    EXPECT_FALSE(t.GetDlgItem(CTerminalDlg::IDC_IEEE_READ)->IsWindowVisible());
    EXPECT_EQ(t.inputEdit.GetWindowText(), "*idn?\r\n");
    // "Delete on Start" emptied the output.
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(t.interfaceKind, CTerminalDlg::kInterfaceUsb);
    EXPECT_EQ(t.GetMenu()->GetCheck(CTerminalDlg::ID_AUTO_SCROLL), 1);
    EXPECT_EQ(t.GetMenu()->GetCheck(CTerminalDlg::ID_DELETE_ON_START), 1);
    EXPECT_EQ(t.GetMenu()->GetCheck(CTerminalDlg::ID_HEX_MODE), 0);
}

TEST_F(TerminalTest, IdnQueryIsAnsweredAndShownDecoded)
{
    Open();
    Click(CTerminalDlg::IDC_SEND);
    Settle();
    // The input line ends in CR LF, but on the wire each command ends in LF CR.
    EXPECT_EQ(Wire(), "*idn?\n\r");
    WaitForOutput("*idn?;");
    const std::string out = Output();
    EXPECT_NE(out.find("T;Idx:000;<"), std::string::npos) << out;
    EXPECT_NE(out.find(Sensor()->Spec().model), std::string::npos) << out;
}

TEST_F(TerminalTest, UnknownCommandShowsTheSensorsError)
{
    Open();
    Input("FOO:BAR\r\n");
    Click(CTerminalDlg::IDC_SEND);
    Settle();
    WaitForOutput("R;Errcde:137");
}

TEST_F(TerminalTest, InputLinesGoOutInOrderAndEndAtTheirFirstControlCharacter)
{
    Open();
    Sensor()->SetSilent(true);
    // Four cases in one input: "*rst" ends at its CR, "*tst" is cut at the tab, the line starting
    // with a semicolon sends nothing, and "*trg" goes out although no line end follows it.
    Input("*rst\r\n*tst\tignored\r\n; a comment\r\n*trg");
    Click(CTerminalDlg::IDC_SEND);
    Settle();
    EXPECT_EQ(Wire(), "*rst\n\r*tst\n\r*trg\n\r");
}

TEST_F(TerminalTest, EmptyInputSendsNothing)
{
    Open();
    Input("");
    Click(CTerminalDlg::IDC_SEND);
    Settle();
    EXPECT_EQ(Wire(), "");
    // An empty input is not treated as an error either, so no message box may appear.
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(TerminalTest, LongInputLineGoesOutWhole)
{
    Open();
    Sensor()->SetSilent(true);
    // 5 + 1995 = 2000 characters, then the two end characters. This "@" line is accepted and sent
    // with its prefix, whereas "@BOGUS" and "@BAD" in other tests are refused.
    const std::string line = "@OUT " + std::string(1995, 'x');
    Input(line);
    Click(CTerminalDlg::IDC_SEND);
    Settle();
    EXPECT_EQ(Wire(), line + "\n\r");
}

TEST_F(TerminalTest, SendAsHexSendsDigitPairsOnly)
{
    Open();
    Command(CTerminalDlg::ID_SEND_AS_HEX);
    EXPECT_EQ(Terminal().GetMenu()->GetCheck(CTerminalDlg::ID_SEND_AS_HEX), 1);
    // 41 and 42 become the bytes "A" and "B"; the single 4 is no pair and is dropped. No LF CR is
    // appended in this mode.
    Input("41 42 4");
    Click(CTerminalDlg::IDC_SEND);
    Settle();
    EXPECT_EQ(Wire(), "AB");
}

TEST_F(TerminalTest, CommandFileGoesOutLineByLineUntilExit)
{
    Open();
    Sensor()->SetSilent(true);
    // The "@" lines act on the sending itself and do not reach the wire: "@DEL 500" pauses for 500
    // ms of virtual time, and "@EXIT" ends the file, so "*trg" is left unsent.
    qpx_test::WriteBytes(folder_.File("a.cmd"), "*rst\n@DEL 500\n*tst\n@EXIT\n*trg\n");
    Terminal().comboText = folder_.File("a.cmd");
    Terminal().UpdateData(false);
    const std::uint64_t before = clock_.NowMs();
    Click(CTerminalDlg::IDC_SEND_FILE);
    Settle();
    EXPECT_EQ(Wire(), "*rst\n\r*tst\n\r");
    EXPECT_GE(clock_.NowMs() - before, 500u);
    // Stops the test here if there are too few writes, since the next line indexes the list. The
    // first write must be 4 + 2 = 6 bytes; had both commands been collected into one write, it
    // would be 12.
    ASSERT_GE(Sensor()->WriteSizes().size(), 2u);
    EXPECT_EQ(Sensor()->WriteSizes()[0], 6u);  // "*rst" left before the pause
}

TEST_F(TerminalTest, RefusedAtLineEndsTheFile)
{
    Open();
    Sensor()->SetSilent(true);
    qpx_test::WriteBytes(folder_.File("b.cmd"), "*rst\n@BOGUS\n*tst\n");
    Terminal().comboText = folder_.File("b.cmd");
    Terminal().UpdateData(false);
    Click(CTerminalDlg::IDC_SEND_FILE);
    Settle();
    // What was sent before the refused line stays sent; only the lines after it are given up.
    EXPECT_EQ(Wire(), "*rst\n\r");
}

TEST_F(TerminalTest, MissingCommandFileSendsNothingAndIsReported)
{
    Open();
    Terminal().comboText = folder_.File("missing.cmd");
    Terminal().UpdateData(false);
    Click(CTerminalDlg::IDC_SEND_FILE);
    Settle();
    EXPECT_EQ(Wire(), "");
    EXPECT_FALSE(dialogs_.messages.empty());
}

TEST_F(TerminalTest, HexViewDumpsSixteenBytesALineAndTheRestAfter200Ms)
{
    Open();
    Command(CTerminalDlg::ID_HEX_MODE);
    // The first 16 bytes, line feed included, fill one dump line and are shown at once. "Z" is the
    // 17th byte and is held back until the 200 ms have passed.
    Print("0123456789ABCDE\nZ");
    const std::string first = "30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 0A  - 0123456789ABCDE.\r\n";
    EXPECT_EQ(Output(), first);
    Pass(200);
    // The hex column is 16 * 3 = 48 characters wide. "5A" takes 2, so 46 spaces of padding keep
    // the text column aligned with the line above.
    EXPECT_EQ(Output(), first + "5A" + std::string(46, ' ') + " - Z\r\n");
}

TEST_F(TerminalTest, HexModeIsPassedToTheDeviceAtOnce)
{
    Open();
    Command(CTerminalDlg::ID_HEX_MODE);
    // The test makes no UpdateData call: the menu command alone must change the member, to 1 on
    // the first use and back to 0 on the second.
    EXPECT_EQ(Terminal().hexMode, 1);
    Command(CTerminalDlg::ID_HEX_MODE);
    EXPECT_EQ(Terminal().hexMode, 0);
}

TEST_F(TerminalTest, ReceivedTextIsAppendedWholeAndNeverReadAsAFormat)
{
    Open();
    // As a printf format these last six characters would read and write through arguments that
    // don't exist. They have to come out literally, after 640 ordinary ones.
    const std::string chunk = std::string(640, 'r') + "%s%n%d";
    Print(chunk);
    EXPECT_EQ(Output(), chunk);
}

TEST_F(TerminalTest, LfAtEotShowsLineEndsAsDotsAndCutsAtTheEndCharacter)
{
    Open();
    Command(CTerminalDlg::ID_LF_AT_EOT);
    // The length is given because of the zero byte in the middle; without it the string would stop
    // after "cd". CR and LF then show as one dot each, and the zero byte becomes the line break.
    const std::string text("ab\r\ncd\0ef", 9);
    Print(text);
    EXPECT_EQ(Output(), "ab..cd\r\nef");
}

TEST_F(TerminalTest, ProtocolModePrefixesBothDirections)
{
    Open();
    Command(CTerminalDlg::ID_PROTOCOL_MODE);
    Click(CTerminalDlg::IDC_SEND);
    Settle();
    WaitForOutput("In :");
    const std::string out = Output();
    // rfind with start position 0 tests for a prefix: the output must begin with "out:", so the
    // sent line comes before the answer.
    EXPECT_EQ(out.rfind("out:", 0), 0u) << out;
    EXPECT_NE(out.find(" - *idn?\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("In :"), std::string::npos) << out;
}

TEST_F(TerminalTest, ByteLimitKeepsTheOutputShortUnlessLifted)
{
    CTerminalDlg& t = Open();
    // The options are set directly, without running their dialog, so the resulting limit has to be
    // handed to the output by hand, here and again below.
    t.advancedDialog.noByteLimit = 0;
    t.advancedDialog.maxOutputBytes = 100;
    t.output.SetByteLimit(t.advancedDialog.GetByteLimit());
    Print(std::string(300, 'a'));
    EXPECT_LE(Output().size(), 100u);
    t.advancedDialog.noByteLimit = 1;
    t.output.SetByteLimit(t.advancedDialog.GetByteLimit());
    Print(std::string(300, 'b'));
    EXPECT_GE(Output().size(), 300u);
}

TEST_F(TerminalTest, AdvancedOptionsDisableTheByteCountWithNoLimit)
{
    CTerminalDlg& t = Open();
    bool disabled = false;
    // The hook runs while the dialog is open and must end it, or the command below would not
    // return. It also sets the flag, so the final check fails if the dialog never appeared.
    loop_->SetModalHook([&](ui::Window& w) {
        EXPECT_EQ(w.Caption(), "Advcanced options");
        disabled = !t.advancedDialog.GetDlgItem(updater::CAdvancedOptionsDlg::IDC_MAX_BYTES)->IsWindowEnabled();
        t.advancedDialog.EndDialog(mfc::IDOK);
    });
    Command(CTerminalDlg::ID_ADVANCED);
    EXPECT_TRUE(disabled);
}

TEST_F(TerminalTest, ThousandsOfBytesInOneChunkArriveWhole)
{
    Open();
    Sensor()->SetSilent(true);
    // The records are queued before the receive thread is started, so that it finds all 40
    // waiting.
    for (int i = 0; i < 40; ++i)
        Sensor()->QueueRecord(Record('T', 11, 3, "rec" + std::to_string(i)));
    Terminal().device->StartRecThread();
    // Records arrive in order, so the last one in the output means the others had their turn.
    EXPECT_TRUE(qpx_test::Eventually([&] {
        ui::DoEvents();
        return Output().find("rec39") != std::string::npos;
    }));
    // The space after the number matters: without it "<rec1" would also be found in "<rec10", and
    // a lost record could go unnoticed.
    for (int i = 0; i < 40; ++i)
        EXPECT_NE(Output().find("<rec" + std::to_string(i) + " "), std::string::npos) << i;
}

TEST_F(TerminalTest, InputLoopSendsAtOnceThenOnePassPerDelay)
{
    CTerminalDlg& t = Open();
    Sensor()->SetSilent(true);
    Click(CTerminalDlg::IDC_LOOP);
    Settle();
    EXPECT_EQ(t.GetDlgItem(CTerminalDlg::IDC_LOOP)->GetWindowText(), "Stop");
    EXPECT_TRUE(t.loopDialog.HasWindow());
    // The first pass goes out on the click itself, before any delay has run, and is already
    // counted.
    EXPECT_EQ(Sensor()->ReceivedCommands().size(), 1u);
    EXPECT_EQ(t.loopDialog.loopCounter, 1);
    // The wait for each writer moves the clock too, so a pass may come sooner than a second.
    Pass(1000);
    Settle();
    const std::size_t passes = Sensor()->ReceivedCommands().size();
    // Only a lower bound is fixed, as the number of passes depends on how far the writer waits
    // moved the clock. The counter must still equal the number of commands received.
    EXPECT_GE(passes, 2u);
    EXPECT_EQ(t.loopDialog.loopCounter, static_cast<std::int32_t>(passes));
    // A new delay stops the loop.
    dynamic_cast<ui::TextBox&>(Item(t.loopDialog, updater::CLoopControlsDlg::IDC_DELAY)).UserSetText("500");
    EXPECT_EQ(t.loopMode, CTerminalDlg::kNoLoop);
    EXPECT_EQ(t.GetDlgItem(CTerminalDlg::IDC_LOOP)->GetWindowText(), "&Loop");
    // At the new 500 ms delay a running loop would send several times in these two seconds; the
    // count must not change.
    Pass(2000);
    Settle();
    EXPECT_EQ(Sensor()->ReceivedCommands().size(), passes);
    EXPECT_EQ(t.loopDialog.loopDelay, 500);
}

TEST_F(TerminalTest, FailedLoopPassStopsSendingButKeepsTheTimerAndCaption)
{
    CTerminalDlg& t = Open();
    Sensor()->SetSilent(true);
    Input("@BAD\r\n");
    Click(CTerminalDlg::IDC_LOOP);
    Settle();
    // The refused line ends the loop mode, but the button goes on showing "Stop".
    EXPECT_EQ(t.loopMode, CTerminalDlg::kNoLoop);
    EXPECT_EQ(t.GetDlgItem(CTerminalDlg::IDC_LOOP)->GetWindowText(), "Stop");
    // A valid line replaces the refused one, so an empty wire after two seconds means that passes
    // are no longer sent, not that the input was refused again.
    Input("*rst\r\n");
    Pass(2000);
    Settle();
    EXPECT_EQ(Wire(), "");
    // The button still acts as a stop: this click brings back the caption "&Loop".
    Click(CTerminalDlg::IDC_LOOP);
    EXPECT_EQ(t.GetDlgItem(CTerminalDlg::IDC_LOOP)->GetWindowText(), "&Loop");
}

TEST_F(TerminalTest, HeldWriterTimesOut)
{
    Open();
    std::atomic<bool> release{false};
    // Runs on the writer's side and holds it until the flag is set, hence the atomic. It refers to
    // a local variable, so the writer must be done before the test returns.
    Sensor()->SetWriteHook([&](std::uint32_t) {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Click(CTerminalDlg::IDC_SEND);
    // Must come before Settle, which waits for the writer to finish. The click above returns only
    // once the time-out has been reported.
    release = true;
    Settle();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, "Timeout occurred !");
    EXPECT_EQ(dialogs_.messages[0].caption, "Error");
    // The mask 0xF0 selects the icon bits of the message box type and leaves the button bits out
    // of the comparison.
    EXPECT_EQ(dialogs_.messages[0].type & 0xF0u, static_cast<unsigned>(mfc::MB_ICONERROR));
}

// A writer that gets no processor for a real while (a loaded machine) is no time-out: it is
// held until well over the time-out passed on the clock, or for a shorter real while.
TEST_F(TerminalTest, ALateWriterIsNoTimeout)
{
    constexpr auto kRealHold = std::chrono::milliseconds(1500);
    constexpr std::uint64_t kClockHoldMs = CTerminalDlg::kTimeoutMs + 1000;
    Open();
    std::atomic<bool> held{false};
    Sensor()->SetWriteHook([&](std::uint32_t) {
        // Holds only the first write; later ones pass straight through.
        if (held.exchange(true))
            return;
        const std::uint64_t from = clock_.NowMs();
        const auto until = std::chrono::steady_clock::now() + kRealHold;
        // Ends at whichever limit comes first: the time-out plus 1000 ms on the virtual clock, or
        // 1.5 seconds of real time.
        while (clock_.NowMs() - from < kClockHoldMs && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Click(CTerminalDlg::IDC_SEND);
    Settle();
    // Shows that the hook really ran; otherwise the missing message would prove nothing.
    EXPECT_TRUE(held);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(Wire(), "*idn?\n\r");
}

TEST_F(TerminalTest, ChecksumsOfInputOutputAndHexInput)
{
    CTerminalDlg& t = Open();
    Input("AB\r\n");  // 0x41 + 0x42; the line end is not counted
    Command(CTerminalDlg::ID_CHECKSUM_INPUT);
    EXPECT_EQ(Output(), "Checksum: 0x0083 / 131\r\n");
    // Each result is itself written to the output. Unless it is cleared, the output checksum that
    // follows would add up the text of the previous result.
    t.output.Clear(false);
    Print("a\r\n");
    // Only "a" counts, 0x61 = 97; CR and LF are left out.
    Command(CTerminalDlg::ID_CHECKSUM_OUTPUT);
    EXPECT_EQ(Output(), "a\r\nChecksum: 0x0061 / 97\r\n");
    t.output.Clear(false);
    Input("01 FF 02\r\nFF");  // 1 - 1 + 2, the second line ignored
    Command(CTerminalDlg::ID_CHECKSUM_HEX_INPUT);
    EXPECT_EQ(Output(), "Checksum: 0x02 / 2\r\n");
}

TEST_F(TerminalTest, CaretFieldIsRewrittenOnlyWhenTheCaretMoves)
{
    CTerminalDlg& t = Open();
    Pass(400);
    EXPECT_EQ(t.positionEdit.GetWindowText(), "");
    Print("abc\r\ndef");
    Pass(100);
    // Position 7 lies before "f": "abc" and its line end take 0 to 4, so the second line starts at
    // 5 and the caret is 7 - 5 = 2 into it. The field thus counts lines from 1, but columns and
    // the total from 0.
    t.outputEdit.SetSel(7, 7);
    Pass(400);
    EXPECT_EQ(t.positionEdit.GetWindowText(), "2 - 2 - 7");
    // A foreign text in the field reveals any rewrite. It must survive 800 ms in which the caret
    // stays put.
    t.positionEdit.SetWindowText("marker");
    Pass(800);
    EXPECT_EQ(t.positionEdit.GetWindowText(), "marker");
}

TEST_F(TerminalTest, ResponseTimeRunsFromTheSendToTheFirstAnswerPastKeepAlives)
{
    CTerminalDlg& t = Open();
    Command(CTerminalDlg::ID_VIEW_RESPONSE_TIME);
    ASSERT_TRUE(t.responseTimeDialog.HasWindow());
    Sensor()->SetSilent(true);
    // The hand-over comes before the wait for the writer, which itself moves the clock.
    const std::uint64_t sent = clock_.NowMs();
    Click(CTerminalDlg::IDC_SEND);
    Settle();
    Pass(100);
    Sensor()->SendKeepAlive();
    WaitForOutput("z;");
    // The keep-alive has been displayed but does not count as an answer: no time is shown and the
    // measurement stays armed.
    EXPECT_EQ(t.responseTimeDialog.currentText, "");
    EXPECT_EQ(t.responseTimeDialog.armed, 1);
    Pass(200);
    // Read just before the answer is queued. The expected time is computed from the clock, not
    // fixed at 300 ms, because waiting for the writer may have added to it; 100 + 200 is only the
    // minimum.
    const std::uint64_t answered = clock_.NowMs();
    Sensor()->QueueRecord(Record('T', 11, 3, "late"));
    WaitForOutput("<late");
    const std::string expected = std::to_string(answered - sent) + " ms";
    EXPECT_GE(answered - sent, 300u);
    EXPECT_EQ(t.responseTimeDialog.currentText, expected);
    // Over the 200 ms limit and the first one: recorded at once.
    EXPECT_EQ(t.responseTimeDialog.extremeText.rfind(expected + "  ", 0), 0u) << t.responseTimeDialog.extremeText;
}

TEST_F(TerminalTest, ExtremesAreRecordedThreeSecondsApartAndModeSwitchEmptiesThem)
{
    CTerminalDlg& t = Open();
    t.OpenResponseTime();
    updater::CResponseTimeDlg& r = t.responseTimeDialog;
    clock_.SetLocalNow({2026, 1, 2, 10, 20, 30});
    r.RecordExtreme(400);
    EXPECT_EQ(r.extremeText, "400 ms  10:20-30");
    Pass(2000);
    // Just 2 seconds after the first extreme, so 500 is dropped. It is not kept for later either:
    // the next one recorded is 600, at 3 seconds.
    r.RecordExtreme(500);
    EXPECT_EQ(r.extremeText, "400 ms  10:20-30");
    Pass(1000);
    r.RecordExtreme(600);
    EXPECT_EQ(r.extremeText, "600 ms  10:20-33");
    EXPECT_EQ(r.intervalText, "00:00-03");
    // The replaced extreme moves to the list, while the newest one and its interval are shown in
    // the text fields.
    ASSERT_EQ(r.extremeList.GetCount(), 1);
    EXPECT_EQ(r.extremeList.GetLBText(0), "400 ms  10:20-30");
    Item(r, updater::CResponseTimeDlg::IDC_MIN).UserClick();
    EXPECT_EQ(r.maxMode, 0);
    EXPECT_EQ(r.extremeText, "");
    EXPECT_EQ(r.intervalText, "");
    EXPECT_EQ(r.extremeList.GetCount(), 0);
    EXPECT_EQ(r.intervalList.GetCount(), 0);
}

TEST_F(TerminalTest, PostFilterRules)
{
    // Used without a window: the rules read the members only.
    updater::COutputPostfilterDlg f;
    struct Case {
        const char* name;
        std::int32_t mode, polarity;
        const char* filter;
        const char* line;
        bool passes;
    };
    // Mode 0 compares the start of the line and mode 1 looks anywhere in it; polarity 1 inverts
    // the result. An empty filter matches every line, so with "Not" it rejects every line.
    const Case cases[] = {
        {"starts", 0, 0, "ab", "abc", true},
        {"not at start", 0, 0, "bc", "abc", false},
        {"contains", 1, 0, "bc", "abc", true},
        {"not contains", 1, 1, "bc", "abc", false},
        {"not contains other", 1, 1, "x", "abc", true},
        {"empty filter", 0, 0, "", "abc", true},
        {"empty filter, Not", 0, 1, "", "abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.matchMode = c.mode;
        f.polarity = c.polarity;
        f.filterText = c.filter;
        EXPECT_EQ(f.LinePasses(c.line), c.passes);
    }
    f.matchMode = 0;
    f.polarity = 0;
    f.filterText = "T;";
    // MatchesReceived tries each line of the text, so the second one matches. LinePasses takes the
    // same text as a single line starting with "R;". In the last case "T;" is inside a line, not
    // at its start.
    EXPECT_TRUE(f.MatchesReceived("R;x\r\nT;y"));
    EXPECT_FALSE(f.LinePasses("R;x\r\nT;y"));
    EXPECT_FALSE(f.MatchesReceived("R;T;y"));
}

TEST_F(TerminalTest, EachApplyFiltersTheWholeSavedOutput)
{
    CTerminalDlg& t = Open();
    t.OpenPostFilter();
    updater::COutputPostfilterDlg& f = t.postFilterDialog;
    Print("apple\r\nbanana\r\ncherry\r\n");
    f.matchMode = 1;
    f.polarity = 1;
    f.filterText = "an";
    f.UpdateData(false);
    // The filter is "not containing an", which removes only "banana"; the line counter shows the
    // two that remain.
    Item(f, updater::COutputPostfilterDlg::IDC_APPLY).UserClick();
    EXPECT_EQ(Output(), "apple\r\ncherry\r\n");
    EXPECT_EQ(f.lineCounterEdit.GetWindowText(), "2");
    f.polarity = 0;
    f.filterText = "e";
    f.UpdateData(false);
    Item(f, updater::COutputPostfilterDlg::IDC_APPLY).UserClick();
    EXPECT_EQ(Output(), "apple\r\ncherry\r\n");
    // "banana" was hidden by both earlier filters. It can come back only because each Apply starts
    // from the saved output and not from what is displayed.
    f.filterText = "b";
    f.UpdateData(false);
    Item(f, updater::COutputPostfilterDlg::IDC_APPLY).UserClick();
    EXPECT_EQ(Output(), "banana\r\n");
}

TEST_F(TerminalTest, DeviceChangeRestartsTheDevice)
{
    CTerminalDlg& t = Open();
    // The threads are stopped first, so that a reading device at the end can only come from the
    // restart.
    Device().StopThreads();
    EXPECT_FALSE(Device().IsReading());
    t.SendMessage(fenwold::WM_DEVICECHANGE, fenwold::DBT_DEVNODES_CHANGED, 0);
    Pass(3000);
    Settle();
    // The restart opened the sensor again and started its transfer threads; the log of the
    // change itself was dropped before the restart.
    EXPECT_TRUE(Device().IsOpened());
    EXPECT_TRUE(Device().IsReading());
    EXPECT_EQ(Output().find("OnDeviceChange"), std::string::npos) << Output();
}

TEST_F(TerminalTest, ClosingReportsToTheConsoleWithTheAutoCloseFlag)
{
    for (const bool autoClose : {false, true}) {
        SCOPED_TRACE(autoClose ? "AUTOCLOSE" : "plain");
        CTerminalDlg& t = Open(autoClose ? "TERMINAL AUTOCLOSE" : "TERMINAL");
        std::vector<std::pair<mfc::WPARAM, mfc::LPARAM>> closed;
        // The handler keeps a reference to the local list, so the console must be destroyed before
        // the list is. The reset at the end of the loop body does this and also gives the second
        // round a fresh console.
        console_->OnMessage(fenwold::WM_CHILD_CLOSED, [&](mfc::WPARAM w, mfc::LPARAM l) {
            closed.emplace_back(w, l);
            return 0;
        });
        EXPECT_TRUE(Device().IsOpened());
        Click(mfc::IDOK);
        EXPECT_FALSE(t.HasWindow());
        ui::DoEvents();
        // Exactly one report is expected, with the flag in the first parameter and 0 in the
        // second.
        EXPECT_EQ(closed, (std::vector<std::pair<mfc::WPARAM, mfc::LPARAM>>{{autoClose ? 1u : 0u, 0}}));
        console_.reset();
    }
}

TEST_F(TerminalTest, ArchivedStateComesBack)
{
    std::vector<std::uint8_t> bytes;
    {
        CTerminalDlg& t = Open();
        Print("kept\r\n");
        t.inputText = "SYST:INIT\r\n";
        t.hexMode = 1;
        t.protocolMode = 1;
        t.sendAsHex = 1;
        t.advancedDialog.maxOutputBytes = 5000;
        t.advancedDialog.noByteLimit = 0;
        t.inputPanel->SetFontSize(14);
        t.postFilterDialog.filterText = "T;";
        t.postFilterDialog.matchMode = 1;
        t.responseTimeDialog.limit = 750;
        t.responseTimeDialog.trigger = 1;
        t.loopDialog.loopDelay = 2500;
        t.loopDialog.openOnStartup = 1;
        t.comboText = "file.cmd";
        t.fileCombo.AddToHistory(t.comboText);
        mfc::CArchive ar(bytes);
        t.Serialize(ar);
        // The archive is closed before the bytes are used below; its success is required, since
        // the rest of the test depends on complete data.
        ASSERT_TRUE(ar.Close());
    }
    console_.reset();
    {
        // A file cut short changes nothing.
        CTerminalDlg damaged;
        mfc::CArchive ar(bytes.data(), bytes.size() - 1);
        // Must be set before Serialize: the values read are then held back until CommitDeferred.
        // With the last byte missing that call fails, and the members keep the defaults checked
        // below, where -1 means no byte limit.
        ar.SetDeferredCommit(true);
        damaged.Serialize(ar);
        EXPECT_FALSE(ar.CommitDeferred());
        EXPECT_EQ(damaged.inputText, "*idn?\r\n");
        EXPECT_EQ(damaged.hexMode, 0);
        EXPECT_EQ(damaged.advancedDialog.GetByteLimit(), -1);
        EXPECT_EQ(damaged.postFilterDialog.filterText, "");
        EXPECT_EQ(damaged.responseTimeDialog.limit, 200);
        EXPECT_EQ(damaged.loopDialog.loopDelay, 1000);
    }
    CTerminalDlg loaded;
    {
        mfc::CArchive ar(bytes.data(), bytes.size());
        loaded.Serialize(ar);
        EXPECT_TRUE(ar.IsOk());
        // Nothing may be left over, which shows that loading reads exactly as much as storing
        // wrote.
        EXPECT_EQ(ar.Remaining(), 0u);
    }
    EXPECT_EQ(loaded.inputText, "SYST:INIT\r\n");
    EXPECT_EQ(loaded.output.FullText(), "kept\r\n");
    EXPECT_EQ(loaded.hexMode, 1);
    EXPECT_EQ(loaded.protocolMode, 1);
    EXPECT_EQ(loaded.sendAsHex, 1);
    EXPECT_EQ(loaded.autoScroll, 1);
    EXPECT_EQ(loaded.advancedDialog.GetByteLimit(), 5000);
    // At 96 dots per inch, 14 * 96 / 72 = 18.7, rounded to 19. The minus sign marks a character
    // height, as in a Windows LOGFONT.
    EXPECT_EQ(loaded.inputPanel->Style().logFont.height, -19);  // 14 points
    EXPECT_EQ(loaded.postFilterDialog.filterText, "T;");
    EXPECT_EQ(loaded.postFilterDialog.matchMode, 1);
    EXPECT_EQ(loaded.responseTimeDialog.limit, 750);
    EXPECT_EQ(loaded.responseTimeDialog.trigger, 1);
    EXPECT_EQ(loaded.loopDialog.loopDelay, 2500);
    EXPECT_EQ(loaded.loopDialog.openOnStartup, 1);
    ASSERT_EQ(loaded.fileCombo.History().EntryCount(), 1);
    EXPECT_EQ(loaded.fileCombo.History().History()[0], "file.cmd");
}

}  // namespace
