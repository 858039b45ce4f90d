// The request of asynchronous buffer saves and loads, its items, the open group and the
// group options.
#include "data/buffer_async.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "data/buffer_builtins.h"
#include "data/buffer_table.h"
#include "data/ds_native.h"
#include "platform/system/async_request.h"
#include "platform/files/bundle.h"
#include "platform/files/save_area.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/vm_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// One file of a request. A load names its buffer by index and serial, so that a buffer
// deleted (or replaced) before the request runs is never touched.
struct BufferAsyncItem {
    // Items form a singly linked list; whoever holds the head owns the whole list. That is first
    // the open group, then the request made from it.
    BufferAsyncItem* next = nullptr;
    // Set for loads only. A save needs no buffer once its bytes are copied, so it keeps -1 here
    // and a serial of 0.
    int32_t buffer = -1;
    uint64_t serial = 0;
    std::string name;
    uint8_t* data = nullptr;   // a save's copy of its bytes
    int32_t size = 0;          // save: bytes copied; load: count (-1 = the whole file)
    int32_t offset = 0;        // save: where the bytes came from; load: where they go
    // Frees this item's own bytes and leaves next alone; FreeItems walks the list. For a load, or
    // a save of zero bytes, data is still null here.
    ~BufferAsyncItem() { MEMORY_FREE(data); }
};

// Deletes a whole list. next is read before the delete because the item's memory is gone
// afterwards; a null list does nothing.
void FreeItems(BufferAsyncItem* item)
{
    while (item) {
        BufferAsyncItem* next = item->next;
        delete item;
        item = next;
    }
}

// What script calls have gathered but not yet turned into a request. While no group is open both
// lists are empty, because a call outside a group passes its single item on at once.
struct Group {
    bool open = false;
    std::string name;
    // Each call pushes at the head, so a request works through its items in the reverse order of
    // the script's calls.
    BufferAsyncItem* saves = nullptr;   // newest first
    BufferAsyncItem* loads = nullptr;
    std::string subtitle, slotTitle;
    bool showDialog = true;
    int32_t savePadIndex = -1, saveSlotSize = -1, outOfSpaceMessage = 0, accountIndex = -1;
};
Group s_group;

// Declared ahead of the request type because its constructor stores the addresses of both
// functions.
int32_t BufferAsync_Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad);
void BufferAsync_Process(HTTP_REQ_CONTEXT* request);

// One request owns its item list and frees it in its destructor, so the items live as long as the
// request. BufferAsync_Process does the work and leaves the outcome in status;
// BufferAsync_Complete later turns that into the event.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncItem* items_, const std::string& group_, bool save_, bool fromGroup_)
        : HTTP_REQ_CONTEXT(nullptr, 0, BufferAsync_Complete, nullptr, nullptr, false), items(items_), group(group_),
          isSave(save_), fromGroup(fromGroup_)
    {
        perFrame = BufferAsync_Process;
    }
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override { FreeItems(items); }
    BufferAsyncItem* items;
    std::string group;
    bool isSave;
    // Starts as success; a single failing item turns it to 0 and nothing sets it back to 1.
    int32_t status = 1;
    int32_t error = 0;
    bool fromGroup;
};

// Reads name from the save area, else from the bundle; null when neither has it, and null with
// errno ENOMEM when a file that is there could not be held (no other file stands in for it).
uint8_t* ReadEither(const std::string& name, size_t* length)
{
    // The save area comes first, so a saved file hides a bundled one of the same name. A save file
    // that fails to read for a reason other than memory still falls through to the bundle.
    if (LoadSave_SaveFileExists(name.c_str())) {
        if (uint8_t* bytes = LoadSave_ReadSaveFile(name.c_str(), length))
            return bytes;
        if (errno == ENOMEM)
            return nullptr;
    }
    return LoadSave_ReadBundleFile(name.c_str(), length);
}

bool SaveItem(const std::string& directory, const BufferAsyncItem& item)
{
    // directory is the group's folder as mapped by LoadSave_SavePath, so an item "a.dat" of group
    // "default" ends up as "a.dat" inside the mapped "default" folder.
    const std::string name = directory + "/" + item.name;
    return LoadSave_WriteFile(name.c_str(), item.data, size_t(item.size));
}

