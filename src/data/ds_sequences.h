// The four sequence structures behind the ds_stack, ds_queue, ds_list and ds_priority
// built-ins. Items are script-value cells in one growable block per array; never-written
// slots read as the real 0. The classes report no errors: out-of-range positions and empty
// structures give nothing, null or -1.
#pragma once

#include <cstdint>

#include "script/value.h"

// Visits one stored value (the collector's marking, the debugger's views).
using DsValueVisitor = void (*)(void* context, const ScriptValue* value);

class CDS_Stack
{
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    CDS_Stack* Push(const ScriptValue& value);
    // The old top slot, valid until the next push; null when empty.
    ScriptValue* Pop();
    ScriptValue* Top();
    bool Empty() const { return count == 0; }
    int32_t Size() const { return count; }
    void Clear();
    void Assign(const CDS_Stack* source);
    char* Write() const;
    int Read(const char* text, bool legacy);
    void Visit(DsValueVisitor visitor, void* context) const;

    int32_t count = 0;
    int32_t capacity = 0;
    ScriptValue* items = nullptr;
};

class CDS_Queue
{
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    CDS_Queue* Enqueue(const ScriptValue& value);
    // The old head slot (the caller copies it out at once); null when empty.
    ScriptValue* Dequeue();
    ScriptValue* Head();
    ScriptValue* Tail();
    bool Empty() const { return head == tail; }
    int32_t Size() const { return tail - head; }
    void Clear();
    void Assign(const CDS_Queue* source);
    char* Write() const;
    int Read(const char* text, bool legacy);
    // Every slot up to the capacity, dequeued and never-written ones included.
    void Visit(DsValueVisitor visitor, void* context) const;

    int32_t tail = 0;       // next slot to write
    int32_t head = 0;       // next slot to read
    int32_t capacity = 0;
    ScriptValue* slots = nullptr;
};

class CDS_List
{
public:
    CDS_List();
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Appends a copy; a growth that cannot be had stores nothing.
    CDS_List* Add(const ScriptValue& value);
    void Insert(int32_t position, const ScriptValue& value);
    // Grows the list to reach the position; out (when given) first receives the old content.
    ScriptValue* Set(int32_t position, const ScriptValue& value, ScriptValue* out);
    void Replace(int32_t position, const ScriptValue& value);
    void Delete(int32_t position);
    ScriptValue* GetValue(int32_t position);
    int32_t FindIndex(const ScriptValue& value) const;
    // Insertion-sort order: ascending keeps equal items in order, descending reverses them.
    void Sort(bool ascending);
    void Shuffle();
    bool Empty() const { return count == 0; }
    int32_t Size() const { return count; }
    // Destroys the nested structures its marked items name, then releases every item.
    void Clear();
    // Copies every slot up to the source's capacity, marks included.
    void Assign(const CDS_List* source);
    char* Write() const;
    int Read(const char* text, bool legacy);
    void Visit(DsValueVisitor visitor, void* context) const;

    int32_t count = 0;
    int32_t capacity = 0;
    ScriptValue* items = nullptr;
    uint32_t serial;        // which structure a mark names (ds_tables.h)
    bool busy = false;      // being cleared or destroyed: a mark naming it is skipped

private:
    bool Reserve(int32_t needed, bool addGrowth);
};

class CDS_Priority
{
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const ScriptValue& value, const ScriptValue& priority);
    void ChangePriority(const ScriptValue& value, const ScriptValue& priority);
    ScriptValue* FindPriority(const ScriptValue& value);
    void DeleteValue(const ScriptValue& value);
    // out is set to the real 0, then receives the removed value.
    void DeleteMin(ScriptValue* out);
    void DeleteMax(ScriptValue* out);
    ScriptValue* FindMin();
    ScriptValue* FindMax();
    bool Empty() const { return count == 0; }
    int32_t Size() const { return count; }
    void Clear();
    void Assign(const CDS_Priority* source);
    char* Write() const;
    int Read(const char* text, bool legacy);
    void Visit(DsValueVisitor visitor, void* context) const;

    int32_t count = 0;
    int32_t valueCapacity = 0;
    ScriptValue* values = nullptr;
    int32_t priorityCapacity = 0;
    ScriptValue* priorities = nullptr;

private:
    int32_t Select(bool maximum) const;
    void RemoveAt(int32_t index);
};
