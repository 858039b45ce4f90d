// Background asset built-ins of the "Resource.." group: queries, making backgrounds from
// colours, gradients, the screen, surfaces and image files, copying, deleting and saving them.
// Optional arguments are read only when the call supplies them.
#include "assets/background.h"
#include "assets/background_table.h"
#include "assets/image_file.h"
#include "builtins/counted_args.h"
#include "builtins/resources/resource_families.h"
#include "core/system/console.h"
#include "render/images/bitmap.h"
#include "render/images/bitmap32.h"
#include "render/images/png_save.h"
#include "render/draw/screen_clear.h"
#include "render/draw/surfaces.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

#include <cerrno>
#include <memory>

namespace {

using Builtin = void (*)(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);

void F_BackgroundExists(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // The argument readers in this file take argc as well, which is how a handler can be called
    // with fewer arguments than it knows about.
    SetReal(*result, Background_Exists(ArgInt32(args, argc, 0)) ? 1.0 : 0.0);
}

void F_BackgroundName(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetValueString(result, Background_Name(ArgInt32(args, argc, 0)));
}

// The queries answering -1 for a missing background.
template <double (*Read)(const CBackground&)>
void F_BackgroundQuery(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // Read is a template argument, so each property becomes a function of its own with the Builtin
    // signature. It is called only for an existing background and needs no null test. For a flag
    // such as smooth a script sees 1, 0 or, for a missing background, -1.
    const CBackground* b = Background_Data(ArgInt32(args, argc, 0));
    SetReal(*result, b ? Read(*b) : -1.0);
}
double Width(const CBackground& b) { return b.width; }
double Height(const CBackground& b) { return b.height; }
double Transparent(const CBackground& b) { return b.transparent ? 1.0 : 0.0; }
double Smooth(const CBackground& b) { return b.smooth ? 1.0 : 0.0; }
double Preload(const CBackground& b) { return b.preload ? 1.0 : 0.0; }

void F_BackgroundSetAlphaFromBackground(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    CBackground* b = Background_Data(ArgInt32(args, argc, 0));
    const CBackground* source = Background_Data(ArgInt32(args, argc, 1));
    // Needs both backgrounds; if either is missing nothing is changed. The answer is 0 in each
    // case, so a script can't tell the difference.
    if (b && source) b->SetAlphaFromBackground(source);
    SetReal(*result, 0.0);
}

// A new background that memory refused (said; made false) is no background of the game's: the
// slot is taken back and the answer is -1, as background_add's.
void Kept(ScriptValue* result, int32_t index, bool made)
{
    // The callers have already put the new index in the result, so success needs no work. On
    // failure the index must be overwritten, as it no longer belongs to a background.
    if (made) return;
    Background_TakeBack(index);
    SetReal(*result, -1.0);
}

void F_BackgroundCreateColour(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // The first three arguments are the registered ones; preload is an optional fourth that counts
    // as true when left out.
    const int w = ArgInt32(args, argc, 0), h = ArgInt32(args, argc, 1);
    const uint32_t colour = ArgUInt32(args, argc, 2);
    const bool preload = ArgBool(args, argc, 3, true);
    // The slot comes first because CreateColour is a method of the new, still empty background.
    // Kept undoes this step if the method fails.
    const int32_t index = Background_AddEmpty();
    SetReal(*result, double(index));
    Kept(result, index, Background_Data(index)->CreateColour(w, h, colour, preload));
}

void F_BackgroundCreateGradient(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const int w = ArgInt32(args, argc, 0), h = ArgInt32(args, argc, 1);
    const uint32_t c1 = ArgUInt32(args, argc, 2), c2 = ArgUInt32(args, argc, 3);
    const int kind = ArgInt32(args, argc, 4);
    // Optional sixth argument; a call with the registered five preloads.
    const bool preload = ArgBool(args, argc, 5, true);
    const int32_t index = Background_AddEmpty();
    SetReal(*result, double(index));
    // The index is already in the result; Kept replaces it with -1 only when CreateGradient
    // returns false.
    Kept(result, index, Background_Data(index)->CreateGradient(w, h, c1, c2, kind, preload));
}

void F_BackgroundCreateFromScreen(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // The slot is added and its index answered before the arguments are counted, so a call with
    // neither 6 nor 7 of them still yields a new, empty background.
    const int32_t index = Background_AddEmpty();
    SetReal(*result, double(index));
    if (argc != 6 && argc != 7) return;
    const int x = ArgInt32(args, argc, 0), y = ArgInt32(args, argc, 1), w = ArgInt32(args, argc, 2), h = ArgInt32(args, argc, 3);
    const bool removeBack = ArgInt32(args, argc, 4) > 0, smooth = ArgInt32(args, argc, 5) > 0;
    // False when left out, unlike the other creating built-ins here, where a missing preload
    // counts as true.
    const bool preload = argc == 7 && ArgInt32(args, argc, 6) > 0;
    // A library call that succeeds need not reset errno, so an old ENOMEM could otherwise be taken
    // for a failure of the call below.
    errno = 0;
    // The bitmap is owned here and freed on return; CreateFromBitmap is lent a plain pointer that
    // it must not hold on to.
    std::unique_ptr<IBitmap> image(GR_ScreenToBitmap(x, y, w, h));
    // Three outcomes: with an image, CreateFromBitmap decides; without one and with ENOMEM, the
    // slot is taken back and the answer is -1; without one for another reason, the index stands
    // and the background remains empty. The last flag is true only for a six-argument call with
    // removeBack off.
    Kept(result, index, image ? Background_Data(index)->CreateFromBitmap(image.get(), removeBack, smooth, preload,
                                                                         argc == 6 && !removeBack)
                              : errno != ENOMEM);
}

void F_BackgroundCreateFromSurface(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // No count is checked here, unlike the screen form: seven arguments are registered and the
    // eighth, preload, defaults to true.
    const int32_t index = Background_AddEmpty();
    SetReal(*result, double(index));
    const int surface = ArgInt32(args, argc, 0);
    const int x = ArgInt32(args, argc, 1), y = ArgInt32(args, argc, 2), w = ArgInt32(args, argc, 3), h = ArgInt32(args, argc, 4);
    const bool removeBack = ArgBool(args, argc, 5), smooth = ArgBool(args, argc, 6);
    const bool preload = ArgBool(args, argc, 7, true);
    // Cleared for the same reason as in the screen form: the ENOMEM test below must see only what
    // this conversion left.
    errno = 0;
    std::unique_ptr<IBitmap> image(GR_Surface_ToBitmap(surface, x, y, w, h));
    // Same outcomes as the screen form: only a failed creation or a refusal of memory gives the
    // slot back. Here the last flag depends on removeBack alone, not on the argument count.
    Kept(result, index,
         image ? Background_Data(index)->CreateFromBitmap(image.get(), removeBack, smooth, preload, !removeBack)
               : errno != ENOMEM);
}

void F_BackgroundAdd(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const char* name = ArgString(args, argc, 0);
    const bool removeBack = ArgBool(args, argc, 1), smooth = ArgBool(args, argc, 2);
    // Background_Add supplies the index itself, so there is no empty slot to take back and Kept
    // isn't used.
    SetReal(*result, double(Background_Add(name, removeBack, smooth, ArgBool(args, argc, 3, true))));
}

void F_BackgroundReplace(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const int32_t index = ArgInt32(args, argc, 0);
    // Tested before the name and flags are read; a missing background is reported and answers 0,
    // and no slot is made for it.
    if (!Background_Exists(index)) {
        ReportScriptError("Trying to replace non-existing background.", false);
        SetReal(*result, 0.0);
        return;
    }
    const char* name = ArgString(args, argc, 1);
    const bool removeBack = ArgBool(args, argc, 2), smooth = ArgBool(args, argc, 3);
    const bool ok = Background_Replace(index, name, removeBack, smooth, ArgBool(args, argc, 4, true));
    SetReal(*result, ok ? 1.0 : 0.0);
}

// Serves background_add_background and background_replace_background: the names stay callable, but
// a call prints a line, reads no arguments and answers -1.
void F_Unsupported(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    DebugConsole->Output("unsupported function\n");
    SetReal(*result, -1.0);
}

void F_BackgroundDelete(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const int32_t index = ArgInt32(args, argc, 0);
    if (!Background_Exists(index)) {
        ReportScriptError("Trying to delete non-existing background.", false);
        SetReal(*result, 0.0);
        return;
    }
    // A 0 can mean two things: the missing background reported above, or a deletion that
    // Background_Delete turned down, which gets no report here.
    SetReal(*result, Background_Delete(index) ? 1.0 : 0.0);
}

void F_BackgroundDuplicate(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const int32_t index = ArgInt32(args, argc, 0);
    if (!Background_Exists(index)) {
        ReportScriptError("Trying to duplicate non-existing background.", false);
        // The result is a background index, so failure is -1; the 0 used by the deleting form
        // could be read as index 0.
        SetReal(*result, -1.0);
        return;
    }
    SetReal(*result, double(Background_Duplicate(index)));
}

void F_BackgroundAssign(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // Failure shows only in the report, as the answer is 0 either way.
    if (!Background_Assign(ArgInt32(args, argc, 0), ArgInt32(args, argc, 1)))
        ReportScriptError("Error assigning a background.", false);
    SetReal(*result, 0.0);
}

void F_BackgroundSave(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // Covers each way out, the successful save included, so the answer doesn't tell a script
    // whether a file was written.
    SetReal(*result, 0.0);
    const CBackground* b = Background_Data(ArgInt32(args, argc, 0));
    const char* name = ArgString(args, argc, 1);
    // A null file name gets the same report as a missing background, so the text doesn't prove
    // that the index was wrong.
    if (!b || !name) {
        ReportScriptError("Trying to save non-existing background bitmap.", false);
        return;
    }
    // A background can exist without usable pixels, for instance one left empty by a creating
    // call. GetData must not be reached then.
    if (!b->bitmap || !b->bitmap->IsValid()) {
        DebugConsole->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    // The pixels go out as PNG; the name isn't examined here for its extension.
    GR_SavePixelsAsPNG(b->bitmap->GetData(), b->bitmap->GetWidth(), b->bitmap->GetHeight(), name);
}

// One row per script name. Several names may share a function, as the color and colour spellings
// do.
struct Entry {
    const char* name;
    Builtin fn;
    // The count handed to Function_Add. Optional trailing arguments are not in it:
    // background_create_colour has 3 here although its handler also reads a fourth.
    int args;
};

// Rows are registered from top to bottom, so their order is the order of the Function_Add calls.
const Entry kBackgroundBuiltins[] = {
    {"background_name", F_BackgroundName, 1},
    {"background_exists", F_BackgroundExists, 1},
    {"background_get_name", F_BackgroundName, 1},
    {"background_get_width", F_BackgroundQuery<Width>, 1},
    {"background_get_height", F_BackgroundQuery<Height>, 1},
    {"background_get_transparent", F_BackgroundQuery<Transparent>, 1},
    {"background_get_smooth", F_BackgroundQuery<Smooth>, 1},
    {"background_get_preload", F_BackgroundQuery<Preload>, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
    {"background_create_color", F_BackgroundCreateColour, 3},
    {"background_create_colour", F_BackgroundCreateColour, 3},
    {"background_replace", F_BackgroundReplace, 4},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7},
    {"background_create_gradient", F_BackgroundCreateGradient, 5},
    {"background_add", F_BackgroundAdd, 3},
    {"background_add_background", F_Unsupported, 1},
    {"background_replace_background", F_Unsupported, 2},
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
    {"background_save", F_BackgroundSave, 2},
};

}  // namespace

void ResourceFns_RegisterBackgrounds()
{
    // A new background built-in needs only a row in the table; the same last argument, 0, goes
    // with every one.
    for (const Entry& e : kBackgroundBuiltins) Function_Add(e.name, e.fn, e.args, 0);
}
