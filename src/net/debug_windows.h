// The debugger's data-structure and array windows and its data-structure edits: each reads its
// request and writes its answer; false when the request was malformed.
#pragma once

class IBuffer;
struct DebugRequest;

bool Debug_SendDataStructures(IBuffer* reply, DebugRequest& request);
bool Debug_SetDSValue(IBuffer* reply, DebugRequest& request);
bool Debug_SendArrays(IBuffer* reply, DebugRequest& request);
