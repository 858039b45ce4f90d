// Reference-counted strings and the helpers that hand texts to scripts.
#include <cstring>

#include "core/memory/memory.h"
#include "script/script_memory.h"
#include "script/string_units.h"
#include "script/value.h"

char* DuplicateStringOrNull(const char* s) {
    if (!s) return nullptr;
    size_t n = strlen(s) + 1;
    char* copy = static_cast<char*>(ScriptAlloc(n, __LINE__));
    if (copy) memcpy(copy, s, n);
    return copy;
}

char* DuplicateString(const char* s) {
    char* copy = DuplicateStringOrNull(s);
    if (s && !copy) MemoryManager::OnRefused();
    return copy;
}

int BoundedStrLen(const char* buf, int size) {
    for (int i = 0; i < size; ++i)
        if (buf[i] == '\0') return i;
    return size;
}

RefCountedString* NewStringHolder(char* text, int32_t length) {
    auto* h = static_cast<RefCountedString*>(ScriptAlloc(sizeof(RefCountedString), __LINE__));
    if (!h) {
        ScriptFree(text);
        return nullptr;
    }
    h->text = text;
    h->refCount = 1;
    h->length = length;
    h->walk = 0;
    h->cursor = 0;
    return h;
}

// Null when no memory is left (the text is given back).
static RefCountedString* NewHolder(char* ownedText) {
    return NewStringHolder(ownedText, ownedText ? static_cast<int32_t>(strlen(ownedText)) : 0);
}

RefCountedString* NewRefCountedStringOrNull(const char* text) {
    char* copy = DuplicateStringOrNull(text);
    // A refused copy gives no holder, never one without its text.
    if (text && !copy) return nullptr;
    return NewHolder(copy);
}

RefCountedString* NewRefCountedString(const char* text) {
    RefCountedString* h = NewRefCountedStringOrNull(text);
    if (!h) MemoryManager::OnRefused();
    return h;
}

void ReleaseString(RefCountedString* s) {
    if (!s || --s->refCount > 0) return;
    ScriptFree(const_cast<char*>(s->text));
    if (s->walk & STRING_UNITS_KEPT) String_DropUnits(s);
    s->text = nullptr;
    s->length = 0;
    ScriptFree(s);
}

void InitValueString(ScriptValue* v, const char* text) {
    v->str = NewRefCountedString(text);
    v->flags = 0;
    v->kind = VALUE_STRING;
}

// Makes v a string value of holder h. The holder is made before v is released: its text may
// have been copied from the string v drops.
static void SetHolder(ScriptValue* v, RefCountedString* h) {
    ReleaseValue(*v);
    v->str = h;
    v->kind = VALUE_STRING;
}

void SetValueString(ScriptValue* v, const char* text) { SetHolder(v, NewRefCountedString(text)); }

bool TrySetValueString(ScriptValue* v, const char* text) {
    RefCountedString* h = NewRefCountedStringOrNull(text);
    if (!h) return false;
    SetHolder(v, h);
    return true;
}

void SetValueStringFromHolder(ScriptValue* v, RefCountedString* h) {
    if (h) h->refCount++;   // before the release, in case v held the last reference
    ReleaseValue(*v);
    v->str = h;
    v->kind = VALUE_STRING;
}
