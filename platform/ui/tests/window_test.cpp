// Windows: life-cycle events, unloading, sizes, modal runs under both rules, MDI children,
// stacking and keys.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qpx_test/window_fixture.h"
#include "ui/control.h"
#include "ui/forms.h"
#include "ui/window.h"

namespace {

using qpx_test::EventLog;
using qpx_test::UiTest;

// Drives ui::Window and its controls on the fixture's headless loop and checks the order of
// events, the return values and the state left behind. Windows are locals of each test; program
// calls such as Show, Unload and SetFocus change them directly, while the User calls stand for
// input and can be refused. Trace routes a window's life-cycle handlers into the shared log, which
// is cleared between steps so that each check sees one step. ShowModal returns only when its run
// ends, so whatever ends it is set up beforehand: a modal hook, a timer from After, or an early
// EndDialog.
class WindowTest : public UiTest {
protected:
    EventLog log;
    // Replaces the window's life-cycle handlers, so a test that needs its own sets them instead of
    // calling this or afterwards. The two unload handlers leave their cancel argument alone, so a
    // traced window never refuses to go.
    void Trace(ui::Window& w)
    {
        std::string n = w.Name();
        w.OnLoad = log.Rec(n + ".Load");
        w.OnActivate = log.Rec(n + ".Activate");
        w.OnDeactivate = log.Rec(n + ".Deactivate");
        w.OnResize = log.Rec(n + ".Resize");
        // The unload mode becomes part of the logged text: mode 1 on window A reads
        // "A.QueryUnload1", which lets one string check both the order and the reason.
        w.OnQueryUnload = [this, n](int&, int mode) { log(n + ".QueryUnload" + std::to_string(mode)); };
        w.OnUnload = [this, n](int&) { log(n + ".Unload"); };
    }
};

TEST_F(WindowTest, LifeCycleEventsInOrder)
{
    ui::Window a("A");
    Trace(a);
    // Constructing a window creates no handle; it stays 0 until the first load.
    EXPECT_EQ(a.Handle(), 0u);
    a.Show();
    EXPECT_EQ(log.Joined(), "A.Load,A.Resize,A.Activate");
    ui::WindowHandle first = a.Handle();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(ui::ActiveWindow(), &a);
    log.Clear();
    a.Hide();
    EXPECT_TRUE(a.Loaded());
    EXPECT_EQ(log.Joined(), "A.Deactivate");
    log.Clear();
    // The window was already deactivated by Hide, so unloading it logs no second Deactivate.
    EXPECT_TRUE(a.Unload());
    EXPECT_EQ(log.Joined(), "A.QueryUnload1,A.Unload");
    EXPECT_FALSE(a.Loaded());
    // The old handle must stop resolving even though the C++ object lives on and can be shown
    // again.
    EXPECT_EQ(ui::Window::FromHandle(first), nullptr);
    a.Show();
    EXPECT_NE(a.Handle(), first) << "handles are never reused";
}

TEST_F(WindowTest, QueryUnloadOrUnloadCanCancel)
{
    ui::Window a("A");
    // Both handlers capture these by reference, so changing a value here changes the answer to the
    // next unload attempt without new handlers.
    int queryCancel = 1, unloadCancel = 0;
    a.OnQueryUnload = [&](int& cancel, int) { cancel = queryCancel; };
    a.OnUnload = [&](int& cancel) { cancel = unloadCancel; };
    a.Show();
    EXPECT_FALSE(a.Unload());
    EXPECT_TRUE(a.Loaded());
    queryCancel = 0;
    unloadCancel = 1;
    EXPECT_TRUE(a.UserClose());  // accepted as input, but the form refuses to go
    EXPECT_TRUE(a.Loaded());
    unloadCancel = 0;
    EXPECT_TRUE(a.UserClose());
    EXPECT_FALSE(a.Loaded());
}

TEST_F(WindowTest, SizeSetByCodeRaisesResizeAndAResizeHandlerSettingItBackDoesNotLoop)
{
    ui::Window a("A");
    int resizes = 0;
    // The handler changes the very property that raised it. Setting 2000 raises one Resize, the
    // handler puts back 3000, and that inner change must raise no further event, so the count goes
    // from 1 to 2 and not to 3.
    a.OnResize = [&] {
        ++resizes;
        if (a.WidthTw() < 3000)
            a.SetWidthTw(3000);  // a minimum width
    };
    a.SetWidthTw(1000);
    EXPECT_EQ(resizes, 0) << "not loaded yet";
    a.Show();
    EXPECT_EQ(resizes, 1);
    EXPECT_DOUBLE_EQ(a.WidthTw(), 3000);
    a.SetWidthTw(2000);
    EXPECT_EQ(resizes, 2);
    EXPECT_DOUBLE_EQ(a.WidthTw(), 3000);
    a.SetLeftTw(500);  // a move is no resize
    EXPECT_EQ(resizes, 2);
    a.SetState(ui::WindowState::Maximized);
    EXPECT_EQ(resizes, 3);
    EXPECT_THROW(a.SetHeight(-1), std::invalid_argument);
}

TEST_F(WindowTest, ClientAreaIsTheOuterSizeLessFrameAndCaption)
{
    ui::Window a("A");
    a.Move(0, 0, 300, 200);
    EXPECT_EQ(a.ClientWidth(), 292);
    // The frame takes 8 in each direction and the caption another 19 of the height, so 200 leaves
    // 173.
    EXPECT_EQ(a.ClientHeight(), 200 - 8 - 19);
    // Subtracting the frame from 5 would give a negative size; the client area stops at 0.
    a.Move(0, 0, 5, 5);
    EXPECT_EQ(a.ClientWidth(), 0);
    EXPECT_EQ(a.ClientHeight(), 0);
}

TEST_F(WindowTest, ModalDialogEndsWithEndDialogAndBlocksInputBehindIt)
{
    ui::Window owner("Owner");
    ui::CommandButton ownerButton(owner, "Btn");
    ui::Window dialog("Dialog");
    ui::CommandButton ok(dialog, "OK");
    ok.OnClick = [&] { dialog.EndDialog(7); };
    owner.Show();
    bool ownerRefused = false;
    // The hook runs inside ShowModal, while the dialog is the modal window. It is the place to try
    // input that must be refused and then to end the run.
    loop_->SetModalHook([&](ui::Window& w) {
        EXPECT_EQ(&w, &dialog);
        EXPECT_EQ(ui::ModalWindow(), &dialog);
        // Both attempts must be refused for this to be true. The close is tried only if the click
        // was refused, because of the short circuit.
        ownerRefused = !ownerButton.UserClick() && !owner.UserClose();
        EXPECT_TRUE(ok.UserClick());
    });
    EXPECT_EQ(dialog.ShowModal(), 7);
    EXPECT_TRUE(ownerRefused);
    // EndDialog hides the dialog but keeps it loaded, so its controls can still be read after
    // ShowModal returns.
    EXPECT_FALSE(dialog.Visible());
    EXPECT_TRUE(dialog.Loaded());
    EXPECT_EQ(ui::ModalWindow(), nullptr);
    // The same click that was refused during the run is accepted once the run is over.
    EXPECT_TRUE(ownerButton.UserClick());
}

// The framework's rule: a modal dialog blocks the windows that own it, at any depth, and nothing
// else; the windows it owns and unrelated windows keep taking input.
TEST_F(WindowTest, ModalDialogUnderTheOwnerRuleBlocksOnlyItsOwners)
{
    ui::Window console("Console"), child("Child"), other("Other"), chooser("Chooser"), inner("Inner");
    // The rule is set on each window, because a window left at the default would block all others
    // when shown modally.
    for (ui::Window* w : {&console, &child, &other, &chooser, &inner})
        w->SetModalRule(ui::ModalRule::BlocksOwners);
    ui::CommandButton consoleButton(console, "Btn"), childButton(child, "Btn"), otherButton(other, "Btn");
    console.Show();
    other.Show();
    child.Show();
    child.SetOwner(&console);
    chooser.SetOwner(&child);
    inner.SetOwner(&chooser);
    EXPECT_EQ(inner.Owner(), nullptr);  // an owner without a handle yet is none
    // Loading gives chooser its handle, but the earlier SetOwner is not made good by that; it has
    // to be repeated. The chain is then inner, chooser, child, console.
    chooser.Load();
    inner.SetOwner(&chooser);
    EXPECT_EQ(child.Owner(), &console);
    EXPECT_TRUE(console.Owns(inner));
    EXPECT_FALSE(inner.Owns(console));

    std::vector<std::string> seen;
    // One hook serves both runs. The call for chooser starts inner's run, which enters the hook
    // again with inner and takes the other branch; only after that returns does chooser end its
    // own run.
    loop_->SetModalHook([&](ui::Window& w) {
        if (&w == &chooser) {
            // Each window that takes the click adds its name, so "chooser:other" means that
            // console and child both refused and only the unrelated window accepted.
            seen.push_back(std::string("chooser:") + (consoleButton.UserClick() ? "console " : "") +
                           (childButton.UserClick() ? "child " : "") + (otherButton.UserClick() ? "other" : ""));
            EXPECT_TRUE(console.BlockedByOwnedModal());
            EXPECT_TRUE(child.BlockedByOwnedModal());
            EXPECT_FALSE(other.BlockedByOwnedModal());
            EXPECT_FALSE(console.UserClose());
            // Runs to its end before the next line, so chooser is still modal underneath while
            // inner is tested.
            inner.ShowModal();
            chooser.EndDialog(1);
        } else {
            // Nested: the inner dialog blocks the chooser that owns it too.
            seen.push_back(std::string("inner:") + (chooser.AcceptsInput() ? "chooser " : "") +
                           (childButton.UserClick() ? "child " : "") + (otherButton.UserClick() ? "other" : ""));
            inner.EndDialog(2);
        }
    });
    EXPECT_EQ(chooser.ShowModal(), 1);
    // The chooser entry comes first because it is added before the nested run starts.
    EXPECT_EQ(seen, (std::vector<std::string>{"chooser:other", "inner:other"}));
    EXPECT_FALSE(console.BlockedByOwnedModal());
    EXPECT_TRUE(consoleButton.UserClick());

    // The console itself running modally leaves the child it owns usable.
    bool childTookClick = false;
    loop_->SetModalHook([&](ui::Window&) {
        childTookClick = childButton.UserClick();
        console.EndDialog(0);
    });
    // Console is still visible from the earlier Show, so it is hidden before being shown again as
    // a modal window.
    console.Hide();
    console.ShowModal();
    EXPECT_TRUE(childTookClick);

    // An owner that is gone is no owner.
    chooser.Unload();
    // Ownership does not outlast the owner's handle, although the chooser object itself still
    // exists.
    EXPECT_EQ(inner.Owner(), nullptr);
}

TEST_F(WindowTest, ModalFormUnderTheDefaultRuleStillBlocksEveryOtherWindow)
{
    ui::Window owner("Owner"), dialog("Dialog"), owned("Owned");
    ui::CommandButton ownedButton(owned, "Btn");
    owner.Show();
    owned.Show();
    dialog.SetOwner(&owner);
    owned.SetOwner(&dialog);
    // Starts as true so that the check below also fails if the hook never runs. The opposite
    // starting value is used where a click is expected to succeed.
    bool ownedTookClick = true;
    loop_->SetModalHook([&](ui::Window&) {
        ownedTookClick = ownedButton.UserClick();
        // The owner is refused by the application-wide block, not by the owner chain, which is why
        // AcceptsInput and BlockedByOwnedModal give different answers here.
        EXPECT_FALSE(owner.AcceptsInput());
        EXPECT_FALSE(owner.BlockedByOwnedModal());  // the shell makes such a run application-modal
        dialog.EndDialog(0);
    });
    dialog.ShowModal();
    EXPECT_FALSE(ownedTookClick);
}

TEST_F(WindowTest, ModalLoopAlsoEndsWhenTheDialogHidesOrUnloads)
{
    ui::Window dialog("Dialog");
    // Scheduled before ShowModal because nothing after that call runs until the dialog is gone.
    // Ending without EndDialog gives the result 0.
    loop_->After(100, [&] { dialog.Hide(); });
    EXPECT_EQ(dialog.ShowModal(), 0);
    loop_->After(100, [&] { dialog.Unload(); });
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_FALSE(dialog.Loaded());
    // Two waits of 100 ms from a clock that starts at 1000 give 1200.
    EXPECT_EQ(clock_.NowMs(), 1200u) << "each wait jumped straight to the scripted action";
}

TEST_F(WindowTest, EndDialogWhileTheDialogIsBeingSetUpEndsTheComingModalLoopAtOnce)
{
    // From its Load handler, or from set-up code between Load and ShowModal: the dialog
    // closes with that result without ever being shown, and nothing waits.
    for (bool fromLoad : {true, false}) {
        SCOPED_TRACE(fromLoad ? "from Load" : "after Load");
        ui::Window dialog("Dialog");
        int activations = 0;
        dialog.OnActivate = [&] { ++activations; };
        // With this handler the request arrives while ShowModal itself is loading the dialog. In
        // the other case the dialog is already loaded and the request must be kept until ShowModal
        // is called.
        if (fromLoad) {
            dialog.OnLoad = [&] { dialog.EndDialog(3); };
        } else {
            dialog.Load();
            dialog.EndDialog(3);
        }
        // An unchanged virtual clock shows that the loop did not wait for anything.
        const std::uint64_t before = clock_.NowMs();
        EXPECT_EQ(dialog.ShowModal(), 3);
        EXPECT_EQ(clock_.NowMs(), before);
        EXPECT_EQ(activations, 0);
        EXPECT_FALSE(dialog.Visible());
        EXPECT_EQ(ui::ModalWindow(), nullptr);
        // The request was used up: the next modal run waits for its own end.
        dialog.OnLoad = nullptr;
        // If the earlier request were still pending, the next run would return 3 at once instead
        // of 9 after the timer, and the dialog would not be activated.
        loop_->After(100, [&] { dialog.EndDialog(9); });
        EXPECT_EQ(dialog.ShowModal(), 9);
        EXPECT_EQ(activations, 1);
    }
}

TEST_F(WindowTest, ModalLoopWithNothingToWaitForFailsInsteadOfHanging)
{
    ui::Window dialog("Dialog");
    // No timer or hook is set, so nothing could ever end the run. With no grace time the loop
    // reports this at once by throwing.
    loop_->SetStallGraceMs(0);
    EXPECT_THROW(dialog.ShowModal(), ui::LoopStalled);
    // The exception must also take the dialog off the modal state, or later windows would stay
    // blocked.
    EXPECT_EQ(ui::ModalWindow(), nullptr);
}

TEST_F(WindowTest, MdiChildrenLiveInTheFrameAndUnloadWithIt)
{
    ui::Window frame("MDIMain", ui::WindowKind::MdiFrame);
    ui::Window status("StatusForm", ui::WindowKind::MdiChild);
    ui::Window scope("ScopeDisp", ui::WindowKind::MdiChild);
    ui::Window settings("SetupForm");
    // A child needs a loaded frame to live in. This is tried before Trace so that the failed load
    // leaves nothing in the log.
    EXPECT_THROW(status.Load(), std::logic_error);
    Trace(frame);
    Trace(status);
    Trace(scope);
    frame.Show();
    status.Show();
    scope.Show();
    settings.Show();
    EXPECT_EQ(status.MdiParent(), &frame);
    EXPECT_EQ(settings.MdiParent(), nullptr);
    // The window shown last is in front. Children appear only in the frame's list, while the
    // top-level list holds the frame and the ordinary window.
    EXPECT_EQ(frame.MdiChildren(), (std::vector<ui::Window*>{&scope, &status}));
    EXPECT_EQ(ui::TopLevelWindows(), (std::vector<ui::Window*>{&settings, &frame}));
    status.ZOrder(0);
    EXPECT_EQ(status.ZIndex(), 0);
    EXPECT_EQ(scope.ZIndex(), 1);
    log.Clear();
    EXPECT_TRUE(frame.Unload());
    // Every window is asked before any is unloaded, so a refusal leaves the whole group intact.
    // The frame is asked first with mode 1, its children follow front to back with mode 4, and the
    // frame itself goes last.
    EXPECT_EQ(log.Joined(),
              "MDIMain.QueryUnload1,StatusForm.QueryUnload4,ScopeDisp.QueryUnload4,"
              "StatusForm.Unload,ScopeDisp.Unload,MDIMain.Unload");
    EXPECT_FALSE(status.Loaded());
    EXPECT_FALSE(scope.Loaded());
    EXPECT_TRUE(settings.Loaded());
}

TEST_F(WindowTest, MdiChildrenActivateAmongThemselvesAndKeepTheFrameActive)
{
    ui::Window frame("F", ui::WindowKind::MdiFrame);
    ui::Window one("C1", ui::WindowKind::MdiChild);
    ui::Window two("C2", ui::WindowKind::MdiChild);
    ui::Window tool("T");
    for (ui::Window* w : {&frame, &one, &two, &tool}) {
        w->OnActivate = log.Rec(w->Name() + "+");
        w->OnDeactivate = log.Rec(w->Name() + "-");
    }
    frame.Show();
    one.Show();
    two.Show();
    // Switching between children logs C1- and C2+ but no F-, because children activate within the
    // frame, which stays the active window throughout.
    EXPECT_EQ(log.Joined(), "F+,C1+,C1-,C2+");
    EXPECT_EQ(ui::ActiveWindow(), &frame);
    EXPECT_EQ(ui::ActiveMdiChild(), &two);
    log.Clear();
    tool.Show();
    EXPECT_EQ(ui::ActiveMdiChild(), &two) << "the frame's active child is kept";
    // Hiding the active child makes the other one the active child, but C1+ is not logged because
    // the frame is not the active window at this point.
    two.Hide();
    EXPECT_EQ(log.Joined(), "F-,T+,C2-");
    EXPECT_EQ(ui::ActiveMdiChild(), &one);
    log.Clear();
    one.UserActivate();  // clicking into a child brings its frame back
    // No C1+ appears here either: the child already held its place in the frame, so only the tool
    // window and the frame change state.
    EXPECT_EQ(log.Joined(), "T-,F+");
    EXPECT_EQ(ui::ActiveWindow(), &frame);
}

TEST_F(WindowTest, ChildCancellingStopsTheFrameUnload)
{
    ui::Window frame("MDIMain", ui::WindowKind::MdiFrame);
    ui::Window child("Child", ui::WindowKind::MdiChild);
    // Refuses only when the frame is the cause; for other modes the comparison stores 0 and the
    // child may unload.
    child.OnQueryUnload = [](int& cancel, int mode) { cancel = mode == ui::kUnloadMdiFrame; };
    frame.Show();
    child.Show();
    EXPECT_FALSE(frame.Unload());
    EXPECT_TRUE(frame.Loaded());
    EXPECT_TRUE(child.Loaded());
}

TEST_F(WindowTest, AlwaysOnTopStaysInFront)
{
    ui::Window a("A"), b("B"), c("C");
    a.Show();
    b.Show();
    b.SetAlwaysOnTop(true);
    // A newly shown window goes to the front of the ordinary group only, so C lands behind B and
    // before A.
    c.Show();
    EXPECT_EQ(ui::TopLevelWindows(), (std::vector<ui::Window*>{&b, &c, &a}));
    // Moving to the front also stays within the group: A passes C but not B.
    a.ZOrder(0);
    EXPECT_EQ(ui::TopLevelWindows(), (std::vector<ui::Window*>{&b, &a, &c}));
    b.ZOrder(1);  // to the back of the always-on-top group, still above the rest
    EXPECT_EQ(b.ZIndex(), 0);
    b.SetAlwaysOnTop(false);
    // Once B is an ordinary window, the same call that left it in front before now sends it behind
    // all the others.
    b.ZOrder(1);
    EXPECT_EQ(ui::TopLevelWindows(), (std::vector<ui::Window*>{&a, &c, &b}));
    EXPECT_EQ(ui::FindWindowByCaption(""), &a);
    c.SetCaption("QPX Control Console");
    EXPECT_EQ(ui::FindWindowByCaption("QPX Control Console"), &c);
}

// ---- focus, KeyDown and Validate ----

TEST_F(WindowTest, KeyDownReachesTheFocusedControlOfEveryFocusableKind)
{
    ui::Window form("SetupForm");
    ui::TextBox text(form, "Text");
    ui::CommandButton button(form, "Button");
    ui::CheckBox check(form, "Check");
    ui::OptionButton option(form, "Option");
    ui::ComboBox combo(form, "Combo");
    ui::ListBox list(form, "List");
    ui::PictureBox picture(form, "Picture");
    ui::Label label(form, "Label");
    form.Show();
    std::vector<ui::Control*> focusable = {&text, &button, &check, &option, &combo, &list, &picture};
    EXPECT_EQ(form.ActiveControl(), &text) << "the first focusable control gets the focus on show";
    for (ui::Control* c : focusable) {
        int got = 0;
        // Key and shift state are packed into one number: F1 is 112 and the shift mask 1, so 112 *
        // 10 + 1 gives 1121.
        c->OnKeyDown = [&](int& key, int shift) { got = key * 10 + shift; };
        ASSERT_TRUE(c->SetFocus()) << c->Name();
        EXPECT_TRUE(form.UserKeyDown(ui::kKeyF1, ui::kShiftMask));
        EXPECT_EQ(got, 1121) << c->Name();
    }
    // A refused SetFocus must not disturb the current focus, which stays on the last control of
    // the loop.
    EXPECT_FALSE(label.SetFocus());
    EXPECT_EQ(form.ActiveControl(), &picture);
}

TEST_F(WindowTest, KeyPreviewLetsTheFormSeeAndSwallowKeys)
{
    ui::Window form("Form");
    ui::TextBox text(form, "Text");
    EventLog keys;
    form.OnKeyDown = [&](int& key, int) {
        keys("form" + std::to_string(key));
        // The key is passed by reference and setting it to 0 swallows it. That is why the log ends
        // with form112 and has no text112, while key 65 reaches both.
        if (key == ui::kKeyF1)
            key = 0;
    };
    text.OnKeyDown = [&](int& key, int) { keys("text" + std::to_string(key)); };
    form.Show();
    form.UserKeyDown(65, 0);
    EXPECT_EQ(keys.Joined(), "text65") << "without KeyPreview the form sees nothing";
    form.SetKeyPreview(true);
    keys.Clear();
    form.UserKeyDown(65, 0);
    form.UserKeyDown(ui::kKeyF1, 0);
    EXPECT_EQ(keys.Joined(), "form65,text65,form112");
}

TEST_F(WindowTest, ValidateOnFocusLossCanKeepTheFocus)
{
    ui::Window form("Form");
    ui::TextBox name(form, "SensLogicalName");
    ui::TextBox other(form, "Other");
    ui::CommandButton help(form, "Help");
    help.SetCausesValidation(false);
    bool refuse = true;
    name.OnValidate = [&](bool& cancel) {
        log("validate");
        cancel = refuse;
    };
    name.OnLostFocus = log.Rec("lost");
    other.OnGotFocus = log.Rec("got");
    form.Show();
    ASSERT_EQ(form.ActiveControl(), &name);
    // Validate runs before the focus moves. The refusal leaves the focus where it was, so neither
    // LostFocus nor GotFocus is raised.
    EXPECT_FALSE(other.UserFocus());
    EXPECT_EQ(form.ActiveControl(), &name);
    EXPECT_TRUE(help.UserClick()) << "a control without CausesValidation skips Validate";
    // Focus went to the help button without validation, so it is put back by code to set up the
    // next attempt.
    EXPECT_TRUE(name.SetFocus());
    refuse = false;
    // Typing into a control first moves the focus there, so it goes through Validate like a click
    // would, this time with consent.
    EXPECT_TRUE(other.UserSetText("typed"));
    EXPECT_EQ(form.ActiveControl(), &other);
    // The first "validate" is the refused move, the first "lost" the move to the help button, and
    // the last three the accepted move.
    EXPECT_EQ(log.Joined(), "validate,lost,validate,lost,got");
}

TEST_F(WindowTest, DisablingTheFocusedControlDropsTheFocus)
{
    ui::Window form("Form");
    ui::Frame frame(form, "Frame");
    ui::TextBox text(form, "Text", &frame);
    form.Show();
    ASSERT_EQ(form.ActiveControl(), &text);
    // The text box itself stays enabled; it loses the focus because its container is disabled. No
    // other control can take the focus, so there is none.
    frame.SetEnabled(false);
    EXPECT_EQ(form.ActiveControl(), nullptr);
    EXPECT_FALSE(text.SetFocus());
}

// ---- instances ----

struct InfoForm : ui::Window {
    // Counts living objects, so that tests can tell an unloaded form from a destroyed one.
    static int alive;
    // Built after the Window base, so handing it *this is valid, and destroyed before that base.
    ui::ListBox InfoHeader{*this, "InfoHeader"};
    InfoForm() : Window("SensInfoForm") { ++alive; }
    ~InfoForm() override { --alive; }
};
int InfoForm::alive = 0;

TEST_F(WindowTest, DefaultInstanceIsCreatedAndLoadedOnFirstUse)
{
    ui::DefaultForm<InfoForm> info;
    EXPECT_FALSE(info.Exists());
    EXPECT_EQ(info.IfLoaded(), nullptr);
    // This single access creates the form, loads it and then adds the item.
    info->InfoHeader.AddItem("x");
    EXPECT_TRUE(info.Exists());
    EXPECT_TRUE(info->Loaded());
    info->Unload();
    EXPECT_EQ(info.IfLoaded(), nullptr);
    // Going through the arrow loads the form again. The item survives because unloading keeps the
    // object and its controls' contents.
    EXPECT_EQ(info->InfoHeader.ListCount(), 1) << "the same object is loaded again";
    info.Reset();
    EXPECT_EQ(InfoForm::alive, 0);
    // Reset destroyed the object, so this access builds a new one with an empty list.
    EXPECT_EQ(info->InfoHeader.ListCount(), 0);
}

TEST_F(WindowTest, NewFormMakesANewInstanceEachTimeAndFreesItAfterUnload)
{
    InfoForm& first = ui::NewForm<InfoForm>();
    InfoForm& second = ui::NewForm<InfoForm>();
    EXPECT_NE(&first, &second);
    EXPECT_TRUE(first.Loaded());
    EXPECT_EQ(InfoForm::alive, 2);
    // Unloading itself from its own handler: the object must survive until the handler ends.
    first.InfoHeader.OnClick = [&] {
        first.Unload();
        ui::DoEvents();
        EXPECT_EQ(first.InfoHeader.Name(), "InfoHeader");
    };
    first.Show();
    first.InfoHeader.AddItem("a");
    // Selecting by code raises Click, so the handler above runs inside this call. Its DoEvents
    // must not free the form, because the list box is still in the middle of raising the event.
    first.InfoHeader.SetListIndex(0);
    EXPECT_EQ(InfoForm::alive, 2);
    // With the handler finished, nothing holds the form any more and it is freed here. The
    // reference first must not be used from here on.
    ui::DoEvents();
    EXPECT_EQ(InfoForm::alive, 1);
    // The second form was never unloaded, so only this call frees it.
    ui::ResetForms();
    EXPECT_EQ(InfoForm::alive, 0);
}

TEST_F(WindowTest, ANewFormShownModallyLivesUntilItsModalLoopHasEnded)
{
    InfoForm& dialog = ui::NewForm<InfoForm>();
    // Another window's input unloads the dialog and lets the loop run on before the dialog's
    // own loop notices: the dialog must not be freed under its ShowModal.
    loop_->After(50, [&] {
        dialog.Unload();
        ui::DoEvents();
    });
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_EQ(ui::ModalWindow(), nullptr);
    // ShowModal has returned but the object remains until the next DoEvents, so a caller can still
    // read results from the dialog.
    EXPECT_EQ(InfoForm::alive, 1);
    ui::DoEvents();
    EXPECT_EQ(InfoForm::alive, 0);
}

// ---- peers ----

struct RecordingPeer : ui::ControlPeer, ui::WindowPeer {
    std::string who;
    // Not owned. The list must outlive the peer, because the destructor still writes to it.
    std::vector<std::string>* out;
    RecordingPeer(std::string w, std::vector<std::string>* o) : who(std::move(w)), out(o) {}
    ~RecordingPeer() override { out->push_back(who + ":destroyed"); }
    void PropertyChanged(ui::Prop what) override { out->push_back(who + ":" + std::to_string(static_cast<int>(what))); }
};

struct RecordingFactory : ui::PeerFactory {
    std::vector<std::string> events;
    std::unique_ptr<ui::WindowPeer> CreateWindowPeer(ui::Window& w) override
    {
        events.push_back("window " + w.Name());
        return std::make_unique<RecordingPeer>(w.Name(), &events);
    }
    std::unique_ptr<ui::ControlPeer> CreateControlPeer(ui::Control& c) override
    {
        // The index tells members of a control array apart; a control outside an array has -1, as
        // in "Label-1".
        events.push_back("control " + c.Name() + std::to_string(c.Index()));
        return std::make_unique<RecordingPeer>(c.Name() + std::to_string(c.Index()), &events);
    }
};

TEST_F(WindowTest, PeersAreCreatedOnLoadToldOfChangesAndDroppedOnUnload)
{
    RecordingFactory factory;
    // The factory is registered by pointer and not handed over. The inner block destroys the form
    // and its peers before the factory goes away.
    ui::SetPeerFactory(&factory);
    {
        ui::Window form("F");
        ui::Frame frame(form, "Frame");
        ui::Label label(form, "Label", &frame);
        ui::ControlArray<ui::CheckBox> checks(form, "Chk");
        form.Load();
        checks.Load(2);  // added while loaded: gets its peer with its index
        // Drops the creation entries, so the list compared below starts with the caption change.
        factory.events.clear();
        label.SetCaption("x");
        frame.SetEnabled(false);  // the contents are told too
        form.Unload();
        // The number after the colon is the property: 0 for the caption, 3 for enabled. Disabling
        // the frame also notifies the label inside it, and on unload the controls' peers go before
        // the window's.
        EXPECT_EQ(factory.events,
                  (std::vector<std::string>{"Label-1:0", "Frame-1:3", "Label-1:3", "Frame-1:destroyed",
                                            "Label-1:destroyed", "Chk2:destroyed", "F:destroyed"}));
        factory.events.clear();
        // The property can still be set on an unloaded form, but there is no peer left to tell.
        label.SetCaption("y");
        EXPECT_TRUE(factory.events.empty());
    }
    // Clears the pointer before the local factory is destroyed, so later windows cannot reach it.
    ui::SetPeerFactory(nullptr);
}

}  // namespace
