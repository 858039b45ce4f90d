// Showing an error: the error form (or the debugger, while one is connected), the last error
// text, the debug output, and ending the game after an aborting error.
#include <cstring>
#include <string>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "script/value.h"
#include "vm/debug/error_report.h"

// Every entry stays null until the module that answers it installs it.
ScriptErrorLink g_ScriptErrorLink = {};

bool g_ErrorsSuppressed = false;
bool g_ErrorOccurred = false;
RefCountedString* g_LastErrorText = nullptr;
bool g_DebugEvaluating = false;
const char* g_ErrorShaderName = "";
bool g_ErrorShaderFragment = false;

namespace {

constexpr int32_t kRoomEndAfterError = -400;

// The form's layout: a rule, then every line ended by "\r\n" ("\r\n", "\n\r", '\n' and '\r' each
// end one line), tabs as 7 blanks.
std::string FormText(const char* text)
{
    std::string out = "\r\n" + std::string(43, '_') + "\r\n";
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' || *p == '\r') {
            if ((p[1] == '\n' || p[1] == '\r') && p[1] != *p)
                ++p;
            out += line + "\r\n";
            line.clear();
        } else if (*p == '\t') {
            line.append(7, ' ');
        } else {
            line += *p;
        }
    }
    if (!line.empty())
        out += line + "\r\n";
    return out;
}

} // namespace

void ReleaseErrorText(RefCountedString* holder)
{
    if (holder)
        ReleaseString(holder);
}

void ScriptError_ResetRun()
{
    g_ErrorsSuppressed = false;
    g_ErrorOccurred = false;
    ReleaseErrorText(g_LastErrorText);
    g_LastErrorText = nullptr;
}

bool ShowErrorDialog(const char* text, bool allowIgnore)
{
    const std::string form = FormText(text);
    const ScriptErrorLink& link = g_ScriptErrorLink;
    if (link.debuggerConnected && link.debuggerConnected()) {
        if (link.debuggerHandOff)
            link.debuggerHandOff(form.c_str());
        return false;
    }
    if (!link.showErrorForm)
        return !allowIgnore;
    return link.showErrorForm(form.c_str(), allowIgnore) || !allowIgnore;
}

void ShowError(const char* text, bool abort)
{
    if (g_ErrorsSuppressed)
        return;
    const ScriptErrorLink& link = g_ScriptErrorLink;
    if (link.errorsAbort && link.errorsAbort())
        abort = true;
    if (link.dialogsOn && link.dialogsOn()) {
        if (abort)
            ShowErrorDialog(text, false);
        else
            abort = ShowErrorDialog(text, true);
    }
    if (link.clearInput)
        link.clearInput();
    ReleaseErrorText(g_LastErrorText);
    g_LastErrorText = NewRefCountedString(text);
    if (!g_DebugEvaluating)
        DebugConsole->Output("ERROR!!! :: %s\n", text);
    g_ErrorOccurred = true;
    if (abort) {
        g_ErrorsSuppressed = true;
        if (link.requestRoom)
            link.requestRoom(kRoomEndAfterError);
    }
}
