#include "standin_core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace standin {
namespace {

struct Delivery {
    int run;
    bool isResult;
    int32_t id;
    std::string call;
    size_t index;
    bool io;
    std::vector<uint8_t> record;
};

struct State {
    bool loaded = false;
    bool initSafe = true;
    std::map<std::string, std::string> answers;
    std::vector<std::string> missing;
    std::vector<Delivery> deliveries;
    std::map<std::string, std::vector<SteamCall>> issued;
    std::multimap<int32_t, SteamCallbackBase*> callbacks;
    std::map<SteamCall, SteamCallbackBase*> results;
    int runs = 0;
    SteamCall nextCall = 100;
    char interfaces[32] = {};
};

State& S()
{
    static State s;
    return s;
}

void Print(const std::string& text)
{
    std::printf("standin: %s\n", text.c_str());
    std::fflush(stdout);
}

std::vector<uint8_t> Hex(std::istream& in)
{
    std::string all, part;
    while (in >> part)
        all += part;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < all.size(); i += 2)
        bytes.push_back(uint8_t(std::strtoul(all.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

void Load()
{
    State& s = S();
    if (s.loaded)
        return;
    s.loaded = true;
    const char* path = std::getenv("RUNNER_STEAM_SCRIPT");
    if (!path)
        return;
    std::ifstream file(path);
    for (std::string lineText; std::getline(file, lineText);) {
        if (lineText.empty() || lineText[0] == '#')
            continue;
        std::istringstream in(lineText);
        std::string word;
        in >> word;
        if (word == "initsafe") {
            int v = 1;
            in >> v;
            s.initSafe = v != 0;
        } else if (word == "answer") {
            std::string call, rest;
            in >> call;
            std::getline(in >> std::ws, rest);
            s.answers[call] = rest;
        } else if (word == "missing") {
            std::string field;
            in >> field;
            s.missing.push_back(field);
        } else if (word == "at") {
            Delivery d{};
            std::string kind;
            in >> d.run >> kind;
            if (kind == "notify") {
                in >> d.id;
            } else {
                int io = 0;
                d.isResult = true;
                in >> d.call >> d.index >> io;
                d.io = io != 0;
            }
            d.record = Hex(in);
            s.deliveries.push_back(d);
        }
    }
}

}  // namespace

void Line::Arg(const char* v)
{
    m_text += v ? " \"" + std::string(v) + "\"" : " null";
}
void Line::Arg(bool b)
{
    m_text += b ? " true" : " false";
}
void Line::Arg(float f)
{
    m_text += " " + std::to_string(f);
}
void Line::Arg(double d)
{
    m_text += " " + std::to_string(d);
}
void Line::Arg(SteamWarningHook hook)
{
    m_text += " hook";
    if (hook)
        hook(0, "standin warning\n");
}
void Line::Arg(const SteamStringArray* a)
{
    m_text += " [";
    for (int32_t i = 0; a && i < a->count; ++i)
        m_text += (i ? "," : "") + std::string(a->strings[i]);
    m_text += "]";
}
void Line::Done()
{
    Print(m_text);
}

void* Interface(const char* field)
{
    Load();
    State& s = S();
    for (const std::string& m : s.missing)
        if (m == field)
            return nullptr;
    return &s.interfaces[std::strlen(field) % sizeof s.interfaces];
}

SteamCall IssueCall(const char* call)
{
    State& s = S();
    const SteamCall handle = ++s.nextCall;
    s.issued[call].push_back(handle);
    return handle;
}

const char* AnswerText(const char* call)
{
    Load();
    auto it = S().answers.find(call);
    return it == S().answers.end() ? nullptr : it->second.c_str();
}

}  // namespace standin

using standin::Print;
using standin::S;

extern "C" {

STANDIN_EXPORT bool SteamAPI_InitSafe()
{
    standin::Load();
    Print("SteamAPI_InitSafe");
    return S().initSafe;
}

STANDIN_EXPORT void* SteamClient()
{
    return &S().interfaces[0];
}

STANDIN_EXPORT SteamUser SteamAPI_GetHSteamUser()
{
    return 1;
}

STANDIN_EXPORT SteamPipe SteamAPI_GetHSteamPipe()
{
    return 2;
}

STANDIN_EXPORT void SteamAPI_RunCallbacks()
{
    standin::State& s = S();
    ++s.runs;
    for (const standin::Delivery& d : s.deliveries) {
        if (d.run != s.runs)
            continue;
        std::vector<uint8_t> record = d.record;
        if (!d.isResult) {
            std::vector<SteamCallbackBase*> targets;
            auto [a, b] = s.callbacks.equal_range(d.id);
            for (auto it = a; it != b; ++it)
                targets.push_back(it->second);
            for (SteamCallbackBase* t : targets) {
                if (size_t(t->GetCallbackSizeBytes()) > record.size())
                    record.resize(size_t(t->GetCallbackSizeBytes()));
                t->Run(record.data());
            }
            continue;
        }
        auto issued = s.issued.find(d.call);
        if (issued == s.issued.end() || d.index >= issued->second.size())
            continue;
        const SteamCall handle = issued->second[d.index];
        auto it = s.results.find(handle);
        if (it == s.results.end())
            continue;
        SteamCallbackBase* t = it->second;
        s.results.erase(it);
        if (size_t(t->GetCallbackSizeBytes()) > record.size())
            record.resize(size_t(t->GetCallbackSizeBytes()));
        t->Run(record.data(), d.io, handle);
    }
}

STANDIN_EXPORT void SteamAPI_Shutdown()
{
    Print("SteamAPI_Shutdown");
}

STANDIN_EXPORT void SteamAPI_RegisterCallback(SteamCallbackBase* object, int32_t id)
{
    Print("SteamAPI_RegisterCallback " + std::to_string(id));
    S().callbacks.insert({id, object});
}

STANDIN_EXPORT void SteamAPI_UnregisterCallback(SteamCallbackBase* object)
{
    Print("SteamAPI_UnregisterCallback " + std::to_string(object->callbackId));
    auto& cb = S().callbacks;
    for (auto it = cb.begin(); it != cb.end();)
        it = it->second == object ? cb.erase(it) : std::next(it);
}

STANDIN_EXPORT void SteamAPI_RegisterCallResult(SteamCallbackBase* object, SteamCall call)
{
    S().results[call] = object;
}

STANDIN_EXPORT void SteamAPI_UnregisterCallResult(SteamCallbackBase* object, SteamCall call)
{
    auto it = S().results.find(call);
    if (it != S().results.end() && it->second == object)
        S().results.erase(it);
}
}
