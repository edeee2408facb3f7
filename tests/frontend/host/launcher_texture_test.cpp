// The launcher's image loader: the probe's refusals without a GL context, and
// decoding, colour keys and the texture binding in a GL 3.3 context on a
// private X server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <GL/glcorearb.h>
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/host/bmr_launcher_window.h"
#include "frontend/host/launcher_texture.h"
#include "frontend/launcher_host.h"
#include "launcher/platform/launcher_platform.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/texture_image_writer.h"
#include "tests/support/x_child.h"

namespace fs = std::filesystem;

namespace {

// Writes small image files to a scratch folder, loads them with the launcher's texture loader and
// checks the failure reason, the size, the pixels and the GL state left behind. Tests that need GL
// prepare their files first and pass a body to with_gl, which runs it with a current context. The
// body answers with a string, "ok", a "skip: " reason or what went wrong, and expect_x_child_ok
// judges it. The helpers texels, release and integer work only inside such a body. The last test
// is separate and checks the launcher's flag for shutting SDL down.
void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An uncompressed true-colour TGA, stored bottom row first as TGA does.
std::vector<uint8_t> tga_rgb(const std::vector<uint8_t>& rgb, int w, int h) {
    // The 18-byte header: type 2 is uncompressed true colour, width and height are stored low byte
    // first, and 24 is the bits per pixel. A width of 3 becomes 3, 0.
    std::vector<uint8_t> out = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 24, 0};
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[size_t(y * w + x) * 3];
            // TGA keeps its channels as blue, green, red, so each pixel is turned round.
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    return out;
}

// A 1 x 1 GIF and a 1 x 1 BMP, as other programs write them.
const std::vector<uint8_t> k_gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0,    0x80, 0, 0,    0xff, 0,
                                    0,    0,    0,    0,    0x21, 0xf9, 4, 0, 0, 0,    0,    0, 0x2c, 0,    0,
                                    0,    0,    1,    0,    1,    0,    0, 2, 2, 0x44, 1,    0, 0x3b};
// 54 header bytes and one row make 58. The row is a single red pixel of 3 bytes, blue first,
// padded to the multiple of 4 that BMP rows need.
std::vector<uint8_t> bmp_1x1() {
    std::vector<uint8_t> b = {'B', 'M', 58,   0,    0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0, 0,   0, 1,    0,
                              0,   0,   1,    0,    0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,  0, 0,   0, 0x13, 0x0b,
                              0,   0,   0x13, 0x0b, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 0,  0, 255, 0};
    return b;
}

class LauncherTextureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // If the folder cannot be made, a fatal failure here keeps the test body from running.
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
    }
    // A path of exactly `units` UTF-16 code units below dir: folders of "é"
    // (two bytes, one unit) and an ASCII file name.
    std::string path_of_units(size_t units) const {
        // The starting length is taken in bytes, which equals units for an ASCII scratch path. The
        // target must leave room for at least the slash and ".png", or the unsigned subtraction
        // wraps.
        std::string p = dir.string();
        size_t have = p.size();
        // Each round adds a slash and 100 letters: 101 units but 201 bytes. Folder names of 200
        // bytes and a last name of at most 139 characters stay below the usual limit of 255 bytes
        // a name.
        while (units - have > 140) {
            std::string part = "/";
            for (int i = 0; i < 100; ++i) part += "\xC3\xA9";
            p += part;
            have += 101;
        }
        p += "/" + std::string(units - have - 5, 'a') + ".png";
        return p;
    }
    kelvane_test::ScratchDir scratch{"kv_tex_"};
    fs::path dir;
};

