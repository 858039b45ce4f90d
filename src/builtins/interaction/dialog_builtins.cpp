// Dialog, message and splash built-ins: the modal message box, question and prompts, their
// asynchronous forms, show_error, and the older dialog, menu, file-chooser and splash
// functions this platform answers with fixed results.
#include "builtins/interaction/interaction_families.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/text/text.h"
#include "net/debug_server.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/input_query.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/values/c_number.h"
#include "vm/debug/error_report.h"
#include "vm/values/value_text.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop.h"
#include "world/run/main_loop_hooks.h"
#include "world/run/startup.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A dialog's caption: the game's display name.
const char* Caption() { return g_GameHeader.displayName ? g_GameHeader.displayName : ""; }


// The text a dialog shows for any value: its text, with '#' line breaks in older games.
class DisplayText {
public:
    // Starts with a 16-byte heap block holding an empty string, appends the argument's text and
    // then converts the line breaks. A missing argument leaves the empty string, so c_str() can be
    // passed on without a null test.
    DisplayText(int argc, ScriptValue* args, int i)
    {
        m_buffer.data = static_cast<char*>(MEMORY_ALLOC_OR_END(16));
        // The terminator has to be in place before anything else runs, because with a missing
        // argument ConvertHashNewlines reads this block directly.
        m_buffer.data[0] = '\0';
        m_buffer.length = 0;
        // Must state the size allocated above, since the buffer struct is all that AppendValueText
        // is given to work with.
        m_buffer.capacity = 16;
        if (i < argc)
            AppendValueText(&m_buffer, &args[i]);
        // Runs once the text is complete and takes the pointer from m_buffer again, since
        // appending is handed the whole struct and can replace the block.
        ConvertHashNewlines(m_buffer.data);
    }
    // A pointer taken from c_str() is valid only as long as this object lives.
    ~DisplayText() { MEMORY_FREE(m_buffer.data); }
    // Copying is switched off because two objects would otherwise free the same block.
    DisplayText(const DisplayText&) = delete;
    DisplayText& operator=(const DisplayText&) = delete;
    const char* c_str() const { return m_buffer.data; }

private:
    ValueTextBuffer m_buffer;
};

// Null means that the script left the argument out. The prompts and show_error put an empty string
// in its place, while the login query passes the null on.
const char* StringArg(int argc, ScriptValue* args, int i) { return i < argc ? GetArgString(args, i) : nullptr; }

// While a modal dialog blocks the main thread, a connected debugger is told so (a tag) and kept
// serviced by the debugger's poll thread.
struct DebuggerDialogScope {
    // The connection is sampled once, before the constructor body runs. The destructor therefore
    // stops the poll thread exactly when the constructor started it, even if the debugger connects
    // or drops while the dialog is open.
    bool polling = Debug_IsConnected();
    DebuggerDialogScope()
    {
        if (!polling)
            return;
        // Only the tag depends on the debug server's version; the poll thread is started in both
        // cases.
        if (g_DebugServer.version2)
            Debug_AddTag(1, "Show modal dialog");
        Debug_StartPollThread();
    }
    ~DebuggerDialogScope()
    {
        if (polling)
            Debug_StopPollThread();
    }
    // A copy would stop the poll thread a second time.
    DebuggerDialogScope(const DebuggerDialogScope&) = delete;
    DebuggerDialogScope& operator=(const DebuggerDialogScope&) = delete;
};

void F_ShowMessage(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // The text is built before the debugger scope opens, and the inner braces end that scope as
    // soon as the dialog returns, ahead of the input clearing.
    DisplayText text(argc, args, 0);
    {
        DebuggerDialogScope debugger;
        ShowMessage(text.c_str());
    }
    // Called after the dialog has closed, so that it also covers input which arrived while the
    // dialog was open.
    Interaction_ClearInput();
    SetReal(*r, 0.0);
}

void F_ShowQuestion(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    DisplayText text(argc, args, 0);
    // Declared outside the braces so that the answer outlives the debugger scope.
    int answer;
    {
        DebuggerDialogScope debugger;
        answer = Dialog_ShowQuestion(Caption(), text.c_str());
    }
    SetReal(*r, answer ? 1.0 : 0.0);
    Interaction_ClearInput();
}

