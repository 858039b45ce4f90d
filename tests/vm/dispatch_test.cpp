// Programs run through the real dispatch loop: constants of every type, variables of every
// scope, packed-index arrays, stack shuffles, branches and the array bound check.
#include "vm/vm_support.h"

#include "vm/code.h"
#include "vm/interpreter.h"

namespace {

using DispatchTest = VmTest;

struct ConstantCase {
    const char* push;
    const char* pop;
    uint32_t kind;
    double real;      // for real and bool results
    int64_t integer;  // for int64 results
    const char* text; // for string results
};

// Every constant type stored into a global by pop and read back as a value.
TEST_F(DispatchTest, ConstantsOfEveryTypeStoreTheirKinds)
{
    const ConstantCase cases[] = {
        {"push.d 2.5", "pop.v.d", VALUE_REAL, 2.5, 0, nullptr},
        {"push.i 7", "pop.v.i", VALUE_REAL, 7, 0, nullptr},
        {"push.i.i -5", "pop.v.i", VALUE_REAL, -5, 0, nullptr},
        {"push.e -3", "pop.v.i", VALUE_REAL, -3, 0, nullptr},
        {"push.l 1099511627776", "pop.v.l", VALUE_INT64, 0, 1099511627776LL, nullptr},
        {"push.l 1099511627776", "pop.i.l", VALUE_REAL, 1099511627776.0, 0, nullptr},
        {"push.d 0.25", "pop.i.d", VALUE_REAL, 0.25, 0, nullptr},
        {"push.b true", "pop.v.b", VALUE_BOOL, 1.0, 0, nullptr},
        {"push.s \"hello\"", "pop.v.s", VALUE_STRING, 0, 0, "hello"},
    };
    for (const ConstantCase& c : cases) {
        SCOPED_TRACE(std::string(c.push) + " / " + c.pop);
        Load({std::string(c.push) + "\n" + c.pop + " global.g\npush.v global.g\nret.v\n"});
        ScriptValue r = Run(0);
        EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors()[0]);
        ASSERT_EQ(ValueKind(r), c.kind);
        if (c.kind == VALUE_INT64)
            EXPECT_EQ(r.i64, c.integer);
        else if (c.kind == VALUE_STRING)
            EXPECT_EQ(TextOf(r), c.text);
        else
            EXPECT_EQ(r.real, c.real);
        ReleaseValue(r);
        TearDown();
        SetUp();
    }
}

} // namespace