TEST_F(LauncherTextureFiles, OtherFormatsAndBadPathsAreRefusedBeforeDecoding) {
    struct Case {
        const char* what;
        std::string path;
        const char* reason;
    };
    write_bytes(dir / "one.gif", k_gif);
    write_bytes(dir / "one.bmp", bmp_1x1());
    const std::vector<uint8_t> png = kelvane_test::png_rgba(kelvane_test::test_rgba(2, 2, 1), 2, 2);
    const std::string long_path = path_of_units(1024);
    // The file exists and is a valid PNG, so its refusal below can come only from the length of
    // its path.
    write_bytes(long_path, png);
    const Case cases[] = {
        {"GIF", (dir / "one.gif").string(), "unknown image type"},
        {"BMP", (dir / "one.bmp").string(), "unknown image type"},
        {"missing", (dir / "none.png").string(), "can't fopen"},
        {"1024 UTF-16 units", long_path, "can't fopen"},
        {"not UTF-8", (dir / "bad\xC3(.png").string(), "can't fopen"},
    };
    for (const Case& c : cases) {
        // Nonzero values at the start show that a failed load clears all three fields.
        LauncherTexture t = {7, 8, 9};
        EXPECT_EQ(launcher_texture_load(&t, c.path.c_str()), &t) << c.what;
        EXPECT_EQ(t.id, 0u) << c.what;
        EXPECT_EQ(t.width, 0) << c.what;
        EXPECT_EQ(t.height, 0) << c.what;
        EXPECT_STREQ(launcher_texture_failure_reason(), c.reason) << c.what;
    }
    // 1,023 units (over 1,500 bytes) still open: the probe reads the header.
    const std::string fits = path_of_units(1023);
    // Makes sure the path is well above 1,024 bytes, so that opening it proves the limit counts
    // UTF-16 units and not bytes.
    ASSERT_GT(fits.size(), 1500u);
    write_bytes(fits, k_gif);
    // A null target is accepted and handed back.
    EXPECT_EQ(launcher_texture_load(nullptr, fits.c_str()), nullptr);
    LauncherTexture t = {};
    // Sets the reason to "can't fopen" first, so the different reason afterwards must come from
    // opening the long path and looking at its contents.
    launcher_texture_load(&t, (dir / "none.png").c_str());
    launcher_texture_load(&t, fits.c_str());
    EXPECT_STREQ(launcher_texture_failure_reason(), "unknown image type");
    // Only the probe runs: the reason before it stays; a PNG decode would leave its own.
    write_bytes(dir / "tall.png", kelvane_test::png_header_only(4096, 4097));
    launcher_texture_load(&t, (dir / "none.png").c_str());
    launcher_texture_load(&t, (dir / "tall.png").c_str());
    EXPECT_EQ(t.id, 0u);
    EXPECT_STREQ(launcher_texture_failure_reason(), "can't fopen");
}

// ---- With a GL context ----

template <typename Fn>
Fn gl(const char* name) {
    // SDL looks the function up by name in the GL library, so a context should be current when
    // this is called.
    return reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
}

// Runs body with a current GL 3.3 core context in a hidden window.
std::string with_gl(const std::function<std::string()>& body) {
    return kelvane_test::in_x_child([&] {
        // A machine without usable video or GL 3.3 reports a skip with SDL's error text, not a
        // failure.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string("skip: ") + SDL_GetError();
        // SDL reads these attributes when the window and context are created, so they have to be
        // set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_Window* w = SDL_CreateWindow("tex", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
        if (!c) return std::string("skip: ") + SDL_GetError();
        // The body runs to its end before the context goes, because its textures belong to that
        // context.
        const std::string result = body();
        SDL_GL_DeleteContext(c);
        SDL_DestroyWindow(w);
        SDL_Quit();
        return result;
    });
}

