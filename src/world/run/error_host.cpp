// The parts of the runner an error report reaches from the game world: the command line's
// "-headless", the game's error-display and errors-abort options, the error form, and the game
// to return to. The running event, the pending room, the input state and the debugger link are
// installed by their modules.
#include "world/run/error_host.h"

#include "vm/debug/error_report.h"
#include "platform/system/command_line.h"
#include "world/gamefile/options.h"
#include "world/run/startup.h"

namespace {

bool DialogsOn() { return !g_CommandLine.headless && g_GameOptions.errorDisplay; }
bool ErrorsAbort() { return g_GameOptions.Has(option_bit::ErrorsFatal); }
bool ReturnToCaller() { return !g_CommandLine.exitGame.empty(); }

} // namespace

void ErrorHost_Install()
{
    g_ScriptErrorLink.dialogsOn = DialogsOn;
    g_ScriptErrorLink.errorsAbort = ErrorsAbort;
    g_ScriptErrorLink.showErrorForm = Runner_ShowErrorForm;
    g_ScriptErrorLink.returnToCaller = ReturnToCaller;
}
