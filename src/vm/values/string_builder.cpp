// CStringBuilder: appends with 1.5x growth into code-allocator blocks.
#include "vm/values/string_builder.h"

#include <cstdio>
#include <cstring>

#include "vm/code/code.h"

// Builds a text in one owned buffer that stays null-terminated after each successful append;
// m_length leaves out the terminator, while m_capacity must cover it.
CStringBuilder::~CStringBuilder()
{
    Code_Free(m_buffer);
}

void CStringBuilder::Append(const char* text)
{
    if (!text)
        return;
    size_t length = std::strlen(text);
    size_t needed = m_length + length + 1;
    if (needed > m_capacity) {
        // A capacity of 10 grows to 15; if 40 bytes are needed, it becomes 60 instead.
        size_t capacity = m_capacity ? m_capacity + m_capacity / 2 : length + length / 2 + 1;
        if (capacity < needed)
            capacity = needed + needed / 2;
        char* grown = static_cast<char*>(Code_Alloc(capacity));
        // When allocation fails, the new text is dropped and the earlier content stays intact.
        if (!grown)
            return;
        if (m_buffer)
            std::memcpy(grown, m_buffer, m_length);
        Code_Free(m_buffer);
        m_buffer = grown;
        m_capacity = capacity;
    }
    std::memcpy(m_buffer + m_length, text, length);
    m_length += length;
    m_buffer[m_length] = '\0';
}

void CStringBuilder::AppendInt(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    Append(text);
}
