// A guest program projects half-pixel vertices with the GTE and moves them into
// a GP0 packet through SWC2, LW/ADDIU/SW and LW/SRL/SH; the packet reaches the
// GPU by DMA. GuestRun through the boot ROM, the dispatcher and the interpreter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/cpu/gte_precision.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/patches/pgxp.h"
#include "tests/runtime/state/state_machine_support.h"

namespace {

constexpr int32_t fx(double v) { return int32_t(v * 65536.0); }

struct Vertex {
    int slot;         // index of the vertex in the packet
    double x, y;      // what the GTE computes before truncation
    uint16_t z;       // depth the packet word still carries
    bool needs_cpu;   // SRL by 16 moves the precise y only in CPU mode
};
constexpr Vertex k_vertices[] = {
    {0, 109.5, 79.5, 1000, false},  // SWC2 into the packet
    {1, 209.5, 79.5, 1000, false},  // LW, ADDIU 0, SW
    {2, 159.5, 165.5, 0, true},     // LW, SRL 16, SH, SH: half stores drop the depth
};

struct GuestRun {
    uint32_t packet = 0;
    std::vector<uint16_t> vram;
    std::vector<uint16_t> surface;  // the scale-2 surface, when there is one
    int surface_width = 0;
};

uint32_t ram_word(uint32_t address) {
    uint32_t w;
    std::memcpy(&w, memory_get_ram_ptr() + (address & 0x1FFFFF), 4);
    return w;
}

GuestRun run_program(bool pgxp, int scale, bool cpu_mode = false, const char* guest = "pgxp_vertex") {
    CPUState cpu{};
    GuestRun r;
    if (!state_test::boot_guest(&cpu, guest)) return r;
    sw_renderer_set_scale(scale);
    gte_geometry_correction_set(pgxp ? 1 : 0);
    pgxp_set_position_fallback(0);
    pgxp_set_enabled(pgxp ? 1 : 0);
    pgxp_set_cpu_mode(cpu_mode ? 1 : 0);
    state_test::run_frames(&cpu, 3);
    r.packet = ram_word(0x80000104);
    const uint16_t* v = gpu_get_vram();
    r.vram.assign(v, v + 1024 * 512);
    if (const uint16_t* hr = sw_renderer_hr_pixels()) {
        int h = 0;
        sw_renderer_hr_size(&r.surface_width, &h);
        r.surface.assign(hr, hr + size_t(r.surface_width) * size_t(h));
    }
    return r;
}

int lit_in_row(const std::vector<uint16_t>& px, int width, int row) {
    int n = 0;
    for (int x = 0; x < width; ++x) n += (px[size_t(row) * size_t(width) + size_t(x)] & 0x7FFF) != 0;
    return n;
}

class PgxpGuest : public ::testing::Test {
  protected:
    void TearDown() override {
        pgxp_set_cpu_mode(0);
        pgxp_set_enabled(0);
        gte_geometry_correction_set(0);
        sw_renderer_set_scale(1);
    }
};

TEST_F(PgxpGuest, EveryRouteIntoThePacketKeepsTheGtePosition) {
    for (const bool cpu_mode : {false, true}) {
        const GuestRun r = run_program(true, 1, cpu_mode);
        ASSERT_NE(r.packet, 0u);
        for (const Vertex& v : k_vertices) {
            SCOPED_TRACE(testing::Message() << "vertex " << v.slot << (cpu_mode ? " in CPU mode" : ""));
            const uint32_t addr = r.packet + 8 + 4 * uint32_t(v.slot);
            const uint32_t word = ram_word(addr);
            const int32_t x = int16_t(word), y = int16_t(word >> 16);
            EXPECT_EQ(x, int32_t(v.x));
            EXPECT_EQ(y, int32_t(v.y));
            int32_t px = 0, py = 0;
            uint16_t z = 0;
            const bool precise = cpu_mode || !v.needs_cpu;
            EXPECT_EQ(pgxp_get_precise_vertex(addr, word, x, y, &px, &py, &z), precise ? 2 : 0);
            EXPECT_EQ(px, precise ? fx(v.x) : x * 65536);
            EXPECT_EQ(py, precise ? fx(v.y) : y * 65536);
            EXPECT_EQ(z, precise ? v.z : 0);
        }
        // The GPU recorded the triangle it drew from the packet.
        const PgxpTriDetail* ring = nullptr;
        uint32_t cap = 0;
        const uint64_t total = pgxp_tri_ring(&ring, &cap);
        ASSERT_EQ(cap, 0x10000u);
        ASSERT_GE(total, 1u);
        ASSERT_NE(ring, nullptr);
        const PgxpTriDetail& t = ring[(total - 1) % cap];
        EXPECT_EQ(t.sequence, total - 1);
        EXPECT_EQ(t.packet, (r.packet + 4) & 0x1FFFFFFFu) << std::hex << t.packet;
        EXPECT_EQ(t.opcode, 0x20);
        EXPECT_EQ(t.pass, 0);
        for (const Vertex& v : k_vertices) {
            const int k = v.slot;
            const bool precise = cpu_mode || !v.needs_cpu;
            EXPECT_EQ(t.index[k], k + 1);
            EXPECT_EQ(t.result[k], precise ? 2 : 0) << k;
            EXPECT_EQ(t.x[k], int16_t(v.x));
            EXPECT_EQ(t.x16[k], precise ? fx(v.x) : int32_t(v.x) * 65536) << k;
            EXPECT_EQ(t.y16[k], precise ? fx(v.y) : int32_t(v.y) * 65536) << k;
        }
    }
}

TEST_F(PgxpGuest, ScaleTwoDrawsTheHalfPixelAndOneXIsUnchanged) {
    const GuestRun plain1 = run_program(false, 1);
    const GuestRun precise1 = run_program(true, 1);
    ASSERT_EQ(plain1.vram.size(), precise1.vram.size());
    EXPECT_EQ(std::memcmp(plain1.vram.data(), precise1.vram.data(), plain1.vram.size() * 2), 0);

    const GuestRun plain2 = run_program(false, 2);
    const GuestRun precise2 = run_program(true, 2);
    ASSERT_FALSE(plain2.surface.empty());
    ASSERT_FALSE(precise2.surface.empty());
    // The top edge lies at y 79.5: row 158 of the surface is lit only without PGXP.
    EXPECT_GE(lit_in_row(plain2.surface, plain2.surface_width, 158), 100);
    EXPECT_EQ(lit_in_row(precise2.surface, precise2.surface_width, 158), 0);
    EXPECT_GE(lit_in_row(precise2.surface, precise2.surface_width, 159), 100);
}

// The bus drops a store through KSEG2, so the packet keeps its integer
// vertices and their shadows, though the stored registers carry the precise
// positions of the same integer values.
TEST_F(PgxpGuest, AStoreThroughKseg2LeavesThePacketsShadows) {
    const GuestRun plain = run_program(false, 2, false, "pgxp_vertex_kseg2");
    ASSERT_FALSE(plain.surface.empty());
    EXPECT_GE(lit_in_row(plain.surface, plain.surface_width, 158), 100);
    for (const bool cpu_mode : {false, true}) {
        SCOPED_TRACE(cpu_mode ? "CPU mode" : "PGXP");
        const GuestRun r = run_program(true, 2, cpu_mode, "pgxp_vertex_kseg2");
        ASSERT_EQ(r.surface.size(), plain.surface.size());
        EXPECT_EQ(std::memcmp(r.surface.data(), plain.surface.data(), r.surface.size() * 2), 0);
        EXPECT_GE(lit_in_row(r.surface, r.surface_width, 158), 100);
    }
}

}  // namespace
