// An in-process stand-in for the Steam client library, filled into the runner's table of entry
// points: scripted answers (user, personas, statistics, cloud files, leaderboard entries,
// workshop items and query results), a log of every call, and notifications and call results
// delivered only inside its run-callbacks call, in the order the test queued them.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "services/steam_api.h"

struct FakeLeaderboardEntry {
    uint64_t user;
    int32_t rank;
    int32_t score;
    std::vector<int32_t> details;
};

struct FakeSteam {
    // Answers.
    bool initSafe = true;
    bool loggedOn = true;
    uint64_t steamId = 0x0110000100ABCDEFull;
    uint32_t appId = 480;
    std::string persona = "Player One";
    std::map<uint64_t, std::string> personas;
    bool personaPending = false;
    std::map<std::string, int32_t> statInts;
    std::map<std::string, float> statFloats;
    std::map<std::string, bool> achievements;
    bool storeResult = true;
    std::map<std::string, std::string> files;
    uint64_t quotaTotal = 1000, quotaFree = 600;
    std::map<std::string, uint64_t> leaderboardHandles;
    std::vector<FakeLeaderboardEntry> entries;
    uint32_t screenshotHandle = 77;
    std::vector<uint64_t> subscribed;
    std::map<uint64_t, std::string> installed;   // id -> folder
    std::map<uint64_t, uint32_t> itemStates;
    std::vector<SteamUgcDetails> queryItems;
    int32_t updateStatus = 3;
    // Interfaces the client does not give (by field name, e.g. "friends").
    std::set<std::string> missing;

    // What happened.
    std::vector<std::string> calls;
    uint64_t lastCall = 0;
    std::map<std::string, std::vector<uint64_t>> callsOf;   // call name -> handles, in order
    std::multimap<int32_t, SteamCallbackBase*> callbacks;
    std::map<uint64_t, SteamCallbackBase*> results;

    struct Delivery {
        bool isResult;
        int32_t id;
        SteamCall call;
        std::vector<uint8_t> record;
        bool ioFailure;
    };
    std::deque<Delivery> queued;

    template <class T>
    void Notify(int32_t id, const T& record)
    {
        queued.push_back({false, id, 0, Bytes(record), false});
    }
    template <class T>
    void Answer(SteamCall call, const T& record, bool ioFailure = false)
    {
        queued.push_back({true, 0, call, Bytes(record), ioFailure});
    }
    template <class T>
    static std::vector<uint8_t> Bytes(const T& record)
    {
        std::vector<uint8_t> b(sizeof record);
        std::memcpy(b.data(), &record, sizeof record);
        return b;
    }
    int Count(const std::string& call) const;
    SteamCall Issue(const std::string& call);
};

// The stand-in's state, fresh for each test (FakeSteam_Reset).
FakeSteam& Fake();
void FakeSteam_Reset();
// The table of every entry point answered by the stand-in.
SteamApiTable FakeSteam_Table();
