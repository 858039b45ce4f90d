// Start-up defaults: one ordered sequence, released in reverse, run once per process.
#include "core/maths/random.h"
#include "core/system/startup_defaults.h"
#include "core/system/timing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_log;

template <char Name>
void Init() { g_log += std::string("+") + Name; }
template <char Name>
void Release() { g_log += std::string("-") + Name; }

} // namespace

TEST(StartupDefaults, RunsInOrderAndReleasesInReverse)
{
    const StartupModule modules[] = {
        {"a", Init<'a'>, Release<'a'>},
        {"b", Init<'b'>, nullptr},
        {"c", Init<'c'>, Release<'c'>},
    };
    StartupSequence sequence{modules, 3};
    g_log.clear();
    StartupSequence_Init(&sequence);
    StartupSequence_Init(&sequence);   // a second start (a restart) runs nothing again
    EXPECT_EQ(g_log, "+a+b+c");
    StartupSequence_Release(&sequence);
    StartupSequence_Release(&sequence);
    EXPECT_EQ(g_log, "+a+b+c-c-a");
    EXPECT_EQ(sequence.initialised, 0);
}

TEST(StartupDefaults, SystemSequenceSetsTheFirstSeedAndTheClock)
{
    int count = 0;
    const StartupModule* modules = StartupDefaults_Modules(&count);
    ASSERT_GE(count, 2);
    EXPECT_STREQ(modules[0].name, "common services");

    // The random sequence before any script seeds it is the one of seed 0.
    Random_SetSeed(0);
    const uint32_t first = Random_Next();
    Random_SetSeed(1234);
    g_GameTimer.SetFPS(60);
    StartupSequence sequence{modules, count};
    StartupSequence_Init(&sequence);
    EXPECT_EQ(Random_GetSeed(), 0);
    EXPECT_EQ(Random_Next(), first);
    EXPECT_EQ(g_GameTimer.speed, 0.0);
    EXPECT_EQ(g_GameTimer.GetFPS(), 30.0);
    StartupSequence_Release(&sequence);
}
