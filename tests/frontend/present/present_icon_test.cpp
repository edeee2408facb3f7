// The window icon: where "kelvane.png" is looked for, the cached path, and the
// decode handed to the window.
#include "frontend/present/present_icon.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frontend/host/host_window.h"
#include "frontend/present/present_cadence.h"
#include "tests/support/texture_image_writer.h"

namespace fs = std::filesystem;

namespace {

struct SinkCall {
    int calls = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};
SinkCall g_sink;

int record_sink(void*, const uint8_t* rgba, int width, int height) {
    g_sink.calls++;
    g_sink.width = width;
    g_sink.height = height;
    g_sink.rgba.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
    return 1;
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class WindowIcon : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(KELVANE_TEST_OUT_DIR) / "window_icon" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root_);
        fs::create_directories(root_ / "app");
        exe_ = (root_ / "app" / "brightmoor").string();
        png_ = kelvane_test::png_rgba(kelvane_test::test_rgba(3, 2, 7), 3, 2);
        g_sink = SinkCall{};
        window_icon_reset_for_test(exe_.c_str());
        window_icon_set_sink_for_test(record_sink);
        unsetenv("APPIMAGE");
    }
    void TearDown() override {
        window_icon_set_sink_for_test(nullptr);
        window_icon_reset_for_test(nullptr);
        fs::remove_all(root_);
    }
    fs::path root_;
    std::string exe_;
    std::vector<uint8_t> png_;
};

}  // namespace

// Which candidate wins, from which base folder.
TEST_F(WindowIcon, ResolveOrder) {
    const fs::path app = root_ / "app";
    const fs::path other = root_ / "other";
    struct Case {
        const char* name;
        std::vector<fs::path> files;
        WindowIconSources sources;
        fs::path want;
    };
    const Case cases[] = {
        {"assets beats beside", {app / "assets/kelvane.png", app / "kelvane.png"}, {exe_, "", "", ""},
         app / "assets/kelvane.png"},
        {"beside beats the sibling assets", {app / "kelvane.png", root_ / "assets/kelvane.png"}, {exe_, "", "", ""},
         app / "kelvane.png"},
        {"the sibling assets folder", {root_ / "assets/kelvane.png"}, {exe_, "", "", ""},
         app / ".." / "assets/kelvane.png"},
        {"the executable's folder is taken even without an icon", {other / "kelvane.png"},
         {exe_, (other / "x.AppImage").string(), "", ""}, ""},
        {"APPIMAGE's folder", {other / "kelvane.png"}, {"", (other / "x.AppImage").string(), "", ""},
         other / "kelvane.png"},
        {"the hint's folder", {other / "kelvane.png"}, {"", "", (other / "brightmoor").string(), ""},
         other / "kelvane.png"},
        {"SDL's base path", {other / "kelvane.png"}, {"", "", "", other.string() + "/"}, other / "kelvane.png"},
        {"a folder named kelvane.png is no icon", {}, {exe_, "", "", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(app);
        fs::remove_all(other);
        fs::remove_all(root_ / "assets");
        fs::create_directories(app);
        for (const fs::path& f : c.files) write_file(f, png_);
        if (c.files.empty()) fs::create_directories(app / "kelvane.png");
        EXPECT_EQ(window_icon_resolve(c.sources), c.want.string());
    }
}

// With no source at all the working folder is searched.
TEST_F(WindowIcon, ResolveFallsBackToTheWorkingFolder) {
    const fs::path cwd = fs::current_path();
    write_file(root_ / "assets/kelvane.png", png_);
    fs::current_path(root_);
    const std::string got = window_icon_resolve({});
    fs::current_path(cwd);
    EXPECT_EQ(got, (fs::path(".") / "assets" / "kelvane.png").string());
}

TEST_F(WindowIcon, RelativeHintIsMadeAbsolute) {
    const fs::path cwd = fs::current_path();
    write_file(root_ / "other/kelvane.png", png_);
    fs::current_path(root_);
    const std::string got = window_icon_resolve({"", "", "other/brightmoor", ""});
    fs::current_path(cwd);
    EXPECT_EQ(got, (root_ / "other" / "kelvane.png").string());
}

// The first answer stays, whatever happens to the file or the hint later.
TEST_F(WindowIcon, CachedPathOutlivesTheFile) {
    write_file(root_ / "app/assets/kelvane.png", png_);
    const std::string first = psx_window_icon_path(nullptr);
    EXPECT_EQ(first, (root_ / "app/assets/kelvane.png").string());
    fs::remove(root_ / "app/assets/kelvane.png");
    write_file(root_ / "other/kelvane.png", png_);
    EXPECT_EQ(std::string(psx_window_icon_path((root_ / "other/brightmoor").string().c_str())), first);

    // An empty answer is cached too.
    window_icon_reset_for_test(exe_.c_str());
    EXPECT_STREQ(psx_window_icon_path(nullptr), "");
    write_file(root_ / "app/kelvane.png", png_);
    EXPECT_STREQ(psx_window_icon_path(nullptr), "");
}

TEST_F(WindowIcon, ApplyHandsTheDecodedPixelsToTheWindow) {
    write_file(root_ / "app/kelvane.png", png_);
    int fake_window = 0;
    psx_apply_window_icon(&fake_window, nullptr);
    ASSERT_EQ(g_sink.calls, 1);
    EXPECT_EQ(g_sink.width, 3);
    EXPECT_EQ(g_sink.height, 2);
    EXPECT_EQ(g_sink.rgba, kelvane_test::test_rgba(3, 2, 7));
}

// Every refusal leaves the window alone and says nothing.
TEST_F(WindowIcon, ApplyIgnoresWhatCannotBeAnIcon) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // empty: no file at all
        bool write;
        bool null_window;
    };
    const Case cases[] = {
        {"no icon", {}, false, false},
        {"zero-byte icon", {}, true, false},
        {"not an image", {'n', 'o', 't', ' ', 'p', 'n', 'g'}, true, false},
        {"truncated PNG", std::vector<uint8_t>(png_.begin(), png_.begin() + 20), true, false},
        {"null window", png_, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root_ / "app/kelvane.png");
        if (c.write) write_file(root_ / "app/kelvane.png", c.bytes);
        window_icon_reset_for_test(exe_.c_str());
        g_sink = SinkCall{};
        int fake_window = 0;
        testing::internal::CaptureStderr();
        psx_apply_window_icon(c.null_window ? nullptr : &fake_window, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(g_sink.calls, 0);
    }
}

// A zero-byte file in assets/ is still the resolved path, so nothing beside
// the program replaces it.
TEST_F(WindowIcon, ZeroByteIconInAssetsIsIgnoredNotSkipped) {
    write_file(root_ / "app/assets/kelvane.png", {});
    write_file(root_ / "app/kelvane.png", png_);
    int fake_window = 0;
    psx_apply_window_icon(&fake_window, nullptr);
    EXPECT_EQ(g_sink.calls, 0);
}

// The real window takes the icon through SDL.
TEST_F(WindowIcon, SetsTheIconOnAnSdlWindow) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("icon", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    const std::vector<uint8_t> rgba = kelvane_test::test_rgba(4, 4, 3);
    EXPECT_EQ(host_window_set_icon_rgba(w, rgba.data(), 4, 4), 1);
    EXPECT_EQ(host_window_set_icon_rgba(w, rgba.data(), 0, 4), 0);
    EXPECT_EQ(host_window_set_icon_rgba(nullptr, rgba.data(), 4, 4), 0);
    write_file(root_ / "app/kelvane.png", png_);
    window_icon_set_sink_for_test(nullptr);
    psx_apply_window_icon(w, nullptr);
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
