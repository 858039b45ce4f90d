// A throw-away place for file tests: a temporary HOME (the save area lives below it) and an
// executable directory holding the bundle "assets/". Made once per test process.
#pragma once

#include <string>

struct FileArea {
    std::string root;        // the temporary directory holding everything
    std::string exeDir;      // the working directory of the tests that use the area
    std::string savePrefix;  // HOME/.config/<game>/
};

// Makes the area (HOME set, game name "FileTest") on the first call.
const FileArea& TestFileArea();

// Writes a file with the given bytes, creating its directories.
void WriteTestFile(const std::string& path, const std::string& bytes);
// The whole file, or "<missing>".
std::string ReadTestFile(const std::string& path);

// Switches into the area's executable directory for the life of the object.
class InFileArea {
public:
    InFileArea();
    ~InFileArea();
    const FileArea& area;

private:
    std::string m_previous;
};
