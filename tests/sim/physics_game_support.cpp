/*
 * Builds a game file from a description in a fresh temporary directory, plays it and picks printed
 * values out of the lines that come back. Event blocks are made first and pasted into the
 * description; the finished run is then searched by label, as text or as numbers. The functions
 * share no state, so the run itself carries everything between them.
 */
#include "physics_game_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "game_script_support.h"
#include "gamebuild/description.h"

std::string PhysicsEvent(const std::string& type, const std::string& lines)
{
    return "  event " + type + "\n" + GameScript(lines) + "  end\n";
}

GameRun PlayPhysicsGame(const std::string& name, const std::string& description, const std::vector<std::string>& args,
                        const std::string& options)
{
    const std::string text = "name " + name + "\nwindow 320 240\n" + description;
    char dir[] = "/tmp/physics_game_XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return {};
    const std::string path = std::string(dir) + "/" + name + ".unx", ini = std::string(dir) + "/options.ini";
    const std::vector<uint8_t> bytes = gb::make_game(text, name + ".game");
    // The unnamed stream dies at the end of this statement, so the file is flushed and closed
    // before the game starts.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!options.empty())
        std::ofstream(ini) << options;
    GameRun run = PlayGameFile(path, args);
    // rmdir takes only an empty directory, so the files go first; removing an options.ini never
    // written fails harmlessly.
    std::remove(path.c_str());
    std::remove(ini.c_str());
    rmdir(dir);
    return run;
}

std::vector<std::string> Values(const GameRun& run, const std::string& label)
{
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < run.lines.size(); ++i) {
        if (run.lines[i] != label + ",0")
            continue;
        // Error reports may come between the label and its value: their lines hold spaces or
        // are rules.
        size_t k = i + 1;
        // After "y,0", a blank line, "---" and "185", k stops at "185"; a value holding a space
        // would be skipped too.
        while (k < run.lines.size() && (run.lines[k].find(' ') != std::string::npos || run.lines[k].starts_with("---") ||
                                         run.lines[k].starts_with("###") || run.lines[k].empty()))
            k++;
        if (k < run.lines.size())
            out.push_back(run.lines[k]);
    }
    return out;
}

std::vector<double> Numbers(const GameRun& run, const std::string& label)
{
    std::vector<double> out;
    for (const std::string& v : Values(run, label))
        out.push_back(std::strtod(v.c_str(), nullptr));
    return out;
}
