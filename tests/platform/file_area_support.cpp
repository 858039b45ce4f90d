/*
 * Builds one temporary directory tree per process, points HOME and the save area into it, and
 * removes it at exit. TestFileArea makes the tree on its first call and hands back the same object
 * afterwards. Each InFileArea makes the tree's executable directory the working directory and
 * restores the previous one when destroyed.
 */
#include "platform/file_area_support.h"

#include "platform/files/files.h"
#include "platform/files/save_area.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

const FileArea& TestFileArea()
{
    // The clean-up at exit must not read the area itself: it is destroyed by then.
    static char removeCommand[256];
    static FileArea area = [] {
        FileArea a;
        char templ[] = "/tmp/rt_files_XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
        a.root = mkdtemp(templ);
        a.exeDir = a.root + "/exe";
        CreateDirectoryRecursive(a.exeDir + "/assets");
        // HOME and the game name must be set before the save prefix is read.
        setenv("HOME", (a.root + "/home").c_str(), 1);
        SaveArea_SetGameName("FileTest");
        a.savePrefix = GetSavePrePend();
        return a;
    }();
    if (removeCommand[0] == '\0') {
        std::snprintf(removeCommand, sizeof removeCommand, "rm -rf '%s'", area.root.c_str());
        std::atexit([] { std::system(removeCommand); });
    }
    return area;
}

void WriteTestFile(const std::string& path, const std::string& bytes)
{
    CreateDirectoryRecursive(File_GetDirectory(path));
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadTestFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

InFileArea::InFileArea() : area(TestFileArea())
{
    char* cwd = getcwd(nullptr, 0);
    m_previous = cwd ? cwd : "/";
    std::free(cwd);
    if (chdir(area.exeDir.c_str()) != 0) std::perror("chdir");
}

InFileArea::~InFileArea()
{
    if (chdir(m_previous.c_str()) != 0) std::perror("chdir");
}
