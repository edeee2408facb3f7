// HD texture dumping in the program: a disc whose guest uploads and draws a
// texture, with the HD texture mod's pack on. A file named "dumps" in the pack
// refuses dumping alone, with a line naming the path, and the pack stays on
// (a reload still works); once the folder can be made, dumping writes the
// guest's texture into dumps/.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/debug_client.h"
#include "tests/support/disc_writer.h"
#include "render/hd_textures/duck_texture_pack.h"
#include "tests/support/guest_exe.h"
#include "tests/support/hd_pack_writer.h"
#include "tests/support/texture_image_writer.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

using namespace kelvane_test;
using debug_client::ask;
using debug_client::ask_until;
using json_lite::Value;

namespace fs = std::filesystem;

namespace {

size_t pngs_in(const fs::path& folder) {
    std::error_code ec;
    size_t n = 0;
    if (!fs::is_directory(folder, ec)) return 0;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".png") ++n;
    return n;
}

// The disc "hello" of the guest, the HD texture mod for it with its pack
// folder, and the program started on it with a debug port.
struct HdRun {
    std::string dir;
    fs::path pack;
    int port = 0;
    pid_t child = -1;
};

HdRun start_hd(const PrivateXServer& xserver, bool dump_option, bool dumps_file, const char* render_thread) {
    HdRun run;
    run.dir = test_out_dir();
    const std::string& dir = run.dir;
    const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n";
    const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                        {"PSX.EXE", read_file_bytes(guest_exe_path("hd_texture"))}};
    EXPECT_TRUE(write_raw_image(dir + "/hello.bin", build_iso_sectors(files, "hello")));
    EXPECT_TRUE(write_text(dir + "/hello.cue", "FILE \"hello.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
    EXPECT_TRUE(write_text(dir + "/settings.toml", "[video]\nrenderer = \"opengl\"\n"));
    const std::string package = dir + "/mods/installed/hd.hello/1.0.0";
    fs::create_directories(package);
    EXPECT_TRUE(write_text(package + "/manifest.toml",
                           std::string("format_version = 5\nid = \"hd.hello\"\nversion = \"1.0.0\"\nname = \"HD\"\n"
                                       "[[target]]\ngame_id = \"hello\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n"
                                       "[[resource]]\nfeature = \"main\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"folder\"\n"
                                       "texture_game_id = \"hello\"\n"
                                       "[[plugin]]\nfeature = \"main\"\nid = \"psx.hd-textures\"\n") +
                               (dump_option ? "[[option]]\nfeature = \"main\"\nid = \"dump\"\nlabel = \"Dump\"\n"
                                              "type = \"boolean\"\ndefault = true\n"
                                            : "")));
    EXPECT_TRUE(write_text(dir + "/mods/state.toml",
                           "format_version = 2\n[[feature]]\npackage_id = \"hd.hello\"\nid = \"main\"\nenabled = true\n"));
    run.pack = dir + "/mods/texture-packs/hello";
    // One replacement (for a texture the guest never uploads): the launch wants a pack with images.
    fs::create_directories(run.pack / "replacements");
    const std::vector<uint8_t> png = png_rgba(test_rgba(32, 32, 1), 32, 32);
    EXPECT_TRUE(write_text((run.pack / "replacements" / duck_name(duck_upload_key(DUCK_TEXTURE_C16, 0x501, 16, 16))).string(),
                           std::string(png.begin(), png.end())));
    if (dumps_file) {
        EXPECT_TRUE(write_text((run.pack / "dumps").string(), "not a folder\n"));
    }
    run.port = loopback::free_port();
    run.child = start_program({program_beside(dir),
                               {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--disc",
                                dir + "/hello.cue", "--no-launcher", "--debug-port", std::to_string(run.port)},
                               dir,
                               true,
                               {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + xserver.display(),
                                "LSAN_OPTIONS=detect_leaks=0", render_thread},
                               {"PSX_EXIT_HALT=", "PSX_RENDER_THREAD"}});
    return run;
}

// Waits until the guest has drawn `more` textured draws past `from`.
void draws_past(const HdRun& run, double from, double more) {
    ask_until(run.port, "{\"cmd\":\"hd_textures\",\"id\":6}",
              [&](const Value& v) { return v["draw_queries"].num > from + more; });
}

void dumped_after_reload(const HdRun& run) {
    EXPECT_TRUE(ask(run.port, "{\"cmd\":\"hd_textures\",\"id\":7,\"reload\":1}")["ok"].b);
    for (int i = 0; i < 1200 && pngs_in(run.pack / "dumps") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pngs_in(run.pack / "dumps"), 1u);
}

TEST(HdDumpProgram, AFileNamedDumpsRefusesDumpingAloneAndTheFolderThenFillsWithTheGuestsTexture) {
    if (!x_display_present()) return;
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    const HdRun run = start_hd(xserver, false, true, "PSX_RENDER_THREAD=0");
    const int port = run.port;
    const fs::path& pack = run.pack;
    ASSERT_GT(run.child, 0);
    // The pack is on and the guest's draws reach it.
    const Value on = ask_until(port, "{\"cmd\":\"hd_textures\",\"id\":1}",
                               [](const Value& v) { return v["active"].b && v["draw_queries"].num > 0; });
    EXPECT_TRUE(on["active"].b) << on["root"].str;
    EXPECT_TRUE(on["replacements"].b);
    EXPECT_NE(on["root"].str.find("texture-packs/hello"), std::string::npos) << on["root"].str;

    // Dumping alone is refused, naming the path; the pack stays on and reloads.
    const Value refused = ask(port, "{\"cmd\":\"hd_textures\",\"id\":2,\"dump\":1}");
    EXPECT_FALSE(refused["ok"].b);
    EXPECT_NE(refused["error"].str.find((pack / "dumps").string()), std::string::npos) << refused["error"].str;
    EXPECT_NE(refused["error"].str.find("it is a file, not a folder"), std::string::npos) << refused["error"].str;
    const Value still = ask(port, "{\"cmd\":\"hd_textures\",\"id\":3}");
    EXPECT_TRUE(still["active"].b);
    EXPECT_FALSE(still["dump"].b);
    const Value reloaded = ask(port, "{\"cmd\":\"hd_textures\",\"id\":4,\"reload\":1}");
    EXPECT_TRUE(reloaded["ok"].b) << reloaded["error"].str;
    EXPECT_TRUE(reloaded["active"].b);

    // The file gone, dumping goes on; the guest's texture lands in dumps/.
    fs::remove(pack / "dumps");
    const Value dumping = ask(port, "{\"cmd\":\"hd_textures\",\"id\":5,\"dump\":1}");
    EXPECT_TRUE(dumping["ok"].b) << dumping["error"].str;
    EXPECT_TRUE(dumping["dump"].b);
    draws_past(run, dumping["draw_queries"].num, 30);
    dumped_after_reload(run);

    ::kill(run.child, SIGTERM);
    const ToolRun r = finish_program(run.child, run.dir);
    EXPECT_NE(r.err.find("kelvane: texture pack: The texture pack's dumps folder " + (pack / "dumps").string() +
                         " cannot be used: it is a file, not a folder. Dumping is off; the pack stays on."),
              std::string::npos)
        << r.err;
}

// Dumping on from the start (the mod's option), directly and with the render
// thread: the guest's texture is in dumps/ after a reload.
TEST(HdDumpProgram, DumpingOnFromTheStartWritesTheGuestsTextureAtAReload) {
    if (!x_display_present()) return;
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    for (const char* render_thread : {"PSX_RENDER_THREAD=0", "PSX_RENDER_THREAD=1"}) {
        SCOPED_TRACE(render_thread);
        const HdRun run = start_hd(xserver, true, false, render_thread);
        ASSERT_GT(run.child, 0);
        const Value on = ask_until(run.port, "{\"cmd\":\"hd_textures\",\"id\":1}",
                                   [](const Value& v) { return v["dump"].b && v["draw_queries"].num > 0; });
        EXPECT_TRUE(on["dump"].b) << on["diagnostic"].str;
        draws_past(run, on["draw_queries"].num, 120);
        dumped_after_reload(run);
        ::kill(run.child, SIGTERM);
        finish_program(run.child, run.dir);
        fs::remove_all(run.dir);
    }
}

}  // namespace
