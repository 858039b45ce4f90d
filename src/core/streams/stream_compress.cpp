// zlib compression of CStream data through fixed 16 KB windows, with zlib's working memory
// taken from the memory manager, and the length-prefixed compressed block of stored files.
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/streams/stream.h"

#include <algorithm>
#include <cstdint>
#include <zlib.h>

namespace {

constexpr unsigned kWindow = 16384;

voidpf ZAlloc(voidpf, uInt items, uInt size)
{
    if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
    return MemoryManager::Alloc(size_t(items) * size, __FILE__, __LINE__, true);
}

void ZFree(voidpf, voidpf block)
{
    MemoryManager::Free(block);
}

void PrepareZStream(z_stream& z)
{
    z = z_stream{};
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    z.opaque = Z_NULL;
}

} // namespace

int CStream::Deflate(CStream* destination, int level)
{
    z_stream z;
    PrepareZStream(z);
    if (deflateInit(&z, level) != Z_OK) return Z_STREAM_ERROR;

    Bytef window[kWindow];
    int result = Z_OK;
    int flush;
    do {
        const int64_t take = std::min<int64_t>(kWindow, Remaining());
        z.next_in = m_buffer + m_position;
        z.avail_in = uInt(take);
        m_position += take;
        flush = Remaining() == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = window;
            z.avail_out = kWindow;
            deflate(&z, flush);
            const int64_t have = kWindow - z.avail_out;
            if (have > 0 && destination->Write(window, have) != have) {
                result = -1;
                break;
            }
        } while (z.avail_out == 0);
    } while (result == Z_OK && flush != Z_FINISH);
    deflateEnd(&z);
    return result;
}

int CStream::Inflate(CStream* destination)
{
    z_stream z;
    PrepareZStream(z);
    if (inflateInit(&z) != Z_OK) return Z_MEM_ERROR;

    Bytef window[kWindow];
    int ret = Z_OK;
    int result = 0;
    while (ret != Z_STREAM_END) {
        const int64_t take = std::min<int64_t>(kWindow, Remaining());
        if (take == 0) {
            result = Z_DATA_ERROR;   // the input ran out before the end of the zlib stream
            break;
        }
        z.next_in = m_buffer + m_position;
        z.avail_in = uInt(take);
        m_position += take;
        do {
            z.next_out = window;
            z.avail_out = kWindow;
            ret = inflate(&z, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT || ret == Z_STREAM_ERROR) ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) {
                result = ret;
                break;
            }
            const int64_t have = kWindow - z.avail_out;
            if (have > 0 && destination->Write(window, have) != have) {
                result = -1;
                break;
            }
        } while (z.avail_out == 0 && ret != Z_STREAM_END);
        if (result != 0) break;
        // Bytes after the end of the zlib stream stay unread.
        m_position -= z.avail_in;
    }
    inflateEnd(&z);
    return result;
}

bool CStream::ZCompressStream(CStream* source)
{
    const int64_t saved = source->m_position;
    source->m_position = 0;
    CStream packed(0);
    const int rc = source->Deflate(&packed, Z_DEFAULT_COMPRESSION);
    source->m_position = saved;
    // The block carries the compressor's whole buffer: the zlib stream and the zero bytes
    // the growth left after it.
    if (rc != 0 || packed.m_size > INT32_MAX || !Reserve(4 + packed.m_size)) return false;
    WriteInteger(int32_t(packed.m_size));
    Write(packed.m_buffer, packed.m_size);
    return true;
}

CStream* CStream::ZDecompressStream()
{
    int32_t stored = 0;
    const int64_t n = ReadBlockLength(&stored);
    DebugConsole->Output("ZDecompressStream %d\n", stored);
    if (n <= 0) return nullptr;

    CStream input(0);
    input.CopyFrom(this, n, true);   // a view: the block is not copied
    input.m_position = 0;
    CStream* output = new CStream(0);
    const int rc = input.Inflate(output);
    DebugConsole->Output("Done ZDecompressStream\n");
    if (rc != 0) {
        delete output;
        return nullptr;
    }
    output->m_position = 0;
    return output;
}
