// The machine checkpoint of render transactions. Every word here belongs to
// another module; this file only copies it out and back in a fixed order.
#include "runtime/gpu/pass/render_pass_checkpoint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/include/cpu_state.h"
#include "runtime/include/psx_contract.h"
#include "runtime/overlay/overlay.h"

namespace {

constexpr uint64_t k_fnv_start = 0x14650FB0739D0383ull;
constexpr uint64_t k_fnv_prime = 0x100000001B3ull;
constexpr uint32_t k_scratchpad = 1024;
constexpr uint32_t k_timer_bytes = 48;

// Host words guest code nests in and out of.
struct HostNesting {
    int32_t call_unit_depth;
    int32_t dma_exec_depth;
    int32_t dma_cur_ch;
    int32_t host_store_depth;
    uint32_t dma_cur_madr;
    uint32_t dma_cur_bcr;
    uint32_t dma_initiator_pc;
    int32_t interp_active;
    int32_t exec_phase;
    int32_t precise_mode;
    uint32_t safe_resume_pc;
    LoadDelaySlotState ld;
    int32_t shard_depth;
    uint32_t shard_word;
    PsxOverlayFlushFn flush_hook;
    ModFunctionEntryContext mod_entry;
    uint32_t host_call_depth;
    uint32_t span_lo, span_hi;
};

struct PassCheckpoint {
    CPUState cpu;
    uint8_t scratchpad[k_scratchpad];
    uint32_t icache[1024];
    uint32_t i_stat, i_mask;
    uint32_t since_vblank;
    uint8_t timers[k_timer_bytes];
    uint64_t store_count, mmio_count;
    uint32_t last_store_pc, current_func;
    int32_t dispatch_depth;
    int32_t call_bail;
    uint32_t dma_size;
    uint32_t ram_len;
    HostNesting nest;
    GteRenderPose pose;
};

PassCheckpoint s_ck;
bool s_ck_taken;
bool s_ck_reused;
uint8_t* s_ram_copy;
uint32_t s_ram_copy_cap;
uint8_t* s_dma_copy;
uint32_t s_dma_copy_cap;
const char* s_checkpoint_failure;
char s_abort_detail[RENDER_PASS_DETAIL_CHARS];
bool s_fail_ram_for_test;
bool s_fail_dma_for_test;

void nesting_read(HostNesting* n) {
    n->call_unit_depth = g_call_unit_depth;
    n->dma_exec_depth = g_dma_exec_depth;
    n->dma_cur_ch = g_dma_cur_ch;
    n->host_store_depth = g_host_store_depth;
    n->dma_cur_madr = g_dma_cur_madr;
    n->dma_cur_bcr = g_dma_cur_bcr;
    n->dma_initiator_pc = g_dma_initiator_pc;
    n->interp_active = g_dirty_interp_active;
    n->exec_phase = g_exec_phase;
    n->precise_mode = g_precise_mode;
    n->safe_resume_pc = g_dirty_safe_resume_pc;
    dirty_ram_ld_delay_save(&n->ld);
    overlay_loader_native_nesting(&n->shard_depth, &n->shard_word);
    n->flush_hook = g_overlay_flush_pending_cycles;
    mod_runtime_function_entry_context_save(&n->mod_entry);
    n->host_call_depth = psx_snapshot_host_call_depth();
    dirty_ram_span_get(&n->span_lo, &n->span_hi);
}

void nesting_write(const HostNesting* n) {
    g_call_unit_depth = n->call_unit_depth;
    g_dma_exec_depth = n->dma_exec_depth;
    g_dma_cur_ch = n->dma_cur_ch;
    g_host_store_depth = n->host_store_depth;
    g_dma_cur_madr = n->dma_cur_madr;
    g_dma_cur_bcr = n->dma_cur_bcr;
    g_dma_initiator_pc = n->dma_initiator_pc;
    g_dirty_interp_active = n->interp_active;
    g_exec_phase = n->exec_phase;
    g_precise_mode = n->precise_mode;
    g_dirty_safe_resume_pc = n->safe_resume_pc;
    dirty_ram_ld_delay_restore(&n->ld);
    overlay_loader_set_native_nesting(n->shard_depth, n->shard_word);
    g_overlay_flush_pending_cycles = n->flush_hook;
    mod_runtime_function_entry_context_restore(&n->mod_entry);
    psx_snapshot_host_call_restore(n->host_call_depth);
}

// Both buffers exist and still fit the machine.
bool buffers_match(uint32_t ram_len, uint32_t dma_size) {
    return s_ck_taken && s_ram_copy && s_dma_copy && s_ck.ram_len == ram_len && s_ck.dma_size == dma_size;
}

bool grow_ram_copy(uint32_t ram_len) {
    if (ram_len <= s_ram_copy_cap && s_ram_copy) return true;
    if (s_fail_ram_for_test) {
        s_fail_ram_for_test = false;
        return false;
    }
    void* p = std::realloc(s_ram_copy, ram_len);
    if (!p) return false;
    s_ram_copy = static_cast<uint8_t*>(p);
    s_ram_copy_cap = ram_len;
    return true;
}

bool ensure_dma_copy(uint32_t dma_size) {
    if (s_dma_copy && dma_size <= s_dma_copy_cap) return true;
    if (s_fail_dma_for_test) {
        s_fail_dma_for_test = false;
        return false;
    }
    // Sized once with room to spare: the snapshot size is fixed per build.
    const uint32_t cap = dma_size < 512 ? 512 : dma_size;
    void* p = std::realloc(s_dma_copy, cap);
    if (!p) return false;
    s_dma_copy = static_cast<uint8_t*>(p);
    s_dma_copy_cap = cap;
    return true;
}

struct Fnv {
    uint64_t h = k_fnv_start;
    void word(uint64_t x) { h = (h ^ x) * k_fnv_prime; }
    void byte(uint8_t b) { h = (h ^ b) * k_fnv_prime; }
    // Consecutive 64-bit little-endian words, then the bytes left over.
    void region(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        for (; i < n; ++i) byte(p[i]);
    }
    void u32_bytes(uint32_t v) {
        for (int i = 0; i < 4; ++i) byte(uint8_t(v >> (8 * i)));
    }
};

// A fresh snapshot of a device through its save-state section.
template <typename Size, typename Write>
void hash_device(Fnv& f, Size size_fn, Write write_fn) {
    const uint32_t n = size_fn();
    if (n == 0) return;
    uint8_t* buf = static_cast<uint8_t*>(std::calloc(n, 1));
    if (!buf) return;
    write_fn(buf, n);
    f.region(buf, n);
    std::free(buf);
}

void append(char* out, size_t cap, size_t* len, int* count, const char* text) {
    if (*count > 0 && *len + 2 < cap) {
        std::memcpy(out + *len, ", ", 2);
        *len += 2;
    }
    const size_t n = std::strlen(text);
    const size_t room = *len < cap - 1 ? cap - 1 - *len : 0;
    const size_t take = n < room ? n : room;
    std::memcpy(out + *len, text, take);
    *len += take;
    out[*len] = 0;
    ++*count;
}

}  // namespace

