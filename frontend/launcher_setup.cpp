// The setup host wired into the launcher's game-info record, and the relaunch
// path: the launcher's recorded target handed back to the setup host.
#include "frontend/launcher_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frontend/bmr_launcher.h"
#include "launcher/launcher_bridge.h"
#include "runtime/overlay/setup_host/setup_entry.h"

namespace {

// Size in bytes of the stack buffer that receives the relaunch target, terminator included.
constexpr size_t k_relaunch_max = 512;

// A null and an empty value both select the fallback. The result is one of the two pointers, not a
// copy, so the chosen text must outlive the record that stores it.
const char* or_default(const char* value, const char* fallback) { return value && *value ? value : fallback; }

void persist_setup_cb(void* user, const char* disc, const char* bios) { host_persist_setup(user, disc, bios); }
void persist_discs_cb(void* user, const char* const* discs, int32_t count, const char* bios) {
    host_persist_setup_discs(user, discs, count, bios);
}

void set_setup_required(VivovaLauncherCGameInfo* info) {
    info->disc_needs_setup = 1;
    info->build_required = 1;
}

// Static because the record keeps a pointer to it after kelvane_codegen_host_apply returns. A
// later call with two or more discs overwrites the same entries, and the offer's disc_count must
// not exceed k_setup_discs_max.
VivovaLauncherCDisc s_roster[k_setup_discs_max];

}  // namespace

// Copies the offer into the record in two independent steps, the actions and then the setup
// requirement. Without a record or an offer it returns before writing, so the caller's values
// stay. Fields of an option that is not offered are also left alone, which is why the record has
// to be zero-filled beforehand.
extern "C" void kelvane_codegen_host_apply(void* game_info, const CodegenHostConfig* config) {
    if (!game_info) return;
    SetupHostOffer offer;
    if (!setup_host_offer(config, &offer)) return;
    auto* info = static_cast<VivovaLauncherCGameInfo*>(game_info);
    info->setup_supported = 1;

    if (offer.actions) {
        info->persist_setup = persist_setup_cb;
        info->setup_user = nullptr;
        // A single disc needs no roster: discs, disc_count and persist_setup_discs then keep the
        // caller's values and persist_setup alone does the saving.
        if (offer.disc_count >= 2) {
            // Disc numbers start at 1 while the index starts at 0, so disc_paths[0] becomes disc
            // 1. Labels stay null.
            for (int i = 0; i < offer.disc_count; ++i) s_roster[i] = {int32_t(i + 1), nullptr, offer.disc_paths[i]};
            info->discs = s_roster;
            info->disc_count = offer.disc_count;
            info->persist_setup_discs = persist_discs_cb;
        }

        // The field is a plain void pointer, so whoever calls it must cast back to the exact
        // signature of host_prepare_generate.
        info->setup_generate = reinterpret_cast<void*>(host_prepare_generate);
        info->setup_panel_flag = 1;  // Generate is offered
        info->prepare_title = "Generate BIOS + game C & rebuild";
        info->prepare_progress_text = "Generating BIOS + game sources\xE2\x80\xA6";
        info->prepare_done_text = "Sources ready \xE2\x80\x94 building\xE2\x80\xA6";

        if (offer.rebuild) {
            info->setup_action_label = "Generate & rebuild\xE2\x80\xA6";
            info->setup_action_note = or_default(
                config->note_rebuild_helper,
                "Uses your disc with the local kelvane SDK to regenerate generated/, then quits and rebuilds via a "
                "helper so the running .exe is not locked.");
            info->rebuild = host_rebuild_game;
            info->rebuild_progress_text = "Scheduling rebuild\xE2\x80\xA6";
            info->rebuild_done_text =
                "Exiting for Windows rebuild \xE2\x80\x94 a console will finish the build\xE2\x80\xA6";
            info->rebuild_after_prepare = 1;
            info->restart_after_build = 1;
            info->toolchain_supported = 1;
            info->toolchain_is_ready = host_toolchain_is_ready;
            info->toolchain_ensure = host_ensure_toolchain_with_progress;
            info->toolchain_update_available = host_toolchain_update_available;
            info->repair_note = host_toolchain_repair_note;
            info->pgo_optimize = host_pgo_optimize;
            info->pgo_progress_text = "Scheduling FMV PGO optimize\xE2\x80\xA6";
            info->pgo_done_text = "Exiting for Windows PGO train + rebuild\xE2\x80\xA6";
        } else {
            info->setup_action_label = "Generate sources\xE2\x80\xA6";
            info->setup_action_note = or_default(
                config->note_manual_rebuild,
                "Regenerates generated/ with the local kelvane SDK. Build dir could not be resolved \xE2\x80\x94 "
                "rebuild manually, then relaunch.");
            // Replaces the "building" text set above, because no build follows on this branch.
            info->prepare_done_text = "Sources generated. Rebuild manually, then relaunch.";
        }
    }

    // Runs after the actions so that the offer's own note replaces the default chosen there. It
    // also applies when no actions are offered, so a record can require setup without having any
    // callbacks.
    if (offer.setup_required) {
        set_setup_required(info);
        if (offer.action_note) info->setup_action_note = offer.action_note;
    }
}

// A failed lookup and an empty path both end the process with status 1. The function is declared
// noreturn, so setup_host_relaunch must not come back either.
extern "C" void kelvane_codegen_host_relaunch_or_exit(const char* disc_path) {
    char target[k_relaunch_max] = {};
    if (!vivova_launcher_relaunch_exe(target, sizeof target) || !target[0]) {
        std::fputs("kelvane-codegen: relaunch requested but no path\n", stderr);
        std::exit(1);
    }
    setup_host_relaunch(target, disc_path);
}

void psx_game_codegen_setup_apply(void* game_info) { kelvane_codegen_host_apply(game_info, &kCodegenConfig); }
void psx_game_codegen_relaunch_or_exit(const char* text) { kelvane_codegen_host_relaunch_or_exit(text); }
