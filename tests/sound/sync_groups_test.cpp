// Sync groups over a driven null device: members made from one Ogg file mix in exact step (two
// at gain 1 give twice one), a silent member rejoins in step with its gain ramped over one
// block, looping members of different lengths keep step, mixing clips at +-32767, the 33rd
// member is refused (its index still answered), a start while playing is refused, a stop then a
// start plays from the start of the timeline again, a stream destroyed while a member plays it
// is freed only once the group lets it go, refused members (a missing file among them) leave
// the group playing, a channel count ends the groups, and the overlay draws the selected group.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/audio_support.h"
#include "audio/engine/audio_debug_draw.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "audio/ogg/ogg_player.h"
#include "sound/audio_streams.h"
#include "sound/sound_text.h"
#include "sound/sync_groups.h"
#include "wait_until.h"

using namespace ale;

namespace {

// The engine with sounds of kind 102 over one Ogg file.
struct SyncFixture : EngineFixture {
    std::vector<uint8_t> ogg = ReadSoundFile("sine_1k_mono.ogg");

    int32_t AddOgg(float gain)
    {
        auto* s = new CSound;
        s->compressed = 1;
        s->compressedData = ogg.data();
        s->compressedLength = int32_t(ogg.size());
        s->gain = gain;
        g_Sounds.push_back(s);
        g_SoundNames.push_back(nullptr);
        return int32_t(g_Sounds.size()) - 1;
    }

    ~SyncFixture() { SyncGroups_Free(); }
};

int32_t SourceInt(uint32_t source, int32_t param)
{
    int32_t v = -1;
    alGetSourcei(source, param, &v);
    return v;
}

// Mixes `blocks` group blocks of 8192 mono frames, letting the thread refill between them.
std::vector<int16_t> PlayBlocks(SyncFixture& f, int32_t group, int blocks)
{
    const uint32_t source = SyncGroup_Source(group);
    EXPECT_TRUE(WaitUntil([&] { return SourceInt(source, AL_SOURCE_STATE) == AL_PLAYING; }, kExpectWithinMs, 5));
    std::vector<int16_t> out;
    for (int b = 0; b < blocks; ++b) {
        EXPECT_TRUE(WaitUntil([&] { return SourceInt(source, AL_BUFFERS_QUEUED) == 2 && SourceInt(source, AL_BUFFERS_PROCESSED) == 0; }, kExpectWithinMs, 5));
        std::vector<int16_t> block = f.al.Mix(8192);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

TEST(SyncGroupMix, RampsTheGainAcrossABlockAndClips)
{
    struct Case {
        int16_t in, out;
        float g0, g1;
        std::vector<int16_t> expected;   // four samples
    };
    const Case cases[] = {
        {1000, 0, 0.0f, 1.0f, {0, 250, 500, 750}},
        {1000, 0, 1.0f, 1.0f, {1000, 1000, 1000, 1000}},
        {30000, 30000, 1.0f, 1.0f, {32767, 32767, 32767, 32767}},
        {-30000, -30000, 1.0f, 1.0f, {-32767, -32767, -32767, -32767}},
    };
    for (const Case& c : cases) {
        int16_t in[4] = {c.in, c.in, c.in, c.in}, out[4] = {c.out, c.out, c.out, c.out};
        SyncGroup_MixInto(out, in, 4, c.g0, c.g1);
        EXPECT_EQ(std::vector<int16_t>(out, out + 4), c.expected) << c.in << " " << c.g0 << "->" << c.g1;
    }
}

TEST(SyncGroups, MembersOfOneFileSumInStep)
{
    SyncFixture f;
    const int32_t a = f.AddOgg(1.0f);
    const int32_t one = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(one, a), 0);
    Audio_StartSyncGroup(one);
    const std::vector<int16_t> single = PlayBlocks(f, one, 4);
    Audio_DestroySyncGroup(one);

    const int32_t b = f.AddOgg(0.0f);
    const int32_t two = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(two, a), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(two, b), 1);
    Audio_StartSyncGroup(two);
    // The start mixes the first two blocks with b silent; b rises before the first is played,
    // so the thread, which mixes the third only once the first is played, ramps b in there.
    // (Raised after the first block is played, b would race the thread's refill.)
    const uint32_t source = SyncGroup_Source(two);
    ASSERT_TRUE(WaitUntil([&] { return SourceInt(source, AL_BUFFERS_QUEUED) == 2 && SourceInt(source, AL_BUFFERS_PROCESSED) == 0; }, kExpectWithinMs, 5));
    Sound_SetGain(g_Sounds[size_t(b)], 1.0f);
    const std::vector<int16_t> both = PlayBlocks(f, two, 4);
    ASSERT_EQ(both.size(), single.size());
    const size_t block = 8192 * 2;
    for (size_t i = 0; i < 2 * block; ++i)
        ASSERT_EQ(both[i], single[i]) << i;   // the first two blocks were mixed before b rose
    // Twice a, clipped at +-32767 where the encoded sine peaks above half scale.
    for (size_t i = 3 * block; i < both.size(); ++i)
        ASSERT_EQ(both[i], std::clamp(2 * single[i], -32767, 32767)) << i;
    // The third block ramps b in: between one and two times a.
    for (size_t i = 2 * block; i < 3 * block; ++i)
        ASSERT_LE(std::abs(both[i]), std::abs(2 * single[i]) + 1) << i;
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(two));
    EXPECT_GT(Audio_SyncGroupGetTrackPos(two), 0.5);
}

