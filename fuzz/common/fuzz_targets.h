// Every fuzz body; the folder fuzz/<name>/ holds its source and corpus.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
// Each body here has the signature of LLVMFuzzerTestOneInput, which passes its arguments straight
// to the one KELVANE_FUZZ_BODY names, and the same signature lets the function be stored in
// FuzzTarget::body. Changing it for one target breaks its row in the table below.
int fuzz_cue(const uint8_t* data, size_t size);
int fuzz_disc(const uint8_t* data, size_t size);
int fuzz_chd(const uint8_t* data, size_t size);
int fuzz_exe(const uint8_t* data, size_t size);
int fuzz_memcard(const uint8_t* data, size_t size);
int fuzz_timers(const uint8_t* data, size_t size);
// Passes reset, size, write and read callbacks to fuzz_section, as cycles, cpu_timing, icache and
// gpu also do.
int fuzz_dma(const uint8_t* data, size_t size);
int fuzz_mdec(const uint8_t* data, size_t size);
int fuzz_sio(const uint8_t* data, size_t size);
int fuzz_spu(const uint8_t* data, size_t size);
int fuzz_spu_cd(const uint8_t* data, size_t size);
int fuzz_cycles(const uint8_t* data, size_t size);
int fuzz_cpu_timing(const uint8_t* data, size_t size);
int fuzz_icache(const uint8_t* data, size_t size);
// The key comes from input bytes 4 to 7, low byte first: 01 02 00 00 gives 0x201. Inputs under 8
// bytes use key 0.
int fuzz_dss(const uint8_t* data, size_t size);
int fuzz_cdrom(const uint8_t* data, size_t size);
int fuzz_gpu(const uint8_t* data, size_t size);
int fuzz_resident_pack(const uint8_t* data, size_t size);
int fuzz_state(const uint8_t* data, size_t size);
int fuzz_text_xlate(const uint8_t* data, size_t size);
int fuzz_game_toml(const uint8_t* data, size_t size);
int fuzz_settings_toml(const uint8_t* data, size_t size);
int fuzz_bios_profile(const uint8_t* data, size_t size);
// Input "a\n---\nb" gives declarations "a\n" and values "b"; without the separator the values file
// is empty.
int fuzz_game_options(const uint8_t* data, size_t size);
int fuzz_input_ini(const uint8_t* data, size_t size);
int fuzz_keybinds_ini(const uint8_t* data, size_t size);
int fuzz_disc_identify(const uint8_t* data, size_t size);
int fuzz_debug_request(const uint8_t* data, size_t size);
int fuzz_rom_patch(const uint8_t* data, size_t size);
int fuzz_mod_manifest(const uint8_t* data, size_t size);
int fuzz_mod_state(const uint8_t* data, size_t size);
int fuzz_mod_zip(const uint8_t* data, size_t size);
int fuzz_shard_manifest(const uint8_t* data, size_t size);
int fuzz_hd_hdt1(const uint8_t* data, size_t size);
int fuzz_duck_pack(const uint8_t* data, size_t size);
int fuzz_texture_image(const uint8_t* data, size_t size);
int fuzz_pfx_preset(const uint8_t* data, size_t size);
int fuzz_launcher_image(const uint8_t* data, size_t size);
int fuzz_launcher_ini(const uint8_t* data, size_t size);
}

// The header values the machine-state target expects.
struct CPUState;
inline constexpr uint32_t k_fuzz_state_bios = 0x5EED5EEDu;
inline constexpr uint32_t k_fuzz_state_entry = 0x80010000u;
// A powered-on machine with its devices brought up (no BIOS image needed).
extern "C" void fuzz_state_power_on(CPUState* cpu);

namespace Kelvane {

// Holds plain pointers and owns nothing, so the table can be a compile-time constant built from
// string literals and function addresses.
struct FuzzTarget {
    const char* name;
    // The bytes carry no terminating NUL and size may be 0, so a body checks size before it reads
    // data[0].
    int (*body)(const uint8_t* data, size_t size);
};

// A new body needs both a declaration above and a row here; without the row it can still be built
// through KELVANE_FUZZ_BODY, but code that goes through this table misses it. Names are the
// function names without "fuzz_". Rows don't follow the declaration order (texture_image comes
// before duck_pack), so an index is no substitute for the name.
inline constexpr FuzzTarget k_fuzz_targets[] = {
    {"cue", fuzz_cue},       {"disc", fuzz_disc},     {"chd", fuzz_chd},
    {"exe", fuzz_exe},       {"memcard", fuzz_memcard}, {"timers", fuzz_timers},
    {"dma", fuzz_dma},       {"mdec", fuzz_mdec},     {"sio", fuzz_sio},
    {"spu", fuzz_spu},       {"spu_cd", fuzz_spu_cd}, {"cycles", fuzz_cycles},
    {"cpu_timing", fuzz_cpu_timing}, {"icache", fuzz_icache}, {"dss", fuzz_dss},
    {"cdrom", fuzz_cdrom},   {"gpu", fuzz_gpu},       {"resident_pack", fuzz_resident_pack},
    {"state", fuzz_state},
    {"text_xlate", fuzz_text_xlate},
    {"game_toml", fuzz_game_toml},
    {"settings_toml", fuzz_settings_toml},
    {"bios_profile", fuzz_bios_profile},
    {"game_options", fuzz_game_options},
    {"input_ini", fuzz_input_ini},
    {"keybinds_ini", fuzz_keybinds_ini},
    {"disc_identify", fuzz_disc_identify},
    {"debug_request", fuzz_debug_request},
    {"rom_patch", fuzz_rom_patch},
    {"mod_manifest", fuzz_mod_manifest},
    {"mod_state", fuzz_mod_state},
    {"mod_zip", fuzz_mod_zip},
    {"shard_manifest", fuzz_shard_manifest},
    {"hd_hdt1", fuzz_hd_hdt1},
    {"texture_image", fuzz_texture_image},
    {"duck_pack", fuzz_duck_pack},
    {"pfx_preset", fuzz_pfx_preset},
    {"launcher_image", fuzz_launcher_image},
    {"launcher_ini", fuzz_launcher_ini},
};

}  // namespace Kelvane
