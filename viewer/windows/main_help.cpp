// The main window's help: the Help menu opens the overview topic, F1 the main window's topic.
#include "about/robohelp_csh.h"
#include "runtime/app.h"
#include "windows/viewer_forms.h"

namespace sentavo {

namespace {

constexpr runtime::Long kHelpMenuTopic = 1110;
constexpr runtime::Long kMainWindowTopic = 1112;

std::string HelpFile() { return runtime::App().Path + "\\SentavoHelp.chm"; }

}  // namespace

// The answer is not looked at: a help that cannot open shows nothing.
void ShowHelpTopic(runtime::Long owner, runtime::Long topic)
{
    RoboHelp_CSH help;
    runtime::Long command = help.HH_HELP_CONTEXT;
    help.RH_ShowHelp(owner, HelpFile(), command, topic);
}

void MDIMainWindow::Helpfunction_Click() { ShowHelpTopic(0, kHelpMenuTopic); }

void MDIMainWindow::MDIForm_KeyDown(int keyCode, int)
{
    if (keyCode == ui::kKeyF1)
        ShowHelpTopic(static_cast<runtime::Long>(Handle()), kMainWindowTopic);
}

}  // namespace sentavo
