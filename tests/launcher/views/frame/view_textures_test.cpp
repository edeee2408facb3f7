// The view images a run loads: the pad picture's colour key rule and the
// images only consoles with pak ports load. Each case opens a window in a
// child on a private X server.
#include <gtest/gtest.h>

#include <GL/glcorearb.h>
#include <SDL.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/views/frame/views_internal.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/x_child.h"

namespace {

using kelvane_test::expect_x_child_ok;
using kelvane_test::in_x_child;

// A 2 x 2 uncompressed TGA, rows bottom-up; every pixel the same colour.
void write_tga(const std::string& path, int bits) {
    // The 18 bytes are the fixed TGA header. Fields left at zero mean no id text and no colour
    // map, so pixel data follows at once.
    std::vector<unsigned char> b(18, 0);
    b[2] = 2;
    b[12] = 2;
    b[14] = 2;
    b[16] = static_cast<unsigned char>(bits);
    // The low bits of this byte give the number of alpha bits per pixel. The origin bits stay
    // clear, which is what makes the rows run bottom-up.
    b[17] = bits == 32 ? 8 : 0;
    for (int i = 0; i < 4; ++i) {
        // TGA stores blue, green, red, so this pixel has red 120, green 80 and blue 40.
        b.insert(b.end(), {40, 80, 120});
        if (bits == 32) b.push_back(255);
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // child process reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Alpha of the texture's first pixel, -1 when it cannot be read.
int first_alpha(const LauncherTexture& t) {
    // The lookups and calls need a current GL context, so this may run only after the platform
    // window has been opened.
    const auto bind = reinterpret_cast<PFNGLBINDTEXTUREPROC>(SDL_GL_GetProcAddress("glBindTexture"));
    const auto get = reinterpret_cast<PFNGLGETTEXIMAGEPROC>(SDL_GL_GetProcAddress("glGetTexImage"));
    if (!bind || !get || !t.id) return -1;
    // Four bytes per pixel whatever the file's depth, because the read below asks for RGBA. The
    // first pixel's alpha is therefore px[3].
    std::vector<unsigned char> px(size_t(t.width) * size_t(t.height) * 4);
    bind(GL_TEXTURE_2D, t.id);
    get(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px[3];
}

struct PadCase {
    int bits;   // 0: no file
    int alpha;  // of the loaded picture; -1 none loaded
};

TEST(LauncherViewImages, APadWithoutAlphaIsKeyedAndOnlyPakConsolesLoadCarts) {
    // The picture has a single colour, so keying makes all of it transparent and the first pixel
    // reads 0. A picture with its own alpha keeps its 255.
    const PadCase cases[] = {{24, 0}, {32, 255}, {0, -1}};
    for (const PadCase& c : cases) {
        const kelvane_test::ScratchDir scratch("kv_vimg_");
        ASSERT_TRUE(scratch.ok());
        const std::string dir = scratch.path();
        std::filesystem::create_directories(dir + "/assets/img");
        if (c.bits) write_tga(dir + "/assets/img/pad.tga", c.bits);
        // The second cart image and the bad verdict are left out on purpose: their ids have to
        // stay 0 while their neighbours load.
        for (const char* f : {"cart_empty.tga", "tpak_empty.tga", "memcard.tga", "verdict_ok.tga"})
            write_tga(dir + "/assets/img/" + f, 32);
        // The checks run in the child, so failures are gathered in a string and handed back; "ok"
        // means that none was found.
        expect_x_child_ok(in_x_child([&] {
            setenv("QVL_TEST_HIDDEN", "1", 1);
            LauncherPlatform p;
            if (!launcher_platform_open(&p, "images", 320, 200)) return std::string("skip: ") + SDL_GetError();
            views_set_asset_base_for_test(dir.c_str());
            static LauncherModel m;
            m = LauncherModel{};
            m.profile = &kSystemProfilePsx;
            views_load_textures(&m);
            std::string got;
            const int alpha = g_view_textures.pad.id ? first_alpha(g_view_textures.pad) : -1;
            if (alpha != c.alpha) got += "pad alpha " + std::to_string(alpha) + "; ";
            if (g_view_textures.cart[0].id || g_view_textures.tpak.id) got += "carts without pak ports; ";
            if (!g_view_textures.memcard.id || !g_view_textures.verdict_ok.id || g_view_textures.verdict_bad.id)
                got += "memcard/verdicts; ";
            // Freeing has to reset the ids as well, otherwise the second load below could not be
            // told from leftovers of the first.
            views_free_textures();
            if (g_view_textures.pad.id || g_view_textures.memcard.id) got += "not freed; ";
            m.profile = &kSystemProfileN64;
            // The second load uses the same files, so carts appearing now comes from the changed
            // profile and port count alone.
            m.pak_port_count = 4;
            views_load_textures(&m);
            if (!g_view_textures.cart[0].id || !g_view_textures.tpak.id || g_view_textures.cart[1].id)
                got += "pak console carts; ";
            views_free_textures();
            views_set_asset_base_for_test(nullptr);
            launcher_platform_close(&p);
            return got.empty() ? std::string("ok") : got;
        }));
    }
}

}  // namespace
