// Debug output and host built-ins of the "Misc.." group: a line of debug output, the debug
// overlay switch, debugging commands, and the host functions (window handle, priority,
// title, clipboard), most of which this platform answers with nothing.
#include "builtins/misc/misc_families.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "platform/window/x11_window.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/call_stack_text.h"
#include "vm/run/interpreter.h"
#include "vm/calls/result_arrays.h"
#include "vm/values/value_text.h"
#include "world/run/main_loop.h"
#include "platform/system/command_line.h"

namespace {

// The console receives at most this much in one piece.
constexpr size_t kDebugPiece = 1023;
// The debug flags bit that draws the debug overlay.
constexpr int kDebugOverlayBit = 0x2;

void F_WindowHandle(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    const unsigned long window = X11_GetGameWindow();
    DebugConsole->Output("Window is %lu\n", window);
    result->ptr = reinterpret_cast<void*>(uintptr_t(window));
    result->flags = 0;
    result->kind = VALUE_PTR;
}

void F_Nothing(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}

// One row: "name:line" (the name alone without line data) for each running code, innermost
// first, at most 50 of them; the row is one entry longer than the levels, the rest real 0.
void F_DebugGetCallstack(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    constexpr size_t kMaxLevels = 50;
    std::vector<std::string> levels;
    VM_WalkCallStack(
        [](const char* name, int32_t line, bool hasLine, void* data) {
            std::string text = name;
            if (hasLine)
                text += ":" + std::to_string(line);
            static_cast<std::vector<std::string>*>(data)->push_back(std::move(text));
        },
        &levels);
    std::vector<ResultItem> items(levels.size() + 1, ResultItem{0.0, nullptr});
    for (size_t i = 0; i < levels.size() && i < kMaxLevels; ++i)
        items[i].text = levels[i].c_str();
    SetResultValueArray(result, int32_t(items.size()), items.data());
}

// Prints a text of any length as one line: pieces of at most 1023 characters, the last one
// followed by the line end.
void PrintLine(const char* text)
{
    size_t length = std::strlen(text);
    if (length <= kDebugPiece + 1) {
        DebugConsole->Output("%s\n", text);
        return;
    }
    char piece[kDebugPiece + 1];
    while (length > kDebugPiece) {
        std::memcpy(piece, text, kDebugPiece);
        piece[kDebugPiece] = '\0';
        DebugConsole->Output("%s", piece);
        text += kDebugPiece;
        length -= kDebugPiece;
    }
    DebugConsole->Output("%s\n", text);
}

void F_ShowDebugMessage(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (argc < 1) {
        PrintLine("");
        return;
    }
    const ScriptValue& value = args[0];
    if (ValueKind(value) == VALUE_STRING) {
        const char* text = value.str != nullptr ? value.str->text : nullptr;
        PrintLine(text != nullptr ? text : "");
        return;
    }
    ValueTextBuffer buffer = {static_cast<char*>(MEMORY_ALLOC_OR_END(256)), 0, 256};
    buffer.data[0] = '\0';
    AppendValueText(&buffer, &value);
    PrintLine(buffer.data != nullptr ? buffer.data : "");
    MEMORY_FREE(buffer.data);
}

void F_ShowDebugOverlay(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (GetArgBool(args, 0))
        g_CommandLine.debugLevel |= kDebugOverlayBit;
    else
        g_CommandLine.debugLevel &= ~kDebugOverlayBit;
}

// Compares the text with a command by the command's first n characters.
bool Is(const char* text, const char* command, size_t n) { return std::strncmp(text, command, n) == 0; }

void F_DebugEvent(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* text = GetArgString(args, 0);
    if (text == nullptr)
        text = "";
    MemoryManager::LogEvent("%s", text);
    Run_DebugTag(1, text);
    if (Is(text, "DumpMemory", 6))
        MemoryManager::DumpMemory();
    else if (Is(text, "VMTraceOn", 9))
        g_VMSwitches.vmTrace = true;
    else if (Is(text, "VMTraceOff", 10))
        g_VMSwitches.vmTrace = false;
    else if (Is(text, "VMBadRefsIgnore", 15))
        g_VMSwitches.badRefsIgnored = true;
    else if (Is(text, "VMBadRefsCrash", 14))
        g_VMSwitches.badRefsIgnored = false;
}

}  // namespace

void MiscFns_RegisterWindow()
{
    Function_Add("window_handle", F_WindowHandle, 0, 0);
    Function_Add("window_device", F_Nothing, 0, 0);
}

void MiscFns_RegisterDebug()
{
    Function_Add("show_debug_message", F_ShowDebugMessage, 1, 0);
    Function_Add("show_debug_overlay", F_ShowDebugOverlay, 1, 0);
    Function_Add("debug_event", F_DebugEvent, 1, 0);
    Function_Add("debug_get_callstack", F_DebugGetCallstack, 0, 0);
    Function_Add("set_program_priority", F_Nothing, 1, 0);
    Function_Add("set_application_title", F_Nothing, 1, 0);
}

void MiscFns_RegisterClipboard()
{
    Function_Add("clipboard_has_text", F_Nothing, 0, 0);
    Function_Add("clipboard_set_text", F_Nothing, 1, 0);
    Function_Add("clipboard_get_text", F_Nothing, 0, 0);
}