int checkpoint_save(CPUState* cpu, int reuse) {
    const uint32_t dma_size = dma_snapshot_bytes();
    const uint32_t ram_len = memory_get_ram_bytes();
    s_checkpoint_failure = nullptr;
    if (!cpu) {
        s_checkpoint_failure = "checkpoint";
        return 0;
    }
    if (reuse && buffers_match(ram_len, dma_size)) {
        if (!gpu_pass_checkpoint_save()) {
            s_checkpoint_failure = "checkpoint_gpu";
            return 0;
        }
        gte_precision_checkpoint_begin();
        s_ck_reused = true;
        return 1;
    }
    if (!grow_ram_copy(ram_len)) {
        s_checkpoint_failure = "checkpoint_ram";
        return 0;
    }
    if (!ensure_dma_copy(dma_size)) {
        s_checkpoint_failure = "checkpoint_dma";
        return 0;
    }
    if (!gpu_pass_checkpoint_save()) {
        s_checkpoint_failure = "checkpoint_gpu";
        return 0;
    }
    std::memcpy(&s_ck.cpu, cpu, sizeof(CPUState));
    std::memcpy(s_ck.scratchpad, memory_get_scratchpad_ptr(), k_scratchpad);
    std::memcpy(s_ck.icache, g_psx_icache_tv, sizeof s_ck.icache);
    s_ck.i_stat = i_stat;
    s_ck.i_mask = i_mask;
    s_ck.since_vblank = interrupts_get_cycles_since_vblank();
    timers_snapshot_write(s_ck.timers, k_timer_bytes);
    s_ck.store_count = g_guest_store_count;
    s_ck.mmio_count = g_mmio_access_count;
    s_ck.last_store_pc = g_debug_last_store_pc;
    s_ck.current_func = g_debug_current_func_addr;
    s_ck.dispatch_depth = g_psx_dispatch_depth;
    s_ck.call_bail = g_psx_call_bail;
    s_ck.dma_size = dma_size;
    s_ck.ram_len = ram_len;
    nesting_read(&s_ck.nest);
    gte_render_pose_get(&s_ck.pose);
    dma_snapshot_write(s_dma_copy);
    std::memcpy(s_ram_copy, memory_get_ram_ptr(), ram_len);
    gte_precision_checkpoint_begin();
    s_ck_taken = true;
    s_ck_reused = false;
    return 1;
}

