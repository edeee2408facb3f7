// The setup host as the front end hands it to the launcher: what the
// discovery found for the game, the actions it offers, the relaunch target a
// rebuild records and the relaunch itself. The launcher's record is the front
// end's; nothing here knows its layout.
#pragma once
#include <cstddef>

#include "runtime/overlay/codegen_host.h"

inline constexpr int k_setup_discs_max = 8;

// Setup actions report progress: fraction 0..1 (-1 for a message alone) and a
// text or null.
typedef void (*SetupProgressFn)(void* user, float fraction, const char* text);

// What the setup host offers for the game.
struct SetupHostOffer {
    // 1 once the project root, the SDK tool and the game configuration were
    // found: the persist callbacks and Generate are offered.
    int actions;
    // 1 when the build directory and the product executable were formed: the
    // rebuild, the toolchain and FMV PGO are offered too.
    int rebuild;
    // 1 when the launcher must ask for the setup before play.
    int setup_required;
    // With setup_required: the note that replaces the action's own, or null.
    const char* action_note;
    // The game configuration's disc set when it names two or more, else 0.
    int disc_count;
    const char* disc_paths[k_setup_discs_max];
};

// Starts the setup state over (the user's setup choices stay) and looks for
// the project and its tools; 0 without a linked record (nothing offered), else
// 1 with `offer` filled.
int setup_host_offer(const CodegenHostConfig* config, SetupHostOffer* offer);

extern "C" {
// The relaunch executable that the setup host records; empty: none.
extern char g_last_relaunch_exe[512];
}

// Writes the disc and BIOS choices beside the product and into the project,
// then starts `target` (the rebuild helper when one was written, else the
// product for its launcher) and exits.
[[noreturn]] void setup_host_relaunch(const char* target, const char* disc_path);

// ---- The actions the launcher calls ----
// The persist callbacks: a BIOS choice when `bios` is not null (empty: no
// retail BIOS), a disc when `disc` is not empty; "bios.cfg" and "disc.cfg" go
// to the project root, the working directory, beside the product executable
// and into the build directory, deleted where the value is empty.
int host_persist_setup(void* user, const char* disc, const char* bios);
int host_persist_setup_discs(void* user, const char* const* discs, int count, const char* bios);
// Generate, rebuild and FMV PGO (out 512 bytes, err 256 by the launcher).
int host_prepare_generate(const char* disc, char* out, size_t out_size, char* err, size_t err_size,
                          SetupProgressFn progress, void* user);
int host_rebuild_game(const char* disc, char* out, size_t out_size, char* err, size_t err_size,
                      SetupProgressFn progress, void* user);
int host_pgo_optimize(const char* disc, char* out, size_t out_size, char* err, size_t err_size,
                      SetupProgressFn progress, void* user);
// 1 when a usable toolchain is active, after automatic repair.
int host_toolchain_is_ready();
// mode 0 checks and repairs, 1 may download, 2 always reinstalls; `zip` is a
// pack archive the user picked (or null). On failure one line goes to `err`.
int host_ensure_toolchain_with_progress(int mode, const char* zip, char* err, size_t err_size, SetupProgressFn progress,
                                        void* user);
// Fills the installed version and the latest release tag; 1 when the tag is newer.
int host_toolchain_update_available(char* installed, size_t installed_size, char* latest, size_t latest_size);
const char* host_toolchain_repair_note();
