/*
 * Translates short event lines into the assembly text of a game description, and plays a described
 * game from a temporary file. GameScript takes the lines one by one and picks a form by how each
 * begins; Push turns an operand into a push, and Call adds the call after its arguments. Each
 * statement stores or pops what it leaves, so the stack is level between lines. An "if" or "end"
 * without its partner throws.
 */
#include "game_script_support.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "gamebuild/description.h"

namespace {

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    // A blank text has no first character to keep, and substr from npos would throw.
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

std::string Push(const std::string& arg)
{
    if (arg.starts_with("\""))
        return "push.s " + arg + "\nconv.s.v\n";
    // Must come before the plain "self." test. "self.hp[2]" becomes push.i 2 and then push.v
    // self.hp[], the index going first.
    if (arg.starts_with("self.") && arg.ends_with("]")) {
        const size_t open = arg.find('[');
        return "push.i " + arg.substr(open + 1, arg.size() - open - 2) + "\npush.v " + arg.substr(0, open) + "[]\n";
    }
    if (arg.starts_with("global.") || arg.starts_with("self."))
        return "push.v " + arg + "\n";
    if (arg.starts_with("obj_"))
        return "push.i " + arg + "\nconv.i.v\n";
    // Whatever matched no form above is taken for a number. Constants are converted to v, the type
    // that the comparison, addition and store forms here work on.
    return "push.d " + arg + "\nconv.d.v\n";
}

// Splits "a, "b, c", d" at the commas outside texts.
std::vector<std::string> Args(const std::string& inside)
{
    std::vector<std::string> out;
    std::string cur;
    bool text = false;
    for (char c : inside) {
        // The quotes stay in the argument, because Push knows a text by its leading quote.
        if (c == '"')
            text = !text;
        if (c == ',' && !text) {
            out.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last argument has no comma after it; a blank rest is dropped, so "name()" yields no
    // arguments.
    if (!Trim(cur).empty())
        out.push_back(Trim(cur));
    return out;
}

// "name(args)" -> the call with its arguments pushed, the result left on the stack.
std::string Call(const std::string& call)
{
    const size_t open = call.find('('), close = call.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        throw std::runtime_error("not a call: " + call);
    const std::vector<std::string> args = Args(call.substr(open + 1, close - open - 1));
    std::string text;
    // Arguments are pushed last to first, so the first ends on top: name(a, b) pushes b, then a,
    // then calls with 2.
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        text += Push(*it);
    return text + "call.i " + Trim(call.substr(0, open)) + " " + std::to_string(args.size()) + "\n";
}

std::string Say(const std::string& quoted)
{
    return "push.s " + quoted + "\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
}

}  // namespace

std::string GameScript(const std::string& lines)
{
    std::istringstream in(lines);
    std::string line, out;
    int labels = 0;
    // Labels of the blocks still open, innermost last, so "end" closes the nearest "if".
    std::vector<std::string> open;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty())
            continue;
        if (line[0] == '#') {
            out += "    ;" + line.substr(1) + "\n";   // kept as a comment of the description
            continue;
        }
        if (line.starts_with("if ")) {
            std::istringstream words(line.substr(3));
            std::string var, op, value;
            words >> var >> op >> value;
            open.push_back("skip" + std::to_string(labels++));
            // The branch jumps to the label when the comparison is false, passing over the body.
            out += Push(var) + Push(value) + "set.v.v eq\nbf " + open.back() + "\n";
        } else if (line == "end") {
            if (open.empty())
                throw std::runtime_error("an end without if");
            out += open.back() + ":\n";
            open.pop_back();
        } else if (line.starts_with("inc ")) {
            const std::string var = Trim(line.substr(4));
            out += Push(var) + Push("1") + "add.v.v\npop.v.v " + var + "\n";
        } else if (line.starts_with("say ")) {
            out += Say(Trim(line.substr(4)));
        } else if (line.starts_with("show ")) {
            // "show " takes five characters and the opening quote the sixth, so the label starts
            // at index 6.
            const size_t end = line.find('"', 6);
            const std::string label = line.substr(6, end - 6);
            const std::string what = Trim(line.substr(end + 1));
            out += Say("\"" + label + ",0\"") + (what.find('(') != std::string::npos ? Call(what) : Push(what)) +
                   "call.i show_debug_message 1\npopz.v\n";
        } else if (const size_t eq = line.find(" = "); eq != std::string::npos) {
            // The "say" and "show" forms are tested earlier, so " = " inside their texts is not
            // taken for an assignment.
            const std::string var = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 3));
            out += (value.find('(') != std::string::npos ? Call(value) : Push(value)) + "pop.v.v " + var + "\n";
        } else {
            out += Call(line) + "popz.v\n";
        }
    }
    if (!open.empty())
        throw std::runtime_error("an if without end");
    return out;
}

GameRun PlayDescription(const std::string& name, const std::string& description)
{
    // The process id keeps test processes running at the same time from writing the same file.
    const std::string path = "/tmp/" + name + "_" + std::to_string(getpid()) + ".unx";
    const std::vector<uint8_t> bytes = gb::make_game(description, name + ".game");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the game opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    GameRun run = PlayGameFile(path, {"-noerrors"});
    std::remove(path.c_str());
    return run;
}
