// Timelines: sorted lists of moments (a step number and the event or script it runs), the
// table of timelines with their names, the TMLN chunk reader and the operations behind the
// timeline built-ins. Running moments for instances is the timeline pass (event_pass.h);
// this module installs g_TimeLineLink for it.
#pragma once

#include <cstdint>
#include <vector>

class CEvent;
struct GameChunk;

// A moment's content: a CEvent pointer (even), a script index tagged as 2 x index + 1, or 0.
using TimeLineEntry = intptr_t;

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // The content and time of moment i; 0 outside 0..count - 1.
    TimeLineEntry GetEvent(int32_t i) const;
    int32_t GetTime(int32_t i) const;
    int32_t GetCount() const { return int32_t(m_times.size()); }
    // The moment whose time equals step, or -1.
    int32_t FindExact(int32_t step) const;
    // 0 without moments, the count past the last time, else the first moment at x or after.
    int32_t FirstAtOrAfter(double x) const;
    // -1 without moments or before the first time, else the last moment at x or before.
    int32_t LastAtOrBefore(double x) const;
    // Removes every moment (their events are freed).
    void Clear();
    // Replaces the moments by those of the timeline record at a file offset. False (with the
    // loader's error) when the record, its moments or their events do not lie inside the file
    // or the times are not in ascending order.
    bool LoadFromData(uint32_t recordOffset, uint32_t index);
    // Inserts a moment running the script in step order; nothing when the step has a moment.
    void AddScriptMoment(int32_t step, int32_t script);
    // The moment at step runs the script instead of what it held (whose event is freed).
    void SetScriptMoment(int32_t step, int32_t script);
    // Removes the moment at exactly step with its event; nothing when there is none.
    void ClearMoment(int32_t step);
    // Prepares every moment's event; false on the first failure.
    bool Compile() const;

private:
    std::vector<TimeLineEntry> m_contents;
    std::vector<int32_t> m_times;
};

// ---- the timeline table ----

// Empties the table (as TimeLine_Free) and makes it ready for the loader.
void TimeLine_Init();
// The TMLN chunk: {N, N record offsets (0: empty slot)}. False with the loader's message when
// any count, offset or record lies outside the file.
bool TimeLine_Load(const GameChunk& chunk);
// Prepares every timeline's moments; false on the first failure.
bool TimeLine_Prepare();
// Deletes every timeline and frees the names made at run time.
void TimeLine_Free();

int32_t TimeLine_Number();                  // slots, empty ones included
bool TimeLine_Exists(int32_t index);
const char* TimeLine_Name(int32_t index);   // "<undefined>" for no timeline
int32_t TimeLine_Find(const char* name);    // the first timeline with that name, or -1
CTimeLine* TimeLine_Data(int32_t index);    // null for no timeline
// Appends an empty timeline named "__newtimeline<index>"; answers its index.
int32_t TimeLine_Add();
// Deletes the timeline and its name, leaving its slot empty; false for no timeline.
bool TimeLine_Delete(int32_t index);

// Installs g_TimeLineLink and the error report's timeline names.
void TimeLine_InstallLinks();
