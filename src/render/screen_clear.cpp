// draw_clear and the screen read-back.
#include "render/screen_clear.h"

#include "platform/window_ops.h"
#include "render/backend_states.h"
#include "render/device.h"
#include "render/gl_api.h"
#include "render/primitives.h"
#include "render/vertex_batch.h"

#include <cstring>
#include <vector>

// Clears the frame buffer and reads it back, calling Graphics_Flush before either.
// Graphics_GrabScreenRect returns a new[] array its caller must delete[], or null for an empty
// rectangle or when g_Device.present is not set; GR_GetPixel turns that null into 0.
void GR_Draw_Clear(uint32_t colour)
{
    Graphics_Flush();
    Graphics_Clear(colour, 1.0f, 0, 7);
}

void GR_Draw_ClearAlpha(uint32_t colour, double alpha) { GR_Draw_Clear(GR_ColourWithAlpha(colour, GR_AlphaToByte(alpha))); }

uint32_t* Graphics_GrabScreenRect(int x, int y, int w, int h)
{
    if (!g_Device.present || w <= 0 || h <= 0) return nullptr;
    Graphics_Flush();
    std::vector<uint32_t> rows(size_t(w) * size_t(h));
    // GL counts rows from the bottom: in a window 600 high, y 10 with h 50 starts at row 540.
    g_GL.ReadPixels(x, Window_GetHeight() - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    uint32_t* out = new uint32_t[size_t(w) * size_t(h)];
    for (int r = 0; r < h; r++)
        std::memcpy(out + size_t(r) * size_t(w), rows.data() + size_t(h - 1 - r) * size_t(w), size_t(w) * 4);
    return out;
}

uint32_t GR_GetPixel(int x, int y)
{
    uint32_t* p = Graphics_GrabScreenRect(x, y, 1, 1);
    if (!p) return 0;
    uint32_t v = p[0];
    delete[] p;
    return v;
}
