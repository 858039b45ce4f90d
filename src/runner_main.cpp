// The runner executable: everything lives in the subsystem libraries; the entry point
// of the platform layer takes over at once.
int RunnerMain(int argc, char** argv);

int main(int argc, char** argv) { return RunnerMain(argc, argv); }
