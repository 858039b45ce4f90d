// Timelines, their table and the TMLN chunk reader.
#include "world/events/timeline.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm/debug/error_report.h"
#include "assets/game_file.h"
#include "world/instances/object_event.h"
#include "world/events/perform_event.h"
#include "core/memory/memory.h"
#include "script/value.h"

namespace {

// One slot of the table; an empty slot has neither a timeline nor a name.
struct Slot {
    // Owned by the slot and deleted by FreeSlot. A null pointer here is what marks the timeline as
    // not existing.
    CTimeLine* line;
    const char* name;   // in the loaded file, or a heap block when heapName
    // True only for names TimeLine_Add duplicates; names from the file must not be passed to
    // MemoryManager::Free.
    bool heapName;
};
// A timeline's index is its position here, so deletion empties a slot instead of erasing it, and
// later timelines keep their indices.
std::vector<Slot> s_slots;

// Moments running right now (nested) and the events freed while one ran: a moment's code may
// delete, clear or replace its own timeline's moments, so its event lives until it returns.
int32_t s_running = 0;
std::vector<CEvent*> s_deferred;

// A CEvent from new has an even address, which leaves bit 0 free to mark script entries.
bool IsEvent(TimeLineEntry entry) { return entry != 0 && (entry & 1) == 0; }

// Script entries own nothing and are ignored. Callers take the entry out of the timeline before
// calling, so no list still refers to a deleted event.
void FreeEntry(TimeLineEntry entry)
{
    if (!IsEvent(entry))
        return;
    auto* event = reinterpret_cast<CEvent*>(entry);
    if (s_running > 0)
        s_deferred.push_back(event);
    else
        delete event;
}

// Script 3 becomes 7, and PerformTimeLineEvent gets 3 back with a shift by one. Script 0 becomes
// 1, which stays distinct from the empty entry 0.
TimeLineEntry ScriptEntry(int32_t script) { return TimeLineEntry(script) * 2 + 1; }

// PerformTimeLineEvent calls this in pairs around a moment. With nested moments, the inner return
// only lowers the count; the deferred events go when the outermost one returns.
void MomentRunning(bool running)
{
    if (running) {
        ++s_running;
        return;
    }
    if (--s_running > 0)
        return;
    s_running = 0;
    std::vector<CEvent*> done;
    // Taking the list over first leaves s_deferred empty and lets the loop walk a vector that
    // nothing else can change.
    done.swap(s_deferred);
    for (CEvent* event : done)
        delete event;
}

// Deleting the timeline frees its moments through FreeEntry, so an event still running is deferred
// even when its whole timeline is deleted.
void FreeSlot(Slot& slot)
{
    delete slot.line;
    if (slot.heapName)
        MemoryManager::Free(const_cast<char*>(slot.name));
    slot = {nullptr, nullptr, false};
}

// ---- the link ----

TimeLineEntry LinkEntry(int32_t line, int32_t moment)
{
    const CTimeLine* t = TimeLine_Data(line);
    return t ? t->GetEvent(moment) : 0;
}
int32_t LinkTime(int32_t line, int32_t moment)
{
    const CTimeLine* t = TimeLine_Data(line);
    return t ? t->GetTime(moment) : 0;
}
int32_t LinkCount(int32_t line)
{
    const CTimeLine* t = TimeLine_Data(line);
    return t ? t->GetCount() : -1;
}
// For a missing timeline this gives 0 and LinkLast gives -1, the same answers as for a timeline
// without moments.
int32_t LinkFirst(int32_t line, float x)
{
    const CTimeLine* t = TimeLine_Data(line);
    return t ? t->FirstAtOrAfter(x) : 0;
}
int32_t LinkLast(int32_t line, float x)
{
    const CTimeLine* t = TimeLine_Data(line);
    return t ? t->LastAtOrBefore(x) : -1;
}
const char* LinkName(int32_t line) { return TimeLine_Name(line); }

}  // namespace

// ---- CTimeLine ----

CTimeLine::~CTimeLine() { Clear(); }

