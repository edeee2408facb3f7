// Neutral answers for the mod jobs until their owner is built: nothing is
// prepared or queued, and a provider that would need a commit is refused.
#include "launcher/pending/launcher_mod_jobs.h"

#include <cstdio>

void LauncherModCommitJob::start() { start_pending = false; }

LauncherModCommitJob::~LauncherModCommitJob() {
    if (thread.joinable()) thread.join();
}

int LauncherModPreparation::prepare_if_changed(const VivovaLauncherCModProvider*, bool, const char*) { return 0; }

int LauncherModPreparation::launch(const VivovaLauncherCModProvider* p, bool, const char*) {
    if (busy) return 2;
    if (!p || !p->commit) return 1;
    std::snprintf(message, sizeof message, "%s", "Mod preparation is not available in this build.");
    return 3;
}

int LauncherModPreparation::request(const VivovaLauncherCModProvider*, const char*, bool) { return 3; }

int LauncherModPreparation::queue(const VivovaLauncherCModProvider*, const char*, bool launch_after) {
    launch_after_commit = launch_after;
    return 3;
}

extern "C" const char* launcher_i18n_text(const char* text) { return text; }
