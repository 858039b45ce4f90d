// The one FreeType library handle every TrueType face of the process shares.
#pragma once

struct FT_LibraryRec_;

// Starts FreeType on first call (an error is logged once per attempt); null when it failed.
FT_LibraryRec_* FreeType_Library();
