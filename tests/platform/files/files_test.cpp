// Path parts and directory creation.
#include <gtest/gtest.h>

#include "platform/file_area_support.h"
#include "platform/files/files.h"

TEST(Files, PathParts)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"a/b/c.txt", "a/b", "c.txt", ".txt"},
        {"a\\b.c\\d", "a\\b.c", "d", ".c\\d"},
        {"a.b/c", "a.b", "c", ".b/c"},
        {"/x", "", "x", ""},
        {"plain", "", "plain", ""},
        {"dir/", "dir", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(File_GetDirectory(c.path), c.dir) << c.path;
        EXPECT_EQ(File_GetName(c.path), c.name) << c.path;
        EXPECT_EQ(File_GetExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(File_GetDrive(c.path), c.path);
    }
}

TEST(Files, CreateDirectoryRecursive)
{
    InFileArea in;
    // A relative top component that is missing has an empty parent: refused.
    EXPECT_FALSE(CreateDirectoryRecursive("abc"));
    EXPECT_FALSE(DirectoryExists("abc"));
    // A parent shorter than 3 characters counts as present.
    EXPECT_FALSE(CreateDirectoryRecursive("q/bc"));
    ASSERT_TRUE(CreateDirectoryRecursive("assets/x"));
    ASSERT_TRUE(CreateDirectoryRecursive("zz/"));
    EXPECT_FALSE(CreateDirectoryRecursive(""));
    // Absolute paths get their missing parents; a trailing separator is ignored.
    std::string deep = in.area.root + "/made/one/two/";
    EXPECT_TRUE(CreateDirectoryRecursive(deep));
    EXPECT_TRUE(DirectoryExists(deep.c_str()));
    EXPECT_TRUE(CreateDirectoryRecursive(deep));  // already there
    // A file in the way fails.
    WriteTestFile(in.area.root + "/afile", "x");
    EXPECT_FALSE(CreateDirectoryRecursive(in.area.root + "/afile/sub"));
}