// Tries the group's folder first and then the bare name, each in the save area and then the
// bundle. For group "default" and file "a.dat" the order is "default/a.dat", then "a.dat". Returns
// true only if the bytes were read and the original buffer took them.
bool LoadItem(const std::string& group, const BufferAsyncItem& item)
{
    size_t length = 0;
    uint8_t* bytes = ReadEither(group + "/" + item.name, &length);
    // errno must be tested before anything else can change it. After ENOMEM the bare name is not
    // tried, since another file would then stand in for the one that could not be held.
    if (!bytes && errno != ENOMEM)
        bytes = ReadEither(item.name, &length);
    // A file that is there but could not be held, or that its buffer could not take, ends the
    // run: the event's "status" 0 is a missing file's too, and a game reads it as "no save yet".
    if (!bytes) {
        if (errno == ENOMEM)
            Function_EndRefusal();
        return false;
    }
    IBuffer* buffer = Buffer_Get(item.buffer);
    // The index alone is not enough: if buffer 3 was deleted and a new one now sits at 3, the
    // serials differ, the new buffer is left untouched and the item counts as failed.
    const bool same = buffer && buffer->serial == item.serial;
    // The short circuit keeps the copy from running when the buffer is gone or replaced. The
    // length is capped at kBufferMaxSize before it is narrowed to 32 bits.
    const bool refused = same && Buffer_RefusedDuring(buffer, [&] {
        Buffer_CopyMemoryToBuffer(buffer, bytes, int32_t(std::min<size_t>(length, size_t(kBufferMaxSize))), 0,
                                  item.size, item.offset, true, false, false);
    });
    // The file's bytes belong to this function and are freed on each path past the read, whether
    // or not the copy ran.
    MemoryManager::Free(bytes);
    if (refused)
        Function_EndRefusal();
    return same && !refused;
}

// Per-frame hook: runs the entire request in one call and then marks it complete. A failed item
// does not stop the later ones, so status 0 can go with some files written or loaded.
void BufferAsync_Process(HTTP_REQ_CONTEXT* request)
{
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
    // The state check keeps a request that is already complete from doing its file work a second
    // time.
    if (r->State() == kRequestComplete)
        return;
    if (r->isSave) {
        std::string directory;
        // The folder is mapped once for all items; if that fails, no item is written and status
        // becomes 0.
        const bool mapped = LoadSave_SavePath(directory, r->group.c_str());
        for (BufferAsyncItem* item = r->items; item; item = item->next)
            if (!mapped || !SaveItem(directory, *item))
                r->status = 0;
    } else {
        for (BufferAsyncItem* item = r->items; item; item = item->next)
            if (!LoadItem(r->group, *item))
                r->status = 0;
    }
    r->SetState(kRequestComplete);
}

// Builds the event's map from the finished request, hands its index back through asyncLoad and
// returns the event number. The 3 is the number of key entries that follow and must match them.
int32_t BufferAsync_Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad)
{
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
    *asyncLoad = DsMap_CreateWithPairsOrEnd(3, "id", double(r->id), nullptr, "status", double(r->status), nullptr,
                                            "error", double(r->error), nullptr);
    return kEventSaveLoad;
}

// Makes the request of the items (taking them over) -> its id, or -1.
int32_t CreateRequest(bool save, BufferAsyncItem* items, const std::string& group, bool fromGroup)
{
    FreeItems(save ? s_group.loads : s_group.saves);   // items the request does not take
    // The group lets go of both lists before the request exists. Otherwise a later call or
    // BufferAsync_Reset would free items that the request now owns.
    s_group.saves = nullptr;
    s_group.loads = nullptr;
    if (!save) {
        int32_t walked = 0;
        bool inBundle = false;
        for (BufferAsyncItem* item = items; item && !inBundle; item = item->next) {
            DebugConsole->Output("LOAD: checking file %s\n", item->name.c_str());
            // Counts the names looked at until the walk stops at the first bundled file, so
            // numFiles in the log can be smaller than the list.
            ++walked;
            inBundle = LoadSave_BundleFileExists(item->name.c_str());
        }
        DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", walked, inBundle ? 1 : 0);
        if (inBundle && walked != 1) {
            // No request will own these items, so they are freed here; the group's pointers are
            // already null and cannot reach them again.
            FreeItems(items);
            RuntimeError("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    // The pointer is not kept here, only the id goes back to the script, which matches it with
    // "id" in the event.
    return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(items, group, save, fromGroup))->id;
}

// A null name becomes an empty string, because building a std::string from null is undefined.
BufferAsyncItem* NewItem(const char* name, int32_t offset, int32_t size)
{
    auto* item = new BufferAsyncItem;
    item->name = name ? name : "";
    item->offset = offset;
    item->size = size;
    return item;
}

}  // namespace

void F_BufferSaveAsync(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    if (s_group.loads)
        RuntimeError("mixing async save and loads in the same group");
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer)
        return;
    int32_t offset = GetArgInt32(args, 2);
    int32_t size = GetArgInt32(args, 3);
    ClampRange(buffer->size, offset, size);
    BufferAsyncItem* item = NewItem(GetArgString(args, 1), offset, std::max(size, 0));
    if (item->size > 0) {
        // The bytes are copied at the time of the call, so the script may change or delete the
        // buffer before the request runs. With size 0 data stays null and the item is still
        // queued.
        item->data = static_cast<uint8_t*>(MEMORY_ALLOC_OR_END(size_t(item->size)));
        std::memcpy(item->data, buffer->data + offset, size_t(item->size));
    }
    item->next = s_group.saves;
    s_group.saves = item;
    // Outside a group the list held nothing before, so this item is the complete list of its
    // request. Inside a group the script gets -1 and the id comes from the group's end.
    if (!s_group.open)
        SetReal(*result, CreateRequest(true, item, "default", false));
}

