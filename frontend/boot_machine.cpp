// Machine bring-up: BIOS backend match, memory, renderer and devices in their
// start-up order, and the CPU record.
#include <cstdio>
#include <cstring>
#include <vector>

#include "debug/debug_server.h"
#include "frontend/boot.h"
#include "frontend/boot_window.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_fastforward.h"
#include "frontend/present/present_input.h"
#include "frontend/present/present_netplay.h"
#include "frontend/present/present_probe.h"
#include "frontend/present/present_rumble.h"
#include "frontend/present/present_shot.h"
#include "frontend/present/present_vblank.h"
#include "render/gl/draw/gl_depth.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_diag.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/present/present_sw.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/pack/resident_pack.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/dispatch/data_shards.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/dispatch/vsync_hle.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/include/psx_contract.h"
#include "runtime/machine/power_on.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/site_patches.h"
#include "runtime/patches/text_xlate.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "runtime/state/netplay.h"
#include "runtime/state/rewind.h"
#include "runtime/state/savestate.h"
#include "runtime/state/savestate_menu.h"
#include "runtime/state/selfcheck.h"
#include "runtime/host/file_open.h"

// Reports the size apart from success: a 20 MiB file returns false with its size filled in, while
// a file that cannot be opened or measured leaves 0. An empty file also counts as a failure.
static bool read_whole_file(const char* path, std::vector<uint8_t>& out, uint64_t* size) {
    *size = 0;
    std::FILE* f = psx::open_input_file(path);
    if (!f) return false;
    // The length comes from seeking to the end, and the position must go back to the start before
    // the read. Each step runs only if the one before it worked.
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long end = ok ? std::ftell(f) : -1;
    ok = ok && end >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        *size = uint64_t(end);
        // BIOS images are 512 KiB; anything far larger is not one and is not read.
        if (*size > 0 && *size <= 16u * 1024 * 1024) {
            out.resize(size_t(*size));
            // A short read is a failure, since a CRC over a partly filled buffer would identify
            // nothing.
            ok = std::fread(out.data(), 1, out.size(), f) == out.size();
        } else {
            ok = false;
        }
    }
    // Every path that opened the file comes through here, so the handle is closed after a failure
    // as well.
    std::fclose(f);
    return ok;
}

// Both outputs are zeroed before anything can fail, so the caller can print them whatever the
// result. The pointer returned is a registry entry, not a copy.
const PsxBiosBackend* bios_backend_for_file(const char* path, uint32_t* crc_out, uint64_t* size_out) {
    if (crc_out) *crc_out = 0;
    if (size_out) *size_out = 0;
    if (!path) return nullptr;
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    const bool read = read_whole_file(path, bytes, &size);
    // Passed on before the read is judged, so a file rejected for its length can still be reported
    // with its real size. The CRC stays 0 in that case.
    if (size_out) *size_out = size;
    if (!read) return nullptr;
    const uint32_t crc = crc32_compute(bytes.data(), bytes.size());
    if (crc_out) *crc_out = crc;
    // An image compiled into a backend wins over the backend that takes any
    // image of its size.
    const PsxBiosBackend* any_image = nullptr;
    const uint32_t count = psx_bios_registry_seeded_count();
    for (uint32_t i = 0; i < count; ++i) {
        const PsxBiosBackend* b = psx_bios_registry[i];
        // Size is the first filter and applies to both kinds of backend; empty registry slots and
        // entries without an image are passed over.
        if (!b || !b->image || b->image->size != size) continue;
        if (b->image->crc32 == crc) return b;
        // Only remembered, not returned, because an entry with the exact CRC may come later in the
        // registry. The first such entry is kept.
        if (b->image->crc32 == 0 && !any_image) any_image = b;
    }
    return any_image;
}

// The callback is optional; boot_machine passes null and runs the same steps without reports.
static void step_done(BootStepFn step, const char* name) {
    if (step) step(name);
}

