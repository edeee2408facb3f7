// Capture of guest console (TTY) output.
#include <cstdio>
#include <cstring>

#include "runtime/core/memory/guest_store.h"
#include "runtime/state/section_io.h"

static const uint64_t k_tty_ring_bytes = 65536;
static const uint32_t k_tty_line_max = 256;

// The capture ring with its running total, and the line being assembled.
struct GuestTtyCapture {
    char ring[k_tty_ring_bytes];
    uint64_t total;
    // The extra byte holds the terminator written when a full line of 256 characters is printed.
    char line[k_tty_line_max + 1];
    uint32_t line_len;
};
static GuestTtyCapture s_tty = {};

// The ring keeps every byte, carriage returns included, while the line drops them. A line is
// printed at its end or when a character arrives with 256 already held; that character then opens
// the next line.
extern "C" void psx_guest_tty_putchar(uint8_t c) {
    s_tty.ring[s_tty.total % k_tty_ring_bytes] = char(c);
    ++s_tty.total;
    if (c == '\n' || s_tty.line_len == k_tty_line_max) {
        s_tty.line[s_tty.line_len] = '\0';
        std::fprintf(stderr, "tty: %s\n", s_tty.line);
        s_tty.line_len = 0;
        if (c != '\n' && c != '\r') s_tty.line[s_tty.line_len++] = char(c);
        return;
    }
    if (c != '\r') s_tty.line[s_tty.line_len++] = char(c);
}

extern "C" uint64_t psx_guest_tty_snapshot(char* dst, uint64_t length, uint64_t* total) {
    // Set even when dst is null, so a caller can ask for the total alone.
    if (total) *total = s_tty.total;
    if (!dst) return 0;
    uint64_t n = length;
    if (n > s_tty.total) n = s_tty.total;
    if (n > k_tty_ring_bytes) n = k_tty_ring_bytes;
    // With a total of 70000 and a large length, n is 65536 and the copy starts at byte 4464, the
    // oldest still in the ring. No terminator is added.
    uint64_t start = s_tty.total - n;
    for (uint64_t i = 0; i < n; ++i) dst[i] = s_tty.ring[(start + i) % k_tty_ring_bytes];
    return n;
}

extern "C" void psx_guest_tty_reset(void) {
    // The ring bytes stay, but with a total of 0 a snapshot copies none of them.
    s_tty.total = 0;
    s_tty.line_len = 0;
}

namespace {

struct TtyLineImage {
    uint32_t len;
    char text[k_tty_line_max];
};

// Shared by the reader and the writer, so the two layouts cannot drift apart.
void tty_line_fields(Kelvane::SectionIo& io, TtyLineImage& v) {
    io.u32(v.len);
    io.bytes(v.text, sizeof v.text);
    io.expect_offset(PSX_GUEST_TTY_LINE_STATE_BYTES);
}

bool tty_line_decode(const uint8_t* in, size_t size, TtyLineImage* v) {
    if (!in || size != PSX_GUEST_TTY_LINE_STATE_BYTES) return false;
    Kelvane::SectionIo io = Kelvane::SectionIo::reader(in, size);
    tty_line_fields(io, *v);
    // The length must be checked before the loop below uses it as a bound on text.
    if (!io.ok() || v->len > k_tty_line_max) return false;
    // putchar never keeps a line end or a carriage return in the line.
    for (uint32_t i = 0; i < v->len; ++i)
        if (v->text[i] == '\n' || v->text[i] == '\r') return false;
    return true;
}

}  // namespace

extern "C" int psx_guest_tty_line_state_write(uint8_t* out, size_t size) {
    if (!out || size != PSX_GUEST_TTY_LINE_STATE_BYTES) return 0;
    // Zeroed first, so the bytes past the length are written as zeros and not as leftovers of
    // earlier lines.
    TtyLineImage v = {};
    v.len = s_tty.line_len;
    std::memcpy(v.text, s_tty.line, v.len);
    Kelvane::SectionIo io = Kelvane::SectionIo::writer(out, size);
    tty_line_fields(io, v);
    return io.ok() ? 1 : 0;
}

extern "C" int psx_guest_tty_line_state_valid(const uint8_t* in, size_t size) {
    TtyLineImage v;
    return tty_line_decode(in, size, &v) ? 1 : 0;
}

extern "C" int psx_guest_tty_line_state_read(const uint8_t* in, size_t size) {
    // Decoding into a local keeps the current line intact when the payload is rejected.
    TtyLineImage v;
    if (!tty_line_decode(in, size, &v)) return 0;
    std::memcpy(s_tty.line, v.text, v.len);
    // No terminator is needed, as putchar adds it when printing. The ring and its total are not
    // part of this state.
    s_tty.line_len = v.len;
    return 1;
}
