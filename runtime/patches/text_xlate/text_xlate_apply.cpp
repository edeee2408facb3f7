// Text translation at run time: the dispatch hook, the periodic in-place
// patches and the VRAM patches after uploads. Every guest access goes straight
// to host RAM and is bounded to the RAM window.
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "runtime/patches/text_xlate.h"
#include "runtime/patches/text_xlate/text_xlate_internal.h"

namespace Kelvane {

namespace {

using namespace xlate;

// Swaps guest text for translations while the game runs. The dispatch hook reads the four argument
// registers as strings, hashes their bytes and, when the table knows the hash, writes the
// translation below the stack pointer and points the register there; it can also record the
// strings it meets. Now and then it retries the in-place patches, which wait until RAM holds the
// bytes they expect. VRAM patches follow the same rule after uploads. g_mtx guards the tables and
// the captured strings, and functions ending in _locked need it held by the caller.
constexpr uint32_t k_scratch_below_sp = 0x900;
// One scratch slot: 512 bytes of text and its terminator, kept 8-aligned.
constexpr uint32_t k_scratch_slot = 0x208;
// How far past a slot's start a pointer still counts as our own text: enough for 512 bytes and a
// two-byte terminator, yet less than the 520 bytes between slots.
constexpr uint32_t k_ring_span = 516;
constexpr size_t k_max_string = 512;
// Once this many strings are held, new ones are dropped while known ones go on being counted.
constexpr size_t k_max_captured = 60000;

// -1 means not read yet; forget_switches returns both to that state so the environment is read
// again.
int s_env_le = -1, s_env_allow_nul = -1;

void forget_switches(void) { s_env_le = s_env_allow_nul = -1; }

bool env_on(const char* name, int& cache) {
    if (cache < 0) {
        env_on_reset(forget_switches);
        cache = env_flag(name, ENV_FIRST_1, 0);
    }
    return cache != 0;
}

// Tests address bits 23 to 28 and ignores the segment bits above: 0x00010000, 0x80010000 and
// 0xA0010000 pass, 0x80800000 and 0x1F800000 don't.
bool in_window(uint32_t a) { return (a & 0x1F800000u) == 0; }

// Needs an address that passed in_window. With 2 MiB of RAM (mask 0x1FFFFF), 0x80200010 lands on
// offset 0x10, like the hardware mirror.
uint8_t* host_of(uint8_t* ram, uint32_t a) { return ram + ((a & 0x7FFFFFu) & g_psx_ram_mask); }

// Outside the window a read gives 0, which string scans take as a terminator.
uint8_t rd(uint8_t* ram, uint32_t a) { return in_window(a) ? *host_of(ram, a) : 0; }

void wr(uint8_t* ram, uint32_t a, uint8_t v) {
    if (in_window(a)) *host_of(ram, a) = v;
}

// Tells the code-coherence path about text written into RAM, split where the
// RAM mirror wraps so each piece is contiguous on the host.
void bless(uint8_t* ram, uint32_t addr, uint32_t length) {
    uint32_t phys = addr & 0x1FFFFFFFu;
    if (phys >= 0x800000u) return;
    while (length > 0) {
        const uint32_t off = phys & g_psx_ram_mask;
        // With mask 0x1FFFFF, 4 bytes at 0x1FFFFE go out as 2 bytes at the end of RAM and 2 from
        // offset 0.
        const uint32_t piece = std::min<uint32_t>(length, g_psx_ram_mask + 1 - off);
        dirty_ram_text_bless(phys, ram + off, piece);
        phys += piece;
        length -= piece;
    }
}

bool single_visible(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }
bool lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Trail bytes overlap ASCII (0x83 0x5C is one character, not a backslash), so scans must consume a
// pair whole.
bool trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// An empty source matches any address.
bool matches(uint8_t* ram, uint32_t addr, const std::vector<uint8_t>& src) {
    for (size_t i = 0; i < src.size(); ++i)
        if (rd(ram, addr + uint32_t(i)) != src[i]) return false;
    return true;
}

// Fullwidth characters of `text`, trail byte first, for labels and messages.
void append_fullwidth_le(std::vector<uint8_t>& out, uint32_t cp) {
    // A code of 0x8260 is stored as 0x60, 0x82.
    const uint16_t c = fw_sjis_for_ascii(xlate_normalise(cp));
    out.push_back(uint8_t(c & 0xFF));
    out.push_back(uint8_t(c >> 8));
}

// Each pass recounts the labels still waiting; at 0 the dispatch hook stops calling it. A label
// whose source isn't in RAM yet counts as pending and is tried again.
void glyph_pass_locked(uint8_t* ram) {
    int pending = 0;
    for (GlyphLabel& g : g_glyph_labels) {
        if (g.patched) continue;
        // Entries with nothing to write aren't counted, or they would keep the pass running
        // forever.
        if (g.text.empty() || g.width == 0) continue;
        // The width comes from a file: a label that wraps past the window's end never fits.
        if (!in_window(g.addr) || (g.addr & 0x7FFFFFu) + uint64_t(g.width) > 0x800000u || g.src.size() > g.width ||
            !matches(ram, g.addr, g.src)) {
            ++pending;
            continue;
        }
        // Only whole pairs fit: width 7 gives 6 bytes, so five characters are cut to three, and
        // one character is followed by two fullwidth spaces that cover the rest of the old label.
        const uint32_t w2 = g.width & ~1u;
        std::vector<uint8_t> out;
        for (size_t i = 0; i < g.text.size() && out.size() + 2 <= w2;) append_fullwidth_le(out, xlate_next_code_point(g.text, i));
        while (out.size() + 2 <= w2) out.push_back(0x40), out.push_back(0x81);
        if (out.empty()) {
            ++pending;
            continue;
        }
        for (size_t i = 0; i < out.size(); ++i) wr(ram, g.addr + uint32_t(i), out[i]);
        bless(ram, g.addr, uint32_t(out.size()));
        g.patched = true;
    }
    g_glyph_pending = pending;
}

// Like the label pass, but the room is the length of the source, and line and page controls have
// their own two-byte codes.
void msg_pass_locked(uint8_t* ram) {
    int pending = 0;
    for (MsgInplace& m : g_msg_inplace) {
        if (m.patched) continue;
        if (m.text.empty() || m.src.empty()) continue;
        const uint32_t n = uint32_t(m.src.size());
        // Both ends are checked because the source may start inside the window and run out of it.
        if (!in_window(m.addr) || !in_window(m.addr + n - 1) || !matches(ram, m.addr, m.src)) {
            ++pending;
            continue;
        }
        std::vector<uint8_t> out;
        for (size_t i = 0; i < m.text.size();) {
            const uint32_t cp = xlate_next_code_point(m.text, i);
            if (cp == 13) out.insert(out.end(), {0x10, 0xFC});
            else if (cp == 12) out.insert(out.end(), {0x30, 0xFC});
            else if (cp == 10) out.insert(out.end(), {0xFE, 0xFF});
            else append_fullwidth_le(out, cp);
            if (out.size() > n + 2) break;  // the cut below drops the rest anyway
        }
        while (out.size() > n) out.resize(out.size() >= 2 ? out.size() - 2 : 0);
        // Text is cut two bytes at a time to keep pairs whole: with n = 9, 12 bytes shrink to 10,
        // then 8. With n = 1 nothing is left, and the entry is closed so that it isn't retried.
        if (out.empty()) {
            m.patched = true;
            continue;
        }
        if (m.term != k_term_none)
            while (out.size() + 2 <= n) out.push_back(0x40), out.push_back(0x81);
        const uint32_t len = uint32_t(out.size());
        for (uint32_t i = 0; i < len; ++i) wr(ram, m.addr + i, out[i]);
        // The terminator follows the padded text directly. For an even n that is just past the
        // source bytes; for n = 9 it starts at offset 8, inside them.
        if (m.term == k_term_nul) {
            // The two-byte form is written only if both bytes lie in the window, never half of it.
            wr(ram, m.addr + len, 0);
        } else if (m.term == k_term_ffff && in_window(m.addr + len + 1)) {
            wr(ram, m.addr + len, 0xFF);
            wr(ram, m.addr + len + 1, 0xFF);
        }
        bless(ram, m.addr, len + 2);
        m.patched = true;
    }
    g_msg_inplace_pending = pending;
}

// Turns a fullwidth space (0x40, 0x81 in memory) into the 0xFF, 0xFF terminator, splitting one
// text in two. It runs after msg_pass_locked, so it can also meet spaces that pass has just
// written.
void msg_seps_patch_locked(uint8_t* ram) {
    int pending = 0;
    for (NulSep& s : g_msg_seps) {
        if (s.done) continue;
        if (!in_window(s.addr) || ((s.addr + 1) & 0x800000u) || rd(ram, s.addr) != 0x40 ||
            rd(ram, s.addr + 1) != 0x81) {
            ++pending;
            continue;
        }
        wr(ram, s.addr, 0xFF);
        wr(ram, s.addr + 1, 0xFF);
        bless(ram, s.addr, 2);
        s.done = true;
    }
    g_msg_sep_pending = pending;
}

// Whether a captured string reads as Japanese text rather than binary data.
bool looks_japanese(const uint8_t* b, size_t n) {
    size_t pairs = 0, common = 0, kana = 0;
    for (size_t i = 0; i + 1 < n;) {
        if (lead(b[i]) && trail(b[i + 1])) {
            const uint8_t l = b[i], t = b[i + 1];
            ++pairs;
            if ((l >= 0x81 && l <= 0x83) || (l >= 0x88 && l <= 0x9F) || (l >= 0xE0 && l <= 0xEA)) ++common;
            if (l == 0x83 || (l == 0x82 && t >= 0x4F)) ++kana;
            i += 2;
        } else {
            ++i;
        }
    }
    // Needs two kana, four fifths of the pairs from common rows, and common pairs filling half the
    // bytes. With n = 20 and 6 pairs, 5 common ones pass (25 >= 24, 20 >= 20) and 4 fail (20 <
    // 24). Fullwidth digits and letters count as kana here, as their lead byte is 0x82 too.
    return kana >= 2 && pairs >= 1 && 5 * common >= 4 * pairs && 4 * common >= n;
}

void capture(uint8_t* ram, uint32_t v, const uint8_t* buf, size_t n, int term, uint64_t h, uint32_t pc,
             uint32_t ra) {
    // Accepts a string only at its true start, right after a NUL or 0xFF, 0xFF, so pointers into
    // the middle of a text don't fill the list with fragments. At the very start of the window
    // there is no byte before it to check.
    if (in_window(v - 1)) {
        const bool nul_before = rd(ram, v - 1) == 0;
        const bool ffff_before = rd(ram, v - 1) == 0xFF && in_window(v - 2) && rd(ram, v - 2) == 0xFF;
        if (!nul_before && !ffff_before) return;
    }
    if (n < 4 || !looks_japanese(buf, n)) return;
    std::lock_guard<std::mutex> lock(g_mtx);
    auto it = g_inv.find(h);
    // A repeat updates the count and the latest place and caller; the bytes and the frame stay
    // those of the first sighting.
    if (it != g_inv.end()) {
        ++it->second.count;
        it->second.addr = v;
        it->second.pc = pc;
        it->second.ra = ra;
        return;
    }
    if (g_inv.size() >= k_max_captured) return;
    CapturedString c;
    // The stored bytes may be cut to the size of the field, while length keeps the full count.
    c.stored = uint8_t(std::min<size_t>(n, sizeof c.bytes));
    std::memcpy(c.bytes, buf, c.stored);
    c.length = uint16_t(n);
    c.addr = v;
    c.pc = pc;
    c.ra = ra;
    c.frame = uint32_t(g_frame_count);
    c.count = 1;
    c.term = term;
    c.xl = g_table.count(h) != 0;
    g_inv.emplace(h, c);
}

// Builds the guest bytes of a translation; empty when there is nothing to write.
std::vector<uint8_t> translated_bytes(const XlateEntry& e, int source_term) {
    const std::vector<uint8_t> mid = sj_transcode(e.text, env_on("PSX_XLATE_LE", s_env_le));
    std::vector<uint8_t> out;
    if (mid.empty()) return out;
    // A NUL terminator in the entry means "as the source had it". The hook repeats this choice
    // when it ends the string, and the two must agree.
    const int term = e.term == k_term_nul ? source_term : e.term;
    for (uint8_t b : mid) {
        if (b == 10) {
            // A line break has a code only in texts ended by 0xFF, 0xFF; in NUL-ended ones it is
            // dropped.
            if (term == k_term_ffff) out.insert(out.end(), {0xFE, 0xFF});
        } else if (b == 13) {
            out.insert(out.end(), {0x10, 0xFC});
        } else if (b == 12) {
            out.insert(out.end(), {0x30, 0xFC});
        } else {
            out.push_back(b);
        }
    }
    return out;
}

}  // namespace

namespace xlate {

// Returns how many patches were written; force skips the rectangle test but not the comparison.
// The sums are 64-bit so that large coordinates can't overflow.
int vram_patches_apply_locked(int x, int y, int w, int h, bool force) {
    int applied = 0;
    for (VramPatch& p : g_vram_patches) {
        if (!force && !(p.x >= x && p.y >= y && int64_t(p.x) + p.w <= int64_t(x) + w &&
                        int64_t(p.y) + p.h <= int64_t(y) + h))
            continue;
        bool same = true;
        for (int i = 0; i < p.h && same; ++i)
            for (int j = 0; j < p.w && same; ++j)
                same = gr_vram_read(p.x + j, p.y + i) == p.src[size_t(i) * size_t(p.w) + size_t(j)];
        // The whole area is compared before the first write, so a picture that differs in one
        // pixel is left untouched.
        if (!same) continue;
        for (int i = 0; i < p.h; ++i)
            for (int j = 0; j < p.w; ++j) gr_vram_write(p.x + j, p.y + i, p.dst[size_t(i) * size_t(p.w) + size_t(j)]);
        ++p.applied;
        ++applied;
    }
    return applied;
}

}  // namespace xlate

}  // namespace Kelvane