// The modal prompt of get_string and get_integer: the edit field's text when it closed.
std::string Prompt(int argc, ScriptValue* args)
{
    // The default goes through DisplayText, so a number is accepted and turned into text, while
    // the prompt is read as a string argument.
    DisplayText defaultText(argc, args, 1);
    const char* prompt = StringArg(argc, args, 0);
    std::string answer;
    // Opened after the arguments have been read and closed on return, so the poll thread runs only
    // around the dialog.
    DebuggerDialogScope debugger;
    Dialog_GetString(Caption(), prompt ? prompt : "", defaultText.c_str(), answer);
    return answer;
}

void F_GetString(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const std::string answer = Prompt(argc, args);
    SetValueString(r, answer.c_str());
    Interaction_ClearInput();
}

void F_GetInteger(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const std::string answer = Prompt(argc, args);
    // The text is parsed as a floating-point number and not rounded afterwards, so an entry of 2.5
    // keeps its fraction.
    SetReal(*r, CNumber_Strtod(answer.c_str(), nullptr));
    Interaction_ClearInput();
}

void F_ShowMessageAsync(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    DisplayText text(argc, args, 0);
    // The script receives the number that InputQuery returns, not the player's reaction. There is
    // no debugger scope, because that is meant for modal dialogs that block the main thread.
    SetReal(*r, InputQuery_ShowMessageAsync(Caption(), text.c_str()));
    Interaction_ClearInput();
}

void F_ShowQuestionAsync(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    DisplayText text(argc, args, 0);
    SetReal(*r, InputQuery_ShowQuestionAsync(Caption(), text.c_str()));
    Interaction_ClearInput();
}

void F_GetStringAsync(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    DisplayText defaultText(argc, args, 1);
    const char* prompt = StringArg(argc, args, 0);
    // One function stands behind both get_string_async and get_integer_async, so the two names
    // start the same kind of query.
    SetReal(*r, InputQuery_GetStringAsync(Caption(), prompt ? prompt : "", defaultText.c_str()));
}

void F_GetLoginAsync(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const char* user = StringArg(argc, args, 0);
    const char* password = StringArg(argc, args, 1);
    SetReal(*r, InputQuery_GetLoginAsync(user, password));
}

void F_ShowError(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const char* message = StringArg(argc, args, 0);
    // With fewer than two arguments abort is false, and the short circuit keeps argument 1 from
    // being read.
    const bool abort = argc > 1 && GetArgBool(args, 1);
    ReportScriptError(message ? message : "", abort);
    Run_DebugTag(1, "Show error");
    SetReal(*r, 0.0);
}

void F_Nothing(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}

// The splash and show functions: the back ends show nothing and succeed.
void F_ShowSplash(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*)
{
    Interaction_ClearInput();
    SetReal(*r, 0.0);
}

// The file choosers: no name is ever chosen here.
void F_EmptyStringClear(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*)
{
    SetValueString(r, "");
    Interaction_ClearInput();
}

// The functions answered with a console line and a fixed result.
struct FixedAnswer {
    const char* name;
    int32_t argc;
    const char* line;
    double result;     // NaN: the empty string
    // Whether F_Fixed also clears the input after storing the answer.
    bool clearsInput;
};

// A NaN marks the rows whose answer is text, so one column of doubles can describe both kinds of
// result.
constexpr double kEmpty = __builtin_nan("");

// The registrars pick rows by position: 0 to 1, 2 to 15, 16, and 17 to 18. A row inserted or
// removed shifts the later ones, so those ranges must be changed along with it.
constexpr FixedAnswer kFixed[] = {
    {"show_info", 0, "show_info(str) not supported\n", 0, true},
    {"load_info", 1, "load_info(str) not supported\n", 0, false},
    {"show_message_ext", 4, "show_message_ext(str,but1,but2,but3) not impleneted\n", 1, true},
    {"message_background", 1, "message_background(back) not impleneted\n", 0, false},
    {"message_button", 1, "message_button(spr) not impleneted\n", 0, false},
    {"message_alpha", 1, "message_alpha(alpha) not impleneted\n", 0, false},
    {"message_text_font", 4, "message_text_font(name,size,color,style) not impleneted\n", 0, false},
    {"message_button_font", 4, "message_button_font(name,size,color,style) not impleneted\n", 0, false},
    {"message_input_font", 4, "message_input_font(name,size,color,style) not impleneted\n", 0, false},
    {"message_mouse_color", 1, "message_mouse_color(col) not impleneted\n", 0, false},
    {"message_input_color", 1, "message_input_color(col) not impleneted\n", 0, false},
    {"message_position", 2, "message_position(x,y) not impleneted\n", 0, false},
    {"message_size", 2, "message_size(w,h)not impleneted\n", 0, false},
    {"message_caption", 2, "message_caption(show,str) not impleneted\n", 0, false},
    {"show_menu", 2, "show_menu(str,default) not implemented.\n", 0, true},
    {"show_menu_pos", 4, "show_menu_pos(X,Y,str,default) not implemented.\n", 0, true},
    {"get_color", 1, "get_color(def) is not implemented\n", 0, true},
    {"get_directory", 1, "get_directory(dname) not implemented.\n", kEmpty, true},
    {"get_directory_alt", 2, "get_directory_alt(capt,root) not implemented.\n", kEmpty, true},
};

