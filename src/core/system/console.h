// Text output consoles: the one interface through which the whole system logs, its
// implementations (standard output, silent start-up log, error-text collector) and the
// three process-wide console pointers.
#pragma once

#include <cstddef>

// Abstract text output. Output prints its formatted text unchanged (no line end added).
struct tagIConsole
{
    constexpr tagIConsole() = default;
    virtual ~tagIConsole() = default;
    virtual int IsAvailable() { return 1; }
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Prints to the standard output and, while forwarding is on, hands each text (cut at 4,095
// characters) to the remote debugger's pending output.
struct TConsole : tagIConsole
{
    constexpr TConsole() = default;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

// The start-up and loader log: silent until SetPrinting(true) ("-debugoutput") gives it the
// behaviour of TConsole.
struct DummyConsole : tagIConsole
{
    constexpr DummyConsole() = default;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void SetPrinting(bool on) { m_printing = on; }
    bool IsPrinting() const { return m_printing; }

private:
    bool m_printing = false;
};

// Collects the text of one script error report in a growable buffer.
struct TErrStreamConsole : tagIConsole
{
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    const char* Text() const { return m_text ? m_text : ""; }
    // False once an output was dropped because the buffer could not grow.
    bool Whole() const { return m_whole; }
    size_t Capacity() const { return m_capacity; }

private:
    char* m_text = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    bool m_whole = true;
};

// The process-wide consoles, made before main and never replaced.
extern TConsole* const DebugConsole;      // debug output: most messages of the system
extern TConsole* const ReleaseConsole;    // the same TConsole object (memory dumps, warnings)
extern DummyConsole* const LoaderConsole; // start-up and loader log

// Forwarding of console output to the remote debugger. The networking layer installs its
// append function in Console_DebuggerOutput; the start-up code switches forwarding on.
extern void (*Console_DebuggerOutput)(const char* text);
void Console_SetDebuggerForwarding(bool on);
bool Console_IsDebuggerForwarding();

// Reports an error met by the skeletal-animation runtime while reading skeleton data.
void Spine_ReportError(const char* message);
