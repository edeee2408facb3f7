// Widescreen site lookups on the interpreter's path: the guest loop with no
// site configured, with 256 sites in every list (none of them in the loop),
// and the same with a site of each kind on a step inside the loop; and one
// sorted-list lookup on its own.
#include "runtime/core/cpu/cpu_record.h"
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/host_insn_counter.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_block.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/include/cpu_state.h"
#include "runtime/patches/widescreen/ws_sites.h"

namespace {

constexpr uint32_t r(uint32_t op, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t fn) {
    return op << 26 | rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn;
}
constexpr uint32_t i(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
constexpr uint32_t T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12, T5 = 13, T6 = 14, T7 = 15, S6 = 22, T8 = 24, T9 = 25,
                   RA = 31;
constexpr uint32_t k_code = 0x80020000, k_stop = 0x80001000;

// 256 addresses away from the benchmark loop, each list its own range.
std::vector<uint32_t> far_sites(uint32_t base) {
    std::vector<uint32_t> v;
    for (uint32_t k = 0; k < 256; k++) v.push_back(base + 8 * k);
    return v;
}

void fill_every_list() {
    std::vector<uint32_t> a[16];
    for (uint32_t k = 0; k < 16; k++) a[k] = far_sites(0x80100000u + 0x1000u * k);
    std::vector<uint32_t> words(256, 0x28420140u), ones(256, 1), regs(256, 4), kinds(256, 3);
    std::vector<uint32_t> folds(1024, 0x80180000u), fold_words(1024, 0x00851024u);
    gpu_ws_set_cull_screen_x_sites(a[0].data(), 256);
    gpu_ws_set_explicit_cull_sites(a[1].data(), 256, a[2].data(), 256, a[3].data(), 256);
    gpu_ws_set_bias_lower_cull_sites(a[4].data(), 256);
    gpu_ws_set_slti_lower_cull_sites(a[5].data(), 256);
    gpu_ws_set_negsub_cull_sites(a[6].data(), 256);
    gpu_ws_set_vxrange_cull_sites(a[7].data(), 256);
    gpu_ws_set_depth_cull_sites(a[8].data(), 256);
    gpu_ws_set_plane_nx_sites(a[9].data(), 256);
    gpu_ws_set_xclip_load_sites(a[10].data(), 256);
    gpu_ws_set_branch_cull_sites(a[11].data(), 256, a[12].data(), 256, a[13].data(), 256);
    gpu_ws_set_clip_edge_x_load_sites(a[14].data(), 256, 320);
    gpu_ws_set_local_viewport_width_sites(a[15].data(), 16);
    gpu_ws_set_signed_x_bound_sites(a[15].data(), words.data(), 64);
    gpu_ws_set_masked_reject_sites(a[0].data(), words.data(), ones.data(), 256);
    gpu_ws_set_packed_x_sites(a[1].data(), words.data(), 256);
    gpu_ws_set_cull_keep_sites(a[2].data(), words.data(), ones.data(), 256);
    gpu_ws_set_cull_scale_sites(a[3].data(), words.data(), ones.data(), ones.data(), 256);
    gpu_ws_set_angle_sites(a[4].data(), words.data(), 256);
    gpu_ws_set_sxy_cull_sites(kinds.data(), folds.data(), fold_words.data(), regs.data(), a[5].data(), words.data(),
                              64);
    gpu_ws_set_aspect_cone(a[6].data(), words.data(), ones.data(), regs.data(), regs.data(), regs.data(), regs.data(),
                           ones.data(), 256, 0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    psx_ws_set_backdrop_sites(a[7].data(), 16);
}

// The interpreter benchmark's loop; argument 0 no sites, 1 every list full,
// and with every list full one site of each kind in the loop (a zero margin
// leaves each result as it is): 2 the counter step (addiu t0) an
// activation-bias site, 3 the delay slot's sltiu a range compare site, 4 the
// loop's bne a branch-keep site, 5 its lw an x-clip load site, 6 the sltiu a
// cull-keep record, 7 automatic cull detection on, which finds the sltiu
// (made a compare against the screen width) in a function that also
// compares against its height. From 8 on the sites whose rule reads live
// state or counts its hits, and the rest of the record kinds: the lw a
// viewport-width record (8) or a plane site (9); the xor made an slti with
// an aspect-cone record (10), an addiu with an angle record (11), a lui with
// a signed-bound record (12) or on the screen-x list (13), an ori (14) or
// addiu (15) with a signed-bound record, an slt (16) or sltu (17) with a
// cull-keep record, a subu of zero on the negated-compare list (18); the bne
// made a bgtz with an NCLIP record (19, which tracks PGXP's shadows), or a
// bgez (of the xor made t0 - 2) on the BGEZ list with a masked-reject record
// (20); the xor made an and that folds a vertex's x (21); with native-wide
// gameplay, the xor made the far offset the automatic backdrop detection
// finds (its pattern before the loop: 22, a note in the ring a pass), or
// the sw made an sh at a backdrop x site (23); and that site with no mode
// configured, which leaves the x as it is (24).
enum : int64_t {
    k_ws_none, k_ws_full, k_ws_bias, k_ws_compare, k_ws_branch, k_ws_load, k_ws_record, k_ws_detected,
    k_ws_view, k_ws_plane, k_ws_cone, k_ws_angle, k_ws_signed_lui, k_ws_screen_x_lui, k_ws_signed_ori,
    k_ws_signed_addiu, k_ws_slt, k_ws_sltu, k_ws_negsub, k_ws_nclip, k_ws_regimm, k_ws_sxy, k_ws_backdrop,
    k_ws_backdrop_store, k_ws_backdrop_store_plain,
};
void BM_InterpGuestLoopWsSites(benchmark::State& state) {
    const int64_t kind = state.range(0);
    const uint32_t slot_imm = kind == k_ws_detected ? 320 : 100;
    uint32_t prog[] = {
        i(0x0F, 0, S6, 0x8011),         // lui  s6, 0x8011
        i(0x23, S6, T1, 0),             // loop: lw t1, 0(s6)
        r(0, T2, T1, T2, 0, 0x21),      // addu t2, t2, t1
        r(0, T2, T0, T3, 0, 0x26),      // xor  t3, t2, t0
        r(0, 0, T3, T4, 3, 0x00),       // sll  t4, t3, 3
        i(0x2B, S6, T4, 4),             // sw   t4, 4(s6)
        i(0x09, T0, T0, 0xFFFF),        // addiu t0, t0, -1
        i(0x05, T0, 0, uint32_t(-7)),   // bne  t0, zero, loop
        i(0x0B, T4, T3, slot_imm),      // sltiu t3, t4, 100 (delay slot)
        r(0, RA, 0, 0, 0, 0x08),        // jr   ra
        0,
        i(0x0A, T4, T3, 224),           // slti t3, t4, 224 (never run)
    };
    constexpr uint32_t k_lw = k_code + 4, k_xor = k_code + 4 * 3, k_addiu = k_code + 4 * 6, k_bne = k_code + 4 * 7,
                       k_sltiu = k_code + 4 * 8;
    uint32_t& alt = prog[3];
    if (kind == k_ws_cone) alt = i(0x0A, T2, T3, 500);
    if (kind == k_ws_angle) alt = i(0x09, T2, T3, 300);
    if (kind == k_ws_signed_lui || kind == k_ws_screen_x_lui) alt = i(0x0F, 0, T3, 0x40);
    if (kind == k_ws_signed_ori) alt = i(0x0D, 0, T3, 100);
    if (kind == k_ws_signed_addiu) alt = i(0x09, 0, T3, 300);
    if (kind == k_ws_slt) alt = r(0, T2, T0, T3, 0, 0x2A);
    if (kind == k_ws_sltu) alt = r(0, T2, T0, T3, 0, 0x2B);
    if (kind == k_ws_negsub) alt = r(0, 0, T0, T3, 0, 0x23);
    if (kind == k_ws_sxy) alt = r(0, T2, T0, T3, 0, 0x24);
    if (kind == k_ws_nclip) prog[7] = i(0x07, T0, 0, uint32_t(-7));
    if (kind == k_ws_regimm) {
        alt = i(0x09, T0, T3, uint32_t(-2));
        prog[7] = i(0x01, T3, 1, uint32_t(-7));
    }
    if (kind == k_ws_backdrop) alt = i(0x09, T9, T3, 200);
    const bool store_site = kind == k_ws_backdrop_store || kind == k_ws_backdrop_store_plain;
    if (store_site) prog[5] = i(0x29, S6, T4, 4);
    // The detection's pattern before the loop: the camera half times
    // 0x66666667, the high word shifted right by 5 and the near offset added.
    std::vector<uint32_t> code(prog, prog + sizeof prog / sizeof prog[0]);
    const uint32_t pattern[] = {i(0x0F, 0, T5, 0x6666), i(0x0D, T5, T5, 0x6667), i(0x0F, 0, T6, 0x1F80),
                                i(0x25, T6, T7, 0x176), r(0, T5, T7, 0, 0, 0x18), r(0, 0, 0, T8, 0, 0x10),
                                r(0, 0, T8, T9, 5, 0x03), i(0x09, T9, T6, 100)};
    if (kind == k_ws_backdrop) code.insert(code.begin() + 1, pattern, pattern + 8);
    gpu_ws_sites_settings_reset_for_test();
    if (kind != k_ws_none) fill_every_list();
    // A list of 256 far addresses with the loop's step first.
    const auto with = [](uint32_t base, uint32_t site) {
        std::vector<uint32_t> v = far_sites(base);
        v[0] = site;
        return v;
    };
    const std::vector<uint32_t> far1 = far_sites(0x80101000u), far2 = far_sites(0x80102000u),
                                far3 = far_sites(0x80103000u);
    if (kind == k_ws_bias)
        gpu_ws_set_explicit_cull_sites(with(0x80101000u, k_addiu).data(), 256, far2.data(), 256, far3.data(), 256);
    if (kind == k_ws_compare)
        gpu_ws_set_explicit_cull_sites(far1.data(), 256, far2.data(), 256, with(0x80103000u, k_sltiu).data(), 256);
    if (kind == k_ws_branch)
        gpu_ws_set_branch_cull_sites(far1.data(), 256, far2.data(), 256, with(0x80103000u, k_bne).data(), 256);
    if (kind == k_ws_load) gpu_ws_set_xclip_load_sites(with(0x80101000u, k_lw).data(), 256);
    if (kind == k_ws_record) {
        const std::vector<uint32_t> addrs = with(0x80101000u, k_sltiu), words(256, prog[8]), results(256, 1);
        gpu_ws_set_cull_keep_sites(addrs.data(), words.data(), results.data(), 256);
    }
    if (kind == k_ws_detected) gpu_ws_set_auto_hooks(1, 0);
    // The record kinds: the site's address and word first in a full list.
    const std::vector<uint32_t> at_xor = with(0x80101000u, k_xor), at_bne = with(0x80101000u, k_bne),
                                xor_words(256, alt), bne_words(256, prog[7]), ones(256, 1), regs(256, T2);
    if (kind == k_ws_view) gpu_ws_set_local_viewport_width_sites(with(0x80101000u, k_lw).data(), 16);
    if (kind == k_ws_plane) gpu_ws_set_plane_nx_sites(with(0x80101000u, k_lw).data(), 256);
    if (kind == k_ws_cone)
        gpu_ws_set_aspect_cone(at_xor.data(), xor_words.data(), ones.data(), regs.data(), regs.data(), regs.data(),
                               regs.data(), ones.data(), 256, 0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    if (kind == k_ws_angle) gpu_ws_set_angle_sites(at_xor.data(), xor_words.data(), 256);
    if (kind == k_ws_signed_lui || kind == k_ws_signed_ori || kind == k_ws_signed_addiu)
        gpu_ws_set_signed_x_bound_sites(at_xor.data(), xor_words.data(), 64);
    if (kind == k_ws_screen_x_lui) gpu_ws_set_cull_screen_x_sites(at_xor.data(), 256);
    if (kind == k_ws_slt || kind == k_ws_sltu) gpu_ws_set_cull_keep_sites(at_xor.data(), xor_words.data(), ones.data(), 256);
    if (kind == k_ws_negsub) gpu_ws_set_negsub_cull_sites(at_xor.data(), 256);
    if (kind == k_ws_nclip) {
        gpu_ws_set_precise_nclip(1);
        psx_mod_set_native_wide_nclip_sites(at_bne.data(), bne_words.data(), 256);
    }
    if (kind == k_ws_sxy) {
        // The fold's chain: the addu and sll as two more folds, the sw its consumer.
        const uint32_t kinds = 3, folds[4] = {k_xor, k_code + 8, k_code + 16, 0},
                       words[4] = {alt, prog[2], prog[4], 0}, vregs[4] = {T0, T1, T3, 0}, consumer = k_code + 20;
        gpu_ws_set_sxy_cull_sites(&kinds, folds, words, vregs, &consumer, &prog[5], 1);
    }
    if (kind == k_ws_regimm) {
        gpu_ws_set_branch_cull_sites(far1.data(), 256, at_bne.data(), 256, far3.data(), 256);
        const std::vector<uint32_t> masks(256, 0x10);
        gpu_ws_set_masked_reject_sites(at_bne.data(), bne_words.data(), masks.data(), 256);
    }
    if (kind == k_ws_backdrop || kind == k_ws_backdrop_store) {
        gpu_ws_configure(16, 9, 0, 0, 2);
        gpu_ws_set_full_2d(1);
    }
    if (kind == k_ws_backdrop) gpu_ws_set_auto_hooks(0, 1);
    if (store_site) psx_ws_set_backdrop_sites(with(0x80107000u, k_code + 4 * 5).data(), 16);
    interp_block_cache_set_enabled(1);
    std::memcpy(memory_get_ram_ptr() + (k_code & 0x1FFFFFFF), code.data(), 4 * code.size());
    dirty_ram_mark_executable_range(k_code & 0x1FFFFFFF, uint32_t(4 * code.size()));
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    uint64_t insns = 0;
    HostInsnCounter host;
    host.start();
    for (auto _ : state) {
        cpu.gpr[T0] = 100000;
        cpu.gpr[RA] = k_stop;
        cpu.pc = k_code;
        const uint64_t before = g_dirty_ram_insns_run;
        while (cpu.pc && cpu.pc != k_stop) {
            uint32_t at = cpu.pc;
            cpu.pc = 0;
            if (!dirty_ram_dispatch(&cpu, at, k_stop)) {
                state.SkipWithError("dispatch refused");
                gpu_ws_sites_settings_reset_for_test();
                gpu_ws_settings_reset_for_test();
                gpu_ws_set_precise_nclip(0);
                return;
            }
        }
        insns += g_dirty_ram_insns_run - before;
    }
    const uint64_t host_insns = host.stop();
    gpu_ws_sites_settings_reset_for_test();
    gpu_ws_settings_reset_for_test();
    gpu_ws_set_precise_nclip(0);
    state.SetItemsProcessed(int64_t(insns));
    state.counters["guest_MIPS"] = benchmark::Counter(double(insns) / 1e6, benchmark::Counter::kIsRate);
    report_host_per_guest(state, host_insns, insns);
}
BENCHMARK(BM_InterpGuestLoopWsSites)->DenseRange(k_ws_none, k_ws_backdrop_store_plain);

// One binary-search lookup in a 256-entry list (a miss, the common answer).
void BM_WsSortedLookup(benchmark::State& state) {
    gpu_ws_sites_settings_reset_for_test();
    const std::vector<uint32_t> a = far_sites(0x80100000u);
    gpu_ws_set_depth_cull_sites(a.data(), 256);
    uint32_t pc = 0x80100004u, hits = 0;
    for (auto _ : state) {
        hits += uint32_t(psx_ws_is_cull_depth_site(pc));
        pc += 8;
        if (pc >= 0x80100800u) pc = 0x80100004u;
        benchmark::DoNotOptimize(hits);
    }
    gpu_ws_sites_settings_reset_for_test();
}
BENCHMARK(BM_WsSortedLookup);

}  // namespace
