// One game step: the event phases in their fixed order (begin step, timelines, alarms,
// input, step, movement, boundaries, asynchronous events, collisions, end step), the removal
// of destroyed instances, drawing and scrolling. After every phase the instance changes the
// phase queued are applied, and the step stops as soon as a room change is pending.
#pragma once

class CInstance;

void DoAStep();
// Applies the pending activation, object and depth changes.
void UpdateActiveLists();
// Advances the instance's image index, wrapping it once into the sprite's frames with an
// "Animation End" event.
void CInstance_Animate(CInstance* instance);