TEST(SyncGroups, LoopingMembersOfDifferentLengthsStayInStep)
{
    // Each member alone in a looping group, then both together: every sample of the pair is the
    // sum of the two alone, past the short member's loop points and the long one's.
    SyncFixture f;
    std::vector<uint8_t> shortOgg = ReadSoundFile("short_mono.ogg");
    const int32_t longSound = f.AddOgg(1.0f);
    const int32_t shortSound = f.AddOgg(1.0f);
    g_Sounds[size_t(shortSound)]->compressedData = shortOgg.data();
    g_Sounds[size_t(shortSound)]->compressedLength = int32_t(shortOgg.size());
    auto play = [&](std::initializer_list<int32_t> sounds) {
        const int32_t g = Audio_CreateSyncGroup(true);
        for (int32_t s : sounds)
            Audio_PlayInSyncGroup(g, s);
        Audio_StartSyncGroup(g);
        std::vector<int16_t> out = PlayBlocks(f, g, 7);   // past the one-second member's end
        Audio_DestroySyncGroup(g);
        return out;
    };
    const std::vector<int16_t> a = play({longSound}), b = play({shortSound}), both = play({longSound, shortSound});
    ASSERT_EQ(both.size(), a.size());
    ASSERT_EQ(both.size(), b.size());
    EXPECT_TRUE(std::any_of(a.end() - 8192, a.end(), [](int16_t v) { return v != 0; }));   // the long one looped
    for (size_t i = 0; i < both.size(); ++i)
        ASSERT_EQ(both[i], std::clamp(a[i] + b[i], -32767, 32767)) << i;
}

TEST(SyncGroups, RefusesTheThirtyThirdMemberAndAStartWhilePlaying)
{
    SyncFixture f;
    const int32_t a = f.AddOgg(1.0f);
    const int32_t g = Audio_CreateSyncGroup(true);
    for (int i = 0; i < kSyncGroupCapacity; ++i)
        ASSERT_EQ(Audio_PlayInSyncGroup(g, a), i);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Audio_PlayInSyncGroup(g, a), 32);   // refused with the message, its index answered
    EXPECT_EQ(Audio_PlayInSyncGroup(g, a), 33);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Too many sounds added to sync group, not adding this one.\n"
              "Too many sounds added to sync group, not adding this one.\n");
    testing::internal::CaptureStdout();
    Audio_StartSyncGroup(g);
    PlayBlocks(f, g, 1);
    Audio_StartSyncGroup(g);
    ASSERT_TRUE(WaitUntil([&] {
        SyncGroups_Tick();
        return testing::internal::GetCapturedStdout().find("already playing") != std::string::npos ||
               (testing::internal::CaptureStdout(), false);
    }, kExpectWithinMs, 5));
}