void F_BufferLoadAsync(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    if (s_group.saves) {
        RuntimeError("mixing async save and loads in the same group");
        return;
    }
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer)
        return;
    BufferAsyncItem* item = NewItem(GetArgString(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3));
    // Only the index and serial are kept, never the pointer, since the buffer may be gone by the
    // time LoadItem looks it up again.
    item->buffer = GetArgInt32(args, 0);
    item->serial = buffer->serial;
    item->next = s_group.loads;
    s_group.loads = item;
    if (!s_group.open)
        SetReal(*result, CreateRequest(false, item, "default", false));
}

void F_BufferAsyncGroupBegin(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, 0);
    const char* name = GetArgString(args, 0);
    if (s_group.open) {
        RuntimeError("only one buffer group at a time");
        return;
    }
    // The name becomes one folder level in file paths, so separators are refused. The null test
    // must come first because strpbrk needs a string.
    if (!name || std::strpbrk(name, " \t\r\n\\/")) {
        RuntimeError("Group name should not contain whitespace or slash characters.");
        return;
    }
    s_group.name = name;
    s_group.open = true;
}

void F_BufferAsyncGroupEnd(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    SetReal(*result, -1);
    if (!s_group.open) {
        RuntimeError("no matching buffer_group_begin");
        return;
    }
    // CreateRequest empties the group's lists itself. An empty group reports an error but is still
    // closed below, so the next begin can succeed.
    if (s_group.loads)
        SetReal(*result, CreateRequest(false, s_group.loads, s_group.name, true));
    else if (s_group.saves)
        SetReal(*result, CreateRequest(true, s_group.saves, s_group.name, true));
    else
        RuntimeError("no content in group to save");
    // Only the account index returns to its default here; the other options carry over to later
    // groups until they are set again or BufferAsync_Reset runs.
    s_group.accountIndex = -1;
    s_group.name.clear();
    s_group.open = false;
}

// Answers 1 for the two titles and showdialog; the other options, known or not, leave the answer
// at 0. A missing value counts as empty text, false or 0.
void F_BufferAsyncGroupOption(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetReal(*result, 0);
    const char* option = argc > 0 ? GetArgString(args, 0) : nullptr;
    if (!option)
        return;
    const std::string name = option;
    if (name == "subtitle" || name == "slottitle") {
        const char* text = argc > 1 ? GetArgString(args, 1) : nullptr;
        (name == "subtitle" ? s_group.subtitle : s_group.slotTitle) = text ? text : "";
        SetReal(*result, 1);
    } else if (name == "showdialog") {
        s_group.showDialog = argc > 1 && GetArgBool(args, 1);
        SetReal(*result, 1);
    } else if (name == "temprloc") {
        const char* prefix = argc > 1 ? GetArgString(args, 1) : nullptr;
        // An empty prefix, "/" or one that climbs would switch the save area off for every name.
        const std::string p = prefix ? prefix : "";
        // The added slashes let one search find ".." as a whole component anywhere: "a/../b"
        // becomes "/a/../b/" and matches, while "..b" becomes "/..b/" and does not.
        const bool climbs = ("/" + p + "/").find("/../") != std::string::npos;
        if (!p.empty() && p.find_first_not_of('/') != std::string::npos && !climbs)
            Whitelist_Add(p.c_str(), true);
    } else if (name == "savepadindex" || name == "saveslotsize" || name == "vita_outofspace_msg" ||
               name == "accountindex") {
        const int32_t value = argc > 1 ? GetArgInt32(args, 1) : 0;
        if (name == "savepadindex")
            s_group.savePadIndex = value;
        else if (name == "saveslotsize")
            s_group.saveSlotSize = value;
        else if (name == "vita_outofspace_msg")
            s_group.outOfSpaceMessage = value;
        else
            s_group.accountIndex = value;
    } else {
        DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
}

void BufferAsync_Install() { g_AsyncBufferFree = Buffer_Free; }

void BufferAsync_Reset()
{
    // The lists are freed before the assignment, which overwrites their pointers and would
    // otherwise leak them. Requests already made keep their own items and are not affected.
    FreeItems(s_group.saves);
    FreeItems(s_group.loads);
    s_group = Group();
}
