// FreeType is started once and kept for the process: faces of fonts made later share it.
#include "assets/freetype_library.h"

#include "core/memory/foreign_memory.h"
#include "core/system/console.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {
FT_Library s_library;
}

FT_LibraryRec_* FreeType_Library()
{
    if (!s_library) {
        const FT_Error e = CallForeign(FT_Init_FreeType, &s_library);
        if (e) {
            DebugConsole->Output("Error while initialising FreeType %d\n", int(e));
            s_library = nullptr;
        }
    }
    return s_library;
}