void checkpoint_restore(CPUState* cpu) {
    if (!s_ck_taken) return;
    gpu_pass_checkpoint_restore();
    dma_snapshot_read(s_dma_copy, s_ck.dma_size);
    timers_snapshot_read(s_ck.timers, k_timer_bytes);
    interrupts_set_cycles_since_vblank(s_ck.since_vblank);
    i_stat = s_ck.i_stat;
    i_mask = s_ck.i_mask;
    std::memcpy(memory_get_ram_ptr(), s_ram_copy, s_ck.ram_len);
    std::memcpy(memory_get_scratchpad_ptr(), s_ck.scratchpad, k_scratchpad);
    std::memcpy(g_psx_icache_tv, s_ck.icache, sizeof s_ck.icache);
    psx_icache_tags_replaced();
    if (cpu) std::memcpy(cpu, &s_ck.cpu, sizeof(CPUState));
    psx_irq_refresh_cause_ip2();
    g_guest_store_count = s_ck.store_count;
    g_mmio_access_count = s_ck.mmio_count;
    g_debug_last_store_pc = s_ck.last_store_pc;
    g_debug_current_func_addr = s_ck.current_func;
    g_psx_dispatch_depth = s_ck.dispatch_depth;
    g_psx_call_bail = s_ck.call_bail;
    nesting_write(&s_ck.nest);
    gte_render_pose_set(&s_ck.pose);
    dirty_ram_span_set(s_ck.nest.span_lo, s_ck.nest.span_hi);
    render_pass_mod_arenas_rollback();
    gte_precision_checkpoint_rollback();
}

uint64_t render_pass_hash_bytes(const void* data, size_t n) {
    Fnv f;
    if (data) f.region(data, n);
    return f.h;
}

uint64_t state_hash(const CPUState* cpu) {
    Fnv f;
    if (cpu) {
        f.region(cpu->gpr, sizeof cpu->gpr);
        f.u32_bytes(cpu->hi);
        f.u32_bytes(cpu->lo);
        f.region(cpu->cop0, sizeof cpu->cop0 + sizeof cpu->gte);
    }
    if (uint8_t* ram = memory_get_ram_ptr()) f.region(ram, memory_get_ram_bytes());
    if (uint8_t* sp = memory_get_scratchpad_ptr()) f.region(sp, k_scratchpad);
    f.word(render_pass_mod_arenas_hash());
    f.region(g_psx_icache_tv, sizeof g_psx_icache_tv);
    f.u32_bytes(i_stat);
    f.u32_bytes(i_mask);
    f.u32_bytes(interrupts_get_cycles_since_vblank());
    f.h ^= psx_get_cycle_count();
    uint8_t gcs[PSX_GCS_SNAPSHOT_BYTES];
    psx_guest_cycle_scale_snapshot(gcs);
    f.region(gcs, sizeof gcs);
    uint8_t timers[k_timer_bytes];
    if (timers_snapshot_write(timers, k_timer_bytes)) f.region(timers, k_timer_bytes);
    if (s_dma_copy) hash_device(f, dma_snapshot_bytes, [](uint8_t* b, uint32_t) { dma_snapshot_write(b); });
    f.word(gpu_pass_state_hash());
    hash_device(f, cdrom_snapshot_bytes, [](uint8_t* b, uint32_t) { cdrom_snapshot_write(b); });
    hash_device(f, spu_snapshot_bytes, [](uint8_t* b, uint32_t) { spu_snapshot_write(b); });
    hash_device(f, sio_snapshot_bytes, [](uint8_t* b, uint32_t n) { sio_snapshot_write(b, n); });
    hash_device(f, mdec_snapshot_bytes, [](uint8_t* b, uint32_t) { mdec_snapshot_write(b); });
    return f.h;
}

