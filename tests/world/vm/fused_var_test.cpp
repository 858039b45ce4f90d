// A variable changed by a constant and stored back (n += 1 and its relatives) gives in one
// dispatch what the plain instructions give: each program runs through the prepared handlers
// and again through the debugger's loop, which dispatches every instruction on its own;
// results, variables and error reports must agree.
#include "world/vm/vm_support.h"

namespace {

class FusedVarTest : public VmTest {};

struct Scope {
    const char* name;   // the variable, with X for the name
    const char* push;   // the instruction that reads it
    bool withOther;
};

const Scope kScopes[] = {
    {"local.n", "push.l.v local.n", true},
    {"self.n", "push.v self.n", true},
    {"other.n", "push.v other.n", true},
    {"other.n", "push.v other.n", false},   // no other: the read fails
    {"global.n", "push.v global.n", true},
    {"global.n", "push.g.v global.n", true},
    // A slot beyond the frame's cells: the locals are an object.
    {"local.#105000", "push.l.v local.#105000", true},
};

// A statement changing s's variable, at index 1 (after a branch to the code that stores the
// start value and comes back), then the variable returned.
std::string Program(const Scope& s, const char* start, const char* change)
{
    std::string text = std::string(".locals n\nb setup\nstmt:\n") + s.push + "\n" + change + "\npop.v.v " + s.name +
                       "\n" + s.push + "\nret.v\nsetup:\n" + start + "\nb stmt\n";
    for (size_t at; (at = text.find('X')) != std::string::npos;)
        text.replace(at, 1, s.name);
    return text;
}

// Every shape of the constant and operator, on every scope, with reals at the edges (-0.0,
// NaN, overflow) and the kinds the form leaves to the plain instructions: a string, an int64 at
// its top, an array, undefined, an unset variable.
TEST_F(FusedVarTest, StatementsAgreeWithThePlainInstructions)
{
    const char* starts[] = {
        "push.d 5\npop.v.d X",
        "push.d -0\npop.v.d X",
        "push.d 0\npush.d 0\ndiv.d.d\npop.v.d X",
        "push.d 1.5e308\npop.v.d X",
        "push.s \"a\"\npop.v.s X",
        "push.l 9223372036854775807\npop.v.l X",
        "push.i 1\npush.i.i 0\npop.v.i X[]",
        "call.i test_undefined 0\npop.v.v X",
        "",
    };
    const char* changes[] = {
        "push.i 1\nconv.i.v\nadd.v.v", "push.e 1\nadd.i.v",        "push.i 3\nsub.i.v",
        "push.i -2\nconv.i.v\nmul.v.v", "push.d 0.5\nconv.d.v\nadd.v.v", "push.d 0.25\nsub.d.v",
        "push.e 0\nadd.i.v",            "push.d 1e308\nmul.d.v",
    };
    for (const Scope& s : kScopes)
        for (const char* start : starts)
            for (const char* change : changes)
                ExpectBothWaysAgree(Program(s, start, change), {"n"}, s.withOther, 0, 1);
    // With object globals the statement keeps its fused handler, which hands every scope to the
    // plain instructions when it runs.
    for (const Scope& s : kScopes)
        ExpectBothWaysAgree(Program(s, "push.d 5\npop.v.d X", "push.i 1\nconv.i.v\nadd.v.v"), {"n"}, s.withOther,
                            0x8000, 1);
}

// A branch into the middle of the statement runs the plain instructions from there, with the
// values the branch's side pushed.
TEST_F(FusedVarTest, BranchesIntoTheMiddleRunThePlainForms)
{
    const char* entries[] = {
        "push.v self.n\nb mid\npush.v self.n\nmid:\npush.i 1\nconv.i.v\nadd.v.v\npop.v.v self.n\n",
        "push.v self.n\npush.i 7\nb mid\npush.v self.n\npush.i 1\nmid:\nconv.i.v\nadd.v.v\npop.v.v self.n\n",
        "push.v self.n\npush.i 7\nconv.i.v\nb mid\npush.v self.n\npush.i 1\nconv.i.v\nmid:\nadd.v.v\n"
        "pop.v.v self.n\n",
        "push.d 9\nconv.d.v\nb mid\npush.v self.n\npush.i 1\nconv.i.v\nadd.v.v\nmid:\npop.v.v self.n\n",
    };
    for (const char* entry : entries)
        ExpectBothWaysAgree(std::string("push.d 5\npop.v.d self.n\n") + entry + "push.v self.n\nret.v\n", {"n"});
}

} // namespace
