// The table of every signature native calls accept, as the test library
// tests/extlib/make_testext.py exports them (sig_<args>_<result>), with the arguments a game
// passes each and what the library answers for them; and game files written from descriptions.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "gamebuild/description.h"

namespace signature_table {

struct Signature {
    std::string args;   // 'r' real, 's' string per argument
    char result;        // 'r' or 's'
    std::string Symbol() const { return "sig_" + (args.empty() ? std::string("v") : args) + "_" + result; }
};

inline std::vector<Signature> AllSignatures()
{
    std::vector<Signature> out;
    for (int n = 0; n <= 4; ++n)
        for (int bits = 0; bits < (1 << n); ++bits) {
            std::string args;
            for (int i = 0; i < n; ++i)
                args += (bits >> (n - 1 - i)) & 1 ? 's' : 'r';
            out.push_back({args, 'r'});
            out.push_back({args, 's'});
        }
    for (int n = 5; n <= 16; ++n) {
        out.push_back({std::string(size_t(n), 'r'), 'r'});
        out.push_back({std::string(size_t(n), 'r'), 's'});
    }
    return out;
}

// An argument as the game passes it: a number or a text. Argument i is worth i + 1; swapped
// passes the text of that number where a real is declared and the number where a string is.
struct Arg {
    bool text;
    int number;
    std::string str;
};

inline std::vector<Arg> ArgsFor(const Signature& s, bool swapped)
{
    std::vector<Arg> out;
    for (size_t i = 0; i < s.args.size(); ++i) {
        const int n = int(i) + 1;
        if (s.args[i] == 's')
            out.push_back(swapped ? Arg{false, n, ""} : Arg{true, n, "t" + std::to_string(n)});
        else
            out.push_back(swapped ? Arg{true, n, std::to_string(n)} : Arg{false, n, ""});
    }
    return out;
}

// What the library answers: a weighted sum, or the list of what it received.
inline std::string Expected(const Signature& s, const std::vector<Arg>& args)
{
    if (s.result == 'r') {
        long sum = 0;
        for (size_t i = 0; i < args.size(); ++i) {
            long value = 0;
            if (s.args[i] == 'r')
                value = args[i].number;   // a text declared real is read as its number
            else
                value = args[i].text ? long(args[i].str.size()) : -1;   // a number is a null text
            sum += long(i + 1) * value;
        }
        return std::to_string(sum);
    }
    std::string text;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i)
            text += ",";
        if (s.args[i] == 'r')
            text += "r" + std::to_string(args[i].number);
        else
            text += args[i].text ? "s'" + args[i].str + "'" : "snull";
    }
    return text;
}

// Pushes the arguments (the last first) and prints "label=" + string(result).
inline std::string CallCode(const std::string& label, const std::string& callee, const std::vector<Arg>& args)
{
    std::string code = "    push.s \"" + label + "=\"\n    conv.s.v\n";
    for (size_t i = args.size(); i-- > 0;) {
        if (args[i].text)
            code += "    push.s \"" + args[i].str + "\"\n    conv.s.v\n";
        else
            code += "    push.i " + std::to_string(args[i].number) + "\n    conv.i.v\n";
    }
    code += "    call.i " + callee + " " + std::to_string(args.size()) + "\n";
    code += "    call.i string 1\n    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
    return code;
}

// Pushes the arguments (the last first), then external_define(library, symbol, dll_cdecl,
// result type, n, types...) whose id becomes external_call's first argument; prints
// "label=" + string(result).
inline std::string ExternalCallCode(const std::string& label, const Signature& s, const std::vector<Arg>& args)
{
    std::string code = "    push.s \"" + label + "=\"\n    conv.s.v\n";
    for (size_t i = args.size(); i-- > 0;) {
        if (args[i].text)
            code += "    push.s \"" + args[i].str + "\"\n    conv.s.v\n";
        else
            code += "    push.i " + std::to_string(args[i].number) + "\n    conv.i.v\n";
    }
    auto integer = [](int v) { return "    push.i " + std::to_string(v) + "\n    conv.i.v\n"; };
    for (size_t i = s.args.size(); i-- > 0;)
        code += integer(s.args[i] == 's' ? 1 : 0);
    code += integer(int(s.args.size())) + integer(s.result == 's' ? 1 : 0) + integer(0);
    code += "    push.s \"" + s.Symbol() + "\"\n    conv.s.v\n    push.s \"libtestext.so\"\n    conv.s.v\n";
    code += "    call.i external_define " + std::to_string(s.args.size() + 5) + "\n";
    code += "    call.i external_call " + std::to_string(args.size() + 1) + "\n";
    code += "    call.i string 1\n    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
    return code;
}

// The game file of a description in a new temporary file; its path ("" on failure).
inline std::string WriteGame(const std::string& description)
{
    char path[] = "/tmp/game_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "";
    close(fd);
    const std::vector<uint8_t> bytes = gb::make_game(description, "generated.game");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace signature_table
