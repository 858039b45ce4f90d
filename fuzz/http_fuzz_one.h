// Fuzzing input for the HTTP layer without a network, shared by the libFuzzer target and the
// test that replays its corpus. The bytes are a sequence of operations on one request made as
// a transfer would see it: header and body pieces through the write callbacks, then the
// response and result codes through the completion step, then the three completions (the
// file one into a scratch save area) with their maps dropped again. A second part builds a
// header map from the input and hands its text, its "Content-Length" and a buffer body to a
// request made as http_request makes it (never started).
//
// Layout: byte 0 picks the buffer's state and the file name; then operations, each one byte
// (low 2 bits) and its data: 0 header piece (length byte, bytes), 1 body piece (two length
// bytes, bytes), 2 a body piece repeated (length byte, count byte, bytes), 3 a map entry for the
// second part (key length byte, key, value length byte, value). The last 3 bytes of the input
// are the response code (2) and the result code (1).
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builtins/files/http_builtins.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "net/http_request.h"
#include "platform/system/async_request.h"
#include "platform/files/save_area.h"

namespace http_fuzz {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string Bytes(size_t n)
    {
        n = std::min(n, size - at);
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }
};

// A scratch save area below a temporary HOME, made once.
inline void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    char home[] = "/tmp/http_fuzz_XXXXXX";
    if (mkdtemp(home))
        setenv("HOME", home, 1);
    SaveArea_SetGameName("HttpFuzz");
    GetSavePrePend();
}

inline void RunCompletion(HTTP_REQ_CONTEXT* r, AsyncCompleteFn complete, void* userData)
{
    int32_t map = -1;
    complete(r, userData, &map);
    Ds_DestroyMapAt(map);
}

inline void RunOne(const uint8_t* data, size_t size)
{
    Setup();
    if (size < 4)
        return;
    const uint8_t mode = data[0];
    const long responseCode = long(data[size - 3]) | long(data[size - 2]) << 8;
    const int resultCode = data[size - 1] % 100;
    Reader in{data + 1, size - 4};

    auto* r = new HTTP_REQ_CONTEXT_LINUX("http://127.0.0.1:9/fuzz", "GET", nullptr, kHttpBufferSize, nullptr,
                                         nullptr, nullptr, nullptr, 0);
    std::vector<std::pair<std::string, std::string>> entries;
    while (in.More()) {
        const uint8_t op = in.Byte();
        switch (op & 3) {
        case 0: {
            std::string piece = in.Bytes(in.Byte());
            HTTP_WriteHeader(piece.data(), 1, piece.size(), r);
            break;
        }
        case 1: {
            const size_t n = size_t(in.Byte()) | size_t(in.Byte()) << 8;
            std::string piece = in.Bytes(n);
            HTTP_WriteBody(piece.data(), 1, piece.size(), r);
            break;
        }
        case 2: {
            const size_t n = in.Byte();
            const int count = in.Byte();
            std::string piece = in.Bytes(n);
            for (int i = 0; i < count; ++i)
                HTTP_WriteBody(piece.data(), 1, piece.size(), r);
            break;
        }
        default: {
            std::string key = in.Bytes(in.Byte());
            std::string value = in.Bytes(in.Byte());
            entries.emplace_back(std::move(key), std::move(value));
            break;
        }
        }
    }
    HTTP_FinishTransfer(r, responseCode, resultCode);

    RunCompletion(r, Http_CompleteText, nullptr);
    // The download buffer: empty, holding bytes, or deleted before the completion.
    const int32_t buffer = Buffer_Create(mode & 1 ? 16 : 1, eBuffer_Grow, 1);
    void* target = Http_BufferTarget(buffer);
    if (mode & 2)
        Buffer_Free(buffer);
    r->userData = target;
    RunCompletion(r, Http_CompleteBuffer, target);
    Http_FreeBufferTarget(r);
    Buffer_Free(buffer);
    // The file: a plain name, one in a folder, or names the save area refuses.
    static const char* const kNames[] = {"fuzz.bin", "Sub/Fuzz.TXT", "../outside.bin", "/abs/fuzz.bin"};
    r->userData = Http_FileTarget(kNames[(mode >> 2) & 3]);
    RunCompletion(r, Http_CompleteFile, r->userData);
    Http_FreeFileTarget(r);
    HTTP_Discard(r);

    // The header map of http_request and a buffer body cut by its "Content-Length".
    int32_t map = -1;
    {
        DsMutexHold ds;
        auto* m = new CDS_Map;
        for (const auto& [key, value] : entries)
            m->AddPair(key.c_str(), 0, value.c_str());
        map = g_DsMaps.Add(m);
    }
    int32_t contentLength = -1;
    std::string headers = HttpHeaders_FromMap(map, &contentLength);
    Ds_DestroyMapAt(map);
    const std::string body = entries.empty() ? std::string() : entries.back().second;
    const int32_t length = HttpBody_BufferLength(reinterpret_cast<const uint8_t*>(body.data()),
                                                 int32_t(body.size()), contentLength);
    auto* request = new HTTP_REQ_CONTEXT_LINUX("http://127.0.0.1:9/fuzz", "PUT", headers.data(), kHttpBufferSize,
                                               nullptr, nullptr, nullptr, body.empty() ? nullptr : body.data(),
                                               length);
    HTTP_Discard(request);
}

}  // namespace http_fuzz
