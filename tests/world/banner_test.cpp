#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The runner prints its banner first, then the command line it runs.
TEST(Runner, PrintsBanner)
{
    FILE* p = popen("cd / && " RUNNER_EXE " 2>&1", "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    EXPECT_EQ(out.rfind("\n***************************************\n*     Quon Games Linux Runner V1.3    *\n"
                        "***************************************\t \nCommandLine: -game game.unx\n",
                        0),
              0u)
        << out;
}
