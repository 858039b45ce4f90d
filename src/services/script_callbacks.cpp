// The script-callback queue: items under the recursive mutex "comsbslcallbacks", held for the
// whole drain so that a call posted by a running callback joins the same drain. The drain
// ends: a call posted while a call posted during the drain runs waits for the next one
// (stamp_walk.h), so a callback that posts itself again cannot keep the frame going.
#include "services/script_callbacks.h"

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "core/containers/stamp_walk.h"
#include "core/system/mutex.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/debug/error_report.h"
#include "vm/code/script.h"
#include "vm/debug/vm_error.h"

namespace {

struct Item {
    bool isText = false;
    double real = 0;
    std::string text;
    int64_t made = 0;   // s_stamp when it was queued
};

int64_t s_stamp = 0;   // the items' creation-stamp counter, guarded by the mutex

CMutex& Mutex()
{
    static CMutex m("comsbslcallbacks");
    return m;
}

std::deque<Item>& Queue()
{
    static std::deque<Item> q;
    return q;
}

struct Hold {
    Hold() { Mutex().Lock(); }
    ~Hold() { Mutex().Unlock(); }
};

bool Pop(Item* out)
{
    std::deque<Item>& q = Queue();
    if (q.empty())
        return false;
    *out = std::move(q.front());
    q.pop_front();
    return true;
}

// The count item: a real between 0 and the items left, else only the items present are taken.
int32_t ArgumentCount(const Item& item)
{
    const double left = double(Queue().size());
    if (item.isText || !(item.real >= 0))
        return int32_t(left);
    return int32_t(item.real < left ? item.real : left);
}

void RunOne(int32_t script)
{
    Item countItem;
    const int32_t n = Pop(&countItem) ? ArgumentCount(countItem) : 0;
    std::vector<ScriptValue> values(static_cast<size_t>(n));
    for (ScriptValue& v : values) {
        Item a;
        Pop(&a);
        if (a.isText)
            InitValueString(&v, a.text.c_str());
        else
            SetReal(v, a.real);
    }
    const ScriptArguments passed = {n, values.data()};
    ScriptValue result;
    SetReal(result, 0);
    // The run consumes the arguments.
    Script_Perform(script, nullptr, nullptr, n, &result, &passed);
    ReleaseValue(result);
    if (g_ErrorPending && g_LastErrorText != nullptr && g_LastErrorText->text != nullptr)
        ReportScriptError(g_LastErrorText->text, false);
}

}  // namespace

void ScriptCallbackQueue_PostItem(double real, const char* text)
{
    Hold hold;
    Item item;
    item.made = s_stamp;
    if (text) {
        item.isText = true;
        item.text = text;
    } else {
        item.real = real;
    }
    Queue().push_back(std::move(item));
}

void ScriptCallbackQueue_Post(int32_t script, int32_t argc, const ScriptValue* args)
{
    Hold hold;
    if (argc < 0)
        argc = 0;
    ScriptCallbackQueue_PostItem(script, nullptr);
    ScriptCallbackQueue_PostItem(argc, nullptr);
    for (int32_t i = 0; i < argc; ++i) {
        if (ValueKind(args[i]) == VALUE_STRING) {
            const RefCountedString* s = args[i].str;
            ScriptCallbackQueue_PostItem(0, s && s->text ? s->text : "");
        } else {
            ScriptCallbackQueue_PostItem(GetValueReal(const_cast<ScriptValue*>(&args[i])), nullptr);
        }
    }
}

void ScriptCallbackQueue_Run()
{
    Hold hold;
    StampWalk walk(&s_stamp);
    std::deque<Item>& q = Queue();
    // Calls are queued in order, so once one must wait every call behind it was queued later,
    // also during a call posted in this drain: they all wait, in order.
    while (!q.empty() && walk.Admits(q.front().made)) {
        const Item& front = q.front();
        if (front.isText || !(front.real >= 0) || front.real > double(INT32_MAX)) {
            q.pop_front();
            continue;
        }
        const int32_t script = int32_t(front.real);
        if (!walk.VisitMadeAt(front.made, [&] {
                q.pop_front();
                RunOne(script);
            }))
            break;
    }
}

void ScriptCallbackQueue_Free()
{
    Hold hold;
    Queue().clear();
}
