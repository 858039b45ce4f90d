// Calling the vertex-buffer and vertex-format built-ins by name from tests: the table is
// registered afresh, every report is caught (the last one is kept, and the game is not ended),
// and the vertex buffers and formats made are freed again.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

struct VertexBuffer;

class VertexCalls {
public:
    VertexCalls();
    ~VertexCalls();
    VertexCalls(const VertexCalls&) = delete;
    VertexCalls& operator=(const VertexCalls&) = delete;

    // The built-in's real result; every argument a real.
    double Call(const char* name, std::initializer_list<double> args = {});
    // The report of the last call (empty when none); errors of the next call are shown again.
    std::string Report() const { return report; }
    // A format of the given (type, usage) elements through the format built-ins -> its id.
    int32_t Format(std::initializer_list<std::pair<int, int>> elements);
    // The 2D position-and-colour format.
    int32_t PositionColour() { return Format({{2, 1}, {5, 2}}); }
    // The record behind an index.
    static VertexBuffer* Record(double index);

    std::string report;
};

// A stored vertex's 32-bit words, in the machine's byte order as the buffer keeps them.
inline uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline float F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
