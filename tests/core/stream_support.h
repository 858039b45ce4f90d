// Test helpers for the stream, codec and file tests: a temporary HOME directory, whole-file
// reads and writes, random bytes, and running a shell command with its output.
#pragma once

#include <cstdint>
#include <string>

// Makes a fresh directory, points HOME at it for the test, and restores HOME afterwards.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
    std::string m_oldHome;
    bool m_hadHome = false;
};

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
std::string RandomBytes(size_t count, uint32_t seed);
// Runs the command through the shell; its standard output, and its exit status in *status.
std::string RunCommand(const std::string& command, int* status = nullptr);
