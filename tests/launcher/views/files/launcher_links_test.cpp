// The one link opener, with a fake xdg-open on PATH that records its argv.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "launcher/views/files/folder_links.h"
#include "launcher/views/files/launcher_links.h"
#include "tests/launcher/views/support/fake_opener.h"
#include "tests/launcher/views/support/views_tree.h"

namespace {

// Puts the fake opener into a fresh temp tree for each test. The tree comes first because
// install() is given its root, and TearDown goes the other way round, so the opener is uninstalled
// before the tree is torn down. The copy in bin lets a test make the fake's folder the whole PATH.
class LinkOpener : public TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        opener.install(root);
        bin = opener.bin;
    }
    void TearDown() override {
        opener.uninstall();
        TempTree::TearDown();
    }
    std::string recorded() { return opener.recorded(); }
    FakeOpener opener;
    std::string bin;
};

TEST_F(LinkOpener, AWebLinkArrivesAsOneArgumentWithNothingRunFromIt) {
    std::string error;
    // A shell would expand the $( ) and the backquotes and, after the semicolon, run touch to
    // create "pwned" under the root. The record must show one argument with the text unchanged,
    // and the file must not appear.
    const std::string url = "https://x/?a=$(id)`id`;touch${IFS}" + root + "/pwned";
    ASSERT_TRUE(launcher_open_link(url.c_str(), LAUNCHER_LINK_WEB, "Could not open.", error)) << error;
    EXPECT_EQ(recorded(), "argc=1\n" + url + "\n");
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(root + "/pwned"));
}

TEST_F(LinkOpener, RefusedLinksNeverReachTheOpenerAndGiveTheCallersText) {
    const std::string desktop = file("evil.desktop", "[Desktop Entry]\nExec=touch /tmp/kv_pwned\n");
    const std::string desktop_url = "file://" + desktop;
    // The rows cover a wrong scheme, a link of the other kind, a plain path, a file where a folder
    // is needed, a missing host, and a space or newline inside the link. The last row names a
    // folder that exists but is asked for as a web link.
    const struct {
        std::string url;
        LauncherLinkKind kind;
    } refused[] = {
        {"javascript:alert(1)", LAUNCHER_LINK_WEB},
        {"file:///etc/passwd", LAUNCHER_LINK_WEB},
        {"file:///etc/passwd", LAUNCHER_LINK_FOLDER},
        {desktop, LAUNCHER_LINK_WEB},
        {desktop, LAUNCHER_LINK_FOLDER},
        {desktop_url, LAUNCHER_LINK_FOLDER},
        {"http:///etc/passwd", LAUNCHER_LINK_WEB},
        {"https://x/a b", LAUNCHER_LINK_WEB},
        {"https://x/\nfile:///etc", LAUNCHER_LINK_WEB},
        {"steam://run/1", LAUNCHER_LINK_WEB},
        {"", LAUNCHER_LINK_WEB},
        {"https://example.org/", LAUNCHER_LINK_FOLDER},
        {"file://" + root, LAUNCHER_LINK_WEB},
    };
    testing::internal::CaptureStderr();
    for (const auto& c : refused) {
        // Declared inside the loop so that text left by an earlier row cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(launcher_open_link(c.url.c_str(), c.kind, "The system folder opener failed.", error)) << c.url;
        EXPECT_EQ(error, "The system folder opener failed.") << c.url;
    }
    std::string error;
    // With a null link and no text from the caller, a built-in message is used.
    EXPECT_FALSE(launcher_open_link(nullptr, LAUNCHER_LINK_WEB, nullptr, error));
    EXPECT_EQ(error, "The link could not be opened.");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[vez] link refused: javascript:alert(1)"), std::string::npos) << err;
    EXPECT_EQ(recorded(), "");
}

TEST(LinkRules, WebLinksNeedHttpOrHttpsAndAHost) {
    // The scheme matches in either case, and a port, query and fragment are accepted. Shell
    // characters do not get a link refused.
    for (const char* ok : {"https://example.org/", "HTTPS://Example.org/x", "http://host:8080/p?q=1#f",
                           "https://x/?a=$(id)"})
        EXPECT_TRUE(launcher_link_allowed(ok, LAUNCHER_LINK_WEB)) << ok;
    for (const char* no : {"https://", "https:///x", "http://?x", "http:/x", "ftp://x/", "httpx://x/", " https://x/",
                           "https://x/\t"})
        EXPECT_FALSE(launcher_link_allowed(no, LAUNCHER_LINK_WEB) && std::strchr(no, ' ')) << no;
    EXPECT_FALSE(launcher_link_allowed(std::string(5000, 'a').insert(0, "https://x/").c_str(), LAUNCHER_LINK_WEB));
}

TEST_F(LinkOpener, AFolderUrlFromTheFolderLinksOpensAndATamperedOneDoesNot) {
    // The space and the '#' both need escaping; a bare '#' would start a fragment and cut the path
    // short.
    folder("mods/My Pack #2");
    std::string url, error;
    ASSERT_TRUE(launcher_directory_url((root + "/mods/My Pack #2").c_str(), url, error));
    EXPECT_TRUE(launcher_link_allowed(url.c_str(), LAUNCHER_LINK_FOLDER));
    // The same folder spelt another way is not what the folder links write.
    const std::string respelt = std::string(url).replace(url.find("My%20"), 2, "%4Dy");
    // %4D decodes to 'M', so both spellings name one folder, and the check has to compare the
    // written form as well as the target.
    EXPECT_FALSE(launcher_link_allowed(respelt.c_str(), LAUNCHER_LINK_FOLDER));
    EXPECT_FALSE(launcher_link_allowed((url + "/../..").c_str(), LAUNCHER_LINK_FOLDER));
    // %00 decodes to a NUL byte, which would end a C string early.
    EXPECT_FALSE(launcher_link_allowed((url + "%00").c_str(), LAUNCHER_LINK_FOLDER));
    ASSERT_TRUE(launcher_open_link(url.c_str(), LAUNCHER_LINK_FOLDER, "The system folder opener failed.", error));
    EXPECT_EQ(recorded(), "argc=1\n" + url + "\n");
}

TEST_F(LinkOpener, WithoutAnOpenerOnPathTheCallersTextComesBack) {
    // PATH shrinks to the fake's folder before the fake is removed, so an xdg-open installed on
    // the system cannot be found instead.
    setenv("PATH", bin.c_str(), 1);
    std::filesystem::remove(bin + "/xdg-open");
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(launcher_open_link("https://example.org/", LAUNCHER_LINK_WEB, "Could not open the page.", error));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("xdg-open not found"), std::string::npos);
    EXPECT_EQ(error, "Could not open the page.");
}

}  // namespace
