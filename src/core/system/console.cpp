// Text output consoles and the process-wide console pointers.
#include "core/system/console.h"

#include "core/memory/memory.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void (*Console_DebuggerOutput)(const char* text) = nullptr;

namespace {

// Checked together with Console_DebuggerOutput: the flag alone forwards nothing until a function
// is installed.
bool g_forwarding = false;

// Constant-initialised so that static initialisers of other modules may log safely.
constinit TConsole g_debugConsole;
constinit DummyConsole g_loaderConsole;

// What TConsole::Output does, shared with the start-up log once it prints.
void PrintV(const char* format, va_list args)
{
    // vfprintf uses up args, so the second formatting needs its own copy, taken beforehand.
    va_list again;
    va_copy(again, args);
    std::vfprintf(stdout, format, args);
    if (g_forwarding && Console_DebuggerOutput != nullptr) {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof buffer, format, again);
        Console_DebuggerOutput(buffer);
    }
    va_end(again);
}

constexpr size_t kErrStartCapacity = 102400;
constexpr size_t kErrScratchSize = 16384;

} // namespace

TConsole* const DebugConsole = &g_debugConsole;
TConsole* const ReleaseConsole = &g_debugConsole;
DummyConsole* const LoaderConsole = &g_loaderConsole;

void Console_SetDebuggerForwarding(bool on) { g_forwarding = on; }
bool Console_IsDebuggerForwarding() { return g_forwarding; }

void TConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(format, args);
    va_end(args);
}

// The flag is tested on each call, so SetPrinting takes effect from the next text on; silent texts
// are lost, not held back.
void DummyConsole::Output(const char* format, ...)
{
    if (!m_printing)
        return;
    va_list args;
    va_start(args, format);
    PrintV(format, args);
    va_end(args);
}

TErrStreamConsole::TErrStreamConsole()
{
    // If this fails, the text stays null and the capacity 0; Text() then gives an empty string and
    // the first Output tries to allocate again.
    m_text = static_cast<char*>(MEMORY_ALLOC(kErrStartCapacity));
    if (m_text != nullptr) {
        m_text[0] = '\0';
        m_capacity = kErrStartCapacity;
    }
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager::Free(m_text); }

void TErrStreamConsole::Output(const char* format, ...)
{
    char scratch[kErrScratchSize];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    // A formatting failure drops the text without clearing m_whole, which records only failed
    // growth.
    if (written < 0)
        return;
    size_t added = std::strlen(scratch); // longer texts were cut to the scratch buffer
    // Keeps room for the new text and its terminator. With no buffer yet, a 10-character text
    // gives 12 >= 0 and asks for 0 + 10 + 1024 = 1034 bytes.
    if (m_length + added + 2 >= m_capacity) {
        size_t capacity = m_capacity + added + 1024;
        char* grown = static_cast<char*>(MEMORY_REALLOC(m_text, capacity));
        // m_text is replaced only after success, so a refused growth drops this whole text but
        // leaves the earlier ones readable.
        if (grown == nullptr) {
            m_whole = false; // keep what was collected so far
            return;
        }
        if (m_capacity == 0)
            grown[0] = '\0';
        m_text = grown;
        m_capacity = capacity;
    }
    // The terminator is copied but not counted in m_length, so the next text overwrites it and the
    // buffer remains one string.
    std::memcpy(m_text + m_length, scratch, added + 1);
    m_length += added;
}

void Spine_ReportError(const char* message) { DebugConsole->Output("Spine Error:%s\n", message); }
