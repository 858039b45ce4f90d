// The EXTN chunk read into packages and prepared into id tables, with the native definitions
// answered by a stub: which functions are defined with which shape, calls by id, name lookups
// for the linker, the random step per package, and the refusal of damaged chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/maths/random.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/bytecode.h"
#include "world/gamefile/extension_package.h"
#include "world/loader_support.h"

namespace {

struct Defined {
    std::string library, function;
    int32_t convention, argCount;
    std::vector<int32_t> flags;
    int32_t resultIsString;
};
std::vector<Defined> g_defined;

int32_t RecordDefine(const char* library, const char* function, int32_t convention, int32_t argCount,
                     const int32_t* argTypes, int32_t resultIsString)
{
    g_defined.push_back({library, function, convention, argCount, std::vector<int32_t>(argTypes, argTypes + 17),
                         resultIsString});
    return int32_t(g_defined.size()) - 1;
}

// Ids 0, 3 and 7 in two packages, and a dropped package whose function has id 9.
const char* const kPackages = R"(name packages
extension First
  file one.so init one_init final one_final
  function f_zero sym_zero 0 real real string
  function f_three sym_three 3 stdcall string string real real string
end
extension Second
  file two.so
  function f_seven sym_seven 7 real
end
extension QuonGames
  file quon.so
  function q_nine sym_nine 9 real
end
code uses
  call.i f_seven 0
  popz.v
  call.i q_nine 0
  popz.v
end
)";

class ExtensionLoad : public LoaderTest {
public:
    void SetUp() override
    {
        LoaderTest::SetUp();
        g_defined.clear();
        m_define = g_ExtensionDefine;
        g_ExtensionDefine = RecordDefine;
        g_FindExtensionFunction = Extension_FindFunction;
    }
    void TearDown() override
    {
        Extension_Free();
        g_ExtensionDefine = m_define;
        g_FindExtensionFunction = nullptr;
        LoaderTest::TearDown();
    }

    decltype(g_ExtensionDefine) m_define = nullptr;

    // File offset of function record k of file j of package i.
    uint32_t FunctionRecord(uint32_t i, uint32_t j, uint32_t k) const
    {
        const uint32_t pkg = Word(Chunk("EXTN").payload + 4 + 4 * i);
        const uint32_t file = Word(pkg + 16 + 4 * j);
        return Word(file + 20 + 4 * k);
    }
};

TEST_F(ExtensionLoad, PreparationDefinesEveryFunctionWithItsShapeAndCallsReachOnlyDefinedIds)
{
    Build(kPackages);
    ASSERT_TRUE(Load()) << Refusal();
    // The linker found the names before preparation, the dropped package's too.
    EXPECT_EQ(FunctionIndex("f_seven"), bc::kExtensionFunctionBase + 7);
    EXPECT_EQ(FunctionIndex("q_nine"), bc::kExtensionFunctionBase + 9);
    ASSERT_TRUE(Extension_Prepare());

    ASSERT_EQ(g_defined.size(), 3u);
    EXPECT_EQ(g_defined[0].library, "one.so");
    EXPECT_EQ(g_defined[0].function, "sym_zero");
    EXPECT_EQ(g_defined[0].convention, 0);   // the caller-cleans code 12
    EXPECT_EQ(g_defined[0].argCount, 2);
    EXPECT_EQ(g_defined[0].flags[0], 0);
    EXPECT_EQ(g_defined[0].flags[1], 1);
    EXPECT_EQ(g_defined[0].resultIsString, 0);
    EXPECT_EQ(g_defined[1].function, "sym_three");
    EXPECT_EQ(g_defined[1].convention, 1);
    EXPECT_EQ(g_defined[1].resultIsString, 1);
    EXPECT_EQ(std::vector<int32_t>(g_defined[1].flags.begin(), g_defined[1].flags.begin() + 4),
              (std::vector<int32_t>{1, 0, 0, 1}));
    EXPECT_EQ(g_defined[2].function, "sym_seven");

    // Ids 0, 3 and 7 make tables of 8: 7 calls, 5 (no function) and 8 (outside) do not.
    ScriptValue result;
    for (int32_t id : {0, 3, 7}) {
        SetReal(result, 5.0);
        EXPECT_TRUE(Extension_Call(id, 0, nullptr, &result)) << id;
    }
    for (int32_t id : {5, 8, 9, -1}) {
        SetReal(result, 5.0);
        EXPECT_FALSE(Extension_Call(id, 0, nullptr, &result)) << id;
        EXPECT_EQ(result.real, 5.0) << "an id without a function leaves the result alone";
    }
    EXPECT_EQ(Extension_FindFunction("f_three"), 3);
    EXPECT_EQ(Extension_FindFunction("q_nine"), -1) << "the dropped package is gone";
}

TEST_F(ExtensionLoad, EveryPackageReadAdvancesTheRandomGeneratorOnce)
{
    Build(kPackages);
    Random_SetSeed(1234);
    for (int i = 0; i < 3; ++i)
        Random_Next();
    const uint32_t expected = Random_Next();
    Random_SetSeed(1234);
    ASSERT_TRUE(Load()) << Refusal();
    EXPECT_EQ(Random_Next(), expected);
}

TEST_F(ExtensionLoad, DamagedRecordsRefuseTheFile)
{
    struct Damage {
        const char* what;
        int word;            // offset in the first function record, -1: the package count
        uint32_t value;
    };
    const Damage damages[] = {
        {"a negative id", 4, uint32_t(-1)},
        {"an id past the id limit", 4, uint32_t(kExtensionIdLimit)},
        {"17 arguments", 20, 17},
        {"a negative argument count", 20, uint32_t(-2)},
        {"a name outside the file", 0, 0x7FFFFFF0},
        {"an external name outside the file", 16, 0xFFFFFFF0},
        {"more packages than the chunk holds", -1, 0x40000000},
    };
    for (const Damage& d : damages) {
        Build(kPackages);
        const uint32_t at = d.word < 0 ? Chunk("EXTN").payload : FunctionRecord(0, 0, 0) + uint32_t(d.word);
        Put(at, d.value);
        EXPECT_NE(Refusal(), "") << d.what;
        Extension_Free();
    }
    // A function record offset of 0.
    Build(kPackages);
    const uint32_t pkg = Word(Chunk("EXTN").payload + 4);
    const uint32_t file = Word(pkg + 16);
    Put(file + 20, 0);
    EXPECT_NE(Refusal(), "");
}

}  // namespace
