// Building the report of a runtime error: the header naming the event and object, the code
// position with its source line, and the call stack of every running context; and what happens
// after an error is raised.
#include "vm/debug/error_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "script/value.h"
#include "vm/code/code.h"
#include "vm/run/exec_context.h"
#include "vm/run/interpreter.h"
#include "vm/code/line_info.h"
#include "vm/debug/vm_error.h"
#include "vm/links/world_link.h"

namespace {

constexpr int32_t kTimeLineEvent = 100000;
constexpr int32_t kShaderEvent = -1;
constexpr int kRuleWidth = 92;
constexpr int32_t kRoomGameEnd = -100;

// Where a piece of code stands: the name its line information gives (else its own name), the
// line number and the line table entry.
struct CodePosition {
    const uint8_t* entry;
    int32_t line;
    char* lineName;     // from a "#line" directive; the memory manager's
    const char* name;

    CodePosition(const VMBuffer* lineTable, int32_t offset, const char* source, const char* codeName)
        : entry(Code_FindLineEntry(lineTable, offset)), line(-1), lineName(nullptr)
    {
        line = Code_GetLineNumber(entry, source, &lineName);
        name = lineName ? lineName : (codeName ? codeName : "");
    }
    ~CodePosition() { MemoryManager::Free(lineName); }
    CodePosition(const CodePosition&) = delete;
    CodePosition& operator=(const CodePosition&) = delete;
};

// An object event's code is named "bsl_Object..." with its action number at the end.
void TakeActionNumber(const char* name, int32_t* action)
{
    if (std::strncmp(name, "bsl_Object", 10) != 0)
        return;
    const char* end = name + std::strlen(name);
    const char* digits = end;
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9')
        --digits;
    *action = int32_t(std::strtol(digits, nullptr, 10));
}

void Rule(TErrStreamConsole& out, char c)
{
    char line[kRuleWidth + 2];
    std::memset(line, c, kRuleWidth);
    line[kRuleWidth] = '\n';
    line[kRuleWidth + 1] = '\0';
    out.Output("%s", line);
}

// The call stack: every running context from the current one back, each with the callers its
// script frames saved.
void WriteCallStack(TErrStreamConsole& out, int32_t* action)
{
    for (VMExecContext* ctx = g_CurrentContext; ctx; ctx = ctx->previous) {
        {
            CodePosition at(ctx->unit->lineTable, VM_CurrentOffset(ctx), ctx->unit->source, ctx->unit->name);
            if (ctx == g_CurrentContext) {
                Rule(out, '-');
                out.Output("stack frame is\n%s (line %d)\n", at.name, at.line);
            } else {
                out.Output("called from - %s (line %d) - %s\n", at.name, at.line,
                           Code_GetSourceLineText(at.entry, ctx->unit->source));
            }
        }
        for (const uint8_t* frame = ctx->frame; frame;) {
            VMCallFrame f;
            std::memcpy(&f, frame, sizeof f);
            if (!f.unit)
                break;
            if (f.unit->lineTable) {
                CodePosition at(f.unit->lineTable, f.pc, f.unit->source, f.unit->name);
                TakeActionNumber(at.name, action);
                out.Output("called from - %s (line %d) - %s\n", at.name, at.line,
                           Code_GetSourceLineText(at.entry, f.unit->source));
            } else {
                out.Output("%s\n", f.unit->name ? f.unit->name : "");
            }
            frame = VM_CallerFrame(frame, f.frameDistance);
        }
    }
}

const char* ObjectName(int32_t index)
{
    const char* name = g_VMWorld.objectName ? g_VMWorld.objectName(index) : nullptr;
    return name ? name : "<undefined>";
}

} // namespace

char* ScriptError_BuildReport(const char* message, bool fatal)
{
    const ScriptErrorLink& link = g_ScriptErrorLink;
    const char* prefix = fatal ? "FATAL " : "";
    int32_t action = (link.actionNumber ? link.actionNumber() : 0) + 1;
    VMExecContext* ctx = g_CurrentContext;
    if (ctx) {
        CodePosition at(ctx->unit->lineTable, VM_CurrentOffset(ctx), ctx->unit->source, ctx->unit->name);
        TakeActionNumber(at.name, &action);
    }

    TErrStreamConsole stack;
    WriteCallStack(stack, &action);

    int32_t type = 0, object = -1, number = 0;
    if (link.currentEvent)
        link.currentEvent(&type, &object, &number);
    static char s_header[32768];
    if (type == kTimeLineEvent) {
        const char* timeLine = link.timeLineName ? link.timeLineName(object) : nullptr;
        std::snprintf(s_header, sizeof s_header,
                      "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
                      action, number, timeLine ? timeLine : "<undefined>", message);
    } else if (type == kShaderEvent && g_ErrorShaderName && *g_ErrorShaderName) {
        // -1 is also the event type outside any event (room creation code, start-up), so the
        // shader form is taken only while a shader is being compiled.
        prefix = g_ErrorShaderFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                       : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        std::snprintf(s_header, sizeof s_header, "%s%s\n\n\n%s\n", prefix,
                      g_ErrorShaderName ? g_ErrorShaderName : "", message);
    } else {
        const char* event = link.eventName ? link.eventName(type, number) : nullptr;
        std::snprintf(s_header, sizeof s_header, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s",
                      prefix, action, event ? event : "<Unknown Event>", ObjectName(object), message);
    }

    TErrStreamConsole report;
    Rule(report, '#');
    report.Output("%s\n", s_header);
    if (ctx) {
        if (ctx->unit->lineTable) {
            CodePosition at(ctx->unit->lineTable, VM_CurrentOffset(ctx), ctx->unit->source, ctx->unit->name);
            report.Output(" at %s (line %d) - %s\n", at.name, at.line,
                          Code_GetSourceLineText(at.entry, ctx->unit->source));
        } else {
            report.Output("at %s\n", ctx->unit->name ? ctx->unit->name : "");
        }
    }
    Rule(report, '#');
    report.Output("%s", stack.Text());
    // A report cut short for want of memory could lose the message itself (all of it when the
    // buffer could not be had at all): the caller then shows the bare message instead.
    if (!report.Whole())
        return nullptr;
    return DuplicateStringOrNull(report.Text());
}

void ReportScriptError(const char* message, bool fatal)
{
    // A fatal report is made even when memory has run out (the run ends after it anyway).
    if (fatal)
        MemoryManager::ReleaseReserve();
    char* report = ScriptError_BuildReport(message, fatal);
    if (!g_ErrorsSuppressed)
        ShowError(report ? report : message, fatal);
    MemoryManager::Free(report);
}

void ScriptError_StopRun(VMExecContext* ctx)
{
    while (ctx->callDepth > 0)
        VM_TakeDownCall(ctx);
    ctx->pc = ctx->length;
    ctx->stopped = true;
}

void ScriptError_Raise(const char* message, bool vmError)
{
    if (g_DebugEvaluating) {
        g_ErrorPending = true;
        if (vmError && g_CurrentContext)
            ScriptError_StopRun(g_CurrentContext);
        return;
    }
    ReportScriptError(message, true);
    const ScriptErrorLink& link = g_ScriptErrorLink;
    if (link.returnToCaller && link.returnToCaller()) {
        if (link.requestRoom)
            link.requestRoom(kRoomGameEnd);
        return;
    }
    std::fflush(stdout);
    std::exit(vmError ? 255 : 1);
}
