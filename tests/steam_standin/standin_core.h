// The stand-in for the Steam client library that the tests build against the runner's own
// declaration (src/services/steam_api.h): it prints every call it receives ("standin: ..."),
// answers from a script named by RUNNER_STEAM_SCRIPT, and delivers notifications and call
// results only inside its run-callbacks call, in the script's order.
//
// Script lines ('#' starts a comment):
//   initsafe 0|1                 what SteamAPI_InitSafe answers (1)
//   answer CALL VALUE...         the answer of an interface call, e.g. "answer ISteamUtils_GetAppID 480"
//                                (a number, or for texts the rest of the line)
//   missing FIELD                the client gives no such interface (e.g. "missing Friends")
//   at N notify ID HEX...        the N-th run-callbacks delivers notification ID with these record bytes
//   at N result CALL K io HEX... the N-th run-callbacks answers the K-th call of CALL (0 first), io 0|1
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "services/steam_api.h"

#define STANDIN_EXPORT __attribute__((visibility("default")))

namespace standin {

// One printed line: the call's name and its arguments.
class Line {
public:
    explicit Line(const char* name) : m_text(name) {}
    void Arg(const char* s);
    void Arg(bool b);
    void Arg(float f);
    void Arg(double d);
    void Arg(SteamWarningHook hook);
    void Arg(const SteamStringArray* a);
    template <class T>
    void Arg(T v)
    {
        if constexpr (std::is_pointer_v<T>)
            m_text += " ptr";
        else if constexpr (std::is_signed_v<T>)
            m_text += " " + std::to_string(static_cast<long long>(v));
        else
            m_text += " " + std::to_string(static_cast<unsigned long long>(v));
    }
    void Done();

private:
    std::string m_text;
};

void* Interface(const char* field);
SteamCall IssueCall(const char* call);
// The scripted answer text of a call, or null.
const char* AnswerText(const char* call);

template <class R>
R Answer(const char* call)
{
    const char* text = AnswerText(call);
    if constexpr (std::is_same_v<R, const char*>) {
        return text;
    } else if constexpr (std::is_floating_point_v<R>) {
        return text ? R(std::stod(text)) : R(0);
    } else if constexpr (std::is_same_v<R, bool>) {
        return text && std::stoll(text) != 0;
    } else {
        return text ? R(std::stoull(text, nullptr, 0)) : R(0);
    }
}

}  // namespace standin