TEST(SyncGroups, AStopThenAStartBeginsAgainAtZero)
{
    SyncFixture f;
    const int32_t a = f.AddOgg(1.0f);
    const int32_t g = Audio_CreateSyncGroup(false);
    Audio_PlayInSyncGroup(g, a);
    Audio_StartSyncGroup(g);
    const std::vector<int16_t> first = PlayBlocks(f, g, 2);
    Audio_StopSyncGroup(g);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
    ASSERT_TRUE(WaitUntil([&] { return SourceInt(SyncGroup_Source(g), AL_SOURCE_STATE) == AL_STOPPED; }, kExpectWithinMs, 5));
    Audio_StartSyncGroup(g);
    const std::vector<int16_t> again = PlayBlocks(f, g, 2);
    EXPECT_EQ(again, first);
    EXPECT_LT(Audio_SyncGroupGetTrackPos(g), 0.4);
}

TEST(SyncGroups, AStreamDestroyedWhileItsGroupPlaysIsFreedAfterTheGroup)
{
    SyncFixture f;
    const auto held = g_AudioLink.soundHeld;
    g_AudioLink.soundHeld = SyncGroups_Hold;   // as the runner installs it
    const std::string path = std::string(TEST_GAMES_DIR) + "/sounds/sine_1k_mono.ogg";
    auto* stream = new CSound;
    stream->channels = 1;
    stream->compressed = 1;
    stream->streamsFromFile = 1;
    stream->fileName = Sound_CopyText(path.c_str());
    stream->resolvedPath = Sound_CopyText(path.c_str());
    const size_t slot = g_Streams.size();
    g_Streams.push_back(stream);
    const int32_t id = kStreamBase + int32_t(slot);
    const int32_t a = f.AddOgg(1.0f);
    const int32_t g = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, a), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, id), 1);
    Audio_StartSyncGroup(g);
    const std::vector<int16_t> before = PlayBlocks(f, g, 1);
    EXPECT_EQ(Audio_DestroyStream(id), 1);
    OggPlayer_Tick();
    EXPECT_EQ(g_Streams[slot], stream);   // the member still decodes it
    const std::vector<int16_t> after = PlayBlocks(f, g, 2);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](int16_t v) { return v != 0; }));
    Audio_DestroySyncGroup(g);
    OggPlayer_Tick();
    EXPECT_EQ(g_Streams[slot], nullptr);
    g_AudioLink.soundHeld = held;
}

TEST(SyncGroups, RefusedMembersLeaveTheGroupAsItWas)
{
    SyncFixture f;
    const int32_t g = Audio_CreateSyncGroup(false);
    const int32_t good = f.AddOgg(1.0f);
    const int32_t plain = f.AddSound(SineMono16(100, 1000, 0.5, 48000));
    auto* missing = new CSound;   // a stream of the bundle whose file is not there
    missing->streamsFromFile = 1;
    missing->compressed = 1;
    missing->fileName = Sound_CopyText("no_such_music.ogg");
    g_Sounds.push_back(missing);
    g_SoundNames.push_back(nullptr);
    const int32_t lost = int32_t(g_Sounds.size()) - 1;
    const int32_t noGroup = g + 7;
    struct Row {
        int32_t group, sound, result;
        const char* message;
    } rows[] = {
        {g, good, 0, ""},
        {g, plain, -1, "Error: cannot play uncompressed sounds in a sync group\n"},
        {g, 99999, -1, "Error: no sound exists for soundid 99999\n"},
        {g, lost, -1, "COggAudio::PlaySound- could not find audio file for sound no_such_music.ogg\n"},
        {noGroup, good, 0, ""},
    };
    for (const Row& r : rows) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Audio_PlayInSyncGroup(r.group, r.sound), r.result) << r.sound;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.message) << r.sound;
    }
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(noGroup), -1.0);
    // The refused file did not join: the group plays its good member instead of ending.
    Audio_StartSyncGroup(g);
    const std::vector<int16_t> out = PlayBlocks(f, g, 2);
    SyncGroups_Tick();
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(g));
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t v) { return v != 0; }));
    // A new channel count ends every sync group with the Ogg player's channels.
    const auto free = g_AudioLink.freeSyncGroups;
    g_AudioLink.freeSyncGroups = SyncGroups_Free;   // as the runner installs it
    Audio_SetChannelCount(8);
    EXPECT_EQ(SyncGroup_Source(g), 0u);
    g_AudioLink.freeSyncGroups = free;
}

} // namespace

