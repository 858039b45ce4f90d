// Module start-up defaults: the module-level state of the system's modules (empty
// containers, default records, the first random seed) is set up by one explicit sequence,
// in a fixed order, before the entry point's first run, and released in the reverse order
// at process exit. A restart inside the process does not run the sequence again.
#pragma once

struct StartupModule
{
    const char* name;
    void (*init)();      // sets the module's start-up state
    void (*release)();   // frees what init made; NULL when there is nothing to free
};

// One ordered sequence and how far it has run.
struct StartupSequence
{
    const StartupModule* modules;
    int count;
    int initialised = 0;   // modules whose init has run, from the first
};

// Runs, in order, every module whose init has not run yet.
void StartupSequence_Init(StartupSequence* sequence);
// Releases the initialised modules in the reverse order; they may be initialised again.
void StartupSequence_Release(StartupSequence* sequence);

// The system's own sequence, in start-up order.
const StartupModule* StartupDefaults_Modules(int* count);
// Called by the entry point before anything else: runs the system's sequence once per
// process and registers its release to run at process exit.
void StartupDefaults_Init();
// The release at exit (safe to call again; it does nothing the second time).
void StartupDefaults_Release();
