// The social network, analytics and phone-tile built-ins: fixed answers, argument checks and
// the notices of services this platform does not have.
#include "services/link_builtins.h"

#include "core/system/console.h"
#include "services/service_args.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

// Gives scripts fixed answers for social, analytics, tile and push services, so that games calling
// them keep running. The registrars bind many script names to a few shared handlers that return 0,
// -1 or a text. Only analytics_event_ext and most of the tile calls look at their arguments, and
// they do so just to report malformed ones. Handlers store their result before any check, so an
// early return still leaves a defined value, and they keep no state between calls.
SERVICE_BUILTIN(F_Zero) { SetReal(*result, 0); }
// The status query answers with a text, so a script comparing it with status names gets a value of
// the right kind.
SERVICE_BUILTIN(F_Idle) { SetValueString(result, "IDLE"); }
SERVICE_BUILTIN(F_Empty) { SetValueString(result, ""); }

SERVICE_BUILTIN(F_AnalyticsEventExt)
{
    SetReal(*result, 0);
    // Parameters come in pairs after the first argument, which is not examined. With five
    // arguments the pairs are (1, 2) and (3, 4); the bound on i + 1 keeps the second of a pair
    // inside the array.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!ArgIsString(args[i]) || !ArgIsNumber(args[i + 1])) {
            // The first bad pair ends the check, so one call raises at most one error however many
            // pairs are wrong.
            ShowError("malformed analytics parameter must be string, number pair", false);
            return;
        }
    }
}

// Shared by the checked tile calls and the unchecked ones, so both print the same line.
constexpr const char* kTileNotice = "Windows Phone functionality not supported on this platform\n";

// A well-formed tile call (one string; the cycle: one to nine arguments, the first a string)
// prints the notice, a malformed one its own message.
void TileCall(ScriptValue* result, int argc, ScriptValue* args, const char* malformed, bool cycle)
{
    SetReal(*result, 0);
    // The count is tested before args[0] is read, so a call without arguments is malformed and
    // never touches the array. For the cycle only the first argument's kind is checked: nine
    // arguments pass, ten do not.
    const bool wellFormed = (cycle ? argc >= 1 && argc <= 9 : argc == 1) && ArgIsString(args[0]);
    if (wellFormed) {
        DebugConsole->Output("%s", kTileNotice);
        return;
    }
    DebugConsole->Output("%s", malformed);
    // The cycle form also raises a script error; the one-string tiles stop at the console message.
    if (cycle)
        ReportScriptError("Illegal argument count", false);
}

// The text is joined to its neighbours as adjacent literals, so it must be a string literal:
// "title( title )" yields "incorrect arguments to winphone_tile_title( title )". The body uses the
// parameter names that SERVICE_BUILTIN declares.
#define TILE(fn, text, cycle) \
    SERVICE_BUILTIN(fn) { TileCall(result, argc, args, "incorrect arguments to winphone_tile_" text "\n", cycle); }

// For tile names whose arguments are not checked, such as the count and the background colour.
SERVICE_BUILTIN(F_TileNotice)
{
    SetReal(*result, 0);
    DebugConsole->Output("%s", kTileNotice);
}
// Each text continues the script name after "winphone_tile_" and shows the expected arguments, so
// it has to stay in step with the name registered below.
TILE(F_Tile_title, "title( title )", false)
TILE(F_Tile_back_title, "back_title( title )", false)
TILE(F_Tile_back_content, "back_content( content )", false)
TILE(F_Tile_back_content_wide, "back_content_wide( content )", false)
TILE(F_Tile_front_image, "front_image( filename )", false)
TILE(F_Tile_front_image_small, "front_image_small( filename )", false)
TILE(F_Tile_front_image_wide, "front_image_wide( filename )", false)
TILE(F_Tile_back_image, "back_image( filename )", false)
TILE(F_Tile_back_image_wide, "back_image_wide( filename )", false)
TILE(F_Tile_icon_image, "icon_image( filename )", false)
TILE(F_Tile_small_icon_image, "small_icon_image( filename )", false)
TILE(F_Tile_cycle_images, "cycle_images( filename1, filename2, ... up to filename9 )", true)
TILE(F_Tile_small_background_image, "small_background_image( filename )", false)

