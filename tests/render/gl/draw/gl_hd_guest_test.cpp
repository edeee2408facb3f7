// Replacement textures on the screen: a guest program uploads and draws a
// texture on the OpenGL renderer; dumping writes it out, a 2x edit of the dump
// is drawn after a reload, and a save state with its ".hdres" companion brings
// the Hashes.ini pack's replacement back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/frontend_services.h"
#include "frontend/present/present_vblank.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_host.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/thread/gl_rth.h"
#include "render/gl/thread/rt_ring.h"
#include "render/hd_textures/hd_session_internal.h"
#include "render/hd_textures/hd_textures.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/texture_image.h"
#include "runtime/include/cpu_state.h"
#include "runtime/machine/power_on.h"
#include "runtime/state/savestate.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/gl_guest_boot.h"
#include "tests/support/hd_pack_writer.h"
#include "tests/support/texture_image_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t k_flag = 0x100000;  // RAM offset of the program's re-upload word

struct Picture {
    std::vector<uint32_t> argb = std::vector<uint32_t>(320 * 240);
    uint32_t at(int x, int y) const { return argb[size_t(y) * 320 + size_t(x)]; }
};

uint32_t red_of(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t green_of(uint32_t p) { return (p >> 8) & 0xFF; }
uint32_t blue_of(uint32_t p) { return p & 0xFF; }

void keep_picture(uint64_t, void* user) {
    auto* pic = static_cast<Picture*>(user);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    gl_read_display_argb(0, 0, 320, 240, pic->argb.data(), 320 * 4, int(pic->argb.size()), nullptr, nullptr);
}

std::string configure(const fs::path& dir, int replacements, int dump) {
    char message[512] = "";
    ::testing::internal::CaptureStdout();
    const int ok = gpu_hd_textures_configure(dir.string().c_str(), replacements, dump, message, sizeof message);
    ::testing::internal::GetCapturedStdout();
    return ok ? "" : std::string("configure: ") + message;
}

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Twice the size, red and blue swapped: what a texture artist hands back.
std::vector<uint8_t> edit_2x(const std::vector<uint8_t>& png, int* w, int* h) {
    DecodedTextureImage img;
    std::string error;
    if (!texture_image_decode(png.data(), png.size(), 1 << 20, img, error)) return {};
    const int sw = int(img.width), sh = int(img.height);
    const uint8_t* px = img.pixels.data();
    std::vector<uint8_t> out(size_t(sw) * sh * 16);
    for (int y = 0; y < sh * 2; ++y)
        for (int x = 0; x < sw * 2; ++x) {
            const uint8_t* s = px + (size_t(y / 2) * sw + size_t(x / 2)) * 4;
            uint8_t* d = out.data() + (size_t(y) * sw * 2 + size_t(x)) * 4;
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
        }
    *w = sw * 2;
    *h = sh * 2;
    return kelvane_test::png_rgba(out, sw * 2, sh * 2);
}

class GlHdGuest : public GlTest {
protected:
    void TearDown() override {
        gl_renderer_render_thread_stop();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 0; });
        gpu_hd_textures_shutdown();
        host_present_state()->gl_active = 0;
        machine_power_on_reset();
        GlTest::TearDown();
        gr_set_backend(0);
    }
    void run(CPUState* cpu, uint64_t frames, Picture* pic) {
        BootRunResult res{};
        ::testing::internal::CaptureStdout();
        boot_run_frames(cpu, frames, keep_picture, pic, &res);
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(res.frames, frames);
    }
};

