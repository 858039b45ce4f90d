#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The runner starts and prints its banner.
TEST(Runner, PrintsBanner)
{
    FILE* p = popen(RUNNER_EXE " 2>&1", "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    EXPECT_NE(out.find("runner"), std::string::npos) << out;
}
