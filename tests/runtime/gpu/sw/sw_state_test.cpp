// Rasteriser state, scale and surfaces.
#include <cstring>

#include "tests/runtime/gpu/sw/sw_fixture.h"

// Checks the state behind SW_BACKEND: its function table, the scale and its surface, the setters,
// and the helpers for sub-pixel vertices and filter bounds. The fixture tests change a value
// through the table and read it back through a getter or straight from the Kelvane globals. These
// globals outlive a test, so the fixture runs a power-on reset and then init before each one. Init
// restores drawing state; scale, authority and counters survive it, and a power-on reset clears
// them too.
TEST_F(SwRaster, TableIsCompleteAndNamed) {
    EXPECT_STREQ(be.name, "software");
    // Every slot the switch calls without a test must be filled.
    const void* required[] = {
        (const void*)be.init, (const void*)be.set_scale, (const void*)be.scale,
        (const void*)be.set_texture_filter, (const void*)be.texture_filter, (const void*)be.set_semi_transparency,
        (const void*)be.set_mask_bits, (const void*)be.set_texture_window, (const void*)be.set_color_modulation,
        (const void*)be.fill_rect, (const void*)be.copy_rect, (const void*)be.draw_flat_triangle,
        (const void*)be.draw_gouraud_triangle, (const void*)be.draw_textured_triangle,
        (const void*)be.draw_shaded_textured_triangle, (const void*)be.draw_flat_rect,
        (const void*)be.draw_textured_rect, (const void*)be.draw_textured_rect_scaled, (const void*)be.draw_line,
        (const void*)be.draw_shaded_line, (const void*)be.render_display, (const void*)be.render_display_hires,
        (const void*)be.vram_write, (const void*)be.vram_read, (const void*)be.vram_transfer_in,
        (const void*)be.vram_transfer_out, (const void*)be.set_draw_area, (const void*)be.get_draw_area,
        (const void*)be.set_draw_offset};
    for (const void* p : required) EXPECT_NE(p, nullptr);
    EXPECT_NE(be.set_precise_triangle, nullptr);
    EXPECT_NE(be.set_perspective_triangle, nullptr);
    // These slots stay null, so a caller has to test them before a call.
    EXPECT_EQ(be.set_dither, nullptr);
    EXPECT_EQ(be.set_depth_triangle, nullptr);
    EXPECT_EQ(be.hd_texture_note, nullptr);
    EXPECT_EQ(be.vram_upload_open, nullptr);
}

TEST_F(SwRaster, ScaleClampsAndSizesSurface) {
    int w = 0, h = 0;
    // Scale is clamped to 1..4. At 1 there is no separate surface, so the pixel pointer is null
    // while the size still reads 1024x512.
    for (int s : {0, 1, -3}) {
        be.set_scale(s);
        EXPECT_EQ(be.scale(), 1);
        EXPECT_EQ(sw_renderer_hr_pixels(), nullptr);
        sw_renderer_hr_size(&w, &h);
        EXPECT_EQ(w, 1024);
        EXPECT_EQ(h, 512);
    }
    be.set_scale(9);
    EXPECT_EQ(be.scale(), 4);
    sw_renderer_hr_size(&w, &h);
    EXPECT_EQ(w, 4096);
    EXPECT_EQ(h, 2048);
    ASSERT_NE(sw_renderer_hr_pixels(), nullptr);
    be.set_scale(3);
    sw_renderer_hr_size(&w, &h);
    EXPECT_EQ(w, 3072);
    EXPECT_EQ(h, 1536);
    // A fresh surface starts black; it does not copy VRAM.
    const uint16_t* hr = sw_renderer_hr_pixels();
    EXPECT_EQ(hr[0], 0);
    EXPECT_EQ(hr[(size_t)w * h - 1], 0);
}

