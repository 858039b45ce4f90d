// The default camera shown over one room rectangle. Room drawing and the render-target stack
// of version-2 games call SetViewArea whenever what is drawn changes; the last 16 2D view
// cameras are kept so that a rectangle seen before is copied instead of rebuilt.
#pragma once

class CCamera;

// Points the default camera at the rectangle (x, y, width, height) turned by angle degrees,
// makes it the active camera and applies it. Without a default camera nothing happens.
void SetViewArea(float x, float y, float width, float height, float angle);

// A cached 2D camera with those five view values (each within 0.00001), or null.
CCamera* ViewCameraCache_Find(float x, float y, float width, float height, float angle);

// Empties the cache (a new game, tests).
void ViewCameraCache_Clear();
