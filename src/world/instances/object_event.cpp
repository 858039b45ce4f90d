// Loading an event's code from its action list.
#include "world/instances/object_event.h"

#include "vm/code/code.h"
#include "world/events/event_table.h"
#include "assets/game_file.h"

CEvent::~CEvent()
{
    if (code && code->codeIndex < 0)
        delete code;
}

bool CEvent::LoadFromData(CEvent* event, uint32_t actionListOffset)
{
    if (!GameFile_Has(actionListOffset, 4))
        return GameFile_Fail("an event's action list at offset %u lies outside the game file", actionListOffset);
    const uint32_t actions = ReadU32(g_GameData.base + actionListOffset);
    // An event without actions has no code: it stays undefined.
    if (actions == 0)
        return true;
    if (!GameFile_Has(uint64_t(actionListOffset) + 4, 4))
        return GameFile_Fail("an event's action list at offset %u lies outside the game file", actionListOffset);
    const uint32_t record = ReadU32(g_GameData.base + actionListOffset + 4);
    if (record == 0 || !GameFile_Has(record, 36))
        return GameFile_Fail("an event's action record at offset %u lies outside the game file", record);
    const int32_t codeEntry = ReadS32(g_GameData.base + record + 32);
    if (!g_GameCode.hasCodeChunk)
        return true;
    // An event listed twice keeps the later code.
    delete event->code;
    event->code = new CCode(codeEntry);
    event->name = "";
    EventTable_Invalidate();
    return true;
}