// The texture's RGBA pixels read back.
std::vector<uint8_t> texels(const LauncherTexture& t) {
    // The buffer is sized from t, while glGetTexImage writes the whole texture, so width and
    // height must be the real ones. load checks should come before this call.
    std::vector<uint8_t> out(size_t(t.width) * size_t(t.height) * 4);
    gl<PFNGLBINDTEXTUREPROC>("glBindTexture")(GL_TEXTURE_2D, t.id);
    gl<PFNGLPIXELSTOREIPROC>("glPixelStorei")(GL_PACK_ALIGNMENT, 1);
    gl<PFNGLGETTEXIMAGEPROC>("glGetTexImage")(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    // Puts the binding back to zero, so a later check of the binding sees what the loader left and
    // not this read.
    gl<PFNGLBINDTEXTUREPROC>("glBindTexture")(GL_TEXTURE_2D, 0);
    return out;
}

// Zeroes the struct as well, so the deleted id cannot be used again by mistake.
void release(LauncherTexture& t) {
    gl<PFNGLDELETETEXTURESPROC>("glDeleteTextures")(1, &t.id);
    t = {};
}

GLint integer(GLenum name) {
    // Starts at -1 so that a query that writes nothing is not mistaken for a binding of zero.
    GLint v = -1;
    gl<PFNGLGETINTEGERVPROC>("glGetIntegerv")(name, &v);
    return v;
}

TEST_F(LauncherTextureFiles, JpegPngAndTgaBecomeTexturesAndTheBindingIsLeftAtZero) {
    // Six pixels that all differ, three to a row, so swapped rows, columns or channels show up in
    // the comparison.
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 10, 20, 30, 40, 50, 60};
    write_bytes(dir / "p.png", kelvane_test::png_rgb_stored(rgb, 3, 2));
    // JPEG is lossy, so for this picture only the size is compared, not the pixels.
    write_bytes(dir / "j.jpg", kelvane_test::jpeg(std::vector<uint8_t>(16 * 8 * 3, 128), 16, 8, 3));
    write_bytes(dir / "t.tga", tga_rgb(rgb, 3, 2));
    // Both the folder and the file name hold non-ASCII letters. The literal is split so that the
    // hex escapes do not swallow the letters after them.
    write_bytes(dir /
                    "\xC3\xB1"
                    "and\xC3\xBA/p\xC3\xB3ster.png",
                kelvane_test::png_rgb_stored(rgb, 3, 2));
    kelvane_test::expect_x_child_ok(with_gl([&] {
        struct Case {
            std::string path;
            int w, h;
            bool exact;
        };
        const Case cases[] = {{(dir / "p.png").string(), 3, 2, true},
                              {(dir / "j.jpg").string(), 16, 8, false},
                              {(dir / "t.tga").string(), 3, 2, true},
                              {(dir / "\xC3\xB1"
                                      "and\xC3\xBA/p\xC3\xB3ster.png")
                                   .string(),
                               3, 2, true}};
        for (const Case& c : cases) {
            LauncherTexture t = {};
            launcher_texture_load(&t, c.path.c_str());
            if (!t.id || t.width != c.w || t.height != c.h) return "no texture of " + c.path;
            if (integer(GL_TEXTURE_BINDING_2D) != 0) return "binding left for " + c.path;
            if (integer(GL_UNPACK_ALIGNMENT) != 1) return std::string("unpack alignment not 1");
            const std::vector<uint8_t> px = texels(t);
            // The sources have no alpha channel, so each texel must come back fully opaque.
            if (c.exact)
                for (size_t i = 0; i < 6; ++i)
                    if (px[i * 4] != rgb[i * 3] || px[i * 4 + 1] != rgb[i * 3 + 1] || px[i * 4 + 2] != rgb[i * 3 + 2] ||
                        px[i * 4 + 3] != 255)
                        return "pixel " + std::to_string(i) + " of " + c.path;
            release(t);
        }
        return std::string("ok");
    }));
}

