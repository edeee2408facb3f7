// The plan's guarded writes to the game executable in guest RAM: made at the
// first dispatch of the entry function, and again after a state restore.
#include <cstdio>
#include <map>

#include "mods/plugins/mod_plugins.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"

namespace Kelvane {
namespace {

using Write = ModResolution::Write;

// Bound once, so the per-dispatch test reads the fields directly.
RuntimeMods* const s_mods = &mod_runtime_state();

bool main_exe(const Write& w) { return w.target == ModPatchTarget::main_exe; }

void store(uint64_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) psx_host_write_byte(uint32_t(address + i), bytes[i]);
    dirty_ram_mark_executable_range(uint32_t(address) & 0x1FFFFFFFu, uint32_t(bytes.size()));
}

void apply_main_write(const Write& w) {
    if (w.fields.empty()) {
        store(w.address, w.replacement);
        return;
    }
    for (const Write::Field& f : w.fields) store(w.address + f.offset, f.bytes);
}

// The first guard byte in plan order that RAM does not hold; true when all match.
bool first_application_guard(const ModResolution& plan, uint32_t* failed) {
    for (const Write& w : plan.writes) {
        if (!main_exe(w)) continue;
        for (size_t i = 0; i < w.expected.size(); ++i) {
            const uint32_t a = uint32_t(w.address + i);
            if (psx_read_byte(a) != w.expected[i]) {
                *failed = a;
                return false;
            }
        }
    }
    return true;
}

// A restored state may predate the plan or hold it already: each guard byte
// passes with its stock value or with the plan's own new byte there.
bool restore_guard(const ModResolution& plan, uint32_t* failed) {
    std::map<uint32_t, uint8_t> planned;
    for (const Write& w : plan.writes) {
        if (!main_exe(w)) continue;
        if (w.fields.empty()) {
            for (size_t i = 0; i < w.replacement.size(); ++i) planned[uint32_t(w.address + i)] = w.replacement[i];
            continue;
        }
        for (const Write::Field& f : w.fields)
            for (size_t i = 0; i < f.bytes.size(); ++i) planned[uint32_t(w.address + f.offset + i)] = f.bytes[i];
    }
    for (const Write& w : plan.writes) {
        if (!main_exe(w)) continue;
        for (size_t i = 0; i < w.expected.size(); ++i) {
            const uint32_t a = uint32_t(w.address + i);
            const uint8_t b = uint8_t(psx_read_byte(a));
            if (b == w.expected[i]) continue;
            const auto it = planned.find(a);
            if (it != planned.end() && it->second == b) continue;
            *failed = a;
            return false;
        }
    }
    return true;
}

void first_application(RuntimeMods& s) {
    uint32_t failed = 0;
    if (!first_application_guard(s.plan, &failed)) {
        std::fprintf(stderr,
                     "kelvane: mod plan %s rejected at 0x%08X (expected-byte guard failed; booting unmodified)\n",
                     s.plan.fingerprint.c_str(), failed);
        s.plan_applied = s.plan_refused = true;
        return;
    }
    s.plan_applied = true;
    if (s.plan.writes.empty()) return;
    for (const Write& w : s.plan.writes)
        if (main_exe(w)) apply_main_write(w);
    std::printf("kelvane: applied mod plan %s\n", s.plan.fingerprint.c_str());
    std::fflush(stdout);
}

}  // namespace
}  // namespace Kelvane

using namespace Kelvane;

extern "C" void mod_runtime_on_dispatch(uint32_t pc) {
    RuntimeMods& s = *s_mods;
    if (!s.initialized || s.plan_applied || (pc & 0x1FFFFFFFu) != s.plan_entry) return;
    first_application(s);
}

extern "C" void mod_runtime_on_savestate_loaded(void) {
    RuntimeMods& s = *s_mods;
    if (!s.initialized || !s.plan.ok || s.netplay_view) return;
    // The guard runs also once the plan is in: a state saved without it (states
    // are shared with unmodded sessions when the scope is empty) must not get
    // mod bytes over whatever its RAM holds.
    if (!s.plan_refused) {
        uint32_t failed = 0;
        if (!restore_guard(s.plan, &failed)) {
            std::fprintf(
                stderr,
                "kelvane: mod plan %s rejected after savestate restore at 0x%08X (expected-byte guard failed)\n",
                s.plan.fingerprint.c_str(), failed);
            return;
        }
    }
    size_t applied = 0;
    if (!s.plan_refused)
        for (const Write& w : s.plan.writes)
            if (main_exe(w)) {
                apply_main_write(w);
                ++applied;
            }
    s.plan_applied = true;
    for (const ModResolution::Plugin& p : s.plan.plugins) mod_call_savestate_plugin(p);
    if (applied) {
        std::printf("kelvane: reapplied mod plan %s after savestate restore\n", s.plan.fingerprint.c_str());
        std::fflush(stdout);
    }
}
