// The plug-ins built into the program: "psx.fast-loading", "psx.cd-speed",
// "psx.pgxp", "psx.bezel", "psx.8mb-ram", "psx.hd-textures", "psx.crt-filter",
// "psx.image-filtering", "psx.enhanced-audio", "psx.rewind" and
// "psx.internal-resolution". Their registration runs before main.
#pragma once

extern "C" {
void psx_register_builtin_speed_plugins(void);
void psx_register_builtin_pgxp_plugin(void);
void psx_register_builtin_bezel_plugin(void);
void psx_register_builtin_ram_plugins(void);
void psx_register_builtin_hd_textures_plugin(void);
void psx_register_builtin_crt_filter_plugin(void);
void psx_register_builtin_image_filtering_plugin(void);
void psx_register_builtin_enhanced_audio_plugin(void);
void psx_register_builtin_rewind_plugin(void);
void psx_register_builtin_internal_resolution_plugin(void);
// All ten in their fixed order, once; the number of built-ins (11). The
// registry calls it too, which keeps the built-ins' object in every program
// linked from the static library.
int psx_register_builtin_plugins(void);
}