TEST_F(SwRaster, DrawAreaIsClampedNotRefused) {
    // Each bound is clamped on its own and the pair is not sorted: y1 = 600 becomes 511 and y2 =
    // -1 becomes 0, which leaves an area with y1 > y2.
    be.set_draw_area(-5, 600, 2000, -1);
    int x1, y1, x2, y2;
    be.get_draw_area(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 511);
    EXPECT_EQ(x2, 1023);
    EXPECT_EQ(y2, 0);
}

TEST_F(SwRaster, InitResetsDrawingState) {
    // Every value set here differs from its default, so a checked field that init does not reset
    // shows up below.
    be.set_draw_area(10, 10, 20, 20);
    be.set_semi_transparency(1, 2);
    be.set_mask_bits(1, 1);
    be.set_texture_window(0xFFFFF);
    be.set_color_modulation(0, 0, 0, 1);
    be.set_texture_filter(1);
    be.init(vram.data());
    int x1, y1, x2, y2;
    be.get_draw_area(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 0);
    EXPECT_EQ(x2, 1023);
    EXPECT_EQ(y2, 511);
    EXPECT_EQ(Kelvane::g_semi_trans_enabled, 0);
    EXPECT_EQ(Kelvane::g_mask_set_bit, 0);
    EXPECT_EQ(Kelvane::g_mask_check_bit, 0);
    EXPECT_EQ(Kelvane::g_tw_mask_x, 0);
    EXPECT_EQ(Kelvane::g_tw_off_y, 0);
    EXPECT_EQ(Kelvane::g_mod_r, 16);
    EXPECT_EQ(Kelvane::g_raw_texture, 0);
    EXPECT_EQ(be.texture_filter(), 0);
}

TEST_F(SwRaster, SettersStoreTheirFields) {
    be.set_semi_transparency(1, 7);
    EXPECT_EQ(Kelvane::g_semi_trans_mode, 3);
    // Four 5-bit fields, counted from bit 0: mask x, mask y, offset x, offset y.
    be.set_texture_window(1u | (2u << 5) | (3u << 10) | (4u << 15));
    EXPECT_EQ(Kelvane::g_tw_mask_x, 1);
    EXPECT_EQ(Kelvane::g_tw_mask_y, 2);
    EXPECT_EQ(Kelvane::g_tw_off_x, 3);
    EXPECT_EQ(Kelvane::g_tw_off_y, 4);
    // Colours lose their three low bits: 128 becomes 16, the factor that leaves a texel unchanged,
    // 255 becomes 31 and 7 becomes 0.
    be.set_color_modulation(128, 128, 128, 0);
    EXPECT_EQ(Kelvane::g_mod_r, 16);
    EXPECT_EQ(Kelvane::g_mod_g, 16);
    EXPECT_EQ(Kelvane::g_mod_b, 16);
    be.set_color_modulation(255, 8, 7, 1);
    EXPECT_EQ(Kelvane::g_mod_r, 31);
    EXPECT_EQ(Kelvane::g_mod_g, 1);
    EXPECT_EQ(Kelvane::g_mod_b, 0);
    EXPECT_EQ(Kelvane::g_raw_texture, 1);
}

