// Vertex buffers through the built-in table on the recording GL table: the checked builder's
// placement and reports, submitting through the batch or a buffer
// object, and the conversions between vertex buffers and binary buffers.
#include "render/recorded_support.h"
#include "render/vertex_support.h"

#include "data/buffer_table.h"
#include "render/vertex/vertex_buffer.h"
#include "render/backend/vertex_batch.h"
#include "render/backend/vertex_buffer_object.h"

#include <cstring>
#include <string>

namespace {

// Calls the vertex functions by name, as a game would, and compares their reports, the stored
// bytes and the GL calls they cause. The usual path is a format, a buffer, begin, the elements of
// each vertex, end, and then a submit or freeze; Filled runs it up to the end. Tests clear the GL
// recorder just before the step they measure. The fixture starts the backend before it makes its
// VertexCalls, and on the way out frees the binary buffers that tests leave behind.
class VertexBuffers : public RecordedBackend {
protected:
    void SetUp() override
    {
        RecordedBackend::SetUp();
        // A failure here skips the test body but not TearDown, which then deletes a null pointer,
        // and that does nothing.
        ASSERT_TRUE(Start());
        calls = new VertexCalls;
    }
    void TearDown() override
    {
        delete calls;
        Buffer_FreeAll();
        RecordedBackend::TearDown();
    }
    double Call(const char* name, std::initializer_list<double> args = {}) { return calls->Call(name, args); }
    // Finds part of a message. Where the whole text matters, the tests compare Report() instead.
    bool Reported(const char* text) const { return calls->report.find(text) != std::string::npos; }
    // A finished buffer of n position-and-colour vertices (position (i, 0), colour i).
    double Filled(int32_t format, int n, double buffer = -1)
    {
        // A negative id stands for a new buffer; otherwise the caller's buffer is filled, which
        // lets a test choose its starting size.
        if (buffer < 0) buffer = Call("vertex_create_buffer");
        Call("vertex_begin", {buffer, double(format)});
        for (int i = 0; i < n; i++) {
            Call("vertex_position", {buffer, double(i), 0});
            // The mask keeps the index within the 24 colour bits. Alpha comes from the last
            // argument.
            Call("vertex_colour", {buffer, double(i & 0xFFFFFF), 1});
        }
        Call("vertex_end", {buffer});
        return buffer;
    }
    VertexCalls* calls = nullptr;
};

TEST_F(VertexBuffers, CheckedBuilderPlacesElementsAndReportsMisuse)
{
    const int32_t format = calls->PositionColour();
    const double vb = Call("vertex_create_buffer");
    Call("vertex_begin", {vb, double(format)});
    // Colour first is accepted; the vertex completes after both.
    Call("vertex_colour", {vb, 0x112233, 0.5});
    EXPECT_EQ(calls->Report(), "");
    // Still 0, because a vertex counts only once all of its elements are written.
    EXPECT_EQ(Call("vertex_get_number", {vb}), 0);
    Call("vertex_position", {vb, 3, 4});
    EXPECT_EQ(Call("vertex_get_number", {vb}), 1);
    const VertexBuffer* r = VertexCalls::Record(vb);
    // Eight bytes of position and four of colour. The colour sits at offset 8 although it was
    // written first, so the format decides the place and not the order of the calls.
    EXPECT_EQ(r->writeOffset, 12);
    EXPECT_EQ(F32(r->data), 3.0f);
    EXPECT_EQ(F32(r->data + 4), 4.0f);
    // An alpha of 0.5 gives 127.5, cut down to 127, which is 0x7F.
    EXPECT_EQ(U32(r->data + 8), 0x7F112233u);

    // Starts a second vertex and leaves its colour open. The next position is refused for that
    // reason, and so is the vertex_end further down.
    Call("vertex_position", {vb, 1, 1});
    Call("vertex_position", {vb, 2, 2});
    EXPECT_TRUE(Reported("VERTEX BUILDER: element already written, must write the whole vertex first"));
    Call("vertex_normal", {vb, 0, 0, 1});
    EXPECT_TRUE(Reported("VERTEX BUILDER: Vertex format does not contain selected type."));
    // One value where two are needed.
    Call("vertex_float2", {vb, 1});
    EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal argument count"));
    Call("vertex_end", {vb});
    // The whole report is compared, which shows that messages of earlier calls do not pile up in
    // it.
    EXPECT_EQ(calls->Report(), "Must finish writing vertex before end.");

    // Id 99 was never created. The last row relies on the refused vertex_end above: the buffer is
    // still being built and so cannot be frozen.
    const struct {
        const char* name;
        std::initializer_list<double> args;
        const char* report;
    } misuse[] = {
        {"vertex_position", {99, 0, 0}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_begin", {99, double(format)}, "Illegal vertex buffer specified"},
        {"vertex_begin", {vb, 12345}, "Illegal vertex format specified"},
        {"vertex_end", {99}, "Illegal vertex buffer specified."},
        {"vertex_get_number", {99}, "vertex_get_number: specified vertex buffer doesn't exists"},
        {"vertex_get_buffer_size", {99}, "Vertex Buffer index is out of range"},
        {"vertex_delete_buffer", {99}, "vertex_delete_buffer: Invalid vertex buffer specified"},
        {"vertex_create_buffer", {1}, "vertex_create_buffer: Illegal argument count"},
        {"vertex_submit", {99, 4, -1}, "vertex_submit: Illegal vertex buffer specified."},
        {"vertex_freeze", {99}, "vertex_freeze: Illegal vertex buffer specified."},
        {"vertex_freeze", {vb}, "vertex_freeze: must end the vertex builder first"},
    };
    for (const auto& m : misuse) {
        Call(m.name, m.args);
        EXPECT_TRUE(Reported(m.report)) << m.name << ": " << calls->Report();
    }
}

TEST_F(VertexBuffers, ColourAlphaAndArgbBytes)
{
    // A format of one colour makes each vertex four bytes, so the result of case i lies at byte 4
    // * i.
    const int32_t format = calls->Format({{5, 2}});
    const double vb = Call("vertex_create_buffer");
    Call("vertex_begin", {vb, double(format)});
    // Alpha is held between 0 and 1: 2 is stored as 0xFF and -1 as 0. The top byte of 0xFFFFFFFF
    // is dropped in favour of the alpha argument. vertex_argb brings its own alpha and swaps red
    // and blue, so 0x80112233 is stored as 0x80332211.
    const struct {
        const char* name;
        std::initializer_list<double> args;
        uint32_t stored;
    } cases[] = {
        {"vertex_colour", {vb, 0x0000FF, 0.5}, 0x7F0000FFu},
        {"vertex_color", {vb, 0x0000FF, 2}, 0xFF0000FFu},
        {"vertex_colour", {vb, 0xFFFFFFFF, -1}, 0x00FFFFFFu},
        {"vertex_argb", {vb, double(0x80112233u)}, 0x80332211u},
    };
    int i = 0;
    for (const auto& c : cases) {
        Call(c.name, c.args);
        EXPECT_EQ(U32(VertexCalls::Record(vb)->data + 4 * i), c.stored) << c.name << " case " << i;
        i++;
    }
}

TEST_F(VertexBuffers, EndTwiceLeavesNothingToSubmitAndSizesReportCapacity)
{
    const int32_t format = calls->PositionColour();
    const double vb = Filled(format, 1);
    // Filled has already ended the buffer. A second end leaves it unfit for submitting, as the
    // report below shows.
    Call("vertex_end", {vb});
    Call("vertex_submit", {vb, 4, -1});
    EXPECT_TRUE(Reported("vertex_submit: Must finish with vertex_end() before submitting."));

    // Ten bytes are asked for, but the capacity starts no lower than 256.
    const double small = Call("vertex_create_buffer_ext", {10});
    EXPECT_EQ(Call("vertex_get_buffer_size", {small}), 256);
    // Thirty vertices need 360 bytes. The 22nd would end at byte 264, past the first 256, and
    // makes the buffer grow.
    Filled(format, 30, small);
    EXPECT_EQ(Call("vertex_get_number", {small}), 30);
    // 256 grows by half plus a vertex: 396 holds the 360 bytes.
    EXPECT_EQ(Call("vertex_get_buffer_size", {small}), 396);
    // The capacity of a buffer made without a size, far above the 12 bytes its one vertex uses.
    EXPECT_EQ(Call("vertex_get_buffer_size", {vb}), 32768);
    // A size past the 32-bit range is refused without taking a slot.
    EXPECT_EQ(Call("vertex_create_buffer_ext", {-1}), -1);
    EXPECT_TRUE(Reported("vertex_create_buffer_ext: could not create vertex buffer"));
    EXPECT_EQ(Call("vertex_delete_buffer", {vb}), -1);
    EXPECT_EQ(Call("vertex_create_buffer"), vb) << "the lowest free slot is used again";
}

TEST_F(VertexBuffers, LargeListsSplitAndOtherKindsOverABatchDrawNothing)
{
    const int32_t format = calls->PositionColour();
    const double vb = Filled(format, 30000);
    GLRecorder_Clear();
    Call("vertex_submit", {vb, 4, -1});
    // Submitting only appends to the batch, so the draw call appears after the flush.
    Graphics_Flush();
    // The pieces of at most 16,384 vertices are appended to one batch: one draw call.
    EXPECT_EQ(GLRecorder_Draws(), (std::vector<std::string>{"4 0 30000"}));

    // A strip cannot be cut like a list, because its triangles share vertices across the cut.
    // 20,000 vertices exceed the 16,384 of one piece, so nothing is drawn, and no message is given
    // either.
    const double strip = Filled(format, 20000);
    GLRecorder_Clear();
    Call("vertex_submit", {strip, 5, -1});
    Graphics_Flush();
    EXPECT_EQ(g_GLRecorder.drawCalls, 0);
    EXPECT_EQ(calls->Report(), "");

    // 32-byte vertices: a request holds 18,432 by bytes, so the 16,384 vertex limit cuts the
    // pieces; they too are appended to one batch.
    const int32_t wide = calls->Format({{4, 1}, {4, 2}});
    // The source has only 64 bytes, but the _ext form takes the count as given. This makes 20,000
    // vertices without building them one by one.
    const double big = Call("vertex_create_buffer_from_buffer_ext", {Call("buffer_create", {64, 1, 1}), double(wide), 0, 20000});
    GLRecorder_Clear();
    Call("vertex_submit", {big, 1, -1});
    Graphics_Flush();
    // Kind 1 is drawn as GL points, mode 0.
    EXPECT_EQ(GLRecorder_Draws(), (std::vector<std::string>{"0 0 20000"}));

    // A format without elements has no vertices to draw.
    Call("vertex_format_begin");
    const int32_t empty = int32_t(Call("vertex_format_end"));
    const double none = Call("vertex_create_buffer_from_buffer", {Call("buffer_create", {100, 1, 1}), double(empty)});
    EXPECT_EQ(Call("vertex_get_number", {none}), 0);
    GLRecorder_Clear();
    Call("vertex_submit", {none, 4, -1});
    Graphics_Flush();
    EXPECT_EQ(g_GLRecorder.drawCalls, 0);
}

TEST_F(VertexBuffers, FrozenBuffersUploadOnceAndDrawInOneCall)
{
    const int32_t format = calls->PositionColour();
    const double vb = Filled(format, 30000);
    // Cleared before freezing, since the upload happens in vertex_freeze and not in the first
    // submit.
    GLRecorder_Clear();
    Call("vertex_freeze", {vb});
    EXPECT_EQ(GLRecorder_Count("glBufferData"), 1);
    // Just the used bytes, 30,000 vertices of 12, are uploaded and not the larger capacity.
    EXPECT_EQ(g_GLRecorder.bytesUploaded, 30000 * 12);
    // Freezing gives up the copy in memory, which is why building, copying and converting are
    // refused further down.
    EXPECT_EQ(VertexCalls::Record(vb)->data, nullptr);
    for (int frame = 0; frame < 2; frame++) Call("vertex_submit", {vb, 4, -1});
    EXPECT_EQ(GLRecorder_Count("glBufferData"), 1);
    // One call for each submit, without cutting at 16,384 vertices and without a Graphics_Flush.
    EXPECT_EQ(GLRecorder_Draws(), (std::vector<std::string>{"4 0 30000", "4 0 30000"}));
    // Every draw from the buffer object unbinds it again before client arrays are used.
    const auto binds = GLRecorder_Args("glBindBuffer");
    // Calling back() on an empty list would be undefined, so the test stops here if nothing was
    // bound.
    ASSERT_FALSE(binds.empty());
    EXPECT_EQ(binds.back(), std::to_string(GL_ARRAY_BUFFER) + " 0");

    // Each of these needs something a frozen buffer no longer offers, except the first, which
    // passes a kind that is refused with an error of its own.
    const struct {
        const char* name;
        std::initializer_list<double> args;
        const char* report;
    } refused[] = {
        {"vertex_submit", {vb, 6, -1}, "vertex_submit: Primitive type error."},
        {"vertex_freeze", {vb}, "vertex_freeze: Illegal vertex buffer specified."},
        {"vertex_begin", {vb, double(format)}, "Illegal vertex buffer specified"},
        {"vertex_position", {vb, 0, 0}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"buffer_create_from_vertex_buffer", {vb, 1, 1}, "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
        {"buffer_copy_from_vertex_buffer", {vb, 0, 1, 0, 0}, "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."},
    };
    for (const auto& r : refused) {
        const double result = Call(r.name, r.args);
        EXPECT_TRUE(Reported(r.report)) << r.name << ": " << calls->Report();
        if (std::string(r.name) == "buffer_create_from_vertex_buffer") EXPECT_EQ(result, -1);
    }

    // Lost at a graphics shutdown, the buffer object comes back empty: nothing is drawn.
    VertexBuffer_FreeAllStatic();
    GLRecorder_Clear();
    Call("vertex_submit", {vb, 4, -1});
    EXPECT_EQ(g_GLRecorder.drawCalls, 0);
    // A new buffer object is made on demand, but with the data in memory gone there is nothing to
    // fill it with.
    EXPECT_EQ(GLRecorder_Count("glGenBuffers"), 1);

    // A frozen buffer whose format was deleted draws nothing.
    const double other = Filled(format, 3);
    Call("vertex_freeze", {other});
    Call("vertex_format_delete", {double(format)});
    // This also resets the count of glDeleteBuffers, so the one expected at the end belongs to
    // vertex_delete_buffer.
    GLRecorder_Clear();
    Call("vertex_submit", {other, 4, -1});
    EXPECT_EQ(g_GLRecorder.drawCalls, 0);
    // Deleting frees the buffer object.
    Call("vertex_delete_buffer", {other});
    EXPECT_EQ(GLRecorder_Count("glDeleteBuffers"), 1);
}

TEST_F(VertexBuffers, SubmitWithoutVerticesDoesNotFlush)
{
    VertexBufferObject record{};
    ASSERT_TRUE(Graphics_CreateVertexBufferObject(&record, 16, 0, 0));
    // Leaves three vertices waiting in the batch. Any flush during the submit below would draw
    // them and empty it.
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, 3), nullptr);
    GLRecorder_Clear();
    // Submits zero vertices from the record.
    Graphics_SubmitVertexBuffer(kPrimTriangleList, 0, 0, 16, nullptr, &record);
    EXPECT_EQ(g_GLRecorder.drawCalls, 0);
    // The waiting vertices are still there, so the empty submit returned before touching the
    // batch.
    EXPECT_EQ(Graphics_BatchView().count, 3);
    Graphics_FreeVertexBuffer(&record);
    // An unregistered format id gives stride 1 with its message.
    testing::internal::CaptureStdout();
    // The message goes to standard output, which is why that is captured around this call.
    Graphics_CreateVertexBufferObject(&record, 0x1000123, 3, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Invalid vertex format: 0x1000123"), std::string::npos);
    EXPECT_EQ(record.stride, 1);
    Graphics_FreeVertexBuffer(&record);
}

TEST_F(VertexBuffers, VertexBuffersFromBinaryBuffers)
{
    const int32_t format = calls->Format({{3, 1}});   // 12 bytes
    const double buffer = Call("buffer_create", {200, 1, 1});
    Call("buffer_seek", {buffer, 0, 0});
    // Writes 0 to 24 as four-byte values, so the word at byte 4 * k reads k and shows where a copy
    // began.
    for (int i = 0; i < 25; i++) Call("buffer_write", {buffer, 5, double(i)});
    Call("buffer_resize", {buffer, 100});   // used: 100 bytes
    const double vb = Call("vertex_create_buffer_from_buffer", {buffer, double(format)});
    const VertexBuffer* r = VertexCalls::Record(vb);
    // 100 bytes hold eight whole vertices of 12, which is 96; the four bytes left over make no
    // vertex.
    EXPECT_EQ(r->vertexCount, 8);
    // The leftover bytes are copied all the same: the write offset is 100, and the word at byte 96
    // is the last value, 24.
    EXPECT_EQ(r->writeOffset, 100);
    // Raised to the same minimum of 256 as a buffer created with a small size.
    EXPECT_EQ(r->capacity, 256);
    EXPECT_EQ(U32(r->data + 96), 24u);

    // A buffer fresh from buffer_create counts all of its bytes as used.
    const double fresh = Call("vertex_create_buffer_from_buffer", {Call("buffer_create", {360, 0, 1}), double(format)});
    EXPECT_EQ(Call("vertex_get_number", {fresh}), 30);

    // The _ext form takes exactly count vertices from an offset, zero past the source.
    const double ext = Call("vertex_create_buffer_from_buffer_ext", {buffer, double(format), 88, 2});
    const VertexBuffer* e = VertexCalls::Record(ext);
    // Exactly two vertices of 12 bytes; the minimum of 256 does not apply to this form.
    EXPECT_EQ(e->capacity, 24);
    EXPECT_EQ(e->vertexCount, 2);
    EXPECT_EQ(U32(e->data), 22u);
    EXPECT_EQ(U32(e->data + 8), 24u);

    // The last two rows fail on size: a negative count, and 1e9 vertices of 12 bytes, which do not
    // fit in 32 bits.
    const struct {
        const char* name;
        std::initializer_list<double> args;
        const char* report;
    } refused[] = {
        {"vertex_create_buffer_from_buffer", {buffer}, "vertex_create_buffer_from_buffer: Illegal argument count"},
        {"vertex_create_buffer_from_buffer", {99, double(format)}, "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
        {"vertex_create_buffer_from_buffer", {buffer, 5}, "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
        {"vertex_create_buffer_from_buffer_ext", {buffer, double(format), 0, -1}, "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"},
        {"vertex_create_buffer_from_buffer_ext", {buffer, double(format), 0, 1e9}, "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(Call(c.name, c.args), -1) << c.name;
        EXPECT_TRUE(Reported(c.report)) << c.name << ": " << calls->Report();
    }
}

TEST_F(VertexBuffers, BinaryBuffersFromVertexBuffersByteForByte)
{
    const int32_t format = calls->PositionColour();
    const double vb = Filled(format, 5);
    // This pointer stays good for the whole test because nothing is written to the vertex buffer
    // after this.
    const uint8_t* source = VertexCalls::Record(vb)->data;

    const double whole = Call("buffer_create_from_vertex_buffer", {vb, 0, 1});
    IBuffer* b = Buffer_Get(int32_t(whole));
    ASSERT_NE(b, nullptr);
    // Five vertices of 12 bytes: the size follows the vertices written, not the capacity.
    ASSERT_EQ(b->size, 60);
    EXPECT_EQ(std::memcmp(b->data, source, 60), 0);

    // Ten vertices are asked for from vertex 3 on, but only 3 and 4 exist, so the count is cut to
    // two.
    const double part = Call("buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 3, 10});
    b = Buffer_Get(int32_t(part));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->size, 24) << "from vertex 3, as many as there are";
    EXPECT_EQ(std::memcmp(b->data, source + 36, 24), 0);

    const double dest = Call("buffer_create", {8, 1, 1});
    // Copies vertices 1 and 2 to offset 4. The 24 bytes end at 28, past the 8 the destination has,
    // so it must grow.
    EXPECT_EQ(Call("buffer_copy_from_vertex_buffer", {vb, 1, 2, dest, 4}), 0);
    // Fetched after the copy, because growing may move the data.
    b = Buffer_Get(int32_t(dest));
    ASSERT_EQ(b->size, 28) << "a grow buffer takes the 24 bytes at offset 4";
    EXPECT_EQ(std::memcmp(b->data + 4, source + 12, 24), 0);

    // Never begun, so it exists but holds no vertices. The refusals below tell this case apart
    // from an id that does not exist.
    const double empty = Call("vertex_create_buffer");
    // Start 5 is refused because the five vertices are numbered 0 to 4. A count of zero is refused
    // too, whereas a count that is merely too large was cut down above.
    const struct {
        const char* name;
        std::initializer_list<double> args;
        const char* report;
    } refused[] = {
        {"buffer_create_from_vertex_buffer", {99, 0, 1}, "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer", {empty, 0, 1}, "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer", {vb, 0, 0}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 0, 0}, "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 5, 1}, "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer", {99, 0, 1, dest, 0}, "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"buffer_copy_from_vertex_buffer", {empty, 0, 1, dest, 0}, "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
        {"buffer_copy_from_vertex_buffer", {vb, -1, 1, dest, 0}, "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer", {vb, 0, 1, 99, 0}, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
    };
    for (const auto& c : refused) {
        Call(c.name, c.args);
        EXPECT_TRUE(Reported(c.report)) << c.name << ": " << calls->Report();
        EXPECT_EQ(calls->Report().find("FATAL"), std::string::npos) << "conversions do not end the game";
    }
    // With its format deleted, the _ext form names the format; the plain one counts it empty.
    Call("vertex_format_delete", {double(format)});
    Call("buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 0, 1});
    EXPECT_TRUE(Reported("buffer_create_from_vertex_buffer_ext: vertex format is invalid."));
    // Without a format no vertices can be counted, so the answer is -1 with the message for an
    // empty buffer, although the bytes were written earlier.
    EXPECT_EQ(Call("buffer_create_from_vertex_buffer", {vb, 0, 1}), -1);
    EXPECT_TRUE(Reported("Can't create buffer from empty vertex buffer."));
}

}  // namespace
