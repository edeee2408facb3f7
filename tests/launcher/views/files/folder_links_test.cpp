// Folders as "file:" URLs.
#include <gtest/gtest.h>

#include "launcher/views/files/folder_links.h"
#include "tests/launcher/views/support/views_tree.h"

namespace {

// One row pairs a path with the exact URL expected for it. Backslashes are doubled only in the
// source: "C:\\Mods" is C:\Mods at run time.
struct UrlCase {
    const char* path;
    const char* url;
};

TEST(FolderLinks, PathsBecomeEscapedFileUrlsWithTheirDriveAndNetworkForms) {
    // None of these folders is created first, so the conversion has to work from the text alone.
    // Escaping goes byte by byte: the two UTF-8 bytes c3 a9 become %C3%A9. A colon stays only
    // after a drive letter, and "b/.." cancels out to leave /a/c.
    const UrlCase cases[] = {
        {"C:\\Mods\\My Pack", "file:///C:/Mods/My%20Pack"},
        {"\\\\server\\share\\mods", "file://server/share/mods"},
        {"/home/user/mods", "file:///home/user/mods"},
        {"/home/user/caf\xc3\xa9", "file:///home/user/caf%C3%A9"},
        {"/mods/#1", "file:///mods/%231"},
        {"/mods/a:b", "file:///mods/a%3Ab"},
        {"//server/share", "file://server/share"},
        {"/a/./b/../c", "file:///a/c"},
        {"/keep-._~/x+y", "file:///keep-._~/x%2By"},
    };
    for (const UrlCase& c : cases) EXPECT_EQ(launcher_directory_path_url(c.path), c.url) << c.path;
}

using FolderUrl = TempTree;

TEST_F(FolderUrl, OnlyAnExistingFolderGivesAUrlAndEveryFailureSaysWhy) {
    // Both strings start non-empty so that the checks prove they are overwritten: a failure clears
    // url, a success clears error.
    std::string url = "stale", error = "stale";
    EXPECT_FALSE(launcher_directory_url(nullptr, url, error));
    EXPECT_EQ(error, "No folder selected.");
    EXPECT_TRUE(url.empty());
    EXPECT_FALSE(launcher_directory_url("", url, error));
    EXPECT_EQ(error, "No folder selected.");

    const std::string f = file("pack/readme.txt");
    // The path exists but is a regular file, so existence alone is not enough.
    EXPECT_FALSE(launcher_directory_url(f.c_str(), url, error));
    EXPECT_EQ(error, "The selected folder does not exist.");
    EXPECT_FALSE(launcher_directory_url((root + "/missing").c_str(), url, error));
    EXPECT_EQ(error, "The selected folder does not exist.");
    EXPECT_TRUE(url.empty());

    folder("pack/My Mod");
    ASSERT_TRUE(launcher_directory_url((root + "/pack/My Mod").c_str(), url, error));
    EXPECT_EQ(url, launcher_directory_path_url(root + "/pack/My Mod"));
    EXPECT_NE(url.find("/pack/My%20Mod"), std::string::npos);
    EXPECT_TRUE(error.empty());
}

TEST_F(FolderUrl, ARelativeFolderIsTakenFromTheWorkingFolder) {
    folder("work/sub");
    std::filesystem::current_path(root + "/work");
    std::string url, error;
    ASSERT_TRUE(launcher_directory_url("sub", url, error)) << error;
    // The working folder is read back because the system may report it with symbolic links
    // resolved, unlike root.
    EXPECT_EQ(url, launcher_directory_path_url(std::filesystem::current_path().string() + "/sub"));
}

}  // namespace
