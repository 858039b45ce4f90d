// The virtual-key built-ins (each under its Quon_ name and its alias): add, delete, show and
// hide an on-screen key by handle (slot + 1).
#pragma once

struct ScriptValue;
class CInstance;

void F_VirtualKeyAdd(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_VirtualKeyDelete(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_VirtualKeyShow(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_VirtualKeyHide(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);

// The "virtual keys" family of the platform services: the four pairs in table order.
void Services_RegisterVirtualKeys();
