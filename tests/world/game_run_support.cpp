/*
 * Starts the runner as a child process, collects what it prints through a temporary file, and
 * picks results out of that text. PlayGame and PlayGameFile both end in PlayGameWith, which forks,
 * waits and reads; GameLines and FatalMessage work on the GameRun it returns, while the two probe
 * readers take plain output text. The other functions prepare input or read results: game variants
 * written to disk, a temporary HOME, saved images and whole files. A temporary HOME must be in
 * place before a game is played, because the child inherits its environment from the test process.
 */
#include "world/game_run_support.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "gamebuild/builder.h"
#include "gamebuild/description.h"
#include "wait_until.h"

namespace {

// A run that did not end cleanly prints why before the test's own report: the runner's start-up
// lines fill the head of a long log, and a sanitizer's report or the last lines say what went wrong.
void ReportEnding(const GameRun& run)
{
    // With 100 lines and no error marker, the report starts at index 70 and prints the last 30. A
    // marker at index 12 moves the start there, and at most 60 lines follow.
    size_t from = run.lines.size() > 30 ? run.lines.size() - 30 : 0;
    for (size_t i = 0; i < run.lines.size(); i++) {
        const std::string& line = run.lines[i];
        if (line.find("ERROR: ") != std::string::npos || line.find("runtime error") != std::string::npos) {
            from = i;
            break;
        }
    }
    std::fprintf(stderr, "The runner ended with status %d; from line %zu of its output:\n", run.status, from + 1);
    for (size_t i = from; i < run.lines.size() && i < from + 60; i++)
        std::fprintf(stderr, "| %s\n", run.lines[i].c_str());
}

}  // namespace

GameRun PlayGame(const std::string& name, const std::vector<std::string>& args, int timeoutSeconds)
{
    return PlayGameFile(std::string(RUNNER_BINARY_DIR) + "/games/" + name + ".unx", args, timeoutSeconds);
}

GameRun PlayGameFile(const std::string& game, const std::vector<std::string>& args, int timeoutSeconds)
{
    return PlayGameWith(RUNNER_EXE, game, args, {}, timeoutSeconds);
}

GameRun PlayGameWith(const std::string& runner, const std::string& game, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env, int timeoutSeconds)
{
    GameRun run;
    char outPath[] = "/tmp/game_run_XXXXXX";
    const int fd = mkstemp(outPath);
    // A failure here leaves the default status of -1 and no output, so callers see the same status
    // as for a timeout.
    if (fd < 0)
        return run;
    pid_t pid = fork();
    if (pid == 0) {
        // Both streams share one file offset, so errors and normal output stand in the file in the
        // order they were written.
        dup2(fd, 1);
        dup2(fd, 2);
        // Games play their sounds into the system audio library's silent driver.
        setenv("ALSOFT_DRIVERS", "null", 1);
        // These come after the sound driver setting and overwrite, so a caller can replace that
        // too.
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<std::string> argv = {runner, "-game", game};
        argv.insert(argv.end(), args.begin(), args.end());
        // The pointers lead into the strings of argv, so argv must not grow once they are taken.
        std::vector<char*> raw;
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        // Reached only when execv fails; _exit skips the exit handlers and the stdio buffers
        // copied from the test process.
        _exit(127);
    }
    close(fd);
    run.status = WaitForExit(&pid, timeoutSeconds * 1000);
    // Read only after the wait, when the child has finished writing, and by path, so reading
    // starts at the first byte.
    std::ifstream in(outPath);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    std::remove(outPath);
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(line);
    if (run.status != 0)
        ReportEnding(run);
    return run;
}

std::vector<std::string> GameLines(const GameRun& run, const std::vector<std::string>& only)
{
    const std::set<std::string> keep(only.begin(), only.end());
    std::vector<std::string> lines;
    for (const std::string& line : run.lines)
        if (keep.count(line))
            lines.push_back(line);
    return lines;
}

