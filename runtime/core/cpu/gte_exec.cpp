// GTE command entry: unpack, run, report, pack, charge.
#include <cstdio>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_enhance.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/widescreen.h"

extern "C" {
PsxProjectionCommandFn g_psx_projection_command = nullptr;
}

namespace Kelvane::GTE {

const uint8_t* gte_div_table(void) { return k_gte_div_table.v; }

}  // namespace Kelvane::GTE

using namespace Kelvane::GTE;

static void gte_execute_impl(CPUState* cpu, uint32_t command, bool charge) {
    const uint32_t function = command & 0x3F;
    const bool projects = function == 0x01 || function == 0x30;

    uint32_t saved_rt_tr[8];
    int hooked = 0;
    if (projects && g_psx_projection_command) {
        std::memcpy(saved_rt_tr, cpu->gte + 32, sizeof saved_rt_tr);
        hooked = g_psx_projection_command(cpu, command);
    }

    GTEState s;
    gte_unpack(cpu->gte, &s);
    const bool sandbox = g_gte_replay_sandbox;
    if (projects && !sandbox) psx_ws_note_gte_project(function == 0x30 ? 3 : 1);
    gte_nclip_state_clear();

    if (!gte_run_command(&s, command, gte_call_site_of(cpu->gpr[31]))) {
        // Hardware runs garbage here; we would only diverge silently.
        char report[160];
        std::snprintf(report, sizeof report,
                      "GTE: unimplemented command function 0x%02X (command word 0x%07X, guest r31 0x%08X)",
                      function, command & 0x1FFFFFF, cpu->gpr[31]);
        psx_fatal_halt(report);
    }

    pgxp_gte_op_end(function);

    if (projects && !sandbox && gte_fg_source_enabled()) {
        const uint32_t site = cpu->gpr[31] & 0x1FFFFFFF;
        auto packed = [](GteXY v) { return (uint32_t)(uint16_t)v.x | ((uint32_t)(uint16_t)v.y << 16); };
        if (function == 0x30) {
            const GteVertex v0{s.VX0, s.VY0, s.VZ0}, v1{s.VX1, s.VY1, s.VZ1}, v2{s.VX2, s.VY2, s.VZ2};
            fgsrc_note(&s, packed(s.SXY0), site, &v0);
            fgsrc_note(&s, packed(s.SXY1), site, &v1);
            fgsrc_note(&s, packed(s.SXY2), site, &v2);
        } else {
            const GteVertex v0{s.VX0, s.VY0, s.VZ0};
            fgsrc_note(&s, packed(s.SXY2), site, &v0);
        }
    }

    gte_pack_results(&s, cpu->gte);
    if (hooked) std::memcpy(cpu->gte + 32, saved_rt_tr, sizeof saved_rt_tr);
    if (charge) psx_gte_set(cpu, psx_gte_cmd_latency(command));
}

extern "C" void gte_execute(CPUState* cpu, uint32_t command) { gte_execute_impl(cpu, command, true); }

// Same path as gte_execute, but no command latency is charged to the CPU state.
extern "C" void psx_hle_gte_execute(CPUState* cpu, uint32_t command) { gte_execute_impl(cpu, command, false); }

extern "C" uint64_t gte_get_exec_count(void) { return 0; }

// The register file lives in CPUState; what is left here is the precision
// tracking and the projection settings. The division table is a pure function
// of nothing and stays built.
extern "C" void gte_power_on_reset(void) {
    gte_precision_power_on_reset();
    gte_projection_power_on_reset();
}
