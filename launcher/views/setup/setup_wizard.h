// The first-run setup: the wizard modal (draw_setup_wizard_modal, declared in
// views_internal.h), the progress modal that stands in for it while a setup
// job runs, the disc-set block, the wizard's outside links and its texts
// that depend on the console.
#pragma once
#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

// The wizard's console kinds, from the system name: tested in this order,
// ASCII case ignored, anything else (or no name) is SETUP_KIND_OTHER.
enum SetupSystemKind {
    SETUP_KIND_OTHER = 0,
    SETUP_KIND_PSX = 1,   // "PLAYSTATION", "PSX", "PS1"
    SETUP_KIND_GBA = 2,   // "GAME BOY ADVANCE", "GBA"
    SETUP_KIND_SNES = 3,  // "SUPER NINTENDO", "SNES"
};
int setup_system_kind(const char* system_name);

// One frame of the modal "Setup progress"; it reopens itself while a job runs.
void draw_setup_progress_modal(LauncherModel* model, const LauncherTheme& theme);
// One frame of the disc-set block inside the wizard. The arguments after the
// theme are not read.
void draw_setup_disc_frame(LauncherModel* model, const LauncherTheme& theme, float = 0.0f, int = 0);
// `label` drawn as a link to an outside web page, `url` as its tooltip; a
// click opens it through launcher_open_link (a refusal lands in the model's
// error line when `model` is given).
void setup_url_link(const char* label, const char* url, LauncherModel* model = nullptr);

// The status line of the progress modal cut to fit `max_height` at
// `wrap_width` in the current font: the whole text when it fits, else the
// longest prefix followed by "…" that fits, never cut inside a UTF-8
// sequence (a cut on a continuation byte moves back to the start of its
// character). Returns `out` (at most out_size bytes).
char* setup_status_cut(const char* text, float wrap_width, float max_height, char* out, size_t out_size);

// The outside pages the wizard links to: the toolchain pack's repository
// (its owner/name path as shown and its page), its releases page and the
// disc dumping tool's page. They are configuration of the host, never built
// into the views: an address left null or empty shows its label as plain
// text that opens nothing.
struct SetupLinks {
    const char* toolchain_repo_name;  // null: "tolvern-toolchains"
    const char* toolchain_repo_url;
    const char* toolchain_releases_url;
    const char* dump_tool_url;
};
// Copies the record's pointers (null: back to no addresses); the texts must
// outlive the run.
void setup_links_configure(const SetupLinks* links);
const SetupLinks& setup_links(void);
