// A growable text that call-stack texts and the object runtime's texts are built with.
#pragma once

#include <cstddef>

class CStringBuilder {
public:
    CStringBuilder() = default;
    ~CStringBuilder();
    CStringBuilder(const CStringBuilder&) = delete;
    CStringBuilder& operator=(const CStringBuilder&) = delete;

    // Appends text (null is ignored). Grows to 1.5 x the capacity (1.5 x the text's length + 1
    // from empty), or to 1.5 x the needed size when that is still too small.
    void Append(const char* text);
    void AppendInt(int n);

    const char* Text() const { return m_buffer ? m_buffer : ""; }
    size_t Length() const { return m_length; }
    size_t Capacity() const { return m_capacity; }

private:
    char* m_buffer = nullptr;
    size_t m_capacity = 0;
    size_t m_length = 0;
};
