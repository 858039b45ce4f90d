// The error entries: format the message, mark the error pending and hand it to the reporter.
#include "vm/debug/vm_error.h"

#include <cstdarg>
#include <cstdio>

#include "vm/debug/error_report.h"

bool g_ErrorPending = false;

namespace {

void Report(bool vmError, const char* format, va_list args)
{
    char message[1024];
    std::vsnprintf(message, sizeof message, format, args);
    ScriptErrorReporter reporter = g_ScriptErrorReporter ? g_ScriptErrorReporter : ScriptError_Raise;
    reporter(message, vmError);
}

} // namespace

ScriptErrorReporter g_ScriptErrorReporter = nullptr;

void RuntimeError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(false, format, args);
    va_end(args);
}

void VM_Error(VMExecContext* context, const char* format, ...)
{
    (void)context;
    g_ErrorPending = true;
    va_list args;
    va_start(args, format);
    Report(true, format, args);
    va_end(args);
}