template <int I>
void F_Fixed(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*)
{
    // A built-in is not told under which name it was called, so each row has its own instantiation
    // with its index fixed at compile time.
    const FixedAnswer& a = kFixed[I];
    DebugConsole->Output("%s", a.line);
    // Only a NaN differs from itself, so this picks the kEmpty rows. Compiler options that assume
    // there are no NaNs would break the test.
    if (a.result != a.result)
        SetValueString(r, "");
    else
        SetReal(*r, a.result);
    if (a.clearsInput)
        Interaction_ClearInput();
}

// Registers entries [first, last] of the table.
template <int First, int Last>
void AddFixed()
{
    // Registers row First and then recurses at compile time up to and including Last: AddFixed<0,
    // 1> adds show_info, then load_info. First must not be greater than Last.
    Function_Add(kFixed[First].name, F_Fixed<First>, kFixed[First].argc, 0);
    // The constexpr is required: with a plain if, the compiler would instantiate the next step
    // even at Last, and the recursion would not end.
    if constexpr (First < Last)
        AddFixed<First + 1, Last>();
}

}  // namespace

void Interaction_ClearInput()
{
    // The hook is optional; as long as none is installed, the call does nothing.
    if (g_GameLoopHooks.clearInput)
        g_GameLoopHooks.clearInput();
}

void InteractionFns_RegisterShow()
{
    static const char* const kSplashFlags[] = {
        "splash_set_caption", "splash_set_fullscreen", "splash_set_border",    "splash_set_adapt",
        "splash_set_top",     "splash_set_main",       "splash_set_cursor",    "splash_set_interrupt",
        "splash_set_stop_key", "splash_set_stop_mouse",
    };
    // These ten setters take one argument and share F_Nothing, which leaves the result untouched.
    for (const char* name : kSplashFlags)
        Function_Add(name, F_Nothing, 1, 0);
    Function_Add("splash_set_size", F_Nothing, 2, 0);
    Function_Add("splash_set_color", F_Nothing, 1, 0);
    Function_Add("splash_set_scale", F_Nothing, 1, 0);
    Function_Add("splash_show_video", F_ShowSplash, 2, 0);
    Function_Add("splash_show_image", F_ShowSplash, 2, 0);
    Function_Add("splash_show_text", F_ShowSplash, 2, 0);
    Function_Add("show_video", F_ShowSplash, 3, 0);
    Function_Add("show_image", F_ShowSplash, 3, 0);
    Function_Add("show_text", F_ShowSplash, 4, 0);
    Function_Add("show_message", F_ShowMessage, 1, 0);
    Function_Add("show_question", F_ShowQuestion, 1, 0);
    Function_Add("show_message_async", F_ShowMessageAsync, 1, 0);
    Function_Add("show_question_async", F_ShowQuestionAsync, 1, 0);
    Function_Add("show_error", F_ShowError, 2, 0);
    AddFixed<0, 1>();   // show_info, load_info
}

void InteractionFns_RegisterMessages()
{
    // The table ranges are interleaved with the other registrations to keep the group's fixed
    // order of names, so these calls must not be regrouped.
    AddFixed<2, 15>();   // show_message_ext, the eleven settings, show_menu, show_menu_pos
    Function_Add("get_string", F_GetString, 2, 0);
    Function_Add("get_integer", F_GetInteger, 2, 0);
    Function_Add("get_string_async", F_GetStringAsync, 2, 0);
    Function_Add("get_integer_async", F_GetStringAsync, 2, 0);
    Function_Add("get_login_async", F_GetLoginAsync, 2, 0);
    AddFixed<16, 16>();   // get_color
    Function_Add("get_open_filename", F_EmptyStringClear, 2, 0);
    Function_Add("get_save_filename", F_EmptyStringClear, 2, 0);
    Function_Add("get_open_filename_ext", F_EmptyStringClear, 4, 0);
    Function_Add("get_save_filename_ext", F_EmptyStringClear, 4, 0);
    AddFixed<17, 18>();   // get_directory, get_directory_alt
}
