/*
 * Gives the tests disposable surroundings: a HOME directory that lasts as long as one object,
 * whole-file binary input and output, repeatable pseudo-random bytes and captured shell commands.
 * The constructor saves HOME before replacing it, so the destructor can put the old state back
 * before it deletes the directory.
 */
#include "stream_support.h"

#include "core/streams/stream_files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

TempHome::TempHome()
{
    char pattern[] = "/tmp/runner-home-XXXXXX";
    m_path = mkdtemp(pattern);
    if (const char* old = std::getenv("HOME")) {
        m_oldHome = old;
        m_hadHome = true;
    }
    setenv("HOME", m_path.c_str(), 1);
    // The tests name their files by plain path, whatever mapping another test installed.
    GameFiles_Reset();
}

TempHome::~TempHome()
{
    // A HOME that was not set is removed again, not left behind as an empty string.
    if (m_hadHome) setenv("HOME", m_oldHome.c_str(), 1);
    else unsetenv("HOME");
    std::system(("rm -rf '" + m_path + "'").c_str());
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = char(gen() & 0xFF);
    return bytes;
}

std::string RunCommand(const std::string& command, int* status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int rc = pclose(p);
    // Only a normal exit carries an exit code; a command ended by a signal gives -1, as a failed
    // popen does.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}
