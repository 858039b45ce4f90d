// Runtime errors raised by the game's code: the two printf-style entries every part of the
// interpreter and every built-in reports through, and the error-pending flag. The full report
// (event, object, call stack, dialog) is built by the report module (vm/debug/error_report.h), which
// receives every message unless another reporter is installed.
#pragma once

struct VMExecContext;

// Set by VM_Error; cleared at the start of every Code_Execute.
extern bool g_ErrorPending;

// Receives every runtime error's formatted message (at most 1,023 characters). vmError tells
// VM_Error (exit status 255) from RuntimeError (exit status 1). A reporter that returns lets
// the interpreter go on as the failing operation describes.
using ScriptErrorReporter = void (*)(const char* message, bool vmError);
extern ScriptErrorReporter g_ScriptErrorReporter;

void RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VM_Error(VMExecContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
