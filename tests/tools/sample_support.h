// A description that uses every statement of the mkgame format, shared by the tools tests.
#pragma once

extern const char* const kSampleGame;