TEST_F(SwRaster, FaithfulAuthorityHoldsBackEnhancements) {
    sw_set_faithful_authority(1);
    // The request is stored even though the getter reports 0; once authority is dropped, the
    // filter reads 1 without a second call.
    be.set_texture_filter(1);
    EXPECT_EQ(be.texture_filter(), 0);
    be.set_precise_triangle(1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Kelvane::g_precise_valid, 0);
    const uint32_t before = sw_perspective_triangle_count();
    // The counter goes up although the triangle is held back, so it counts valid requests, not
    // perspective draws.
    be.set_perspective_triangle(1, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(Kelvane::g_perspective_valid, 0);
    EXPECT_EQ(sw_perspective_triangle_count(), before + 1);
    sw_set_faithful_authority(0);
    EXPECT_EQ(sw_faithful_authority(), 0);
    EXPECT_EQ(be.texture_filter(), 1);
    // A zero among the three values makes the request invalid, so it is neither kept nor counted.
    be.set_perspective_triangle(1, 1.0f, 0.0f, 3.0f);
    EXPECT_EQ(Kelvane::g_perspective_valid, 0);
    EXPECT_EQ(sw_perspective_triangle_count(), before + 1);
    be.set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(Kelvane::g_perspective_valid, 1);
}

TEST(SwPrecise, SubPixelVerticesRoundHalfAwayFromZero) {
    // Input is 16.16 fixed point and the second argument is the scale: -98304 is -1.5, times 3 is
    // -4.5, which rounds to -5. 32767 lies just under one half and gives 0.
    EXPECT_EQ(Kelvane::precise_to_surface(-98304, 2), -3);
    EXPECT_EQ(Kelvane::precise_to_surface(-98304, 3), -5);
    EXPECT_EQ(Kelvane::precise_to_surface(98304, 3), 5);
    EXPECT_EQ(Kelvane::precise_to_surface(65536 * 10, 4), 40);
    EXPECT_EQ(Kelvane::precise_to_surface(32767, 1), 0);
}

TEST(SwBounds, FilterClampBoundsFollowTheDumpRules) {
    int b[4];
    // Flat rectangle of width 16 at u = 16, and its flipped twin.
    Kelvane::uv_bounds_rect(16, 0, 32, 16, b);
    // b holds u min, v min, u max, v max. The far end is left out, so 16 to 32 gives 16..31 and
    // the flipped 16 to 0 gives 1..16.
    EXPECT_EQ(b[0], 16);
    EXPECT_EQ(b[2], 31);
    Kelvane::uv_bounds_rect(16, 0, 0, 16, b);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[2], 16);
    // A triangle spanning a page boundary covers the whole page.
    const int x[3] = {0, 10, 0}, y[3] = {0, 0, 10}, u[3] = {250, 260, 250}, v[3] = {0, 0, 10};
    Kelvane::uv_bounds_triangle(x, y, u, v, 0, b);
    // 260 lies past 255, so the texels in use wrap and the bounds widen to 0..255.
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[2], 255);
    // u grows to the right: the far end is trimmed; plain bounds keep it.
    const int u2[3] = {0, 10, 0};
    Kelvane::uv_bounds_triangle(x, y, u2, v, 0, b);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[2], 9);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[3], 9);
    Kelvane::uv_bounds_triangle(x, y, u2, v, 1, b);
    EXPECT_EQ(b[2], 10);
    EXPECT_EQ(b[3], 10);
}

TEST_F(SwRaster, PowerOnResetForgetsEverythingInitKeeps) {
    be.set_scale(3);
    sw_set_faithful_authority(1);
    be.set_texture_filter(1);
    be.set_perspective_triangle(1, 1.0f, 2.0f, 3.0f);
    be.set_draw_area(5, 6, 7, 8);
    be.set_semi_transparency(1, 2);
    // GPU resets keep scale, authority and counters.
    be.init(vram.data());
    EXPECT_EQ(be.scale(), 3);
    EXPECT_EQ(sw_faithful_authority(), 1);
    EXPECT_EQ(sw_perspective_triangle_count(), 1u);
    sw_power_on_reset();
    EXPECT_EQ(be.scale(), 1);
    EXPECT_EQ(sw_renderer_hr_pixels(), nullptr);
    EXPECT_EQ(sw_faithful_authority(), 0);
    EXPECT_EQ(sw_texture_filter(), 0);
    EXPECT_EQ(sw_perspective_triangle_count(), 0u);
    // VRAM is unbound here, so init has to run again before the next draw; the fixture calls the
    // two in that order.
    EXPECT_EQ(Kelvane::g_vram, nullptr);
    EXPECT_EQ(Kelvane::g_semi_trans_enabled, 0);
    int a[4];
    be.get_draw_area(&a[0], &a[1], &a[2], &a[3]);
    EXPECT_EQ(a[2], 1023);
    EXPECT_EQ(a[3], 511);
    EXPECT_EQ(Kelvane::g_uv_lim[2], 255);
}