// The hook state beside the owning plug-in: depth, CPU and finish flag.
static bool same_mod_completion(const ModFunctionEntryContext& a, const ModFunctionEntryContext& b) {
    return a.depth == b.depth && a.cpu == b.cpu && a.finished == b.finished;
}

int nesting_balanced(void) {
    HostNesting now{};
    nesting_read(&now);
    const HostNesting& ck = s_ck.nest;
    return now.call_unit_depth == ck.call_unit_depth && now.dma_exec_depth == ck.dma_exec_depth &&
           now.host_store_depth == ck.host_store_depth && now.interp_active == ck.interp_active &&
           now.exec_phase == ck.exec_phase && now.precise_mode == ck.precise_mode &&
           now.shard_depth == ck.shard_depth && now.flush_hook == ck.flush_hook && now.span_lo == ck.span_lo &&
           now.span_hi == ck.span_hi && now.mod_entry.plugin == ck.mod_entry.plugin &&
           same_mod_completion(now.mod_entry, ck.mod_entry) && now.host_call_depth == ck.host_call_depth;
}

int nesting_describe(int32_t saved_block_defer) {
    HostNesting now{};
    nesting_read(&now);
    const HostNesting& ck = s_ck.nest;
    char* out = s_abort_detail;
    const size_t cap = sizeof s_abort_detail;
    size_t len = 0;
    int count = 0;
    out[0] = 0;
    char item[64];
    auto signed_diff = [&](const char* fmt, int64_t d) {
        if (d == 0) return;
        std::snprintf(item, sizeof item, fmt, int(d));
        append(out, cap, &len, &count, item);
    };
    signed_diff("cycle deferral %+d", int64_t(g_psx_cyc_bb_defer) - saved_block_defer);
    signed_diff("call unit %+d", int64_t(now.call_unit_depth) - ck.call_unit_depth);
    signed_diff("shard stack %+d", int64_t(now.shard_depth) - ck.shard_depth);
    if (now.flush_hook != ck.flush_hook) append(out, cap, &len, &count, "shard cycle hook");
    signed_diff("DMA depth %+d", int64_t(now.dma_exec_depth) - ck.dma_exec_depth);
    signed_diff("host store depth %+d", int64_t(now.host_store_depth) - ck.host_store_depth);
    if (now.interp_active != ck.interp_active) append(out, cap, &len, &count, "interpreter flag");
    if (now.precise_mode != ck.precise_mode) append(out, cap, &len, &count, "precise flag");
    if (now.exec_phase != ck.exec_phase) {
        std::snprintf(item, sizeof item, "exec phase %d->%d", now.exec_phase, ck.exec_phase);
        append(out, cap, &len, &count, item);
    }
    if (now.ld.armed != ck.ld.armed) append(out, cap, &len, &count, "pending load");
    if (now.mod_entry.plugin != ck.mod_entry.plugin) append(out, cap, &len, &count, "mod owner");
    if (!same_mod_completion(now.mod_entry, ck.mod_entry)) append(out, cap, &len, &count, "mod completion context");
    if (now.host_call_depth != ck.host_call_depth) {
        std::snprintf(item, sizeof item, "host adapter depth %u->%u", ck.host_call_depth, now.host_call_depth);
        append(out, cap, &len, &count, item);
    }
    if (now.span_hi != ck.span_hi) append(out, cap, &len, &count, "guest span");
    return count;
}

const char* checkpoint_failure(void) { return s_checkpoint_failure; }
const char* checkpoint_abort_detail(void) { return s_abort_detail; }
void checkpoint_clear_detail(void) { s_abort_detail[0] = 0; }
int checkpoint_last_reused(void) { return s_ck_reused ? 1 : 0; }

void checkpoint_fail_allocation_for_test(int ram, int dma) {
    s_fail_ram_for_test = ram != 0;
    s_fail_dma_for_test = dma != 0;
}

void checkpoint_power_on_reset(void) {
    std::free(s_ram_copy);
    std::free(s_dma_copy);
    s_ram_copy = s_dma_copy = nullptr;
    s_ram_copy_cap = s_dma_copy_cap = 0;
    std::memset(&s_ck, 0, sizeof s_ck);
    s_ck_taken = s_ck_reused = false;
    s_checkpoint_failure = nullptr;
    s_abort_detail[0] = 0;
    s_fail_ram_for_test = s_fail_dma_for_test = false;
}
