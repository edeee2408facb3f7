// Power-on of every module between tests.
#include "tests/support/power_on.h"

#include "debug/debug_server.h"
#include "frontend/apply_config.h"
#include "frontend/boot.h"
#include "frontend/host/host_button_names.h"
#include "frontend/disc_tray.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_audio.h"
#include "frontend/host/host_hooks.h"
#include "frontend/host/host_input.h"
#include "frontend/host/keybinds.h"
#include "frontend/host/local_mouse.h"
#include "frontend/host/pad_pipeline.h"
#include "frontend/host/host_platform.h"
#include "runtime/config/game_options.h"
#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/devices/spu/spu_shadow.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/pack/resident_pack.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_internal.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_swap.h"
#include "render/gl/present_cadence.h"
#include "render/gl/present_rumble.h"
#include "render/gl/present_vblank.h"
#include "render/gl/present_compose.h"
#include "render/gl/present_netplay.h"
#include "render/gl/gl_prims.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_hd_cache.h"
#include "render/gl/gl_depth.h"
#include "render/gl/gl_wide.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "runtime/patches/text_xlate.h"
#include "runtime/patches/site_patches.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "runtime/patches/pgxp.h"
#include "runtime/state/lobby.h"
#include "runtime/state/netplay.h"
#include "runtime/state/rewind.h"
#include "runtime/state/state_digest.h"
#include "frontend/menu_host.h"
#include "frontend/pause_loops.h"

namespace kelvane_test {

void power_on_all() {
    // Switches first: a test that sets one in its environment sees it read afresh.
    env_reset_for_test();
    psx_cycles_env_reset_for_tests();
    host_button_names_reset_for_test();
    psx_icache_env_reset_for_tests();
    psx_irq_reset_env_cache();
    video_timing_reset_env_cache();
    psx_store_filter_reset_env_for_test();
    dirty_ram_env_reset_for_test();
    traps_env_reset_for_test();
    fntrace_env_reset_for_test();
    psx_scheduler_env_reset_for_test();
    gpu_vram_dirty_reset_env_cache();
    gpu_test_reset_env_cache();
    cdrom_env_reset_for_test();
    psx_resident_env_reset_for_test();
    psx_netplay_env_reset_for_test();
    psx_lobby_env_reset_for_test();
    spu_shadow_env_reset_for_test();
    psx_bios_hle_env_reset_for_test();
    psx_precise_slice_env_reset_for_test();
    game_options_reset_for_test();
    gte_projection_env_reset_for_test();
    state_digest_env_reset_for_test();
    psx_rewind_env_reset_for_test();
    text_xlate_env_reset_for_test();
    gpu_ws_env_reset_for_test();
    gpu_ws_settings_reset_for_test();
    gpu_ws_sites_settings_reset_for_test();
    psx_site_patches_reset_for_test();
    ws_tags_settings_reset();
    pgxp_env_reset_for_test();
    machine_power_on_reset();
    host_platform_power_on_reset();
    host_audio_power_on_reset();
    host_input_power_on_reset();
    host_hooks_power_on_reset();
    pad_pipeline_power_on_reset();
    psx_local_mouse_clear();
    psx_keybinds_power_on_reset();
    host_osd_power_on_reset();
    psx_disc_tray_power_on_reset();
    psx_runtime_menu_power_on_reset();
    frontend_services_power_on_reset();
    menu_host_power_on_reset();
}

}  // namespace kelvane_test
