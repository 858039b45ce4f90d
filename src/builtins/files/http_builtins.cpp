// http_get, http_post_string, http_get_file and http_request: each starts a transfer of the
// HTTP layer and returns its request id at once; when it ends, one of the completions here
// turns it into an asynchronous event (other, 62) with its result map.
#include "builtins/files/http_builtins.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "builtins/files/file_families.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "net/http_request.h"
#include "platform/files/save_area.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

namespace {

// Starts HTTP transfers for scripts and reports how they ended. Each script function sets its
// result to -1, checks the URL's scheme, then gives the HTTP layer a completion and replaces the
// -1 with the request id. Downloads into a buffer or file also pass a heap-allocated target and
// the function that frees it. A completion reads the finished request, hands back the result map
// through asyncLoad and returns the event number. As the game runs on in between, a buffer target
// holds an index and serial, not a pointer.
constexpr int32_t kAsyncHttp = 62;

// The buffer a download goes into, kept by index: the game may delete it meanwhile.
struct BufferTarget {
    int32_t index;
    uint64_t serial;
};

bool HasWebScheme(const char* url)
{
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// Looks only at the bytes and the transfer, not at the HTTP status: an error page that arrives
// whole with status 404 still gives 0, and a good reply with an empty body gives -1.
double Status(const HTTP_REQ_CONTEXT* r) { return r->received > 0 && !r->transferFailed ? 0.0 : -1.0; }

const char* Url(const HTTP_REQ_CONTEXT* r) { return r->url ? r->url : ""; }

void F_HttpGet(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    HTTP_TraceEnabled();
    SetReal(*result, -1);
    const char* url = GetArgString(args, 0);
    if (!HasWebScheme(url))
        return;
    SetReal(*result, HTTP_Get(url, 0, Http_CompleteText, nullptr, nullptr)->id);
}

void F_HttpPostString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    HTTP_TraceEnabled();
    SetReal(*result, -1);
    const char* url = GetArgString(args, 0);
    const char* body = GetArgString(args, 1);
    if (!HasWebScheme(url))
        return;
    SetReal(*result, HTTP_Post(url, body ? body : "", Http_CompleteText, nullptr, nullptr)->id);
}

void F_HttpGetFile(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    HTTP_TraceEnabled();
    SetReal(*result, -1);
    const char* url = GetArgString(args, 0);
    const char* name = GetArgString(args, 1);
    if (!HasWebScheme(url))
        return;
    // The target is built only once the URL has passed, so a refused URL makes no directory and
    // leaves nothing to free.
    SetReal(*result, HTTP_Get(url, 0, Http_CompleteFile, Http_FreeFileTarget, Http_FileTarget(name))->id);
}

void F_HttpRequest(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    HTTP_TraceEnabled();
    SetReal(*result, -1);
    const char* url = GetArgString(args, 0);
    const char* method = GetArgString(args, 1);
    const int32_t headerMap = GetArgInt32(args, 2);
    const bool textBody = ValueKind(args[3]) == VALUE_STRING;
    const char* text = textBody ? GetArgString(args, 3) : nullptr;
    const int32_t bufferIndex = textBody ? -1 : GetArgInt32(args, 3);
    int32_t contentLength = -1;
    std::string headers = HttpHeaders_FromMap(headerMap, &contentLength);
    if (!HasWebScheme(url))
        return;
    HTTP_REQ_CONTEXT* r = nullptr;
    IBuffer* buffer = textBody ? nullptr : Buffer_Get(bufferIndex);
    // A buffer at position 0 is where the reply goes, and no body is sent; at any other position
    // its data is the body and the reply comes back as text. Rewinding a filled buffer before the
    // call therefore turns an upload into a download.
    if (buffer && buffer->position == 0) {
        r = HTTP_Request(url, method, headers.data(), nullptr, Http_CompleteBuffer, Http_FreeBufferTarget,
                         Http_BufferTarget(bufferIndex), -1);
    } else if (buffer) {
        // The stated length counts here alone; with a text body or a download, a "Content-Length"
        // entry is taken out of the headers and then has no effect.
        const int32_t length = HttpBody_BufferLength(buffer->data, buffer->size, contentLength);
        r = HTTP_Request(url, method, headers.data(), reinterpret_cast<const char*>(buffer->data),
                         Http_CompleteText, nullptr, nullptr, length);
    } else {
        // Also reached when the index names no buffer: text is then null, and null is passed as
        // the body.
        r = HTTP_Request(url, method, headers.data(), text, Http_CompleteText, nullptr, nullptr, -1);
    }
    SetReal(*result, r->id);
}

}  // namespace

void* Http_BufferTarget(int32_t index)
{
    const IBuffer* buffer = Buffer_Get(index);
    return new BufferTarget{index, buffer ? buffer->serial : 0};
}

void Http_FreeBufferTarget(HTTP_REQ_CONTEXT* r)
{
    delete static_cast<BufferTarget*>(r->userData);
    r->userData = nullptr;
}

void* Http_FileTarget(const char* name)
{
    // A name the save area refuses keeps an empty path: nothing is written, "status" -1.
    auto* path = new std::string;
    if (!LoadSave_SavePath(*path, name)) {
        path->clear();
    } else {
        // With an error code passed in, a directory that cannot be made is not thrown as an
        // exception and the path is kept; the write at completion decides the status.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), ignored);
    }
    return path;
}

void Http_FreeFileTarget(HTTP_REQ_CONTEXT* r)
{
    delete static_cast<std::string*>(r->userData);
    r->userData = nullptr;
}