TimeLineEntry CTimeLine::GetEvent(int32_t i) const
{
    return i >= 0 && i < GetCount() ? m_contents[size_t(i)] : 0;
}

int32_t CTimeLine::GetTime(int32_t i) const
{
    return i >= 0 && i < GetCount() ? m_times[size_t(i)] : 0;
}

// Steps are unique within a timeline, so the first match is the only one.
int32_t CTimeLine::FindExact(int32_t step) const
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (m_times[size_t(i)] == step)
            return i;
    return -1;
}

int32_t CTimeLine::FirstAtOrAfter(double x) const
{
    int32_t i = 0;
    // With times 10, 20 and 30, x = 15 gives 1 and x = 31 gives 3. The negated comparison makes a
    // NaN run to the count instead of stopping at the first moment.
    while (i < GetCount() && !(double(m_times[size_t(i)]) >= x))
        ++i;
    return i;
}

int32_t CTimeLine::LastAtOrBefore(double x) const
{
    int32_t i = GetCount() - 1;
    // With times 10, 20 and 30, x = 15 gives 0 and x = 5 gives -1; a NaN also gives -1.
    while (i >= 0 && !(double(m_times[size_t(i)]) <= x))
        --i;
    return i;
}

void CTimeLine::Clear()
{
    std::vector<TimeLineEntry> contents;
    // Both lists are emptied before the first event is freed, so the timeline never holds a freed
    // entry.
    contents.swap(m_contents);
    m_times.clear();
    for (TimeLineEntry entry : contents)
        FreeEntry(entry);
}

// A record holds the name's offset, the number of moments, and then 8 bytes per moment: its time
// and the offset of its actions.
bool CTimeLine::LoadFromData(uint32_t record, uint32_t index)
{
    Clear();
    if (record == 0 || !GameFile_Has(record, 8))
        return GameFile_Fail("timeline %u: its record does not lie inside the game file", index);
    const uint32_t moments = ReadU32(g_GameData.base + record + 4);
    // The 64-bit product cannot wrap for a huge count, and the test comes before the reserves so
    // that the file's size bounds them.
    if (!GameFile_Has(uint64_t(record) + 8, uint64_t(moments) * 8))
        return GameFile_Fail("timeline %u: its %u moments do not lie inside the game file", index, moments);
    m_times.reserve(moments);
    m_contents.reserve(moments);
    for (uint32_t i = 0; i < moments; ++i) {
        const uint8_t* p = g_GameData.base + record + 8 + 8 * uint64_t(i);
        const int32_t time = ReadS32(p);
        // Equal times are refused too: the searches and the editing methods rely on one moment per
        // step.
        if (i > 0 && time <= m_times.back())
            return GameFile_Fail("timeline %u: its moments are not in ascending order", index);
        auto* event = new CEvent();
        const uint32_t actions = ReadU32(p + 4);
        if (actions != 0 && !CEvent::LoadFromData(event, actions)) {
            // The event is not in m_contents yet, so it has to be freed here; the moments already
            // added stay with the timeline.
            delete event;
            return false;
        }
        m_times.push_back(time);
        m_contents.push_back(reinterpret_cast<TimeLineEntry>(event));
    }
    return true;
}

void CTimeLine::AddScriptMoment(int32_t step, int32_t script)
{
    // With times 10 and 20, step 15 gives c = 0 and goes in at position 1; step 5 gives c = -1 and
    // goes in at 0. Both lists take the same position to stay paired.
    const int32_t c = LastAtOrBefore(step);
    if (c >= 0 && m_times[size_t(c)] == step)
        return;
    m_times.insert(m_times.begin() + (c + 1), step);
    m_contents.insert(m_contents.begin() + (c + 1), ScriptEntry(script));
}

void CTimeLine::SetScriptMoment(int32_t step, int32_t script)
{
    const int32_t i = FindExact(step);
    if (i < 0)
        return;
    const TimeLineEntry old = m_contents[size_t(i)];
    m_contents[size_t(i)] = ScriptEntry(script);
    FreeEntry(old);
}