TEST_F(LauncherTextureFiles, TheColourKeyClearsAlphaWithinTheTolerance) {
    // Key 100,100,100; then exact, off by 3 in one channel, off by 10, and a
    // half-transparent pixel of another colour.
    const std::vector<uint8_t> rgba = {100, 100, 100, 255, 100, 100, 100, 255, 103, 100,
                                       97,  255, 110, 100, 100, 255, 0,   0,   0,   128};
    write_bytes(dir / "k.png", kelvane_test::png_rgba(rgba, 5, 1));
    kelvane_test::expect_x_child_ok(with_gl([&] {
        struct Case {
            int tolerance;
            uint8_t alpha[5];
        };
        // A tolerance of -1 turns the key off. At 3 the pixel 103, 100, 97 is cleared, being 3
        // away in two channels, and 110, 100, 100 follows at 10. The black pixel is 100 away, so
        // its alpha of 128 must survive each row.
        const Case cases[] = {
            {-1, {255, 255, 255, 255, 128}},
            {0, {0, 0, 255, 255, 128}},
            {3, {0, 0, 0, 255, 128}},
            {10, {0, 0, 0, 0, 128}},
        };
        for (const Case& c : cases) {
            LauncherTexture t = {};
            // The call passes a tolerance but no colour; the key comes from the picture itself,
            // whose first pixel is 100, 100, 100.
            launcher_texture_load_impl(&t, (dir / "k.png").c_str(), c.tolerance);
            if (!t.id) return std::string("no texture");
            const std::vector<uint8_t> px = texels(t);
            for (int i = 0; i < 5; ++i)
                if (px[size_t(i) * 4 + 3] != c.alpha[i])
                    return "tolerance " + std::to_string(c.tolerance) + " pixel " + std::to_string(i) + " alpha " +
                           std::to_string(px[size_t(i) * 4 + 3]);
            release(t);
        }
        return std::string("ok");
    }));
}

TEST_F(LauncherTextureFiles, AFullSizeImageIsDecodedAndOnePixelMoreIsNot) {
    // These files declare a size but carry no usable pixels, so reaching the decoder shows as a
    // new failure reason and no large picture has to be written.
    write_bytes(dir / "square.png", kelvane_test::png_header_only(4096, 4096));
    write_bytes(dir / "tall.png", kelvane_test::png_header_only(4096, 4097));
    kelvane_test::expect_x_child_ok(with_gl([&] {
        // A driver with a smaller limit could not take the full-size texture, so the test is
        // skipped there.
        if (integer(GL_MAX_TEXTURE_SIZE) < 4096) return std::string("skip: GL_MAX_TEXTURE_SIZE below 4096");
        // Only the probe ran: the reason of the call before stays.
        LauncherTexture t = {};
        launcher_texture_load(&t, (dir / "none.png").c_str());
        launcher_texture_load(&t, (dir / "tall.png").c_str());
        if (std::string(launcher_texture_failure_reason()) != "can't fopen") return std::string("tall was decoded");
        // 4096 x 4096 passes every check; its junk data then fails to decode.
        launcher_texture_load(&t, (dir / "square.png").c_str());
        const std::string reason = launcher_texture_failure_reason();
        // Failure is the expected end here: a reason other than the earlier one proves the decoder
        // ran, and no texture may exist after it.
        if (reason == "can't fopen" || t.id) return "square was not decoded: " + reason;
        return std::string("ok");
    }));
}

}  // namespace

namespace {

TEST(LauncherQuitSdl, TheFrontEndsPreserveStoresTheOppositeAndTheResetTurnsItOn) {
    // Expects the starting value, so a test run before this one in the same process must not leave
    // the flag at 0.
    EXPECT_EQ(launcher_platform_quit_sdl(), 1);
    // Preserving SDL and quitting it are opposites kept in one flag: preserve 1 reads back as quit
    // 0, and preserve 0 as quit 1.
    vivova_launcher_set_preserve_sdl(1);
    EXPECT_EQ(launcher_platform_quit_sdl(), 0);
    vivova_launcher_set_preserve_sdl(0);
    EXPECT_EQ(launcher_platform_quit_sdl(), 1);
    // Sets the flag to 0 first, so that the 1 after the reset is a change the reset made.
    launcher_platform_set_quit_sdl(0);
    bmr_launcher_power_on_reset();
    EXPECT_EQ(launcher_platform_quit_sdl(), 1);
}

}  // namespace
