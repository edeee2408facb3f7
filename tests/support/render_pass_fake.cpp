/*
 * Answers the renderer's calls from one static FakePassGl instead of drawing. The functions in the
 * table take their configured answers from s_fake; the begin, end, reset and flip calls also leave
 * a line of text in its call list, while costs and presents are only added up. A test installs the
 * fake, sets answers through the returned reference, runs its transactions, reads the record and
 * then removes the fake, which clears the record too.
 */
#include "tests/support/render_pass_fake.h"

#include <cstdio>

namespace kelvane_test {

namespace {

FakePassGl s_fake;

// The parameters are long so that each %ld gets its type when a caller passes an int; arguments a
// format does not use are ignored. Lines are cut at 159 characters.
void note(const char* fmt, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d, e, f);
    s_fake.calls.emplace_back(buf);
}

int pass_unavailable() { return s_fake.unavailable[0]; }
int stereo_unavailable() { return s_fake.unavailable[1]; }
int local_view_unavailable() { return s_fake.unavailable[2]; }
int pass_begin(int x, int y, int w, int h, int open, uint64_t, int reuse) {
    note("pass_begin %ld,%ld %ldx%ld open=%ld reuse=%ld", x, y, w, h, open, reuse);
    return s_fake.begin_ok;
}
int local_view_begin(int x, int y, int w, int h) {
    note("local_view_begin %ld,%ld %ldx%ld", x, y, w, h);
    return s_fake.begin_ok;
}
int stereo_begin(int x, int y, int w, int h, int reuse) {
    note("stereo_begin %ld,%ld %ldx%ld reuse=%ld", x, y, w, h, reuse);
    return s_fake.begin_ok;
}
void pass_end(uint32_t alpha, int commit) { note("pass_end alpha=%ld commit=%ld", long(alpha), commit); }
int local_view_end(int commit) {
    note("local_view_end commit=%ld", commit);
    return s_fake.end_ok;
}
int stereo_end(int eye, int commit) {
    note("stereo_end eye=%ld commit=%ld", eye, commit);
    return s_fake.end_ok;
}
void begin_diag(PassBeginDiag* out) {
    if (!out) return;
    *out = PassBeginDiag{};
    out->reason = s_fake.begin_reason;
    out->status = s_fake.begin_status;
}
uint64_t leaks() { return s_fake.leaks; }
int verify_vram() { return s_fake.verify_ok; }
void note_cost(uint64_t ticks) { s_fake.cost_ticks += ticks; }
void service_presents() { ++s_fake.presents; }
int set_flip_shown(int flag) {
    note("set_flip_shown %ld", flag);
    return flag != 0;
}
void stereo_reset() { note("stereo_reset"); }
void draw_counts(uint64_t* p, uint64_t* t, uint64_t* w) {
    if (p) *p = 0;
    if (t) *t = 0;
    if (w) *w = 0;
}

// Filled by position, so the order has to follow RenderPassGlSide. Several entries have the same
// signature, and swapping two of those would still compile.
const RenderPassGlSide k_fake_side = {
    pass_unavailable, stereo_unavailable, local_view_unavailable, pass_begin, local_view_begin, stereo_begin,
    pass_end,         local_view_end,     stereo_end,             begin_diag, leaks,            verify_vram,
    note_cost,        service_presents,   set_flip_shown,         stereo_reset, draw_counts,
};

}  // namespace

FakePassGl& fake_pass_gl_install() {
    // Resets the one object in place, so references from earlier calls stay valid but see the
    // cleared answers and record.
    s_fake = FakePassGl{};
    render_pass_set_gl_side(&k_fake_side);
    return s_fake;
}

FakePassGl& fake_pass_gl() { return s_fake; }

void fake_pass_gl_remove() {
    render_pass_set_gl_side(nullptr);
    s_fake = FakePassGl{};
}

std::vector<std::string> fake_pass_gl_calls(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : s_fake.calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

}  // namespace kelvane_test