using namespace Kelvane;
using namespace Kelvane::xlate;

extern "C" void text_xlate_vram_upload(int x, int y, int w, int h) {
    // Tested before taking the lock, since uploads are frequent and often have nothing to patch.
    if (g_vram_patch_n <= 0 || !g_apply_armed.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(g_mtx);
    vram_patches_apply_locked(x, y, w, h, false);
}

extern "C" void text_xlate_on_dispatch(CPUState* cpu, uint32_t entry_pc) {
    const bool capture_on = g_capture_on.load(std::memory_order_relaxed);
    const bool apply = g_apply_armed.load(std::memory_order_relaxed);
    if (!capture_on && !apply) return;
    uint8_t* ram = memory_get_ram_ptr();
    if (!ram) return;
    const uint64_t n = g_calls.fetch_add(1, std::memory_order_relaxed);
    // Runs on calls 0, 512, 1024 and so on, as comparing all pending patches at each dispatch
    // would be costly.
    if (apply && n % 512 == 0) {
        if (g_glyph_pending > 0) {
            std::lock_guard<std::mutex> lock(g_mtx);
            glyph_pass_locked(ram);
        }
        if (g_msg_inplace_pending > 0) {
            std::lock_guard<std::mutex> lock(g_mtx);
            msg_pass_locked(ram);
        }
        if (g_msg_sep_pending > 0) {
            std::lock_guard<std::mutex> lock(g_mtx);
            msg_seps_patch_locked(ram);
        }
    }
    const uint32_t sp = cpu->gpr[29];
    // Known risk: the scratch lies in stack space below the caller's frame,
    // which a deep enough callee may reuse while the string is still read.
    // Each translated register of one call takes its own slot further down,
    // so two translated arguments never share (and overwrite) one text.
    const uint32_t scratch_base = (sp & ~7u) - k_scratch_below_sp;
    // With sp = 0x801FFF04 the first slot is 0x801FF600 and the second 0x801FF3F8.
    uint32_t slots_used = 0;
    uint8_t buf[k_max_string];
    // Registers 4 to 7 carry the first four arguments in the MIPS calling convention.
    for (int reg = 4; reg <= 7; ++reg) {
        const uint32_t v = cpu->gpr[reg];
        if (!in_window(v)) continue;
        const uint8_t first = rd(ram, v);
        if (!single_visible(first) && !lead(first)) continue;
        // A translated string is often passed on to further functions; without this test it would
        // be looked up or captured again as if it were the game's own.
        bool ours = false;
        for (uint32_t r : g_scratch_ring)
            if (r != 0 && v >= r && v - r < k_ring_span) ours = true;
        if (ours) continue;

        size_t len = 0;
        // 0 stands for no terminator found, which rejects the string after the scan.
        int term = 0;
        unsigned visible = 0, doubles = 0;
        for (uint32_t i = 0; i < k_max_string;) {
            const uint32_t a = v + i;
            // Running off the end of the window counts as a NUL, so the scan never wraps round to
            // low memory.
            if ((a & 0xFFFFFFu) > 0x7FFFFFu) {
                term = k_term_nul;
                break;
            }
            const uint8_t b = rd(ram, a);
            if (b == 0) {
                term = k_term_nul;
                break;
            }
            if (b == 0xFF && rd(ram, a + 1) == 0xFF) {
                term = k_term_ffff;
                break;
            }
            if (lead(b) && trail(rd(ram, a + 1))) {
                if (len + 2 > k_max_string) break;
                buf[len++] = b;
                buf[len++] = rd(ram, a + 1);
                ++visible, ++doubles;
                i += 2;
                continue;
            }
            if (len + 1 > k_max_string) break;
            buf[len++] = b;
            if (single_visible(b)) ++visible;
            ++i;
        }
        if (term == 0 || len > 511) continue;
        // Asks for two double-byte characters or three visible ones of either kind: two kanji
        // pass, a plain "OK" doesn't.
        if (doubles < 2 && visible < 3) continue;
        // The terminator isn't hashed, so the same text ended either way finds the same entry.
        const uint64_t h = xlate_hash(buf, len);
        if (capture_on) capture(ram, v, buf, len, term, h, entry_pc, cpu->gpr[31]);
        if (!apply) continue;

        XlateEntry e;
        {
            std::lock_guard<std::mutex> lock(g_mtx);
            auto it = g_table.find(h);
            if (it == g_table.end()) continue;
            // The entry is copied so that the lock can be released before the text is converted
            // and written.
            e = it->second;
        }
        // Control bytes other than 0x0A and 0x10 suggest data or a format the translation would
        // lose, so such NUL-ended strings stay as they are unless the switch allows them.
        if (term == k_term_nul && !env_on("PSX_XLATE_ALLOW_NUL", s_env_allow_nul)) {
            bool control = false;
            for (size_t i = 0; i < len; ++i) {
                if (lead(buf[i]) && i + 1 < len && trail(buf[i + 1])) {
                    ++i;
                    continue;
                }
                if (buf[i] < 0x20 && buf[i] != 0x0A && buf[i] != 0x10) control = true;
            }
            if (control) continue;
        }
        const std::vector<uint8_t> out = translated_bytes(e, term);
        const uint32_t scratch = scratch_base - slots_used * k_scratch_slot;
        // The sp limit keeps all four slots above the start of RAM: 0x80001000 - 0x900 - 3 * 0x208
        // = 0x800000E8. The last test keeps text and terminator below the window's end.
        if (out.empty() || !in_window(scratch) || sp < 0x80001000u || out.size() > k_max_string ||
            ((scratch + uint32_t(out.size()) + 2) & 0x1800000u) != 0)
            continue;
        const uint32_t olen = uint32_t(out.size());
        for (uint32_t i = 0; i < olen; ++i) wr(ram, scratch + i, out[i]);
        const int eff = e.term == k_term_nul ? term : e.term;
        if (eff == k_term_ffff) {
            wr(ram, scratch + olen, 0xFF);
            wr(ram, scratch + olen + 1, 0xFF);
        } else {
            wr(ram, scratch + olen, 0);
        }
        // The ring remembers the last 32 slots; older ones are forgotten and their text would be
        // treated as the game's.
        g_scratch_ring[g_scratch_pos.fetch_add(1, std::memory_order_relaxed) % 32] = scratch;
        // Only the register changes; the original string stays intact for other readers.
        cpu->gpr[reg] = scratch;
        // Counted only after a successful swap, so skipped registers use up no stack space.
        ++slots_used;
        g_hits.fetch_add(1, std::memory_order_relaxed);
    }
}
