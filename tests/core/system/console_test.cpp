// Consoles: standard output, the switchable start-up log, debugger forwarding, error text.
#include "core/system/console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_forwarded;
// The debugger hook is a plain function pointer without user data, so the forwarded text is
// gathered in a global.
void Collect(const char* text) { g_forwarded += text; }

} // namespace

TEST(Console, LoaderLogPrintsOnlyWhenSwitchedOn)
{
    testing::internal::CaptureStdout();
    // Text sent while printing is off is dropped, not kept: switching it on later does not bring
    // it back.
    LoaderConsole->Output("hidden %d\n", 1);
    LoaderConsole->SetPrinting(true);
    LoaderConsole->Output("shown %d\n", 2);
    LoaderConsole->SetPrinting(false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown 2\n");
    EXPECT_EQ(static_cast<tagIConsole*>(DebugConsole), static_cast<tagIConsole*>(ReleaseConsole));
    EXPECT_EQ(LoaderConsole->IsAvailable(), 1);
}

TEST(Console, ForwardsToDebuggerCutAt4095Characters)
{
    std::string longText(5000, 'x');
    Console_DebuggerOutput = Collect;
    g_forwarded.clear();

    testing::internal::CaptureStdout();
    // Sent before forwarding is on, so it reaches standard output but must be missing from
    // g_forwarded.
    DebugConsole->Output("%s", "off");
    Console_SetDebuggerForwarding(true);
    DebugConsole->Output("%s", longText.c_str());
    Console_SetDebuggerForwarding(false);
    std::string out = testing::internal::GetCapturedStdout();
    Console_DebuggerOutput = nullptr;

    EXPECT_EQ(out, "off" + longText);           // the standard output gets the whole text
    EXPECT_EQ(g_forwarded, longText.substr(0, 4095)); // the debugger a cut copy
}

TEST(Console, ErrorStreamCollectsAndGrows)
{
    TErrStreamConsole err;
    EXPECT_STREQ(err.Text(), "");
    EXPECT_EQ(err.Capacity(), 102400u);

    std::string chunk(10000, 'a');
    // Ten chunks make 100,000 characters and still fit the initial 102,400; the eleventh forces
    // the growth. A chunk of 10,000 stays below the limit for one output.
    for (int i = 0; i < 11; ++i)
        err.Output("%s", chunk.c_str());
    EXPECT_EQ(std::string(err.Text()).size(), 110000u);
    EXPECT_GT(err.Capacity(), 110000u);

    // One output is cut to the 16,384-byte scratch buffer.
    TErrStreamConsole cut;
    std::string huge(20000, 'b');
    // The first 16,383 characters and the terminator fill the scratch buffer, so the "|7" is lost.
    cut.Output("%s|%d", huge.c_str(), 7);
    EXPECT_EQ(std::string(cut.Text()), huge.substr(0, 16383));
}
