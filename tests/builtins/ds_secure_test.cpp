// Secure map files with an injected machine identifier: the pinned tag, round trips through
// the save area, the layout (tag, then base64 of the JSON text and its NUL), and the files
// that must not load.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/digests/base64.h"
#include "core/memory/memory.h"
#include "data/buffer_table.h"
#include "data/ds_secure.h"
#include "data/ds_tables.h"
#include "builtins/registration.h"
#include "vm/calls/builtin_table.h"
#include "data/ds_support.h"
#include "platform/system/machine_id.h"
#include "platform/files/save_area.h"

namespace {

class DsSecure : public DsTest {
public:
    void SetUp() override
    {
        DsTest::SetUp();
        // Every built-in group: the JSON conversions the maps use come with them.
        Function_FreeTable();
        InitBSLFunctions();
        static const std::string root = [] {
            char pattern[] = "/tmp/ds_secure_XXXXXX";
            const std::string dir = mkdtemp(pattern);
            setenv("HOME", dir.c_str(), 1);
            SaveArea_SetGameName("DsSecureTest");
            return dir;
        }();
        m_idFile = root + "/machine-id";
        std::ofstream(m_idFile) << "4f1d2c3b5a697887a6b5c4d3e2f10123\n";
        Platform_SetUDIDPaths(m_idFile.c_str(), (root + "/none").c_str());
    }
    void TearDown() override
    {
        Platform_SetUDIDPaths(nullptr, nullptr);
        DsTest::TearDown();
    }

    std::string SavedFile(const char* name)
    {
        std::ifstream in(GetSavePrePend() + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Rewrite(const char* name, const std::string& bytes)
    {
        std::ofstream(GetSavePrePend() + name, std::ios::binary) << bytes;
    }

    std::string m_idFile;
};

TEST(DsSecureTag, IsPinned)
{
    // A change here orphans every secure file players have saved.
    char tag[kDsMachineTagLength + 1];
    DsSecure_TagFor("4f1d2c3b5a697887a6b5c4d3e2f10123\n", tag);
    EXPECT_EQ(std::string(tag), "47fbfdee585fc11580a04578606fb78d78b6d1ab37368fdc99eb284e04b9ac5c3cefb82ecb556e5e");
    char empty[kDsMachineTagLength + 1], fallback[kDsMachineTagLength + 1];
    DsSecure_TagFor("", empty);
    DsSecure_TagFor("NOT YET SUPPORTED", fallback);
    EXPECT_EQ(std::string(empty), std::string(fallback));
}

TEST_F(DsSecure, RoundTripAndLayout)
{
    const int m = int(Num("ds_map_create", {}));
    Call("ds_map_add", {m, "score", 12});
    const int l = int(Num("ds_list_create", {}));
    Call("ds_list_add", {l, "sword"});
    Call("ds_map_add_list", {m, "items", l});
    Call("ds_map_secure_save", {m, "save.dat"});
    const std::string file = SavedFile("save.dat");
    ASSERT_GT(file.size(), kDsMachineTagLength);

    char* tag = DsSecure_MachineTag();
    EXPECT_EQ(file.substr(0, kDsMachineTagLength), tag);
    MEMORY_FREE(tag);
    std::string decoded(file.size(), '\0');
    decoded.resize(Base64Decode(file.c_str() + kDsMachineTagLength, decoded.size(), decoded.data(), false));
    EXPECT_EQ(decoded, Text("json_encode", {m}) + std::string(1, '\0'));

    Call("ds_map_secure_save", {m, "again.dat"});
    EXPECT_EQ(SavedFile("again.dat"), file);

    const int loaded = int(Num("ds_map_secure_load", {"save.dat"}));
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Num("ds_map_find_value", {loaded, "score"}), 12);
    EXPECT_EQ(Text("json_encode", {loaded}), Text("json_encode", {m}));

    Call("ds_map_secure_save", {999, "none.dat"});
    const int emptyMap = int(Num("ds_map_secure_load", {"none.dat"}));
    EXPECT_EQ(Num("ds_map_size", {emptyMap}), 0);
}

TEST_F(DsSecure, ForeignDamagedAndShortFilesDoNotLoad)
{
    const int m = int(Num("ds_map_create", {}));
    Call("ds_map_secure_save", {m, "good.dat"});
    std::string file = SavedFile("good.dat");
    file[17] = file[17] == 'a' ? 'b' : 'a';
    Rewrite("bad.dat", file);
    EXPECT_EQ(Num("ds_map_secure_load", {"bad.dat"}), -1);
    Rewrite("short.dat", SavedFile("good.dat").substr(0, 79));
    EXPECT_EQ(Num("ds_map_secure_load", {"short.dat"}), -1);
    EXPECT_EQ(Num("ds_map_secure_load", {"missing.dat"}), -1);
    std::ofstream(m_idFile) << "another machine\n";
    EXPECT_EQ(Num("ds_map_secure_load", {"good.dat"}), -1);
}

TEST_F(DsSecure, BufferRoundTrip)
{
    const int m = int(Num("ds_map_create", {}));
    Call("ds_map_add", {m, "k", "v"});
    const int b = Buffer_Create(16, eBuffer_Grow, 1);
    ASSERT_GE(b, 0);
    EXPECT_EQ(Num("ds_map_secure_save_buffer", {m, b}), 0);
    char* text = DsSecure_Text(m);
    EXPECT_EQ(Buffer_Get(b)->position, int32_t(std::strlen(text)));
    MEMORY_FREE(text);
    Buffer_Get(b)->position = 0;
    const int loaded = int(Num("ds_map_secure_load_buffer", {b}));
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Text("ds_map_find_value", {loaded, "k"}), "v");
    EXPECT_EQ(Num("ds_map_secure_load_buffer", {b + 1}), -1);
    Buffer_Free(b);
}

// A map whose text cannot be had is not saved as the empty object over the player's file: the
// refusal is said and the file stays as it was.
TEST_F(DsSecure, ARefusedTextLeavesTheSavedFileAsItWas)
{
    const int m = int(Num("ds_map_create", {}));
    Call("ds_map_add", {m, "score", 12});
    Call("ds_map_secure_save", {m, "kept.dat"});
    const std::string before = SavedFile("kept.dat");
    ASSERT_GT(before.size(), kDsMachineTagLength);
    Call("ds_map_add", {m, "story", std::string(20000, 'x').c_str()});

    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    MemoryManager::RefuseAbove(10000);   // the map's text, not the map's own blocks
    testing::internal::CaptureStdout();
    Call("ds_map_secure_save", {m, "kept.dat"});
    const std::string said = testing::internal::GetCapturedStdout();
    MemoryManager::RefuseAbove(0);
    EXPECT_NE(said.find(" :: out of memory"), std::string::npos) << said;   // "runner" outside a game
    EXPECT_EQ(SavedFile("kept.dat"), before);
}

}  // namespace
