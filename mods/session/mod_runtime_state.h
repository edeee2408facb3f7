// The mod runtime's session state and the steps of a launch commit, for the
// runtime's own files and its tests.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mods/packages/mod_package_manager.h"
#include "mods/plan/mod_resolution.h"
#include "runtime/include/cpu_state.h"

namespace Kelvane {

struct RuntimeMods {
    struct DiscExtent {
        uint32_t start = 0;
        uint32_t sectors = 0;
        const uint8_t* data = nullptr;  // 2336-byte sectors owned by a plan resource
    };
    struct AudioTrack {
        uint32_t start = 0;
        uint32_t sectors = 0;
        uint32_t source_lba = 0;
        const uint8_t* data = nullptr;  // raw 2352-byte sectors, or null: read at source_lba
    };
    using SectorIndex = std::map<uint32_t, std::vector<uint64_t>>;

    std::vector<DiscExtent> disc_extents;
    std::vector<AudioTrack> audio_tracks;
    uint32_t disc_extent_base = 0;
    bool registration_open = false;
    ModPackageManager manager{std::filesystem::path()};
    ModResolution plan;
    ModResolution preview;
    SectorIndex raw_write_index;
    SectorIndex user_write_index;
    SectorIndex raw_overlay_index;
    SectorIndex user_overlay_index;
    std::string game_id;
    std::string other_games_named;  // the last "mods for other games" line's ids
    std::string last_error;
    std::string init_error;  // why the last initialisation failed, for the save-state scope's refusal
    std::string exe_sha256;
    std::string measured_disc_sha256;
    std::filesystem::path session_disc;
    std::filesystem::path effective_disc;
    uint32_t plan_entry = 0;
    bool initialized = false;
    bool plan_committed = false;
    bool plan_applied = false;
    bool plan_refused = false;
    bool disc_patches_enabled = false;
    bool disc_overlay_disabled = false;
    bool netplay_view = false;
    const ModResolution::Plugin* current_plugin = nullptr;
    CPUState* current_cpu = nullptr;
    bool function_finished = false;
};

RuntimeMods& mod_runtime_state();
// Initialisation's reset: the callbacks, the plan, the indexes and every
// session field cleared, the manager unrooted.
void reset_session_state();
// No plan: the hook tables, disc extents, audio tracks, plan, preview, sector
// indexes and live overrides emptied; `committed` becomes plan_committed.
void empty_plan_state(bool committed);

// Image fingerprint: a CHD over its decoded raw sectors, a CUE sheet over its
// data file, anything else over its bytes. An empty path gives an empty digest.
bool sha256_file(const std::filesystem::path& path, std::string& digest, std::string* error);

// Commit steps.
bool preparation_continues(float fraction, const std::string& text, std::string* error);
bool measured_disc_digest(const std::filesystem::path& disc, std::string& digest, std::string* error);
bool mod_runtime_prepare_resources(const std::string& disc, std::string* error);
bool mod_runtime_prepare_for_launcher(const std::string& disc, std::string* error, const ModPrepareProgress& progress);
bool mod_runtime_try_prepare_cached(const std::string& disc);
bool install_plan(ModResolution plan, bool persist_selection, bool verify_netplay_plan, std::string* error);
bool texture_install_check(const ModPackage& package, const std::string& feature, std::string* error, bool force);
void build_disc_index();
bool package_has_enabled_feature(const ModPackage& package);
// After a selection edit: the selection re-resolved into `preview` (an empty
// plan before a session disc is known) and `last_error` emptied; returns 1.
int mod_runtime_refresh_preview();
// "<texture game id>\n<folder>" -> {ok, message}; lives for the process.
std::map<std::string, std::pair<bool, std::string>>& texture_install_status();
// Where media preparers put imported files.
std::filesystem::path mod_import_folder();

// Stock disc checks and the derived disc.
std::filesystem::path raw_image_path();
bool verify_stock_overlay_ranges(const ModResolution& plan);
bool prepare_derived_disc(const ModResolution& plan, std::filesystem::path& effective);
bool valid_cached_disc(const std::filesystem::path& path, const ModResolution::DerivedDisc& disc);
std::filesystem::path xdelta_decoder_path();
// The decoder may write at most `output_size` + 1 bytes into `output` and runs
// under a CPU-time limit and a time-out; whatever stops it is a failure.
bool run_xdelta_decode(const std::filesystem::path& decoder, const std::filesystem::path& source,
                       const std::filesystem::path& patch, const std::filesystem::path& output,
                       uint64_t output_size);
// Test only: the decoder's CPU seconds and wall-clock milliseconds (0 and 0:
// the defaults again).
void mod_runtime_set_decoder_limits_for_test(unsigned cpu_seconds, unsigned wall_ms);
std::string quote_windows_argument(const std::string& text);

// Fingerprints.
std::string mod_runtime_plan_fingerprint_portable();
const std::string& mod_runtime_session_plan_fp();
void mod_runtime_set_session_plan_fp(const std::string& fingerprint);
bool mod_runtime_verify_session_plan_fp(std::string* error);
bool netplay_resources_verified(const ModResolution& plan, std::string* error);

// Plug-in hooks: the tables emptied (the game's netplay hooks stay), the SPU's
// PCM overlay removed and the counts published again.
void clear_function_entry_hooks();
// The plug-in that asks for disc changes, and the provider it installed.
void mod_runtime_set_disc_request_provider(int (*provider)(int*), const ModResolution::Plugin* owner);
void mod_runtime_clear_disc_request_provider();
// The plug-in's save-state callback, under its hook context.
void mod_call_savestate_plugin(const ModResolution::Plugin& plugin);

// The mounted disc as the front end's callbacks name it (*from_front_end
// set), else the session's effective or stock disc; empty when there is none.
std::filesystem::path mounted_disc_path(bool* from_front_end = nullptr);
// The heartbeat the front end wants during long disc-file reads, or null.
void (*mod_runtime_disc_read_hook())(void);
// Test only: every hook table empty, no context, PSX_GAME_FILTER_OFFLINE_PROBE
// read again.
void mod_hooks_reset_for_test();

// Test only: the session back to its state at process start, and the cached
// KELVANE_XDELTA3 read again.
void mod_runtime_reset_for_test();

}  // namespace Kelvane