TEST_F(GlHdGuest, ADumpedTextureEditedAndReloadedIsDrawnAndASaveStateBringsItBack) {
    kelvane_test::HdPackFolder dir;
    const fs::path pack = dir.folder("pack");
    CPUState cpu;
    ASSERT_EQ(gl_guest_boot("hd_texture", window(), &cpu), "");
    const uint32_t entry = cpu.pc;
    Picture pic;

    // Dumping on: a reload writes the program's texture out, and keeps the
    // tracking of its upload.
    ASSERT_EQ(configure(pack, 0, 1), "");
    run(&cpu, 10, &pic);
    EXPECT_GT(red_of(pic.at(110, 105)), 200u);
    EXPECT_LT(blue_of(pic.at(110, 105)), 40u);
    EXPECT_GT(green_of(pic.at(110, 125)), 200u);
    char message[256] = "";
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(gpu_hd_textures_reload(message, sizeof message), 1) << message;
    ::testing::internal::GetCapturedStdout();
    std::vector<fs::path> dumps;
    for (const auto& e : fs::directory_iterator(pack / "dumps")) dumps.push_back(e.path());
    ASSERT_EQ(dumps.size(), 1u);
    const std::string name = dumps[0].filename().string();
    EXPECT_EQ(name.rfind("texupload-P4-", 0), 0u) << name;

    // The edit in "replacements", then the same folder with replacements on:
    // the upload made before is still tracked.
    int w = 0, h = 0;
    const std::vector<uint8_t> edit = edit_2x(read_file(dumps[0]), &w, &h);
    ASSERT_FALSE(edit.empty());
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    write_file(pack / "replacements" / name, edit);
    ASSERT_EQ(configure(pack, 1, 0), "");
    run(&cpu, 5, &pic);
    EXPECT_GT(blue_of(pic.at(110, 105)), 200u) << std::hex << pic.at(110, 105);
    EXPECT_LT(red_of(pic.at(110, 105)), 40u);
    EXPECT_GT(green_of(pic.at(110, 125)), 200u);
    GpuHdTexturesDiag d{};
    gpu_hd_textures_get_diag(&d);
    EXPECT_GE(d.applied_draws, 4u);
    EXPECT_GE(d.ready_draws, 4u);
    EXPECT_EQ(d.gl_uploads, 1u);
    const uint64_t applied = d.applied_draws;
    run(&cpu, 3, &pic);
    gpu_hd_textures_get_diag(&d);
    EXPECT_GE(d.applied_draws, applied + 3) << "each frame draws with it";

    // The same edit as a Hashes.ini-layout pack, named by the CRC-32 of the
    // upload and of the palette; the program uploads again for it.
    const uint16_t* vram = gpu_get_vram();
    std::vector<uint16_t> words;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 8; ++c) words.push_back(vram[size_t(r) * 1024 + 640 + size_t(c)]);
    const fs::path flat = dir.folder("flat");
    write_file(flat / kelvane_test::hd_key_name(hd_texture_crc32_words_le(words.data(), words.size()),
                                                hd_texture_hash_clut(vram, 1024 * 512, 0, 480, 0)),
               edit);
    ASSERT_EQ(configure(flat, 1, 0), "");
    uint32_t* flag = reinterpret_cast<uint32_t*>(memory_get_ram_ptr() + k_flag);
    *flag += 1;
    run(&cpu, 5, &pic);
    EXPECT_GT(blue_of(pic.at(110, 105)), 200u) << std::hex << pic.at(110, 105);
    gpu_hd_textures_get_diag(&d);
    EXPECT_EQ(d.format, 1u);

    // Saved with its residency record.
    savestate_set_disc_scope(0);
    savestate_set_content_scope(nullptr);
    savestate_configure(dir.folder("states").string().c_str(), memory_get_bios_checksum(), entry, "test", 0);
    char state_path[1024];
    ASSERT_EQ(savestate_slot_path(3, state_path, sizeof state_path), 1);
    ASSERT_EQ(boot_state_save(&cpu, memory_get_bios_checksum(), entry, state_path), 1) << boot_state_last_error();
    uint8_t* record = nullptr;
    size_t len = 0;
    ASSERT_EQ(gpu_hd_textures_residency_save(&record, &len), 1);
    const fs::path hdres = fs::path(state_path).replace_extension(".hdres");
    write_file(hdres, std::vector<uint8_t>(record, record + len));
    std::free(record);

    // Tracking forgotten, and no restage list to fall back on: the texture is
    // the game's own again.
    gpu_hd_textures_reset_tracking();
    hd_session::g_hd.session->restage_rects.clear();
    run(&cpu, 3, &pic);
    EXPECT_GT(red_of(pic.at(110, 105)), 200u) << std::hex << pic.at(110, 105);

    // The load restores the machine, then the residency.
    ASSERT_EQ(boot_state_load(state_path, memory_get_bios_checksum(), entry, &cpu), 1) << boot_state_last_error();
    psx_frontend_on_savestate_loaded();
    ::testing::internal::CaptureStderr();
    savestate_read_hd_residency(3);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("not restored"), std::string::npos) << err;
    run(&cpu, 3, &pic);
    EXPECT_GT(blue_of(pic.at(110, 105)), 200u) << std::hex << pic.at(110, 105);
}

// What the emulation thread does to the session while the render thread
// draws: every frame one of configure, reload, the dump switch or the
// diagnostics, and now and then a new upload of the texture.
struct Churn {
    fs::path flat;
    Picture pic;
    uint64_t frames = 0;
    uint32_t* flag = nullptr;
    std::string failed;
};

