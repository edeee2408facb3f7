// BIOS call emulation. The kernel's event functions are polled in the game's
// waits, and their translated bodies are slow; they are answered here on the
// kernel's own table in guest RAM so the translated BIOS sees the same state.
#include "runtime/core/dispatch/bios_hle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/host/env.h"

// Answers some BIOS calls in host code and can skip the BIOS shell once. At start, the settings
// and environment switches become a plan, and configuring from it installs bios_hle_dispatch in
// this hook, or null when both features are off. For a physical address the dispatcher returns 1
// when it has done the work and 0 when the translated BIOS must run. The event calls keep no state
// of their own: they read and write the kernel's table in guest RAM, so answered and translated
// calls can be mixed. Kernel calls and the shell skip are also logged in a ring. The backend's
// image record must be in place before configuring, as its anchors decide what can be switched on.
PsxBiosHleHook g_psx_bios_hle_hook = nullptr;

namespace {

// As used here, a block holds the class at +0, status at +4, spec at +8, mode at +12 and handler
// at +16.
constexpr uint32_t k_block_size = 28;
constexpr uint32_t k_table_ptr = 0xA0000120u;
constexpr uint32_t k_table_size = 0xA0000124u;
constexpr uint32_t k_pcb_ptr = 0xA0000108u;
// Opening takes a block from free to disabled, enabling makes it deliverable, and ready marks a
// delivery that has not been tested yet.
constexpr uint32_t k_status_free = 0, k_status_disabled = 0x1000, k_status_enabled = 0x2000, k_status_ready = 0x4000;
constexpr uint32_t k_mode_call = 0x1000, k_mode_ready = 0x2000;
constexpr uint32_t k_recent = 8;

int s_call_hle_on = 0;
int s_boot_skip_on = 0;
uint8_t s_shell_skipped = 0;
uint64_t s_bad_handles = 0;

// Allocated on the first record: a plain run that never calls the kernel
// through the hook stays small.
BiosCallRecord* s_ring = nullptr;
// Counts the entries ever started, not the calls: a repeated call only raises the hits of its
// entry. The slot is this number modulo the ring size.
uint64_t s_ring_seq = 0;

int s_env_read = 0;
int s_env_call = -1;  // -1 unset
int s_env_keep_intro = -1;

void forget_switches(void) {
    s_env_read = 0;
    s_env_call = -1;
    s_env_keep_intro = -1;
}

// A set switch replaces the setting: on unless empty or starting with '0'.
void env_read(void) {
    if (s_env_read) return;
    s_env_read = 1;
    // Registers forget_switches so that a reset of the environment layer makes the next start read
    // the variables again.
    env_on_reset(forget_switches);
    s_env_call = env_flag("PSX_BIOS_HLE", ENV_NONZERO, -1);
    s_env_keep_intro = env_flag("PSX_BIOS_HLE_KEEP_INTRO", ENV_NONZERO, -1);
}

struct EventTable {
    uint32_t address;
    uint32_t blocks;
};

// The kernel's table, when it has one of a size the kernel could have made.
bool event_table(CPUState* cpu, EventTable* out) {
    const uint32_t address = cpu->read_word(k_table_ptr);
    const uint32_t size = cpu->read_word(k_table_size);
    // 0x1C01C is 4097 blocks of 28 bytes, so at most 4096 are accepted. A refusal sends the call
    // to the translated BIOS.
    if (address == 0 || size < k_block_size || size >= 0x1C01Cu) return false;
    out->address = address;
    out->blocks = size / k_block_size;
    return true;
}

inline uint32_t block_at(const EventTable& t, uint32_t index) { return t.address + k_block_size * index; }

// The handle's block, or 0 when the handle points outside the table: the
// kernel would write past it into whatever follows.
uint32_t handle_block(const EventTable& t, uint32_t handle) {
    // The index is the low half of the handle: 0xF1000003 means block 3, at table address + 84.
    const uint32_t index = handle & 0xFFFFu;
    if (index >= t.blocks) {
        ++s_bad_handles;
        return 0;
    }
    return block_at(t, index);
}

// Delivers to every enabled block that matches, not just the first. Blocks are read from guest RAM
// as the loop reaches them, so a change made by one handler counts for the blocks after it.
uint32_t deliver_event(CPUState* cpu, const EventTable& t) {
    // Copied before the loop, as a handler is free to overwrite $a0 and $a1.
    const uint32_t ev_class = cpu->gpr[4], spec = cpu->gpr[5];
    const uint32_t anchor = psx_bios_image.deliver_event_ret;
    for (uint32_t i = 0; i < t.blocks; ++i) {
        const uint32_t b = block_at(t, i);
        if (cpu->read_word(b + 4) != k_status_enabled || cpu->read_word(b) != ev_class || cpu->read_word(b + 8) != spec)
            continue;
        const uint32_t mode = cpu->read_word(b + 12);
        if (mode == k_mode_call) {
            const uint32_t handler = cpu->read_word(b + 16);
            if (handler == 0 || anchor == 0) continue;
            // The handler runs nested with $ra at the anchor, and reaching that address ends the
            // nested dispatch. The caller's $ra and the execution phase are put back afterwards,
            // or the kernel call would return to the anchor.
            const uint32_t ra = cpu->gpr[31];
            const int phase = g_exec_phase;
            cpu->gpr[31] = anchor;
            g_exec_phase = 3;
            psx_dispatch_call(cpu, handler, anchor);
            g_exec_phase = phase;
            cpu->gpr[31] = ra;
        } else if (mode == k_mode_ready) {
            // A ready block no longer counts as enabled, so further deliveries leave it alone
            // until it has been tested.
            cpu->write_word(b + 4, k_status_ready);
        }
    }
    // The charge depends on the table size, not on the matches: 16 blocks cost 36 + 192 = 228
    // cycles.
    return 36 + 12 * t.blocks;
}

// Takes the first free block and leaves it disabled, so nothing is delivered to it until it is
// enabled. Using block 2 gives handle 0xF1000002 at a cost of 40 + 18 = 58; a full table gives
// 0xFFFFFFFF.
uint32_t open_event(CPUState* cpu, const EventTable& t, uint32_t* v0) {
    for (uint32_t i = 0; i < t.blocks; ++i) {
        const uint32_t b = block_at(t, i);
        if (cpu->read_word(b + 4) != k_status_free) continue;
        cpu->write_word(b, cpu->gpr[4]);
        cpu->write_word(b + 8, cpu->gpr[5]);
        cpu->write_word(b + 12, cpu->gpr[6]);
        cpu->write_word(b + 16, cpu->gpr[7]);
        cpu->write_word(b + 4, k_status_disabled);
        *v0 = 0xF1000000u | i;
        return 40 + 6 * (i + 1);
    }
    *v0 = 0xFFFFFFFFu;
    return 40 + 6 * t.blocks;
}

// Answers B0 call f on the table; 0 when it stays with the translated BIOS.
bool event_call(CPUState* cpu, uint32_t f, const EventTable& t, uint32_t* v0, uint32_t* cost) {
    switch (f) {
    case 7:
        *cost = deliver_event(cpu, t);
        *v0 = 0;
        return true;
    case 8:
        *cost = open_event(cpu, t, v0);
        return true;
    case 9: {
        // A handle outside the table changes nothing in guest RAM, but the call still counts as
        // answered and returns 1.
        if (const uint32_t b = handle_block(t, cpu->gpr[4])) cpu->write_word(b + 4, k_status_free);
        *v0 = 1;
        *cost = 36;
        return true;
    }
    case 11: {
        *v0 = 0;
        if (const uint32_t b = handle_block(t, cpu->gpr[4])) {
            // Testing uses up the delivery: ready goes back to enabled, so each one is reported
            // once and the next can arrive.
            if (cpu->read_word(b + 4) == k_status_ready) {
                cpu->write_word(b + 4, k_status_enabled);
                *v0 = 1;
            }
        }
        *cost = 40;
        return true;
    }
    case 12:
    case 13: {
        if (const uint32_t b = handle_block(t, cpu->gpr[4]))
            hle_set_event_status(cpu, b, f == 12 ? k_status_enabled : k_status_disabled);
        *v0 = 1;
        *cost = 40;
        return true;
    }
    // Includes call 10, WaitEvent, which the translated BIOS runs itself.
    default:
        return false;
    }
}

uint32_t current_thread(CPUState* cpu) {
    const uint32_t pcb = cpu->read_word(k_pcb_ptr);
    const uint32_t phys = pcb & 0x1FFFFFFFu;
    // A pointer beyond the first 8 MB of physical space is not followed; the thread is then logged
    // as 0.
    if (phys >= 0x800000u) return 0;
    return cpu->read_word(phys | 0xA0000000u);
}

}  // namespace

