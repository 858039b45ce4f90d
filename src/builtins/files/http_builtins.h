// The HTTP built-ins' pieces that tests and the fuzz target reach: the header text made from
// a ds_map, the length of a buffer body, and the three completions (text, buffer, file),
// each building its result map and answering the event subtype 62.
#pragma once

#include <cstdint>
#include <string>

class HTTP_REQ_CONTEXT;

// "Name: value\r\n" for every entry of the map whose key and value are texts, in the map's
// order; the "Content-Length" entry is not sent as written but gives *contentLength (-1
// without one, or when its value is no decimal number from 0 to INT32_MAX). A map index
// naming no map gives no text.
std::string HttpHeaders_FromMap(int32_t mapIndex, int32_t* contentLength);
int32_t HttpHeaders_ContentLength(const char* value);

// Bytes of a buffer sent as a body: the stated length cut to the buffer's size, or without
// one (negative) the bytes up to the first zero, never past the size.
int32_t HttpBody_BufferLength(const uint8_t* data, int32_t size, int32_t contentLength);

// The user data of a download into the buffer at the index (kept by index and checked at
// completion, as the game may delete the buffer meanwhile), and its clean-up.
void* Http_BufferTarget(int32_t index);
void Http_FreeBufferTarget(HTTP_REQ_CONTEXT* request);
// The user data of a download into the save-area file of the name, its directory made; a name
// the save area refuses keeps an empty path (nothing is written). And its clean-up.
void* Http_FileTarget(const char* name);
void Http_FreeFileTarget(HTTP_REQ_CONTEXT* request);

// Completions: "id", "url", "result", "http_status", "response_headers", then "status" (text
// and file) or "contentLength", "sizeDownloaded" and "status" (buffer). "status" is 0 only
// when bytes arrived and the transfer did not fail (and, for a file, it was written).
int32_t Http_CompleteText(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
int32_t Http_CompleteBuffer(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
int32_t Http_CompleteFile(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
