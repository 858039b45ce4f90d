// The system's start-up sequence. Each module that keeps module-level state adds one line
// to kModules, at its place in the order, naming its init and release functions; the
// order is the one below and nowhere else (no static initialisers whose order across files
// is unspecified).
#include "core/system/startup_defaults.h"

#include "core/maths/random.h"
#include "core/streams/stream_files.h"
#include "core/system/timing.h"

#include <cstdlib>

namespace {

// Common services: the consoles are constant-initialised objects; the random generator
// starts from seed 0.
void CommonServices_InitDefaults()
{
    Random_SetSeed(0);
}

// Game run state: the game clock runs at real time (speed 0) from a reset.
void GameClock_InitDefaults()
{
    g_GameTimer.SetFPS(0);
}

// In start-up order; released in the reverse order at exit.
const StartupModule kModules[] = {
    {"common services", CommonServices_InitDefaults, nullptr},
    {"game run state", GameClock_InitDefaults, nullptr},
    {"game files", GameFiles_CatchFileSizeSignal, nullptr},
};

StartupSequence g_sequence{kModules, int(sizeof kModules / sizeof kModules[0])};
bool g_started = false;

} // namespace

void StartupSequence_Init(StartupSequence* sequence)
{
    while (sequence->initialised < sequence->count) {
        const StartupModule& module = sequence->modules[sequence->initialised];
        if (module.init) module.init();
        ++sequence->initialised;
    }
}

void StartupSequence_Release(StartupSequence* sequence)
{
    while (sequence->initialised > 0) {
        const StartupModule& module = sequence->modules[--sequence->initialised];
        if (module.release) module.release();
    }
}

const StartupModule* StartupDefaults_Modules(int* count)
{
    *count = g_sequence.count;
    return g_sequence.modules;
}

void StartupDefaults_Init()
{
    if (g_started) return;
    g_started = true;
    StartupSequence_Init(&g_sequence);
    std::atexit(StartupDefaults_Release);
}

void StartupDefaults_Release()
{
    StartupSequence_Release(&g_sequence);
}
