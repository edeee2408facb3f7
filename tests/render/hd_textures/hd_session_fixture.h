// The HD texture session in tests: a VRAM the session is bound to, configure
// with its message and log, uploads written into VRAM and reported, and a look
// at what each pack tracks.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/gl/draw/gl_hd_cache.h"
#include "render/hd_textures/duck_texture_pack_internal.h"
#include "render/hd_textures/hd_session_internal.h"
#include "render/hd_textures/hd_textures.h"
#include "tests/support/hd_pack_writer.h"
#include "tests/support/texture_image_writer.h"

namespace hd_session_test {

struct Configured {
    int result = 0;
    std::string message;
    std::string out;  // standard output while configuring
};

// Runs one configure call and gathers its result, message and standard output. With null_dir set,
// dir is ignored and the call gets a null pointer instead of an empty string.
inline Configured configure(const std::string& dir, int replacements, int dump, bool null_dir = false) {
    Configured c;
    // Starts as "junk" so that a test expecting an empty message also proves that configure
    // cleared the buffer.
    char message[512] = "junk";
    ::testing::internal::CaptureStdout();
    c.result = gpu_hd_textures_configure(null_dir ? nullptr : dir.c_str(), replacements, dump, message, sizeof message);
    c.out = ::testing::internal::GetCapturedStdout();
    c.message = message;
    return c;
}

inline Configured configure(const std::filesystem::path& dir, int replacements, int dump) {
    return configure(dir.string(), replacements, dump);
}

// Missing parent folders are made first, and an existing file of the same name is replaced.
inline void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A PNG of one colour (RGBA).
inline std::vector<uint8_t> solid_png(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = a;
    }
    return kelvane_test::png_rgba(px, w, h);
}

// Binds the fixture's VRAM before each test and shuts the session down afterwards, even when an
// ASSERT ended the test early, so the global session does not reach the next one. The shutdown
// runs before vram and dir are destroyed.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { gpu_hd_textures_set_vram(vram.data()); }
    void TearDown() override { gpu_hd_textures_shutdown(); }

    // Coordinates wrap at the edges of the 1024 by 512 words: x 1024 is column 0 again and y 512
    // is row 0.
    uint16_t& at(unsigned x, unsigned y) { return vram[size_t(y & 511) * 1024 + (x & 1023)]; }
    // Writes a pattern into VRAM (wrapping) and reports it as a finished upload.
    void upload(unsigned x, unsigned y, unsigned w, unsigned h, uint32_t seed) {
        // The words must be in VRAM first, because the report passes a rectangle and no pixel
        // data.
        fill(x, y, w, h, seed);
        gpu_hd_textures_track_upload(int(x), int(y), int(w), int(h));
    }
    void fill(unsigned x, unsigned y, unsigned w, unsigned h, uint32_t seed) {
        // Bit 15 is set in each word, so none is zero. Seed 1 gives 0x9E37 in the first column and
        // 0x9E3E in the next.
        for (unsigned r = 0; r < h; ++r)
            for (unsigned c = 0; c < w; ++c) at(x + c, y + r) = uint16_t(0x8000 | ((seed * 0x9E37u + r * 131u + c * 7u) & 0x7FFF));
    }
    static hd_session::Session* current() { return hd_session::g_hd.session.get(); }
    static size_t duck_uploads() { return current() ? current()->duck_pack->uploads.size() : 0; }
    // Zero stands both for no session and for a session without a Hashes.ini-layout pack.
    static uint64_t hd_uploads() {
        return current() && current()->hd_pack ? hd_texture_pack_tracking_upload_count(current()->hd_pack) : 0;
    }
    static GpuHdTexturesDiag diag() {
        GpuHdTexturesDiag d;
        gpu_hd_textures_get_diag(&d);
        return d;
    }

    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512);
    kelvane_test::HdPackFolder dir;
};

}  // namespace hd_session_test
