// Moving one instance by rule rather than by its speed: onto a grid, round the room, towards a
// point, in unit steps up to or out of contact with other instances, and bouncing off them.
// "all" selects the test against every instance (place_empty) instead of solid ones
// (place_free).
#pragma once

#include <cstdint>

class CInstance;

void Command_MoveSnap(CInstance* self, float hsnap, float vsnap);
// Wraps an instance that moved past an edge round to the other side, by the room's size plus
// its sprite's scaled size.
void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
// Up to maximum unit steps (1,000 when the maximum is 0 or less) in the direction: to contact
// (nothing when self is not free where it stands), or out of contact.
void Command_MoveContact(CInstance* self, float direction, float maximum, bool all);
void Command_MoveOutside(CInstance* self, float direction, float maximum, bool all);
// Turns the motion away from what self meets or would meet next step.
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
