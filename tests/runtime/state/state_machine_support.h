// A booted machine running one of the guest programs, and helpers that take a
// machine-state file apart and put it back together.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/include/cpu_state.h"
#include "runtime/state/savestate.h"
#include "runtime/state/state_digest.h"
#include "tests/support/guest_exe.h"

namespace state_test {

// Both save helpers below pass this same value, so the raw and packed files of one machine agree
// on it.
constexpr uint32_t k_bios = 0x1234ABCDu;

// Boots with the boot ROM and side-loads the guest program; 0 on failure.
inline uint32_t boot_guest(CPUState* cpu, const char* program) {
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
    // The options keep only a pointer into rom, so the string has to stay alive until boot_machine
    // returns.
    BootMachineOptions options{rom.c_str(), 0, 1};
    char reason[256] = {};
    if (!boot_machine(&options, reason, sizeof reason)) {
        ADD_FAILURE() << reason;
        return 0;
    }
    std::string err;
    auto exe = Kelvane::PS1ExeParser::parse_file(kelvane_test::guest_exe_path(program), err);
    if (!exe) {
        ADD_FAILURE() << err;
        return 0;
    }
    boot_cpu_record_init(cpu);
    if (!boot_sideload_exe(cpu, *exe, reason, sizeof reason)) {
        ADD_FAILURE() << reason;
        return 0;
    }
    // Read before the handover, which is given the same record to work on. This value, not a later
    // pc, is what the function returns, and the save helpers take an entry too.
    const uint32_t entry = cpu->pc;
    fntrace_set_game_range(entry, 0);
    boot_rom_handover(cpu);
    return entry;
}

// Returns the number of frames the run itself reported, which a test can compare with the number
// it asked for.
inline uint64_t run_frames(CPUState* cpu, uint64_t frames, BootFrameFn fn = nullptr, void* user = nullptr) {
    BootRunResult run{};
    boot_run_frames(cpu, frames, fn, user, &run);
    return run.frames;
}

// What two runs must agree on.
struct Outcome {
    StateDigestSet digests;
    uint32_t ram_crc;
    uint64_t cycles;
    std::vector<uint8_t> picture;
};

// Gathers the results from two places: the record passed in, and the machine's shared RAM, cycle
// counter and display. It must therefore be called before another run changes that shared state.
// The caller's record is left alone because the changes are made to a copy.
inline Outcome outcome(const CPUState& cpu) {
    Outcome o{};
    // The record's GTE words as a load leaves them: the guest reads the same.
    CPUState copy = cpu;
    gte_cpu_canonicalize_backing(&copy);
    // Cleared so that two runs are not told apart by the pc in their records.
    copy.pc = 0;
    state_digest_set(&copy, &o.digests);
    o.ram_crc = crc32_compute(memory_get_ram_ptr(), memory_get_ram_bytes());
    o.cycles = psx_get_cycle_count();
    // The buffer starts at the largest size a capture can need and is then cut to three bytes per
    // pixel of the real picture. With w and h left at 0 it ends up empty.
    o.picture.resize(size_t(BOOT_DISPLAY_MAX_PIXELS) * 3);
    int w = 0, h = 0;
    boot_capture_display(o.picture.data(), o.picture.size(), &w, &h);
    o.picture.resize(size_t(w) * size_t(h) * 3);
    return o;
}

// Names each differing part, followed by a space; an empty string means the two sets agree.
inline std::string digest_diff(const StateDigestSet& a, const StateDigestSet& b) {
    std::string out;
    for (int i = 0; i < STATE_DIGEST_PARTS; ++i)
        if (state_digest_part(&a, i) != state_digest_part(&b, i)) out += std::string(state_digest_part_name(i)) + " ";
    return out;
}

// Each byte is widened before it is shifted, so a high top byte cannot overflow a signed int.
// Bytes 78 56 34 12 give 0x12345678.
inline uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// One section of a state file.
struct RawSection {
    uint32_t id;
    uint32_t encoding;
    std::vector<uint8_t> payload;
};

struct RawState {
    std::vector<uint8_t> header;  // 36 bytes
    std::vector<RawSection> sections;
};

// Each section is a 16-byte head (id, encoding, 64-bit payload length) followed by its payload.
// The header's count at byte 28 limits the loop, which also stops when no whole head is left.
inline RawState split_state(const uint8_t* buf, size_t len) {
    RawState s;
    s.header.assign(buf, buf + BOOT_STATE_HEADER_BYTES);
    size_t at = BOOT_STATE_HEADER_BYTES;
    const uint32_t count = le32(buf + 28);
    for (uint32_t i = 0; i < count && at + 16 <= len; ++i) {
        RawSection sec;
        sec.id = le32(buf + at);
        sec.encoding = le32(buf + at + 4);
        const uint64_t n = uint64_t(le32(buf + at + 8)) | uint64_t(le32(buf + at + 12)) << 32;
        at += 16;
        sec.payload.assign(buf + at, buf + at + n);
        at += size_t(n);
        s.sections.push_back(std::move(sec));
    }
    return s;
}

// Joins the sections again; the header's count follows the list.
inline std::vector<uint8_t> join_state(const RawState& s) {
    std::vector<uint8_t> out = s.header;
    put32(out.data() + 28, uint32_t(s.sections.size()));
    for (const RawSection& sec : s.sections) {
        // Zero-filled because only the low half of the 64-bit length is written below.
        uint8_t head[16] = {};
        put32(head, sec.id);
        put32(head + 4, sec.encoding);
        put32(head + 8, uint32_t(sec.payload.size()));
        out.insert(out.end(), head, head + 16);
        out.insert(out.end(), sec.payload.begin(), sec.payload.end());
    }
    return out;
}

// Returns the first match, or null. The pointer leads into the section list, so adding or removing
// sections can invalidate it.
inline RawSection* find_section(RawState& s, uint32_t id) {
    for (RawSection& sec : s.sections)
        if (sec.id == id) return &sec;
    return nullptr;
}

// The save call hands over a heap buffer; it is copied into the vector and freed here. An empty
// vector means the save failed.
inline std::vector<uint8_t> save_raw(CPUState* cpu, uint32_t entry) {
    uint8_t* buf = nullptr;
    size_t len = 0;
    if (!boot_state_save_buffer_raw(cpu, k_bios, entry, &buf, &len)) return {};
    std::vector<uint8_t> out(buf, buf + len);
    std::free(buf);
    return out;
}

inline std::vector<uint8_t> save_packed(CPUState* cpu, uint32_t entry) {
    uint8_t* buf = nullptr;
    size_t len = 0;
    if (!boot_state_save_buffer(cpu, k_bios, entry, &buf, &len)) return {};
    std::vector<uint8_t> out(buf, buf + len);
    std::free(buf);
    return out;
}

}  // namespace state_test
