// The render thread's executor: each recorded operation runs through the
// OpenGL table itself, with the arguments in the order they were recorded.
#include <cstring>

#include "render/gl/gl_rt_backend.h"
#include "render/gl/gl_rth.h"

namespace {

// Reads the payload's 32-bit fields in order.
struct Fields {
    // Next unread byte. Every reader goes through u(), so mixed i(), c() and f() calls share one
    // position.
    const uint8_t* p;
    uint32_t left;
    // Past the end of the payload this returns 0 and stays put, so a short record yields zero
    // arguments instead of bytes of whatever follows it.
    uint32_t u() {
        uint32_t v = 0;
        if (left >= 4) {
            std::memcpy(&v, p, 4);
            p += 4;
            left -= 4;
        }
        return v;
    }
    int i() { return int(u()); }
    // A 16-bit value still occupies a whole 32-bit field and the upper half is dropped: 0x00017FFF
    // gives 0x7FFF.
    uint16_t c() { return uint16_t(u()); }
    // Keeps the bits rather than converting the number: 0x3F800000 becomes 1.0f, not
    // 1065353216.0f.
    float f() {
        const uint32_t w = u();
        float v;
        std::memcpy(&v, &w, 4);
        return v;
    }
};

}  // namespace

// C++ leaves the evaluation order of call arguments unspecified, so fields are read into locals
// first and at most one read stays inside a call. Two reads in one call could swap arguments.
void rth_apply(const GpuBackend& b, const RtRecordHeader* h, const uint8_t* payload) {
    Fields a{payload, h->payload};
    switch (h->opcode) {
        case RT_OP_SET_SEMI_TRANSPARENCY: {
            const int e = a.i();
            b.set_semi_transparency(e, a.i());
            break;
        }
        case RT_OP_SET_MASK_BITS: {
            const int s = a.i();
            b.set_mask_bits(s, a.i());
            break;
        }
        case RT_OP_SET_TEXTURE_WINDOW: b.set_texture_window(a.u()); break;
        case RT_OP_SET_COLOR_MODULATION: {
            const int r = a.i(), g = a.i(), bl = a.i();
            b.set_color_modulation(r, g, bl, a.i());
            break;
        }
        case RT_OP_SET_PRECISE_TRIANGLE: {
            const int v = a.i();
            const int32_t x0 = a.i(), y0 = a.i(), x1 = a.i(), y1 = a.i(), x2 = a.i(), y2 = a.i();
            // This entry may be null in a table. The fields are read either way, and dropping them
            // is harmless because the reader starts anew with the next record.
            if (b.set_precise_triangle) b.set_precise_triangle(v, x0, y0, x1, y1, x2, y2);
            break;
        }
        // Both records hold a flag and three floats, so they share the decoding and the opcode
        // picks the entry, which may be null.
        case RT_OP_SET_PERSPECTIVE_TRIANGLE:
        case RT_OP_SET_DEPTH_TRIANGLE: {
            const int v = a.i();
            const float w0 = a.f(), w1 = a.f(), w2 = a.f();
            if (h->opcode == RT_OP_SET_DEPTH_TRIANGLE) {
                if (b.set_depth_triangle) b.set_depth_triangle(v, w0, w1, w2);
            } else if (b.set_perspective_triangle) {
                b.set_perspective_triangle(v, w0, w1, w2);
            }
            break;
        }
        // Two records with the same layout, four integers and a colour; the opcode is tested again
        // to choose the call.
        case RT_OP_FILL_RECT:
        case RT_OP_DRAW_FLAT_RECT: {
            const int x = a.i(), y = a.i(), w = a.i(), hh = a.i();
            const uint16_t c = a.c();
            if (h->opcode == RT_OP_FILL_RECT)
                b.fill_rect(x, y, w, hh, c);
            else
                b.draw_flat_rect(x, y, w, hh, c);
            break;
        }
        case RT_OP_COPY_RECT: {
            const int sx = a.i(), sy = a.i(), dx = a.i(), dy = a.i(), w = a.i();
            b.copy_rect(sx, sy, dx, dy, w, a.i());
            break;
        }
        case RT_OP_DRAW_FLAT_TRIANGLE: {
            const int x0 = a.i(), y0 = a.i(), x1 = a.i(), y1 = a.i(), x2 = a.i(), y2 = a.i();
            b.draw_flat_triangle(x0, y0, x1, y1, x2, y2, a.c());
            break;
        }
        // Each colour follows its own vertex in the record, so the reads must alternate. Grouping
        // the coordinates first would shift the later fields.
        case RT_OP_DRAW_GOURAUD_TRIANGLE: {
            const int x0 = a.i(), y0 = a.i();
            const uint16_t c0 = a.c();
            const int x1 = a.i(), y1 = a.i();
            const uint16_t c1 = a.c();
            const int x2 = a.i(), y2 = a.i();
            b.draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, a.c());
            break;
        }
        case RT_OP_DRAW_TEXTURED_TRIANGLE: {
            int v[15];
            // Filling an array in a loop fixes the read order for this long argument list.
            for (int& x : v) x = a.i();
            b.draw_textured_triangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                                     v[13], v[14]);
            break;
        }
        case RT_OP_DRAW_SHADED_TEXTURED_TRIANGLE: {
            // Read as raw words because the signature mixes types: three groups of five fields end
            // in an unsigned word (indices 4, 9 and 14), and the other sixteen values go through
            // s() as signed integers.
            uint32_t v[19];
            for (uint32_t& x : v) x = a.u();
            auto s = [&](int k) { return int(v[k]); };
            b.draw_shaded_textured_triangle(s(0), s(1), s(2), s(3), v[4], s(5), s(6), s(7), s(8), v[9], s(10), s(11),
                                            s(12), s(13), v[14], s(15), s(16), s(17), s(18));
            break;
        }
        case RT_OP_DRAW_TEXTURED_RECT: {
            int v[9];
            for (int& x : v) x = a.i();
            b.draw_textured_rect(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
            break;
        }
        case RT_OP_DRAW_TEXTURED_RECT_SCALED: {
            int v[11];
            for (int& x : v) x = a.i();
            b.draw_textured_rect_scaled(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
            break;
        }
        case RT_OP_DRAW_LINE: {
            const int x0 = a.i(), y0 = a.i(), x1 = a.i(), y1 = a.i();
            b.draw_line(x0, y0, x1, y1, a.c());
            break;
        }
        case RT_OP_DRAW_SHADED_LINE: {
            const int x0 = a.i(), y0 = a.i();
            const uint16_t c0 = a.c();
            const int x1 = a.i(), y1 = a.i();
            b.draw_shaded_line(x0, y0, c0, x1, y1, a.c());
            break;
        }
        case RT_OP_VRAM_WRITE: {
            const int x = a.i(), y = a.i();
            b.vram_write(x, y, a.c());
            break;
        }
        case RT_OP_VRAM_TRANSFER_IN: {
            const int x = a.i(), y = a.i(), w = a.i(), hh = a.i();
            // The pixels follow the four fields, 16-byte aligned in the ring.
            b.vram_transfer_in(x, y, w, hh, reinterpret_cast<const uint16_t*>(payload + 16));
            break;
        }
        case RT_OP_SET_DRAW_AREA: {
            const int x1 = a.i(), y1 = a.i(), x2 = a.i();
            b.set_draw_area(x1, y1, x2, a.i());
            break;
        }
        case RT_OP_SET_DRAW_OFFSET: {
            const int x = a.i();
            b.set_draw_offset(x, a.i());
            break;
        }
        case RT_OP_SET_DITHER:
            // Another optional entry: a table without dithering control ignores the record.
            if (b.set_dither) b.set_dither(a.i());
            break;
        // Goes straight to the note function and not through `b`, so a table substituted by a test
        // does not see these records.
        case RT_OP_HD_TEXTURE_NOTE: {
            int v[7];
            for (int& x : v) x = a.i();
            rth_hd_texture_note(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
            break;
        }
        default:
            // Frame marks and the records of the other entry points have no
            // work here yet.
            break;
    }
}

extern "C" void gl_rth_exec(void*, const RtRecordHeader* h, const uint8_t* payload) {
    // The table is fetched for each record and the context argument is unused.
    rth_apply(*gl_direct_backend(), h, payload);
}