void CTimeLine::ClearMoment(int32_t step)
{
    const int32_t i = FindExact(step);
    if (i < 0)
        return;
    const TimeLineEntry old = m_contents[size_t(i)];
    m_contents.erase(m_contents.begin() + i);
    m_times.erase(m_times.begin() + i);
    FreeEntry(old);
}

// The current-event globals are set for each moment before its event is compiled and are not
// restored afterwards. Script moments need no preparation here.
bool CTimeLine::Compile() const
{
    Current_Event_Type = kTimeLineEventType;
    for (int32_t i = 0; i < GetCount(); ++i) {
        Current_Event_Number = m_times[size_t(i)];
        const TimeLineEntry entry = m_contents[size_t(i)];
        if (IsEvent(entry) && !CEvent::Compile(reinterpret_cast<CEvent*>(entry)))
            return false;
    }
    return true;
}

// ---- the table ----

void TimeLine_Free()
{
    for (Slot& slot : s_slots)
        FreeSlot(slot);
    s_slots.clear();
    s_slots.shrink_to_fit();
}

void TimeLine_Init() { TimeLine_Free(); }

bool TimeLine_Load(const GameChunk& chunk)
{
    uint32_t count = 0;
    if (!GameChunk_CountedTable(chunk, 1, &count))
        return false;
    if (count > 0x7FFFFFFFu)
        return GameFile_Fail("the TMLN chunk counts %u timelines", count);
    // The old table is dropped only after the count has been accepted.
    TimeLine_Free();
    // The table gets its full size at once, so a zero record simply leaves its slot empty and the
    // other indices still match the file.
    s_slots.assign(count, Slot{nullptr, nullptr, false});
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = ReadU32(chunk.payload + 4 + 4 * i);
        if (record == 0)
            continue;
        auto* line = new CTimeLine();
        // Stored before loading, so that after a failure the table owns the partly read timeline
        // and TimeLine_Free releases it.
        s_slots[i].line = line;
        if (!line->LoadFromData(record, i))
            return false;
        if (!GameFile_Text(ReadU32(g_GameData.base + record), &s_slots[i].name))
            return GameFile_Fail("timeline %u: its name does not lie inside the game file", i);
    }
    return true;
}

bool TimeLine_Prepare()
{
    for (size_t i = 0; i < s_slots.size(); ++i) {
        if (s_slots[i].line == nullptr)
            continue;
        Current_Event_Object = int32_t(i);
        if (!s_slots[i].line->Compile())
            return false;
    }
    return true;
}

int32_t TimeLine_Number() { return int32_t(s_slots.size()); }

bool TimeLine_Exists(int32_t index) { return TimeLine_Data(index) != nullptr; }

CTimeLine* TimeLine_Data(int32_t index)
{
    return index >= 0 && size_t(index) < s_slots.size() ? s_slots[size_t(index)].line : nullptr;
}

const char* TimeLine_Name(int32_t index)
{
    if (!TimeLine_Exists(index) || s_slots[size_t(index)].name == nullptr)
        return "<undefined>";
    return s_slots[size_t(index)].name;
}

int32_t TimeLine_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < s_slots.size(); ++i)
        if (s_slots[i].line && s_slots[i].name && std::strcmp(s_slots[i].name, name) == 0)
            return int32_t(i);
    return -1;
}

// Empty slots are not reused: with three slots, one of them deleted, the new timeline gets index 3
// and the name "__newtimeline3".
int32_t TimeLine_Add()
{
    const int32_t index = TimeLine_Number();
    char name[32];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    s_slots.push_back(Slot{new CTimeLine(), DuplicateString(name), true});
    return index;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index))
        return false;
    FreeSlot(s_slots[size_t(index)]);
    return true;
}

void TimeLine_InstallLinks()
{
    // The initializer is positional, so the functions must follow the field order of TimeLineLink.
    g_TimeLineLink = {LinkEntry, LinkTime, LinkCount, LinkFirst, LinkLast, MomentRunning};
    g_ScriptErrorLink.timeLineName = LinkName;
}
