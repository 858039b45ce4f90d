// The empty world the interpreter sees before the game world installs itself.
#include "vm/links/world_link.h"

namespace {

QNObjectBase* NoInstance() { return nullptr; }
QNObjectBase* NoInstanceOf(int32_t) { return nullptr; }
int32_t VisitNone(int32_t, void (*)(QNObjectBase*, void*), void*) { return 0; }
const char* NoName(int32_t) { return nullptr; }
int32_t NoObjectIndex(QNObjectBase*) { return -1; }
void NoRoom(void (*)(QNObjectBase*, void*), void*) {}
bool Active(QNObjectBase*) { return true; }

} // namespace

VMWorldLink g_VMWorld = {NoInstance, NoInstanceOf, VisitNone, NoInstanceOf, NoName, NoObjectIndex, NoRoom, Active};
