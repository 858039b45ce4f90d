// The fused loop test and local increment give what the plain instructions give: each program
// runs through the prepared handlers and again through the debugger's loop, which dispatches
// every instruction on its own; results, variables and error reports must agree.
#include "world/vm/vm_support.h"

#include <cstring>

#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/fused/fused_element_loop.h"
#include "vm/run/handlers.h"
#include "vm/debug/vm_debug.h"

namespace {

class FusedTest : public VmTest {};

// A counting loop over local.i (or global.i, self.i, other.i): start, the test's limit and
// relation, the step.
std::string Loop(const char* start, const char* test, const char* step, const char* scope = "local")
{
    const std::string name = scope;
    std::string v = name + ".i";
    std::string pushV = (name == "local" ? "push.l.v " : name == "global" ? "push.g.v " : "push.v ") + v;
    return std::string(".locals i\n") + start + " " + v + "\nloop:\n" + pushV + "\n" + test +
           "\nbf done\n" + pushV + "\n" + step + "\npop.v.v " + v + "\nb loop\ndone:\n" + pushV +
           "\nret.v\n";
}

TEST_F(FusedTest, FusedFormsAgreeWithThePlainInstructions)
{
    const std::string programs[] = {
        Loop("push.i 0\npop.v.i", "push.i 1000\nset.i.v lt", "push.e 1\nadd.i.v"),
        Loop("push.i 10\npop.v.i", "push.e 0\nset.i.v gt", "push.i 1\nsub.i.v"),
        Loop("push.i 0\npop.v.i", "push.e 30\nset.i.v ne", "push.e 3\nadd.i.v"),
        Loop("push.d 0.5\npop.v.d", "push.e 7\nset.i.v le", "push.e 2\nadd.i.v"),
        Loop("push.i 9\npop.v.i", "push.e 2\nset.i.v ge", "push.e 3\nsub.i.v"),
        Loop("push.d 0.999999\npop.v.d", "push.e 1\nset.i.v eq", "push.e 1\nadd.i.v"),
        Loop("push.i 0\npop.v.i", "push.i 100\nset.i.v lt", "push.e 1\nadd.i.v", "global"),
        Loop("push.i 0\npop.v.i", "push.i 100\nset.i.v lt", "push.e 1\nadd.i.v", "self"),
        Loop("push.i 50\npop.v.i", "push.e 3\nset.i.v gt", "push.e 2\nsub.i.v", "other"),
        Loop("push.d 0.5\npop.v.d", "push.e 9\nset.i.v le", "push.e 2\nadd.i.v", "global"),
        Loop("push.s \"a\"\npop.v.s", "push.e 10\nset.i.v lt", "push.e 1\nadd.i.v", "self"),
        Loop("push.l 5\npop.v.l", "push.e 10\nset.i.v lt", "push.e 1\nadd.i.v", "global"),
        Loop("push.i 0\npopz.i ; never sets", "push.e 10\nset.i.v lt", "push.e 1\nadd.i.v", "self"),
        // Kinds the fused forms leave to the plain ones: int64, a string, NaN, unset.
        Loop("push.l 5\npop.v.l", "push.e 10\nset.i.v lt", "push.e 1\nadd.i.v"),
        Loop("push.s \"a\"\npop.v.s", "push.e 10\nset.i.v lt", "push.e 1\nadd.i.v"),
        ".locals s\npush.s \"a\"\npop.v.s local.s\npush.l.v local.s\npush.e 1\nadd.i.v\n"
        "pop.v.v local.s\npush.l.v local.s\nret.v\n",
        Loop("push.d 0\npush.d 0\ndiv.d.d\npop.v.d", "push.e 10\nset.i.v lt", "push.e 1\nadd.i.v"),
        Loop("push.i 0\npopz.i ; never sets", "push.e 10\nset.i.v lt",
             "push.e 1\nadd.i.v"),
    };
    for (const std::string& text : programs)
        ExpectBothWaysAgree(text);
}

// The packed index of a[u, w] computed by the fused form and by the plain instructions, for
// reals (negative, fractional, out of the int32 range, NaN) and for kinds the fused form leaves
// to them (a string, an int64, an unset variable), on each scope.
TEST_F(FusedTest, PackedIndexAgreesWithThePlainInstructions)
{
    const char* values[][2] = {
        {"push.d 3", "push.d 7"},           {"push.d -2.5", "push.d 1.9"},
        {"push.d 3000000000", "push.d 1"}, {"push.d 0\npush.d 0\ndiv.d.d", "push.d 2"},
        {"push.s \"4\"", "push.d 1"},      {"push.d 1", "push.l 5"},
        {"push.d 1", "push.i 0 ; never sets"},
    };
    const char* scopes[][2] = {{"local", "push.l.v local"}, {"global", "push.g.v global"},
                               {"self", "push.v self"}, {"other", "push.v other"}};
    for (const auto& v : values) {
        for (const auto& scope : scopes) {
            const std::string x = std::string(scope[0]) + ".u", y = std::string(scope[0]) + ".w";
            auto store = [](const char* push, const std::string& to) {
                const std::string p = push;
                if (p.find("never sets") != std::string::npos)
                    return p + "\npopz.i\n";
                const char type = p.find("push.s") == 0 ? 's' : p.find("push.l") == 0 ? 'l' : 'd';
                return p + "\npop.v." + type + " " + to + "\n";
            };
            const std::string text = std::string(".locals u w\n") + store(v[0], x) + store(v[1], y) + scope[1] +
                                     ".u\nconv.v.i\npush.i 32000\nmul.i.i\n" + scope[1] +
                                     ".w\nconv.v.i\nadd.i.i\nconv.i.v\nret.v\n" +
                                     // never run: names the variables for a case that sets none
                                     "push.i 0\npop.v.i " + x + "\npush.i 0\npop.v.i " + y + "\n";
            ExpectBothWaysAgree(text);
        }
    }
}

// The short push.v and pop.v of self, other and global user variables leave results, cells and
// error reports as the general selector path (the debugger's loop) leaves them: strings, arrays
// shared and written after, ints and doubles popped, unset reads, new and set globals, a
// missing other.
TEST_F(FusedTest, ShortVariableFormsAgreeWithTheSelectorPath)
{
    struct Case {
        const char* text;
        bool withOther;
    };
    const Case cases[] = {
        {"push.s \"abc\"\npop.v.s self.t\npush.v self.t\npop.v.v global.g\npush.v self.t\n"
         "pop.v.v other.t\npush.v global.g\nret.v\n", true},
        {"push.i 5\npush.i.i 0\npop.v.i self.a[]\npush.v self.a\npop.v.v global.b\npush.v global.b\n"
         "pop.v.v other.a\npush.i 9\npush.i.i 0\npop.v.i global.b[]\npush.i.i 0\npush.v self.a[]\nret.v\n",
         true},
        {"push.i 3\npop.v.i other.k\npush.d 2.5\npop.v.d global.k\npush.v other.k\npush.v global.k\n"
         "add.v.v\npop.v.v self.k\npush.v self.k\nret.v\n", true},
        {"push.d 1\npop.v.d global.g\npush.s \"x\"\npop.v.s global.g\npush.v global.g\nret.v\n", true},
        {"push.v self.never\npop.v.v global.g\npush.v global.never\nret.v\n", true},
        {"push.d 4\npop.v.d other.k\npush.v other.k\nret.v\n", false},
        {"push.v global.test_sum3\npop.v.v self.t\npush.d 1\nconv.d.v\nret.v\n", true},
        // Instance variables between numbers and strings (each store and read meets the other
        // kind in the cell or on the stack), and a third variable past the instance's own cells.
        {"push.d 1\npop.v.d self.t\npush.s \"x\"\nconv.s.v\npop.v.v self.t\npush.v self.t\npop.v.v other.t\n"
         "push.d 2\npop.v.d other.t\npush.i 3\npop.v.i self.t\npush.v self.t\npush.v other.t\nadd.v.v\n"
         "pop.v.v self.a\npush.s \"y\"\nconv.s.v\npop.v.v self.a\npush.v self.a\nret.v\n", true},
        {"push.d 1\npop.v.d self.a\npush.d 2\npop.v.d self.k\npush.d 3\npop.v.d self.b\npush.i 4\n"
         "pop.v.i self.b\npush.v self.b\npush.v self.a\nadd.v.v\npop.v.v other.b\npush.v other.b\nret.v\n",
         true},
        // Elements: written and read back on each scope, a row past the end, a negative index,
        // an unset element, an index into a number, a nested array, a shared array written.
        {".locals l\npush.d 1.5\npush.i.i 32001\npop.v.d local.l[]\npush.i 2\npush.i.i 3\n"
         "pop.v.i self.a[]\npush.s \"e\"\npush.i.i 0\npop.v.s global.b[]\npush.i.i 32001\n"
         "push.v local.l[]\npush.i.i 3\npush.v self.a[]\nadd.v.v\npop.v.v other.k\npush.i.i 0\n"
         "push.v global.b[]\nret.v\n", true},
        {"push.i 1\npush.i.i 0\npop.v.i self.a[]\npush.i.i 64000\npush.v self.a[]\nret.v\n", true},
        {".locals l\npush.i 1\npush.i.i -1\npop.v.i local.l[]\npush.i.i -1\npush.v local.l[]\nret.v\n",
         true},
        {"push.i 1\npush.i.i 5\npop.v.i global.b[]\npush.i.i 2\npush.v global.b[]\nret.v\n", true},
        {"push.i 4\npop.v.i self.k\npush.i.i 0\npush.v self.k[]\nret.v\n", true},
        {"push.i 1\npush.i.i 0\npop.v.i self.a[]\npush.v self.a\npush.i.i 1\npop.v.v other.a[]\n"
         "push.i.i 1\npush.v other.a[]\npop.v.v global.b\npush.i.i 0\npush.v global.b[]\nret.v\n", true},
        {"push.i 1\npush.i.i 0\npop.v.i self.a[]\npush.v self.a\npop.v.v other.a\npush.i 7\n"
         "push.i.i 0\npop.v.i other.a[]\npush.i.i 0\npush.v self.a[]\nret.v\n", true},
        // Built-in variables through their getters and setters: written and read on self and
        // other, a read-only one written, and other missing.
        {"push.d 5\npop.v.d self.x\npush.i 2\npop.v.i other.x\npush.v self.x\npush.v other.x\n"
         "add.v.v\nret.v\n", true},
        {"push.d 1\npop.v.d self.room_first\npush.v self.room_first\nret.v\n", true},
        {"push.v other.x\nret.v\n", false},
        {"push.d 3\npop.v.d other.x\npush.d 1\nconv.d.v\nret.v\n", false},
        // An array left without an owner gets the variable it is read through as its owner.
        {"push.i 1\npush.i.i 0\npop.v.i self.a[]\npush.v self.a\npop.v.v other.a\npush.i 0\n"
         "pop.v.i self.a\npush.i.i 0\npush.v other.a[]\nret.v\n", true},
    };
    const char* names[] = {"t", "a", "k", "g", "b", "never", "l"};
    for (const Case& c : cases)
        ExpectBothWaysAgree(c.text, {"t", "a", "k", "g", "b", "never", "l"}, c.withOther);
}

// A loop whose increment branches straight back to its test runs step, branch and test as one
// dispatch. Bodies that store, change the counter's kind (an int64, a string, an array), branch
// into the middle of the increment or past it, nested loops, a step of another variable, a
// missing other and locals held in an object: the plain instructions' results and errors.
TEST_F(FusedTest, LoopFormAgreesWithThePlainInstructions)
{
    struct Case {
        const char* scope;
        const char* body;
        const char* step;   // the increment's constant and operator
        const char* test;   // the test's constant and relation
        const char* ret;    // what the program returns
        bool withOther;
    };
    const char* kindAt15 = "push.v X\npush.i 15\nset.i.v eq\nbf body_end\n";
    const std::string toInt64 = std::string(kindAt15) + "push.l 16\npop.v.l X\nbody_end:\n";
    const std::string toString = std::string(kindAt15) + "push.s \"x\"\npop.v.s X\nbody_end:\n";
    const std::string toArray = std::string(kindAt15) + "push.i 1\npush.i.i 0\npop.v.i X[]\nbody_end:\n";
    const Case cases[] = {
        {"local", "push.v X\npop.v.v local.s\n", "push.e 1\nadd.i.v", "push.i 20\nset.i.v lt", "push.l.v local.s", true},
        {"global", "push.v X\npop.v.v global.s\n", "push.e 2\nadd.i.v", "push.i 21\nset.i.v le", "push.g.v global.s", true},
        {"self", "push.v X\npop.v.v self.s\n", "push.e 3\nsub.i.v", "push.e 0\nset.i.v gt", "push.v self.s", true},
        {"other", "push.v X\npop.v.v other.s\n", "push.e 1\nsub.i.v", "push.e 9\nset.i.v ne", "push.v other.s", true},
        {"other", "", "push.e 1\nadd.i.v", "push.e 9\nset.i.v lt", "push.i 0\nconv.i.v", false},
        {"local", toInt64.c_str(), "push.e 1\nadd.i.v", "push.i 20\nset.i.v lt", "push.v X", true},
        {"local", toString.c_str(), "push.e 1\nadd.i.v", "push.i 20\nset.i.v lt", "push.v X", true},
        {"self", toString.c_str(), "push.e 1\nadd.i.v", "push.i 20\nset.i.v lt", "push.v X", true},
        {"local", toArray.c_str(), "push.e 1\nadd.i.v", "push.i 20\nset.i.v lt", "push.v X", true},
        {"global", toArray.c_str(), "push.e 1\nadd.i.v", "push.i 20\nset.i.v lt", "push.v X", true},
        // Into the middle of the increment: the body pushes the counter itself.
        {"local", "push.v X\npush.i 15\nset.i.v lt\nbt body_end\npush.v X\nb step_mid\nbody_end:\n",
         "push.e 1\nadd.i.v", "push.i 20\nset.i.v lt", "push.v X", true},
        // Past the increment to the back branch, after a step of its own.
        {"local", "push.v X\npush.i 13\nset.i.v eq\nbf body_end\npush.i 15\npop.v.i X\nb back\nbody_end:\n",
         "push.e 1\nadd.i.v", "push.i 20\nset.i.v lt", "push.v X", true},
        // A nested loop on another local, empty-bodied, summed into a third.
        {"local", "push.i 0\npop.v.i local.j\ninner:\npush.l.v local.j\npush.i 4\nset.i.v lt\nbf inner_end\n"
                  "push.l.v local.j\npush.e 1\nadd.i.v\npop.v.v local.j\nb inner\ninner_end:\n"
                  "push.l.v local.t\npush.l.v local.j\nadd.v.v\npop.v.v local.t\n",
         "push.e 1\nadd.i.v", "push.i 20\nset.i.v lt", "push.l.v local.t", true},
        // Locals held in an object: a slot beyond the frame's cells is named.
        {"local", "push.v X\npop.v.v local.#105000\n", "push.e 1\nadd.i.v", "push.i 20\nset.i.v lt",
         "push.l.v local.#105000", true},
    };
    for (const Case& c : cases) {
        const std::string scope = c.scope, x = scope + ".i";
        const std::string push = (scope == "local" ? "push.l.v " : scope == "global" ? "push.g.v " : "push.v ") + x;
        std::string text = ".locals i s j t\npush.i 0\npop.v.i local.t\npush.i 10\npop.v.i " + x + "\nloop:\n" + push + "\n" +
                           c.test + "\nbf done\n" + c.body + push + "\nstep_mid:\n" + c.step + "\npop.v.v " + x +
                           "\nback:\nb loop\ndone:\n" + c.ret + "\nret.v\n";
        for (size_t at; (at = text.find("X")) != std::string::npos;)
            text.replace(at, 1, x);
        ExpectBothWaysAgree(text, {}, c.withOther);
    }
}

// With a debugger attached every instruction of the loop is its own: a breakpoint inside the
// increment stops at every turn, one on the test's compare at every test.
TEST_F(FusedTest, ADebuggerSeesEveryInstructionOfTheLoop)
{
    Load({Loop("push.i 0\npop.v.i", "push.i 10\nset.i.v lt", "push.e 1\nadd.i.v")});
    // push.i, pop, push.l.v, push.i (8 bytes each), set, bf, push.l.v (8), push.e, add.
    uint8_t* code = const_cast<uint8_t*>(codes_[0]->bytecode->bytecode);
    uint8_t* compare = code + 32, *add = code + 52;
    static int pauses;
    pauses = 0;
    g_VMDebug.serverExists = true;
    g_VMDebug.pauseLoop = [] { ++pauses; };
    uint8_t* at[] = {compare, add};
    for (uint8_t* word : at)
        ASSERT_NE(Debug_TakeBreakpoint(word), nullptr);
    Debug_InsertBreakpoints();
    EXPECT_EQ(RunReal(0), 10.0);
    EXPECT_EQ(pauses, 11 + 10);
    Debug_RemoveBreakpoints();
    for (uint8_t* word : at)
        Debug_FreeBreakpoint(Debug_FindBreakpoint(word, nullptr));
    g_VMDebug = {false, false, -1, false, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
    EXPECT_TRUE(Errors().empty());
}

// The fused handler replaces only the first instruction of a sequence: a branch into its middle
// runs the plain forms.
TEST_F(FusedTest, OnlyTheFirstInstructionOfASequenceIsFused)
{
    Load({Loop("push.i 0\npop.v.i", "push.i 1000\nset.i.v lt", "push.e 1\nadd.i.v")});
    VMBuffer* b = codes_[0]->bytecode;
    char error[160];
    ASSERT_TRUE(VMBuffer_Prepare(b, 0, error, sizeof error));
    // push.i, pop, then the test (4 instructions), the increment (4), b, push.l, ret.
    EXPECT_EQ(b->instructionCount, 13);
    EXPECT_NE(b->handlers[2], DoPushLocal);
    EXPECT_EQ(b->handlers[3], DoPushConst4);
    EXPECT_NE(b->handlers[6], DoPushLocal);
    EXPECT_EQ(b->handlers[9], DoPopLocal);
    EXPECT_EQ(b->handlers[11], DoPushLocal);
    EXPECT_EQ(RunReal(0), 1000.0);
}

} // namespace

namespace {

// Element stores and reads, the fused packed index with the element access after it, and the
// fused arithmetic of a variable with a constant, against the general path.
class ElementFormsTest : public VmTest {};

// The packed index of A[R, C] (R and C locals) followed by the element instruction.
std::string Index(const std::string& element)
{
    return "push.l.v local.r\nconv.v.i\npush.i 32000\nmul.i.i\npush.l.v local.c\nconv.v.i\nadd.i.i\n" + element +
           "\n";
}

// Sets local.r and local.c to the given pushes (pop.v.d: the pushes are doubles).
std::string At(const char* row, const char* column)
{
    return std::string(row) + "\npop.v.d local.r\n" + column + "\npop.v.d local.c\n";
}

// A value stored into an element through the short store (index pushed) and through the fused
// index store, into every scope's array: written in place, appended, and every case the store
// leaves to the general path.
TEST_F(ElementFormsTest, ElementStoresAgreeWithTheGeneralPath)
{
    const char* scopes[] = {"local", "self", "global", "other"};
    for (const char* scope : scopes) {
        const std::string a = std::string(scope) + ".a", b = std::string(scope) + ".b";
        const std::string store = "pop.v.v " + a + "[]", read = "push.v " + a + "[]";
        const std::string pushA = std::string(scope) == "local" ? "push.l.v local.a" : "push.v " + a;
        const std::string pushB = std::string(scope) == "local" ? "push.l.v local.b" : "push.v " + b;
        const std::string start = ".locals a b r c v\npush.d 1\npop.v.d local.v\n";
        const std::string cases[] = {
            // Overwrite in place, then read back through the fused read.
            start + "push.d 5\npush.i.i 0\npop.v.d " + a + "[]\n" + At("push.d 0", "push.d 0") +
                "push.l.v local.v\n" + Index(store) + Index(read) + "ret.v\n",
            // An array shared with the variable that owns it is copied before the store; its owner
            // writes in place.
            start + "push.d 5\npush.i.i 0\npop.v.d " + b + "[]\n" + pushB + "\npop.v.v " + a + "\n" +
                At("push.d 0", "push.d 0") + "push.l.v local.v\n" + Index(store) + pushB + "\nret.v\n",
            start + "push.d 5\npush.i.i 0\npop.v.d " + a + "[]\n" + pushA + "\npop.v.v " + b + "\n" +
                At("push.d 0", "push.d 0") + "push.l.v local.v\n" + Index(store) + pushB + "\nret.v\n",
            // The append grows the row past its block, one element at a time.
            start + At("push.d 0", "push.d 0") + "loop:\npush.l.v local.c\n" + Index(store) +
                "push.l.v local.c\npush.e 1\nadd.i.v\npop.v.v local.c\npush.l.v local.c\npush.i 40\n"
                "set.i.v lt\nbt loop\n" + pushA + "\nret.v\n",
            // Past the end with a gap, into a row not made yet, at a negative row and column.
            start + "push.d 5\npush.i.i 0\npop.v.d " + a + "[]\n" + At("push.d 0", "push.d 6") +
                "push.l.v local.v\n" + Index(store) + At("push.d 2", "push.d 1") + "push.l.v local.v\n" +
                Index(store) + At("push.d -1", "push.d 0") + "push.l.v local.v\n" + Index(store) +
                At("push.d 0", "push.d -3") + "push.l.v local.v\n" + Index(store) + pushA + "\nret.v\n",
            // Values that are no number: a string in, then a number over the string, an array.
            start + "push.d 5\npush.i.i 0\npop.v.d " + a + "[]\n" + At("push.d 0", "push.d 1") +
                "push.s \"s\"\npop.v.s local.v\npush.l.v local.v\n" + Index(store) +
                "push.d 2\npop.v.d local.v\npush.l.v local.v\n" + Index(store) + pushA + "\nret.v\n",
            // A value read from the array itself into another of its elements (the append).
            start + "push.d 5\npush.i.i 0\npop.v.d " + a + "[]\n" + At("push.d 0", "push.d 1") +
                "push.i.i 0\n" + read + "\n" + Index(store) + pushA + "\nret.v\n",
            // The variable holds no array yet, or a number.
            start + At("push.d 0", "push.d 2") + "push.l.v local.v\n" + Index(store) + pushA + "\nret.v\n",
            start + "push.d 4\npop.v.d " + a + "\n" + At("push.d 0", "push.d 0") + "push.l.v local.v\n" +
                Index(store) + pushA + "\nret.v\n",
            // Reads: past the end, an unset element, an index into a number.
            start + "push.d 5\npush.i.i 1\npop.v.d " + a + "[]\n" + At("push.d 0", "push.d 0") + Index(read) +
                At("push.d 0", "push.d 9") + Index(read) + "add.v.v\nret.v\n",
        };
        // never run: names the locals for the scopes that use none
        for (const std::string& text : cases)
            ExpectBothWaysAgree(text + "push.i 0\npop.v.i local.a\npush.i 0\npop.v.i local.b\n", {"a", "b"});
    }
}

// The arithmetic of a variable with a constant and a second variable, on reals (with a global's
// flags), and on values the fused form leaves to the plain instructions: strings, int64,
// unset, NaN.
TEST_F(ElementFormsTest, ArithmeticAgreesWithThePlainInstructions)
{
    const char* values[][2] = {
        {"push.d 3", "push.d 7"},         {"push.d -2.5", "push.d 1e300"}, {"push.s \"ab\"", "push.d 1"},
        {"push.d 2", "push.s \"x\""},     {"push.l 5", "push.d 1"},        {"push.d 1", "push.l 5"},
        {"push.d 0\npush.d 0\ndiv.d.d", "push.d 2"},
    };
    const char* forms[] = {"push.i 1000\nmul.i.v", "push.e 3\nsub.i.v", "push.i -7\nadd.i.v"};
    const char* seconds[] = {"add.v.v", "sub.v.v", "mul.v.v", ""};
    const char* scopes[][2] = {{"local", "push.l.v local"}, {"global", "push.g.v global"}, {"self", "push.v self"}};
    for (const auto& v : values) {
        for (const auto& scope : scopes) {
            for (const char* form : forms) {
                for (const char* second : seconds) {
                    const std::string x = std::string(scope[0]) + ".p", y = std::string(scope[0]) + ".q";
                    auto store = [](const std::string& push, const std::string& to) {
                        const char type = push.find("push.s") == 0 ? 's' : push.find("push.l") == 0 ? 'l' : 'd';
                        return push + "\npop.v." + type + " " + to + "\n";
                    };
                    std::string text = std::string(".locals p q\n") + store(v[0], x) + store(v[1], y) + scope[1] +
                                       ".p\n" + form + "\n";
                    if (*second)
                        text += std::string(scope[1]) + ".q\n" + second + "\n";
                    // never run: names the locals for the scopes that use none
                    ExpectBothWaysAgree(text + "ret.v\npush.i 0\npop.v.i local.p\npush.i 0\npop.v.i local.q\n",
                                        {"p", "q"});
                }
            }
        }
    }
    // An unset variable read.
    ExpectBothWaysAgree(".locals q\npush.d 1\npop.v.d local.q\npush.v self.p\npush.i 2\nmul.i.v\n"
                        "push.l.v local.q\nadd.v.v\nret.v\n",
                        {"p"});
}

// A[R, C] = X * N + Y (and X - N) on locals in one dispatch, against the plain instructions:
// reals and values the form leaves to them, and stores its plain path does not cover.
TEST_F(ElementFormsTest, ArithmeticIntoAnElementAgreesWithThePlainInstructions)
{
    const char* values[][2] = {{"push.d 3", "push.d 7"}, {"push.s \"ab\"", "push.d 1"}, {"push.d 2", "push.s \"x\""}};
    const char* arrays[] = {
        "push.d 5\npush.i.i 0\npop.v.d local.a[]",                                        // set
        "push.d 0\npop.v.d local.b",                                                       // none yet
        "push.d 5\npush.i.i 0\npop.v.d local.b[]\npush.l.v local.b\npop.v.v local.a",      // shared
        "push.s \"old\"\npush.i.i 0\npop.v.s local.a[]",                                   // a string there
    };
    const char* cells[][2] = {{"push.d 0", "push.d 0"}, {"push.d 0", "push.d 1"}, {"push.d 0", "push.d -1"},
                              {"push.d 1", "push.d 0"}};
    const char* values2[] = {"push.i 1000\nmul.i.v\npush.l.v local.y\nadd.v.v", "push.e 3\nsub.i.v"};
    for (const auto& v : values)
        for (const char* array : arrays)
            for (const auto& cell : cells)
                for (const char* value : values2) {
                    auto store = [](const std::string& push, const char* to) {
                        const char type = push.find("push.s") == 0 ? 's' : 'd';
                        return push + "\npop.v." + type + " " + to + "\n";
                    };
                    ExpectBothWaysAgree(".locals a b x y r c\n" + store(v[0], "local.x") + store(v[1], "local.y") +
                                            array + "\n" + At(cell[0], cell[1]) + "push.l.v local.x\n" + value +
                                            "\n" + Index("pop.v.v local.a[]") + "push.l.v local.a\nret.v\n"
                                            "push.i 0\npop.v.i local.b\n",
                                        {});
                }
}

// S = S op A[R, C] on locals, against the plain instructions: reals, the three operators, an
// element that is a string or unset or past the end, S a string, S the row itself, and the
// array's owner taken by the read.
TEST_F(ElementFormsTest, AccumulationAgreesWithThePlainInstructions)
{
    const std::string fill = "push.d 1.5\npush.i.i 0\npop.v.d local.a[]\npush.s \"t\"\npush.i.i 1\n"
                             "pop.v.s local.a[]\npush.d 4\npush.i.i 32000\npop.v.d local.a[]\n";
    const char* starts[] = {"push.d 10\npop.v.d local.s", "push.s \"x\"\npop.v.s local.s",
                            "push.l 3\npop.v.l local.s"};
    const char* cells[][2] = {{"push.d 0", "push.d 0"}, {"push.d 0", "push.d 1"}, {"push.d 1", "push.d 0"},
                              {"push.d 0", "push.d 5"}, {"push.d 0.7", "push.d -0.2"}};
    const char* ops[] = {"add.v.v", "sub.v.v", "mul.v.v"};
    for (const char* start : starts) {
        for (const auto& cell : cells) {
            for (const char* op : ops) {
                const std::string sum = std::string("push.l.v local.s\n") +
                                        Index("push.v local.a[]") + op + "\npop.v.v local.s\n";
                ExpectBothWaysAgree(".locals a s r c\n" + fill + start + "\n" + At(cell[0], cell[1]) + sum +
                                        "push.l.v local.s\nret.v\n",
                                    {});
            }
        }
    }
    // S is the row: the index reads it before the store.
    ExpectBothWaysAgree(".locals a r c\n" + fill + At("push.d 1", "push.d 0") +
                            "push.l.v local.r\n" + Index("push.v local.a[]") +
                            "add.v.v\npop.v.v local.r\npush.l.v local.r\nret.v\n",
                        {});
    // The array read through a variable left without an owner becomes that variable's: a later
    // store through it writes in place, where a copy shares the array.
    ExpectBothWaysAgree(".locals a b d s r c\n" + fill + "push.l.v local.a\npop.v.v local.b\npush.d 0\n"
                            "pop.v.d local.a\npush.d 0\npop.v.d local.s\n" + At("push.d 0", "push.d 0") +
                            "push.l.v local.s\n" + Index("push.v local.b[]") +
                            "add.v.v\npop.v.v local.s\npush.l.v local.b\npop.v.v local.d\npush.d 9\n"
                            "push.i.i 0\npop.v.d local.b[]\npush.l.v local.d\nret.v\n",
                        {});
}

// A counting loop whose body is one element statement: a[r, c] = x * 1000 + y, a[r, c] = k - 3 or
// s += a[r, c], with the counter k the column itself or a local of its own.
std::string StatementLoop(int statement, const std::string& counter, const char* start, const char* relation,
                          const char* bound, const char* step)
{
    const std::string k = "local." + counter;
    const std::string bodies[] = {
        "push.l.v local.x\npush.i 1000\nmul.i.v\npush.l.v local.y\nadd.v.v\n" + Index("pop.v.v local.a[]"),
        "push.l.v " + k + "\npush.e 3\nsub.i.v\n" + Index("pop.v.v local.a[]"),
        "push.l.v local.s\n" + Index("push.v local.a[]") + "add.v.v\npop.v.v local.s\n",
    };
    // start pushes a real unless it pushes an int64 (push.l)
    const std::string pop = std::string(start).find("push.l ") == 0 ? "pop.v.l " : "pop.v.d ";
    return std::string(start) + "\n" + pop + k + "\nloop:\npush.l.v " + k + "\n" + bound + "\nset.i.v " + relation +
           "\nbf done\n" + bodies[statement] + "push.l.v " + k + "\n" + step + "\npop.v.v " + k + "\nb loop\ndone:\n";
}

// The loop form with a one-statement body runs the statement, the increment and the test turn
// after turn in one dispatch: against the plain instructions, for each relation and step, the
// column, the row or another local counting, walks long enough for several growths of a row, and
// values the form leaves to the forms it is made of (no array yet, an array shared, growth, a
// gap, a string or an array in the element, negative, fractional and NaN indices, -0, strings,
// int64 and unset operands, an int64 counter, locals held in an object).
TEST_F(ElementFormsTest, StatementLoopsAgreeWithThePlainInstructions)
{
    const char* prefill = "push.d 5\npush.i.i 0\npop.v.d local.a[]\npush.d 6\npush.i.i 1\npop.v.d local.a[]\n";
    const std::string setups[] = {
        "",
        prefill,
        std::string(prefill) + "push.l.v local.a\npop.v.v local.b\n",                       // shared
        "push.s \"old\"\npush.i.i 2\npop.v.s local.a[]\npush.d 1\npush.i.i 0\npop.v.d local.a[]\n",
        std::string(prefill) + "push.l.v local.a\npush.i.i 2\npop.v.v local.b[]\n",           // a nested array
        "push.s \"ab\"\npop.v.s local.x\n",
        "push.l 5\npop.v.l local.x\n",
        "push.d 0\npush.d 0\ndiv.d.d\npop.v.d local.x\npush.d 0\npush.d -1\nmul.d.d\npop.v.d local.y\n",
        "push.d 0\npush.d 0\ndiv.d.d\npop.v.d local.r\n",
        "push.d -1\npop.v.d local.r\n",
        "push.d 2.7\npop.v.d local.r\n" + std::string(prefill),
        "push.s \"t\"\npop.v.s local.s\n",
        "push.l 3\npop.v.l local.s\n",
        "push.v self.unset\npop.v.v local.y\n",
        "push.l.v local.#105000\npopz.v\n",
    };
    struct Walk {
        const char* start;
        const char* relation;
        const char* bound;
        const char* step;
    } walks[] = {
        {"push.d 0", "lt", "push.i 5", "push.e 1\nadd.i.v"},  {"push.d -2", "le", "push.i 2", "push.e 2\nadd.i.v"},
        {"push.d 5", "gt", "push.e 0", "push.e 1\nsub.i.v"},  {"push.d 3", "ge", "push.e 0", "push.e 1\nsub.i.v"},
        {"push.d 0", "ne", "push.i 5", "push.e 1\nadd.i.v"},  {"push.l 0", "lt", "push.i 5", "push.e 1\nadd.i.v"},
        {"push.d 3", "lt", "push.i 6", "push.e 1\nadd.i.v"},
        // Long enough for a row's block to grow several times within the walk, with runs of
        // plain stores between the growths.
        {"push.d 0", "lt", "push.i 40", "push.e 1\nadd.i.v"},
    };
    const std::string base = ".locals a b r c x y s i\npush.d 3\npop.v.d local.x\npush.d 7\npop.v.d local.y\n"
                             "push.d 0\npop.v.d local.r\npush.d 0\npop.v.d local.c\npush.d 0\npop.v.d local.s\n"
                             "push.d 0\npop.v.d local.b\n";
    const std::string end = "push.l.v local.s\npop.v.v self.s\npush.l.v local.b\npop.v.v self.b\n"
                            "push.l.v local.c\npop.v.v self.c\npush.l.v local.i\npop.v.v self.i\npush.l.v local.r\n"
                            "pop.v.v self.r\npush.l.v local.a\nret.v\n";
    for (const std::string& setup : setups)
        for (const Walk& w : walks)
            for (int statement = 0; statement < 3; ++statement)
                for (const char* counter : {"c", "i", "r"})
                    ExpectBothWaysAgree(base + setup + StatementLoop(statement, counter, w.start, w.relation, w.bound,
                                                                     w.step) + end,
                                        {"s", "b", "c", "i", "r"});
    // The total is the counter: the statement moves it before the increment does.
    ExpectBothWaysAgree(base + "push.d 1\npush.i.i 0\npop.v.d local.a[]\npush.d 2\npush.i.i 3\npop.v.d local.a[]\n" +
                            StatementLoop(2, "s", "push.d 0", "lt", "push.i 9", "push.e 1\nadd.i.v") + end,
                        {"s"});
}

// A loop's text with another statement first in its body.
std::string WithFirst(const std::string& statement, std::string loop)
{
    return loop.insert(loop.find("bf done\n") + 8, statement);
}

// Preparation gives the loop form to the statements a loop carries, for every relation but eq
// and ne, and leaves a loop whose increment does not close over the statement alone.
TEST_F(ElementFormsTest, StatementLoopFormsAreChosenWhereTheLoopClosesOverTheStatement)
{
    struct Case {
        std::string text;
        bool form;
    } cases[] = {
        {StatementLoop(0, "c", "push.d 0", "lt", "push.i 5", "push.e 1\nadd.i.v"), true},
        {StatementLoop(1, "i", "push.d 5", "ge", "push.e 0", "push.e 2\nsub.i.v"), true},
        {StatementLoop(2, "c", "push.d 5", "gt", "push.e 0", "push.e 1\nsub.i.v"), true},
        {StatementLoop(2, "c", "push.d 0", "ne", "push.i 5", "push.e 1\nadd.i.v"), false},
        // Another statement before it in the body: the loop's body starts there.
        {WithFirst("push.d 1\npop.v.d local.z\n",
                   StatementLoop(2, "c", "push.d 0", "lt", "push.i 5", "push.e 1\nadd.i.v")),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Load({".locals a r c s i z\n" + c.text + "push.l.v local.s\nret.v\n"});
        VMBuffer* b = codes_[0]->bytecode;
        char error[160];
        ASSERT_TRUE(VMBuffer_Prepare(b, 0, error, sizeof error));
        int forms = 0;
        for (int32_t i = 0; i < b->instructionCount; ++i)
            forms += ElementLoop_Is(b->handlers[i]);
        EXPECT_EQ(forms, c.form ? 1 : 0);
        TearDown();
        SetUp();
    }
}

// A branch into the middle of a fused sequence runs the plain instructions from there; the
// sequence's later instructions keep their plain handlers.
TEST_F(ElementFormsTest, BranchesIntoTheMiddleRunThePlainForms)
{
    // push.d, pop, push.d, pop, push.d, pop, push.l.v, b | push.l.v x (fused), push.i (mid),
    // mul.i.v, push.l.v y, add.v.v, ret.v
    Load({".locals x y z\npush.d 2\npop.v.d local.x\npush.d 3\npop.v.d local.y\npush.d 10\n"
          "pop.v.d local.z\npush.l.v local.z\nb mid\npush.l.v local.x\nmid:\npush.i 1000\nmul.i.v\n"
          "push.l.v local.y\nadd.v.v\nret.v\n"});
    VMBuffer* b = codes_[0]->bytecode;
    char error[160];
    ASSERT_TRUE(VMBuffer_Prepare(b, 0, error, sizeof error));
    EXPECT_EQ(b->instructionCount, 14);
    EXPECT_NE(b->handlers[8], DoPushLocal);
    EXPECT_EQ(b->handlers[9], DoPushConst4);
    EXPECT_EQ(b->handlers[11], DoPushLocal);
    EXPECT_EQ(RunReal(0), 10003.0);

    // Into the element store: the value and the index pushed by hand, then a jump past the
    // packed index to the store.
    ExpectBothWaysAgree(".locals a r c\n" + At("push.d 0", "push.d 1") + "push.d 7\npop.v.d local.r\n"
                        "push.l.v local.r\npush.i.i 2\nb store\n" + "push.d 0\npop.v.d local.r\n" +
                        Index("store:\npop.v.v local.a[]") + "push.l.v local.a\nret.v\n",
                        {"a"});
}

} // namespace
