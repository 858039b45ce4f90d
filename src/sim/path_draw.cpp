// Drawing a path (draw_path): a line strip of points a quarter of a pixel's count apart along
// the path, in the draw colour at the drawing depth.
#include <cmath>

#include "render/threed/d3d_state.h"
#include "render/state/graphics_frame.h"
#include "render/draw/primitives.h"
#include "render/backend/vertex_batch.h"
#include "sim/path.h"

void CPath::Draw(float x, float y, bool absolute) const
{
    float sx, sy, ss;
    GetPosition(0.0f, &sx, &sy, &ss);
    const float ox = absolute ? x : x - sx;
    const float oy = absolute ? y : y - sy;
    const double rounded = std::nearbyint(double(m_length) * 0.25);
    if (!(rounded >= 1.0) || rounded > double(kBatchMaxVertices))
        return;
    int n = int(rounded);
    if (m_closed)
        ++n;
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimLineStrip, GR_WhiteTexture(), kFormatColour, n));
    if (v == nullptr)
        return;
    const uint32_t colour = GR_ColourWithAlpha(GR_GetDrawColour(), GR_AlphaToByte(GR_GetDrawAlpha()));
    const float step = 1.0f / float(n);
    float p = 0.0f;
    for (int i = 0; i < n; ++i) {
        float px, py, ps;
        GetPosition(p, &px, &py, &ps);
        v[i] = ColourVertex{px + ox, py + oy, g_D3D.depth2D, colour};
        p += step;
    }
}