extern "C" {

// Works from the request alone and touches no global state. A feature that is wanted but lacks its
// anchor in the BIOS image is marked unavailable instead of on, so the caller can report it.
BiosHlePlan* psx_bios_hle_plan(BiosHlePlan* plan, const BiosHlePlanRequest* r) {
    *plan = {};
    if (r->call_hle_requested) {
        if (r->has_deliver_event_anchor)
            plan->call_hle_on = 1;
        else
            plan->call_hle_unavailable = 1;
    }
    // Asking for call emulation brings the boot skip with it unless the intro is to be kept. An
    // explicit boot-skip request wins over keep_intro, but nothing wins over a missing permission.
    if (r->boot_skip_permitted && (r->boot_skip_requested || (r->call_hle_requested && !r->keep_intro))) {
        if (r->has_shell_entry_anchor)
            plan->boot_skip_on = 1;
        else
            plan->boot_skip_unavailable = 1;
    }
    return plan;
}

// Tests the anchors again, so a direct caller cannot switch on a feature the image has no address
// for. It also rearms the one-time shell skip.
void psx_bios_hle_configure(int call, int skip) {
    s_call_hle_on = call && psx_bios_image.deliver_event_ret != 0;
    s_boot_skip_on = skip && psx_bios_image.shell_entry_phys != 0;
    s_shell_skipped = 0;
    g_psx_bios_hle_hook = (s_call_hle_on || s_boot_skip_on) ? bios_hle_dispatch : nullptr;
}

BiosHlePlan psx_bios_hle_start(int call_hle, int keep_intro, int fast_boot, int boot_skip_permitted) {
    env_read();
    // A variable that is set replaces its argument. PSX_BIOS_HLE also counts as asking, even when
    // it turns the feature off.
    return psx_bios_hle_start_planned(s_env_call >= 0 ? s_env_call : call_hle,
                                      s_env_keep_intro >= 0 ? s_env_keep_intro : keep_intro, fast_boot,
                                      boot_skip_permitted, s_env_call >= 0);
}

BiosHlePlan psx_bios_hle_start_planned(int call_hle, int keep_intro, int fast_boot, int boot_skip_permitted,
                                       int asked) {
    BiosHlePlanRequest r{};
    r.call_hle_requested = uint32_t(call_hle != 0);
    r.keep_intro = uint32_t(keep_intro != 0);
    r.boot_skip_requested = uint32_t(fast_boot != 0);
    r.has_deliver_event_anchor = psx_bios_image.deliver_event_ret != 0;
    r.has_shell_entry_anchor = psx_bios_image.shell_entry_phys != 0;
    r.boot_skip_permitted = uint32_t(boot_skip_permitted != 0);
    BiosHlePlan plan;
    psx_bios_hle_plan(&plan, &r);
    // An image without an id becomes an empty string, as strcmp and printf below need a real one.
    const char* image = psx_bios_image.image_id ? psx_bios_image.image_id : "";
    if (plan.call_hle_unavailable && asked)
        std::printf("kelvane: bios_hle kernel-call tier unavailable on %s (no DeliverEvent anchor); kernel calls stay LLE\n",
                    image);
    if (plan.boot_skip_unavailable && (asked || fast_boot))
        std::printf("kelvane: BIOS boot-skip unavailable on %s (no shell entry anchor); playing the real intro\n", image);
    // Must come before the banner: the backend name and the boot text are taken from the switches
    // set here.
    psx_bios_hle_configure(int(plan.call_hle_on), int(plan.boot_skip_on));
    const char* backend = psx_bios_hle_backend_name();
    const char* boot = psx_bios_hle_boot_skip_enabled() ? "HLE (shell skipped)" : "LLE (real intro)";
    // An image whose id already says how it runs is not named a second time.
    if (std::strcmp(backend, image) == 0)
        std::printf("kelvane: bios_backend=%s  bios_boot=%s\n", backend, boot);
    else
        std::printf("kelvane: bios_backend=%s  bios_boot=%s  image=%s\n", backend, boot, image);
    std::fflush(stdout);
    return plan;
}

int bios_hle_dispatch(CPUState* cpu, uint32_t phys) {
    // A0 and C0 calls are only logged; the 0 sends them on to the BIOS. The function number is in
    // $t1, register 9.
    if (phys == 0xA0 || phys == 0xC0) {
        hle_record(phys, cpu->gpr[9], cpu, 0, 0);
        return 0;
    }
    if (phys == 0xB0) {
        const uint32_t f = cpu->gpr[9];
        EventTable t;
        uint32_t v0 = 0, cost = 0;
        // The order counts: t is filled only when event_table succeeds, and event_call works on
        // it.
        if (s_call_hle_on && event_table(cpu, &t) && event_call(cpu, f, t, &v0, &cost)) {
            cpu->gpr[2] = v0;
            // The translated code that would have used up guest time does not run, so an estimate
            // is charged instead.
            psx_cpu_charge(cost);
            hle_record(0xB0, f, cpu, v0, 1);
            return 1;
        }
        hle_record(0xB0, f, cpu, 0, 0);
        return 0;
    }
    const uint32_t shell = psx_bios_image.shell_entry_phys;
    // Skips the shell once, and only before the game has started, so a later entry at the same
    // address runs as usual. The result 1 with $v0 = 0 makes it look as if the shell had returned;
    // the log marks it with handled = 2.
    if (shell != 0 && phys == shell && s_boot_skip_on && !s_shell_skipped && !fntrace_is_game_started()) {
        s_shell_skipped = 1;
        cpu->gpr[2] = 0;
        hle_record(phys, 0, cpu, 0, 2);
        return 1;
    }
    return 0;
}

int psx_bios_hle_enabled(void) { return s_call_hle_on; }
int psx_bios_hle_boot_skip_enabled(void) { return s_boot_skip_on; }
// Stays true after the shell has been skipped, up to the start of the game.
int psx_bios_hle_boot_turbo_active(void) { return s_boot_skip_on && !fntrace_is_game_started(); }

const char* psx_bios_hle_backend_name(void) {
    if (s_call_hle_on) return "HLE (LLE fallback)";
    // The interpreted backend names itself "LLE (interpreted BIOS)": nothing of it is translated.
    const char* id = psx_bios_image.image_id;
    // Five characters cover the prefix "LLE (", so an id of that form is used as the name.
    return id && std::strncmp(id, "LLE (", 5) == 0 ? id : "LLE (translated BIOS)";
}

uint64_t psx_hle_ring_seq(void) { return s_ring_seq; }

const BiosCallRecord* psx_hle_ring_entry(uint64_t seq) {
    // Only the newest BIOS_HLE_RING_SIZE entries still exist; an older number would land on a slot
    // that now holds a newer one.
    if (!s_ring || seq >= s_ring_seq || s_ring_seq - seq > BIOS_HLE_RING_SIZE) return nullptr;
    return &s_ring[seq % BIOS_HLE_RING_SIZE];
}

// Folds a call equal to one of the last eight entries into that entry, so a polling loop does not
// flush the ring. Two calls polled in turn with steady results take two entries whose hits grow; a
// changed result starts a new one.
void hle_record(uint32_t vector, uint32_t function, CPUState* cpu, uint32_t result, uint8_t handled) {
    if (!s_ring) {
        s_ring = static_cast<BiosCallRecord*>(std::calloc(BIOS_HLE_RING_SIZE, sizeof(BiosCallRecord)));
        // Without memory the record is dropped and the call itself is unaffected. The next record
        // tries again.
        if (!s_ring) return;
    }
    const uint32_t thread = current_thread(cpu);
    const uint8_t in_exc = psx_get_in_exception() ? 1 : 0;
    const uint32_t* g = cpu->gpr;
    const uint64_t now = psx_get_cycle_count();
    // Limits the search to entries that exist, so s_ring_seq - k cannot go below 0.
    const uint64_t look = s_ring_seq < k_recent ? s_ring_seq : k_recent;
    for (uint64_t k = 1; k <= look; ++k) {
        BiosCallRecord& e = s_ring[(s_ring_seq - k) % BIOS_HLE_RING_SIZE];
        if (e.vector == vector && e.function == function && e.handled == handled && e.a0 == g[4] && e.a1 == g[5] &&
            e.a2 == g[6] && e.a3 == g[7] && e.ra == g[31] && e.result == result && e.thread == thread &&
            e.in_exception == in_exc) {
            ++e.hits;
            e.last_cycle = now;
            return;
        }
    }
    // Once the ring is full, this slot holds the oldest entry, which is cleared and replaced.
    BiosCallRecord& e = s_ring[s_ring_seq % BIOS_HLE_RING_SIZE];
    e = {};
    e.seq = s_ring_seq;
    e.first_cycle = e.last_cycle = now;
    e.vector = vector;
    e.function = function;
    e.a0 = g[4];
    e.a1 = g[5];
    e.a2 = g[6];
    e.a3 = g[7];
    e.ra = g[31];
    e.result = result;
    e.hits = 1;
    e.thread = thread;
    e.handled = handled;
    e.in_exception = in_exc;
    ++s_ring_seq;
}

void hle_set_event_status(CPUState* cpu, uint32_t block_address, uint32_t status) {
    // A free block stays free, so enabling or disabling a closed event cannot bring it back.
    if (cpu->read_word(block_address + 4) != k_status_free) cpu->write_word(block_address + 4, status);
}

uint64_t psx_bios_hle_bad_handles(void) { return s_bad_handles; }

void psx_bios_hle_power_on_reset(void) {
    s_call_hle_on = 0;
    s_boot_skip_on = 0;
    s_shell_skipped = 0;
    s_bad_handles = 0;
    g_psx_bios_hle_hook = nullptr;
    // Keeps the allocation and clears its contents. With the hook null, nothing is answered until
    // the next configure.
    if (s_ring) std::memset(s_ring, 0, sizeof(BiosCallRecord) * BIOS_HLE_RING_SIZE);
    s_ring_seq = 0;
}

}  // extern "C"