// Needs machine_power_on_reset and an active BIOS backend beforehand, as boot_machine arranges.
// Memory comes first, and step is told each name once that stage is done.
void boot_machine_devices(const BootMachineOptions* options, BootStepFn step) {
    // The power-on pass has just cleared every device and table; the steps only
    // bring them up, so each table is cleared once per boot.
    memory_bring_up(options->bios_path);
    psx_precise_slice_init_from_env();
    step_done(step, "memory");

    // Without translated game code there is no game text window: every RAM
    // address above the kernel area belongs to the interpreter.
    const PsxGameTables* game = psx_game_tables();
    // Both bounds are set to 0x10000, the first address after the lowest 64 KiB, so they agree on
    // where the interpreter's region begins.
    if (!game || game->range_count == 0) g_text_image_lo = g_overlay_region_floor = 0x10000;

    // Headless runs always draw with the software rasteriser.
    gr_set_backend(0);
    gpu_bring_up();
    step_done(step, "GPU");

    // DMA, timers and SIO have no bring-up call of their own here. Their names are still reported,
    // so a listener sees the whole start-up order.
    step_done(step, "DMA");
    mdec_bring_up();
    step_done(step, "MDEC");
    step_done(step, "timers");
    interrupts_bring_up();
    step_done(step, "interrupts");
    psx_event_step_conservative_env_init();
    step_done(step, "SIO");

    // Ports count from 0 here, so port 0 is pad 1, and any nonzero option becomes 1.
    sio_set_pad_connected(0, options->pad1_connected ? 1 : 0);
    // Analog mode is off, and the four stick values rest at 0x80, the middle of the byte range, so
    // no direction is held.
    sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
    sio_set_pad_config_capable(0, 1);
    step_done(step, "pad 1");

    spu_shadow_set_enabled(0);
    step_done(step, "SPU");
}

// Returns 1 once the machine is ready for a CPU record. A missing path is refused before anything
// is touched, but a BIOS without a backend is found only after the reset, which leaves the machine
// at power-on without its devices.
int boot_machine(const BootMachineOptions* options, char* err, size_t err_size) {
    if (!options || !options->bios_path) {
        std::snprintf(err, err_size, "no BIOS image given");
        return 0;
    }
    // Must come before the devices, which rely on this pass for their cleared state and do not
    // clear themselves again.
    machine_power_on_reset();

    uint32_t crc = 0;
    uint64_t size = 0;
    const PsxBiosBackend* backend = bios_backend_for_file(options->bios_path, &crc, &size);
    // Covers both an unmatched image and a backend that refuses to activate. For a file that
    // cannot be opened the message shows 0 bytes and CRC 00000000.
    if (!backend || !psx_bios_activate(backend)) {
        std::snprintf(err, err_size, "no BIOS backend of this build runs that image (%llu bytes, CRC32 %08X)",
                      (unsigned long long)size, crc);
        return 0;
    }

    boot_machine_devices(options, nullptr);
    // The settings' defaults: BIOS HLE on, keep intro off, fast boot off. The
    // front end plans its own from the launch values, once.
    psx_bios_hle_start(1, 0, 0, 1);
    cdrom_init(nullptr);
    // Any nonzero pal option selects mode 1, and zero selects mode 0.
    gpu_set_power_on_video_mode(options->pal ? 1 : 0);
    return 1;
}

// The construct call must come first, because it zero-fills the record and would wipe the values
// set after it.
void boot_cpu_record_init(CPUState* cpu) {
    psx_cpu_state_construct(cpu);
    cpu->pc = 0xBFC00000u;
    // Bit 22 of the status register is the bootstrap vector flag: while it is set, exceptions go
    // to the handlers in ROM, as RAM holds none yet.
    cpu->cop0[PSX_COP0_SR] = 0x00400000u;
    // The bus and the interrupt controller now point into this record, so it must stay at the same
    // address for as long as they are in use; a copy of it would not be seen by them.
    memory_set_sr_ptr(&cpu->cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&cpu->cop0[PSX_COP0_CAUSE]);
}
