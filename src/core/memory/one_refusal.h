// The test switches that refuse one request of the memory manager: the Nth request since they
// were armed (RUNNER_TEST_REFUSE_NTH=N), or the first request from the Kth distinct call site
// met since then (RUNNER_TEST_REFUSE_SITE=K); and RUNNER_TEST_COUNT_REQUESTS=1, which prints at
// exit how many requests and sites a run met, so that a sweep knows how many runs to make.
// The memory manager asks here only while one of them is on.
#pragma once

#include <cstdint>

// Where a request comes from: the source file and line a call of the manager names, or, for
// the global operators, the address the operator returns to.
struct RequestSite
{
    const char* file;
    int line;
    const void* address;
};

// A test switch's number: its leading decimal digits; 0 (off) for none, a negative number or an
// unset variable.
uint64_t TestSwitch_Number(const char* name);

// Reads the three switches from the environment; they wait for OneRefusal_Arm. The counting
// switch prints its line on stderr when the process exits.
void OneRefusal_Read();

// Starts counting requests and sites from zero with the switches read. True when one is on.
bool OneRefusal_Arm();

// Turns the refusing switches off; true when the count goes on.
bool OneRefusal_Off();

// Counts one request from the site (on a thread the switches reach); true when it is the one
// to refuse.
bool OneRefusal_Counts(const RequestSite& site);
