// The BIOS choice with its staging and the setup wizard's background jobs:
// what the views ask about the BIOS, the one job at a time that runs a host
// callback on a worker thread, and the gates of Play, Finish, Mods and
// netplay. All of it runs on the UI thread; a null model does nothing and
// answers false (or the default text).
//
// The BIOS choice is committed, awaiting confirmation (bios_confirm, a staged
// path) or uncommitted (bios_has_previous: settings.bios_path holds the new
// file, bios_previous_path the one to go back to until a job carries it).
#pragma once

#include "launcher/model/launcher_model.h"

extern "C" {
// BIOS selection and staging. launcher_model_refresh_bios_status is declared
// in launcher_model.h.
bool launcher_model_bios_applies(const LauncherModel* m);
bool launcher_model_bios_missing(const LauncherModel* m);
// Takes a path as the BIOS without verifying or staging it (needs a model).
void launcher_model_set_bios_path(LauncherModel* m, const char* path);
// The user picked a file (empty or null: OpenBIOS): accepted, refused (the
// path stays, bios_unusable), or staged for confirmation (at once when the
// wizard is open).
void launcher_model_request_bios_path(LauncherModel* m, const char* path);
void launcher_model_bios_confirm_accept(LauncherModel* m);
void launcher_model_bios_confirm_cancel(LauncherModel* m);
// Starts the job that carries a switched BIOS into the build, or undoes the
// switch when no job can run.
void lm_bios_kick_generate(LauncherModel* m);
void lm_bios_revert_uncommitted(LauncherModel* m);
// A job that carried the BIOS succeeded: the new path stays and is written.
void lm_bios_commit_uncommitted(LauncherModel* m);
bool launcher_model_bios_blocks_play(const LauncherModel* m);
void launcher_model_bios_play_prompt(LauncherModel* m);
void launcher_model_bios_play_use_openbios(LauncherModel* m);
void launcher_model_bios_play_generate(LauncherModel* m);
void launcher_model_bios_play_cancel(LauncherModel* m);
bool launcher_model_setup_media_confirm_only(const LauncherModel* m);
bool launcher_model_setup_needs_bios_regen(const LauncherModel* m);
bool launcher_model_bios_prepare_available(const LauncherModel* m);
const char* launcher_model_bios_prepare_title(const LauncherModel* m);
const char* launcher_model_bios_prepare_note(const LauncherModel* m);
const char* launcher_model_bios_prepare_button(const LauncherModel* m);
// Why the wizard cannot add the BIOS now; null when it can or when the
// question does not arise.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m);
bool launcher_model_can_start_bios_regen(const LauncherModel* m);
void launcher_model_setup_start_bios_regen(LauncherModel* m);

// Background jobs: 0 disc prepare, 1 rebuild, 2 build tools, 3 FMV
// optimisation, 4 FMV timing, 5 BIOS prepare. Each start refuses while a job
// runs; the poll (once per frame) takes progress and the result.
void launcher_model_start_prepare_disc(LauncherModel* m, const char* path);
void launcher_model_start_rebuild(LauncherModel* m);
// Kind 1 for image_path without any check (needs a model).
void launcher_model_begin_rebuild_locked(LauncherModel* m);
void launcher_model_request_pgo_optimize(LauncherModel* m);
void launcher_model_pgo_confirm_accept(LauncherModel* m);
void launcher_model_pgo_confirm_cancel(LauncherModel* m);
void launcher_model_request_fmv_timing_optimize(LauncherModel* m);
void launcher_model_fmv_timing_confirm_accept(LauncherModel* m);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m);
void launcher_model_begin_bios_prepare(LauncherModel* m);
void launcher_model_start_ensure_toolchain(LauncherModel* m);
void launcher_model_skip_toolchain_update(LauncherModel* m);
// True for a null model.
bool launcher_model_can_advance_toolchain(const LauncherModel* m);
void launcher_model_poll_prepare_disc(LauncherModel* m);
// The host's progress report; `job` is the record handed to the callback.
void prep_progress_cb(void* job, float fraction, const char* text);

bool launcher_model_can_finish_setup(const LauncherModel* m);
void launcher_model_finish_setup(LauncherModel* m);
bool launcher_model_can_open_mods(const LauncherModel* m);
bool launcher_model_can_launch(const LauncherModel* m);
// What refuses PLAY, the first in the order the launcher names it (the BIOS,
// the image, the disc, a running job, then the ROM patch and the ROM's
// verdict); LAUNCH_OPEN when nothing does. PLAY is open only then.
enum LauncherLaunchBlock : int {
    LAUNCH_OPEN = 0,
    LAUNCH_BIOS_INVALID,
    LAUNCH_NO_IMAGE,       // none chosen, or one the launcher could not size
    LAUNCH_DISC_REFUSED,   // a disc-based game with an unknown or refused disc
    LAUNCH_JOB_RUNNING,
    LAUNCH_PATCH_MISSING,  // the ROM patch is on without a patch file
    LAUNCH_ROM_UNVERIFIED, // a ROM with a known fingerprint that did not verify
};
int launcher_model_launch_block(const LauncherModel* m);
bool launcher_model_netplay_disc_ok(const LauncherModel* m);

// Tests: blocks until no worker is left (their callbacks must return), and
// makes the next start fail as if no thread could be made.
void lm_prep_wait_idle_for_test(void);
void lm_prep_fail_next_start_for_test(void);
}