void churn_frame(uint64_t frame, void* user) {
    auto* c = static_cast<Churn*>(user);
    ++c->frames;
    char message[256] = "";
    switch (frame % 4) {
    case 0:
        if (!gpu_hd_textures_configure(c->flat.string().c_str(), 1, frame % 8 == 0, message, sizeof message))
            c->failed = message;
        break;
    case 1:
        if (!gpu_hd_textures_reload(message, sizeof message)) c->failed = message;
        break;
    case 2: gpu_hd_textures_set_dump_enabled(!gpu_hd_textures_dump_enabled()); break;
    default: {
        GpuHdTexturesDiag d{};
        gpu_hd_textures_get_diag(&d);
        *c->flag += 1;
    }
    }
    keep_picture(frame, &c->pic);
    if (gl_renderer_render_thread_active()) gl_renderer_render_thread_frame_boundary();
}

// Under ThreadSanitizer (-DKELVANE_TSAN=ON) this is the session's race check.
TEST_F(GlHdGuest, ReconfiguringWhileTheRenderThreadDrawsKeepsAnsweringDraws) {
    // The program's texture and palette, known ahead: a Hashes.ini pack for them.
    std::vector<uint16_t> model(1024 * 512);
    model[480 * 1024 + 1] = 0x001F;
    model[480 * 1024 + 2] = 0x03E0;
    std::vector<uint16_t> words(8 * 32);
    for (size_t i = 0; i < words.size(); ++i) words[i] = i < 8 * 16 ? 0x1111 : 0x2222;
    kelvane_test::HdPackFolder dir;
    Churn c;
    c.flat = dir.folder("flat");
    std::vector<uint8_t> blue(64 * 64 * 4);
    for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = 255, blue[i + 3] = 255;
    write_file(c.flat / kelvane_test::hd_key_name(hd_texture_crc32_words_le(words.data(), words.size()),
                                                  hd_texture_hash_clut(model.data(), model.size(), 0, 480, 0)),
               kelvane_test::png_rgba(blue, 64, 64));

    CPUState cpu;
    ASSERT_EQ(gl_guest_boot("hd_texture", window(), &cpu), "");
    c.flag = reinterpret_cast<uint32_t*>(memory_get_ram_ptr() + k_flag);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 1; });
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    ASSERT_EQ(configure(c.flat, 1, 0), "");
    BootRunResult res{};
    ::testing::internal::CaptureStdout();
    boot_run_frames(&cpu, 48, churn_frame, &c, &res);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.failed, "");
    EXPECT_EQ(c.frames, 48u);
    // Settled: replacements on, the texture uploaded again, a few frames drawn.
    ASSERT_EQ(configure(c.flat, 1, 0), "");
    *c.flag += 1;
    ::testing::internal::CaptureStdout();
    boot_run_frames(&cpu, 4, keep_picture, &c.pic, &res);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(gl_renderer_render_thread_active());
    EXPECT_GT(blue_of(c.pic.at(110, 105)), 200u) << std::hex << c.pic.at(110, 105);
    GpuHdTexturesDiag d{};
    gpu_hd_textures_get_diag(&d);
    EXPECT_GT(d.ready_draws, 0u);
}

// Each debug reader of the session takes the render thread's context first,
// since the render thread changes what it reads.
struct SessionReads {
    std::vector<std::string> reasons;
};

void read_session_frame(uint64_t frame, void* user) {
    auto* r = static_cast<SessionReads*>(user);
    if (gl_renderer_render_thread_active()) gl_renderer_render_thread_frame_boundary();
    if (frame < 2) return;
    char text[1024];
    RtAcquireEvent e{};
    switch (frame % 2) {
    case 0: gpu_hd_textures_debug_uploads_at(0, 0, text, sizeof text); break;
    default: {
        GpuHdTexturesDiag d{};
        gpu_hd_textures_get_diag(&d);
    }
    }
    r->reasons.push_back(rt_acquire_events(&e, 1) == 1 && e.reason ? e.reason : "");
    gl_renderer_render_thread_frame_boundary();
}

TEST_F(GlHdGuest, SessionReadersSyncWithTheRenderThread) {
    kelvane_test::HdPackFolder dir;
    const fs::path flat = dir.flat("flat", {kelvane_test::hd_key_name(0x1234, 0x5678)});
    CPUState cpu;
    ASSERT_EQ(gl_guest_boot("hd_texture", window(), &cpu), "");
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 1; });
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    ASSERT_EQ(configure(flat, 1, 0), "");
    SessionReads r;
    BootRunResult res{};
    ::testing::internal::CaptureStdout();
    boot_run_frames(&cpu, 6, read_session_frame, &r, &res);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(gl_renderer_render_thread_active());
    EXPECT_EQ(r.reasons, (std::vector<std::string>{"hd_uploads", "hd_diag", "hd_uploads", "hd_diag", "hd_uploads"}));
}

}  // namespace
