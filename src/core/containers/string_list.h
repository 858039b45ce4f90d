// TStringList: the lines of one split text. The list owns a 16-bit copy of the text; each
// line points into it and is terminated in place.
#pragma once

#include <cstddef>
#include <cstdint>

struct TStringListNode
{
    TStringListNode* next;
    uint16_t* line;
};

class TStringList
{
public:
    TStringList() = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    ~TStringList() { Clear(); }

    // Empties the list and gives it a zero-filled text buffer of the given number of code
    // units; NULL when memory ran out.
    uint16_t* AllocText(size_t units);
    // Appends a line (a pointer into the owned text); false when memory ran out.
    bool Add(uint16_t* line);
    // Frees every node and the owned text.
    void Clear();

    TStringListNode* First() const { return m_first; }
    int Count() const { return m_count; }
    uint16_t* Text() const { return m_text; }

private:
    TStringListNode* m_first = nullptr;
    TStringListNode* m_last = nullptr;
    int m_count = 0;
    uint16_t* m_text = nullptr;
};