SERVICE_BUILTIN(F_Push)
{
    SetReal(*result, 0);
    DebugConsole->Output("Push notification functionality not supported on this platform\n");
}
// Used by the push queries and the cancel call, which answer without printing a notice.
SERVICE_BUILTIN(F_MinusOne) { SetReal(*result, -1); }

}  // namespace

void Services_RegisterSessionKey() { Function_Add("Quon_GetSessionKey", F_Zero, 0, 0); }

void Services_RegisterSocial()
{
    // Handlers are chosen by result kind: the status, the user id and the access token give
    // strings, the remaining names the real 0.
    Function_Add("facebook_init", F_Zero, 0, 0);
    Function_Add("facebook_login", F_Zero, 2, 0);
    Function_Add("facebook_status", F_Idle, 0, 0);
    Function_Add("facebook_graph_request", F_Zero, 4, 0);
    Function_Add("facebook_dialog", F_Zero, 3, 0);
    Function_Add("facebook_logout", F_Zero, 0, 0);
    Function_Add("facebook_user_id", F_Empty, 0, 0);
    Function_Add("facebook_accesstoken", F_Empty, 0, 0);
    Function_Add("facebook_launch_offerwall", F_Zero, 1, 0);
    Function_Add("facebook_post_message", F_Zero, 7, 0);
    Function_Add("facebook_send_invite", F_Zero, 5, 0);
    Function_Add("facebook_check_permission", F_Zero, 1, 0);
    Function_Add("facebook_request_read_permissions", F_Zero, 1, 0);
    Function_Add("facebook_request_publish_permissions", F_Zero, 1, 0);
}

void Services_RegisterAnalyticsAndTiles()
{
    Function_Add("analytics_event", F_Zero, 1, 0);
    // Registered with -1 in place of a count, like the image cycle below, because both handlers
    // accept a varying number of arguments and read argc themselves.
    Function_Add("analytics_event_ext", F_AnalyticsEventExt, -1, 0);
    Function_Add("winphone_tile_title", F_Tile_title, 1, 0);
    Function_Add("winphone_tile_count", F_TileNotice, 1, 0);
    Function_Add("winphone_tile_back_title", F_Tile_back_title, 1, 0);
    Function_Add("winphone_tile_back_content", F_Tile_back_content, 1, 0);
    Function_Add("winphone_tile_back_content_wide", F_Tile_back_content_wide, 1, 0);
    Function_Add("winphone_tile_front_image", F_Tile_front_image, 1, 0);
    Function_Add("winphone_tile_front_image_small", F_Tile_front_image_small, 1, 0);
    Function_Add("winphone_tile_front_image_wide", F_Tile_front_image_wide, 1, 0);
    Function_Add("winphone_tile_back_image", F_Tile_back_image, 1, 0);
    Function_Add("winphone_tile_back_image_wide", F_Tile_back_image_wide, 1, 0);
    // Both spellings share one handler, so they behave alike.
    Function_Add("winphone_tile_background_color", F_TileNotice, 1, 0);
    Function_Add("winphone_tile_background_colour", F_TileNotice, 1, 0);
    Function_Add("winphone_tile_icon_image", F_Tile_icon_image, 1, 0);
    Function_Add("winphone_tile_small_icon_image", F_Tile_small_icon_image, 1, 0);
    Function_Add("winphone_tile_wide_content", F_TileNotice, 2, 0);
    Function_Add("winphone_tile_cycle_images", F_Tile_cycle_images, -1, 0);
    Function_Add("winphone_tile_small_background_image", F_Tile_small_background_image, 1, 0);
}

void Services_RegisterExtensionPlaceholders()
{
    // One placeholder for each result kind, a real and a string, built on the same handlers as the
    // social names.
    Function_Add("extension_stubfunc_real", F_Zero, 0, 0);
    Function_Add("extension_stubfunc_string", F_Empty, 0, 0);
}

void InitPushFunctions()
{
    LoaderConsole->Output("InitPushFunctions...");
    // Only the call that would schedule a notification prints the notice, and it returns 0 rather
    // than -1.
    Function_Add("push_local_notification", F_Push, 4, 0);
    Function_Add("push_get_first_local_notification", F_MinusOne, 1, 0);
    Function_Add("push_get_next_local_notification", F_MinusOne, 1, 0);
    Function_Add("push_cancel_local_notification", F_MinusOne, 1, 0);
}