std::string FatalMessage(const GameRun& run)
{
    // An exit code of -1 arrives as 255, since only its low eight bits survive.
    if (run.status != 1 && run.status != 255)
        return "";
    // A sanitizer can also end the process with status 1, so the status alone does not prove a
    // fatal error.
    if (run.output.find("Sanitizer") != std::string::npos)
        return "";
    for (size_t i = 0; i < run.lines.size(); ++i) {
        if (run.lines[i].rfind("for object ", 0) != 0)
            continue;
        for (size_t j = i + 1; j < run.lines.size(); ++j)
            if (!run.lines[j].empty())
                return run.lines[j];
    }
    return "";
}

bool ReadSavedPNG(const std::string& path, SavedImage* out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set between the two libpng calls: the first has filled in the size, the second converts
    // whatever the file holds to four bytes a pixel, which fits one uint32_t each.
    image.format = PNG_FORMAT_RGBA;
    out->width = int(image.width);
    out->height = int(image.height);
    out->pixels.resize(size_t(image.width) * image.height);
    return png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
}

std::map<std::string, std::string> GameProbes(const std::string& output)
{
    std::map<std::string, std::string> probes;
    std::istringstream in(output);
    std::string line, label;
    while (std::getline(in, line)) {
        // For the lines "hp,0", "--", "12" the label is "hp", the rule is passed over and "12" is
        // stored. A new label line before any value replaces the waiting one.
        if (line.size() > 2 && line.compare(line.size() - 2, 2, ",0") == 0) {
            label = line.substr(0, line.size() - 2);
        } else if (!label.empty() && !line.empty() && line[0] != '#' && line.rfind("--", 0) != 0 &&
                   line.find(' ') == std::string::npos &&
                   (line.size() < 2 || line.compare(line.size() - 2, 2, "!!") != 0)) {
            probes[label] = line;
            label.clear();
        }
    }
    return probes;
}

std::map<std::string, double> NumericProbes(const std::string& output)
{
    std::map<std::string, double> probes;
    std::istringstream in(output);
    std::string line, label;
    while (std::getline(in, line)) {
        char* end = nullptr;
        const double value = std::strtod(line.c_str(), &end);
        // The whole line must be used up by strtod. It stops at the comma of "3,0", so that line
        // becomes the label "3", and an empty line is no number.
        if (!label.empty() && end != line.c_str() && *end == '\0') {
            probes[label] = value;
            label.clear();
        } else if (line.size() > 2 && line.compare(line.size() - 2, 2, ",0") == 0) {
            label = line.substr(0, line.size() - 2);
        }
    }
    return probes;
}

ScratchHome::ScratchHome()
{
    char home[] = "/tmp/rt_home_XXXXXX";
    // mkdtemp writes the chosen name into the array itself; an empty path records that no
    // directory was made, which the destructor checks before removing anything.
    path = mkdtemp(home) ? home : "";
    const char* previous = std::getenv("HOME");
    m_saved = previous ? previous : "";
    setenv("HOME", path.c_str(), 1);
}

ScratchHome::~ScratchHome()
{
    setenv("HOME", m_saved.c_str(), 1);
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
}

std::string ObjectGlobalsGame(const std::string& name, const std::string& folder)
{
    return GameVariant(name, folder, true, false);
}

std::string GameVariant(const std::string& name, const std::string& folder, bool objectGlobals, bool version2)
{
    gb::Game game = gb::load_description(TEST_GAMES_DIR "/" + name + ".game");
    // Both switches only add: false leaves whatever the description says. The file name tells the
    // variants apart, so both switches on a game "a" give "a_globals_v2.unx".
    if (objectGlobals)
        game.header.flags |= 0x8000;
    if (version2)
        game.header.major = 2;
    const std::vector<uint8_t> bytes = gb::build_game(game);
    const std::string file =
        folder + "/" + name + (objectGlobals ? "_globals" : "") + (version2 ? "_v2" : "") + ".unx";
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A failed open marks the input stream; an empty file marks only the text stream, and so gives
    // an empty string.
    return in ? text.str() : "<missing>";
}
