// Seeds of the machine-state target: the compressed file our writer makes of
// a powered-on machine, and of one with a root counter and RAM in use.
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "fuzz/common/fuzz_targets.h"
#include "runtime/core/memory/memory.h"
#include "runtime/include/cpu_state.h"
#include "runtime/state/savestate.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "runtime/machine/power_on.h"

namespace kelvane_test {

namespace {
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// The writer's file with its compressed sections packed again at level 9, so
// a whole machine fits the seed size.
std::vector<uint8_t> packed(CPUState* cpu) {
    uint8_t* buf = nullptr;
    size_t len = 0;
    if (!boot_state_save_buffer(cpu, k_fuzz_state_bios, k_fuzz_state_entry, &buf, &len)) return {};
    std::vector<uint8_t> out(buf, buf + BOOT_STATE_HEADER_BYTES);
    size_t at = BOOT_STATE_HEADER_BYTES;
    for (uint32_t i = 0; i < le32(buf + 28); ++i) {
        const uint32_t id = le32(buf + at), encoding = le32(buf + at + 4), n = le32(buf + at + 8);
        const uint8_t* payload = buf + at + 16;
        at += 16 + n;
        std::vector<uint8_t> body(payload, payload + n);
        if (encoding == 1) {
            std::vector<uint8_t> plain(le32(payload));
            uLongf plain_len = uLongf(plain.size());
            uncompress(plain.data(), &plain_len, payload + 4, n - 4);
            std::vector<uint8_t> again(compressBound(uLong(plain.size())));
            uLongf again_len = uLongf(again.size());
            compress2(again.data(), &again_len, plain.data(), uLong(plain.size()), 9);
            body.clear();
            put32(body, uint32_t(plain.size()));
            body.insert(body.end(), again.begin(), again.begin() + long(again_len));
        }
        put32(out, id);
        put32(out, encoding);
        put32(out, uint32_t(body.size()));
        put32(out, 0);
        out.insert(out.end(), body.begin(), body.end());
    }
    std::free(buf);
    return out;
}
// The file with the section of `id` taken out and the count lowered.
std::vector<uint8_t> without_section(const std::vector<uint8_t>& file, uint32_t id) {
    std::vector<uint8_t> out(file.begin(), file.begin() + BOOT_STATE_HEADER_BYTES);
    size_t at = BOOT_STATE_HEADER_BYTES;
    const uint32_t count = le32(file.data() + 28);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t n = le32(file.data() + at + 8);
        if (le32(file.data() + at) != id) out.insert(out.end(), file.begin() + long(at), file.begin() + long(at + 16 + n));
        else out[28] = uint8_t(out[28] - 1);
        at += 16 + n;
    }
    return out;
}
}  // namespace

void add_state_seeds(std::vector<FuzzSeed>& out) {
    CPUState cpu;
    fuzz_state_power_on(&cpu);
    out.push_back({"state", "seed-power-on", packed(&cpu)});
    cpu.pc = 0x80010000u;
    cpu.gpr[29] = 0x801FFF00u;
    std::memcpy(memory_get_ram_ptr() + 0x10000, "Kelvane state seed", 18);
    out.push_back({"state", "seed-registers-ram", packed(&cpu)});
    // A version 8 file (no game-started section) and one with a section of an
    // id no machine knows, both still loadable.
    std::vector<uint8_t> v8 = without_section(packed(&cpu), 18);
    v8[4] = 8;
    out.push_back({"state", "seed-version-8", v8});
    std::vector<uint8_t> extra = packed(&cpu);
    put32(extra, 22);
    put32(extra, 0);
    put32(extra, 4);
    put32(extra, 0);
    put32(extra, 0xC0FFEEu);
    extra[28] = uint8_t(extra[28] + 1);
    out.push_back({"state", "seed-unknown-section", extra});
    machine_power_on_reset();
}

}  // namespace kelvane_test