int32_t HttpHeaders_ContentLength(const char* value)
{
    if (!value)
        return -1;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(value, &end, 10);
    if (end == value || errno == ERANGE || n < 0 || n > INT32_MAX)
        return -1;
    // Trailing blanks are allowed, other text is not: "120 " gives 120, "120b" gives -1.
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end ? -1 : int32_t(n);
}

std::string HttpHeaders_FromMap(int32_t mapIndex, int32_t* contentLength)
{
    std::string text;
    *contentLength = -1;
    DsMutexHold ds;
    const CDS_Map* map = g_DsMaps.Get(mapIndex);
    if (!map)
        return text;
    map->ForEach([&](const CDS_MapEntry& e) {
        if (ValueKind(e.key) != VALUE_STRING || ValueKind(e.value) != VALUE_STRING)
            return;
        const char* key = e.key.str && e.key.str->text ? e.key.str->text : "";
        const char* value = e.value.str && e.value.str->text ? e.value.str->text : "";
        // The length of the body sent is the one libcurl states: a stated length above the
        // bytes sent would leave the server waiting for the rest.
        if (std::strcmp(key, "Content-Length") == 0)
            *contentLength = HttpHeaders_ContentLength(value);
        else
            text.append(key).append(": ").append(value).append("\r\n");
    });
    return text;
}

int32_t HttpBody_BufferLength(const uint8_t* data, int32_t size, int32_t contentLength)
{
    if (!data || size <= 0)
        return 0;
    // With a size of 100, a stated 40 gives 40 and a stated 400 gives 100; a stated 0 is honoured
    // and gives 0. Without a stated length, a first zero at offset 12 gives 12.
    if (contentLength >= 0)
        return contentLength < size ? contentLength : size;
    const void* zero = std::memchr(data, 0, size_t(size));
    return zero ? int32_t(static_cast<const uint8_t*>(zero) - data) : size;
}

int32_t Http_CompleteText(HTTP_REQ_CONTEXT* r, void*, int32_t* asyncLoad)
{
    const int32_t received = r->data && r->received > 0 ? r->received : 0;
    // strnlen stops at the first zero byte or at the received count, so the data needs no
    // terminator; a reply holding a zero is cut there.
    const std::string text(reinterpret_cast<const char*>(r->data ? r->data : reinterpret_cast<const uint8_t*>("")),
                           received > 0 ? strnlen(reinterpret_cast<const char*>(r->data), size_t(received)) : 0);
    *asyncLoad =
        DsMap_CreateWithPairsOrEnd(6, "id", double(r->id), nullptr, "url", 0.0, Url(r), "result", 0.0, text.c_str(),
                                   "http_status", double(r->httpStatus), nullptr, "response_headers",
                                   double(r->resultMap), nullptr, "status", Status(r), nullptr);
    return kAsyncHttp;
}

int32_t Http_CompleteBuffer(HTTP_REQ_CONTEXT* r, void* userData, int32_t* asyncLoad)
{
    const auto* target = static_cast<const BufferTarget*>(userData);
    IBuffer* buffer = target ? Buffer_Get(target->index) : nullptr;
    if (buffer && buffer->serial != target->serial)
        buffer = nullptr;
    double position = -1, status = -1;
    if (buffer) {
        const int32_t count = r->data && r->received > 0 ? r->received : 0;
        // Writing starts at the position the buffer has now, not the one at the request. The
        // 64-bit sum cannot overflow before the INT32_MAX test: position 10 with 5 bytes gives 15,
        // so a buffer of size 12 must grow first. If it cannot, nothing is copied and the status
        // remains -1.
        const int64_t end = int64_t(buffer->position) + count;
        if (end <= INT32_MAX && (end <= buffer->size || buffer->GrowTo(end))) {
            if (count > 0)
                std::memcpy(buffer->data + buffer->position, r->data, size_t(count));
            buffer->position = int32_t(end);
            buffer->MarkUsed(end);
            status = Status(r);
        }
        // Becomes "result": the end of the written bytes, or the unchanged position when they did
        // not fit; -1 is left for a buffer that is gone or replaced.
        position = buffer->position;
    }
    *asyncLoad = DsMap_CreateWithPairsOrEnd(
        8, "id", double(r->id), nullptr, "url", 0.0, Url(r), "result", position, nullptr, "http_status",
        double(r->httpStatus), nullptr, "response_headers", double(r->resultMap), nullptr, "contentLength",
        double(r->received), nullptr, "sizeDownloaded", double(r->received), nullptr, "status", status, nullptr);
    return kAsyncHttp;
}

int32_t Http_CompleteFile(HTTP_REQ_CONTEXT* r, void* userData, int32_t* asyncLoad)
{
    const auto* path = static_cast<const std::string*>(userData);
    // A cut-off or empty body is not written: an older file of that name stays as it was.
    const bool written = path && !path->empty() && r->data && r->received > 0 && !r->transferFailed &&
                         LoadSave_WriteFile(path->c_str(), r->data, size_t(r->received));
    *asyncLoad = DsMap_CreateWithPairsOrEnd(6, "id", double(r->id), nullptr, "url", 0.0, Url(r), "result", 0.0,
                                            path ? path->c_str() : "", "http_status", double(r->httpStatus), nullptr,
                                            "response_headers", double(r->resultMap), nullptr, "status",
                                            written ? 0.0 : -1.0, nullptr);
    return kAsyncHttp;
}

void FileFns_RegisterHttp()
{
    Function_Add("http_post_string", F_HttpPostString, 2, 0);
    Function_Add("http_get", F_HttpGet, 1, 0);
    Function_Add("http_get_file", F_HttpGetFile, 2, 0);
    Function_Add("http_request", F_HttpRequest, 4, 0);
}
