// Entry point of the runner process (grows into the restart loop of the platform layer).
#include <cstdio>

int RunnerMain(int argc, char** argv)
{
    std::printf("Brasswick runner for Linux\n");
    return 0;
}
