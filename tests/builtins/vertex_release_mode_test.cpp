// The unchecked vertex builder that bsl_release_mode switches on: writes land in call order,
// and what it cannot touch is skipped without a report. On the recording GL table.
#include "render/recorded_support.h"
#include "render/vertex_support.h"

#include "data/buffer_table.h"
#include "render/vertex/vertex_buffer.h"
#include "services/device_builtins.h"

#include <cstring>
#include <string>

namespace {

class VertexBuffers : public RecordedBackend {
protected:
    void SetUp() override
    {
        RecordedBackend::SetUp();
        ASSERT_TRUE(Start());
        calls = new VertexCalls;
        Services_RegisterReleaseAndSurface();
    }
    void TearDown() override
    {
        delete calls;
        Buffer_FreeAll();
        RecordedBackend::TearDown();
    }
    double Call(const char* name, std::initializer_list<double> args = {}) { return calls->Call(name, args); }
    bool Reported(const char* text) const { return calls->report.find(text) != std::string::npos; }
    VertexCalls* calls = nullptr;
};

TEST_F(VertexBuffers, UncheckedBuilderWritesInCallOrderAndSkipsWhatItCannotTouch)
{
    const int32_t format = calls->Format({{5, 2}, {2, 1}});   // colour, then position
    const double vb = Call("vertex_create_buffer_ext", {0});
    Call("bsl_release_mode", {1});
    Call("vertex_begin", {vb, double(format)});
    Call("vertex_position", {vb, 1.5, 2.5});
    Call("vertex_colour", {vb, 0xFF, 1});
    const VertexBuffer* r = VertexCalls::Record(vb);
    EXPECT_EQ(r->vertexCount, 1);
    EXPECT_EQ(r->writeOffset, 12);
    EXPECT_EQ(F32(r->data), 1.5f) << "the position lands where the colour belongs";
    EXPECT_EQ(U32(r->data + 8), 0xFF0000FFu);
    // Wider elements than the stride grow the data for the bytes written.
    for (int i = 0; i < 100; i++) Call("vertex_float4", {vb, 1, 2, 3, 4});
    EXPECT_GE(r->capacity, r->writeOffset);
    EXPECT_EQ(r->writeOffset, 12 + 1600);
    // A missing buffer and one outside begin .. end are left alone; submit and freeze too.
    Call("vertex_position", {77, 0, 0});
    Call("vertex_submit", {77, 4, -1});
    Call("vertex_freeze", {77});
    Call("vertex_end", {vb});
    Call("vertex_position", {vb, 0, 0});
    EXPECT_EQ(r->writeOffset, 12 + 1600);
    Call("bsl_release_mode", {0});
    Call("vertex_position", {77, 0, 0});
    EXPECT_TRUE(Reported("Illegal vertex buffer specified."));
}

}  // namespace