namespace {

struct OverlayCall {
    std::string text;   // "" for a rectangle
    float x, y, x2;
    uint32_t colour;
    bool outline;
};
std::vector<OverlayCall> g_overlay;

} // namespace

TEST(SyncGroups, TheOverlayListsTheSelectedGroupItsQueuedBuffersAndMembers)
{
    SyncFixture f;
    g_overlay.clear();
    g_AudioOverlayCalls.text = [](float x, float y, const char* t, uint32_t c) { g_overlay.push_back({t, x, y, x, c, false}); };
    g_AudioOverlayCalls.textWidth = [](const char* t) { return float(std::string(t).size() * 8); };
    g_AudioOverlayCalls.rectangle = [](float x1, float y1, float x2, float, uint32_t c, bool outline) {
        g_overlay.push_back({"", x1, y1, x2, c, outline});
    };
    const int32_t loud = f.AddOgg(1.0f), quiet = f.AddOgg(0.0f);
    const int32_t g = Audio_CreateSyncGroup(false);
    Audio_PlayInSyncGroup(g, loud);
    Audio_PlayInSyncGroup(g, quiet);
    Audio_StartSyncGroup(g);
    PlayBlocks(f, g, 1);
    f.al.Mix(2048);   // a quarter into the playing block, the block before it refilled
    const uint32_t source = SyncGroup_Source(g);
    ASSERT_TRUE(WaitUntil([&] { return SourceInt(source, AL_BUFFERS_QUEUED) == 2 && SourceInt(source, AL_BUFFERS_PROCESSED) == 0; }, kExpectWithinMs, 5));

    Audio_SyncGroupDebug(g + 1);   // no such group: nothing drawn
    Audio_SyncGroupDebugDraw();
    EXPECT_TRUE(g_overlay.empty());
    Audio_SyncGroupDebug(g);
    EXPECT_EQ(DebugOverlay_Flags(), 0x20);
    Audio_SyncGroupDebugDraw();

    std::vector<OverlayCall> texts, bars, markers;
    for (const OverlayCall& c : g_overlay)
        (!c.text.empty() ? texts : c.outline ? bars : markers).push_back(c);
    ASSERT_EQ(texts.size(), 6u);   // header, two bar labels, count, two members
    EXPECT_EQ(texts[0].text, "Audio Sync Count 1 Debug 0, 2 channels, 0 fails");
    EXPECT_EQ(texts[0].y, 100.0f);
    ASSERT_EQ(bars.size(), 2u);    // one per queued buffer, side by side on the next line
    EXPECT_EQ(bars[0].x, 10.0f);
    EXPECT_EQ(bars[1].x, 115.0f);
    EXPECT_EQ(bars[0].y, 114.0f);
    ASSERT_EQ(markers.size(), 1u); // in the first bar, at the playing position
    EXPECT_NEAR(markers[0].x, 10.0f + 100.0f * 2048 / 8192, 1.0f);
    EXPECT_EQ(texts[3].text, "2 buffers queued");
    EXPECT_EQ(texts[3].y, 128.0f);
    struct Row { size_t at; const char* start; uint32_t colour; };
    for (const Row& r : {Row{4, "Channel 0 : NULL : ", 0xFF00FF00u}, Row{5, "Channel 1 : NULL : ", 0xFF0000FFu}}) {
        EXPECT_EQ(texts[r.at].text.rfind(r.start, 0), 0u) << texts[r.at].text;
        EXPECT_NE(texts[r.at].text.find(std::to_string(f.ogg.size()) + " bytes 1 channels"), std::string::npos);
        EXPECT_EQ(texts[r.at].colour, r.colour);
        EXPECT_EQ(texts[r.at].y, 128.0f + 14.0f * float(r.at - 3));
    }
    Audio_SyncGroupDebug(-1);
    EXPECT_EQ(DebugOverlay_Flags(), 0);
    g_AudioOverlayCalls = {};
}
