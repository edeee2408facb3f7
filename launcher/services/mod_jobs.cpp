// The mod commit job and the background preparation of the selection.
#include "launcher/services/mod_jobs.h"

#include <cstring>
#include <exception>
#include <system_error>

namespace {

const char k_failed[] = "The mod operation failed.";
const char k_prepare_raised[] = "The mod preparation callback raised an exception.";
const char k_commit_raised[] = "The mod operation raised an exception.";

bool s_fail_next_start = false;

template <size_t N>
void put(char (&dst)[N], const char* src) {
    const size_t n = src ? strnlen(src, N - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

const char* standard_text(const std::exception& e) {
    const char* what = e.what();
    return what && what[0] ? what : k_failed;
}

// The provider's own reason, else the default; the error slot may throw.
const char* provider_error(const char* (*error)(void*), void* user) {
    const char* text = error ? error(user) : nullptr;
    return text && text[0] ? text : k_failed;
}

bool same(const VivovaLauncherCModProvider* a, const std::string& path_a, const VivovaLauncherCModProvider* b,
          const char* path_b) {
    return a == b && path_a == path_b;
}

}  // namespace

void launcher_mod_commit_fail_next_start_for_test() { s_fail_next_start = true; }

LauncherModCommitJob::~LauncherModCommitJob() {
    if (thread.joinable()) thread.join();
}

void LauncherModCommitJob::start() {
    if (!start_pending) return;
    start_pending = false;
    // The loop joins every finished commit before the next is queued; a
    // thread still held here would end the process when replaced.
    if (thread.joinable()) thread.join();
    try {
        if (s_fail_next_start) {
            s_fail_next_start = false;
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        thread = std::thread(&LauncherModCommitJob::run, this);
    } catch (const std::exception& e) {
        put(message, standard_text(e));
        done.store(true, std::memory_order_release);
    }
}

bool LauncherModCommitJob::finish() {
    if (!busy || !done.load(std::memory_order_acquire)) return false;
    if (thread.joinable()) thread.join();
    busy = false;
    return true;
}

void LauncherModCommitJob::run() {
    try {
        success = commit(user_data, game_path.c_str()) != 0;
        if (!success) put(message, provider_error(error, user_data));
    } catch (const std::exception& e) {
        success = false;
        put(message, standard_text(e));
    } catch (...) {
        success = false;
        put(message, k_commit_raised);
    }
    done.store(true, std::memory_order_release);
}

namespace {

// Reads the selection's signature; on a throw `text` holds the reason.
bool read_signature(const VivovaLauncherCModProvider* p, intptr_t* sig, char (&text)[1024]) {
    try {
        *sig = p->preparation_token(p->user_data, p);
        return true;
    } catch (const std::exception& e) {
        put(text, standard_text(e));
    } catch (...) {
        put(text, k_prepare_raised);
    }
    return false;
}

// Stores what a preparation request was made for; false (with the reason) when
// the path cannot be copied.
bool remember(LauncherModPreparation* self, const VivovaLauncherCModProvider* p, const char* path, intptr_t sig) {
    try {
        self->game_path = path ? path : "";
    } catch (const std::exception& e) {
        put(self->message, standard_text(e));
        return false;
    }
    self->provider = p;
    self->signature = sig;
    self->prepared = true;
    self->failed = false;
    return true;
}

}  // namespace

int LauncherModPreparation::prepare_if_changed(const VivovaLauncherCModProvider* p, bool in_game, const char* path) {
    if (!p || in_game || busy || !p->supports_preparation || !p->commit || !p->prepare || !p->preparation_token ||
        !path || !path[0])
        return LAUNCHER_MOD_NOTHING;
    // After an exception nothing is retried until the provider or the path
    // changes, so the signature is not even read.
    if (failed && prepared && same(provider, game_path, p, path)) return LAUNCHER_MOD_NOTHING;
    intptr_t sig = 0;
    if (!read_signature(p, &sig, message)) {
        try {
            game_path = path;
        } catch (const std::exception&) {
            game_path.clear();
        }
        provider = p;
        signature = 0;
        prepared = true;
        failed = true;
        return LAUNCHER_MOD_FAILED;
    }
    if (prepared && signature == sig && same(provider, game_path, p, path)) return LAUNCHER_MOD_NOTHING;
    if (!remember(this, p, path, sig)) return LAUNCHER_MOD_FAILED;
    return request(p, path, false);
}

int LauncherModPreparation::request(const VivovaLauncherCModProvider* p, const char* path, bool launch) {
    message[0] = '\0';
    int r = 0;
    try {
        if (p && p->prepare) r = p->prepare(p->user_data, path ? path : "", "", 0);
        if (r == 0) return queue(p, path, launch);
        if (r == 1) return LAUNCHER_MOD_DONE;
        // A plain failure keeps `failed` clear: the stored signature keeps it
        // from repeating until the selection changes.
        put(message, provider_error(p->error, p->user_data));
        return LAUNCHER_MOD_FAILED;
    } catch (const std::exception& e) {
        put(message, standard_text(e));
    } catch (...) {
        put(message, k_prepare_raised);
    }
    failed = true;
    return LAUNCHER_MOD_FAILED;
}

int LauncherModPreparation::queue(const VivovaLauncherCModProvider* p, const char* path, bool launch) {
    launch_after_commit = launch;
    if (!p || !p->commit || busy) return LAUNCHER_MOD_FAILED;
    try {
        LauncherModCommitJob::game_path = path ? path : "";
    } catch (const std::exception& e) {
        put(LauncherModCommitJob::message, standard_text(e));
        return LAUNCHER_MOD_FAILED;
    }
    commit = p->commit;
    error = p->error;
    user_data = p->user_data;
    LauncherModCommitJob::message[0] = '\0';
    success = false;
    done.store(false, std::memory_order_relaxed);
    busy = true;
    start_pending = true;
    return LAUNCHER_MOD_BUSY;
}

int LauncherModPreparation::launch(const VivovaLauncherCModProvider* p, bool in_game, const char* path) {
    if (busy) return LAUNCHER_MOD_BUSY;
    failed = false;
    message[0] = '\0';
    if (!p || !p->commit) return LAUNCHER_MOD_DONE;
    if (in_game || !p->supports_preparation) {
        // A provider that throws here would unwind through the frame: its
        // reason becomes the failure text instead.
        try {
            if (p->commit(p->user_data, path ? path : "")) return LAUNCHER_MOD_DONE;
            put(message, provider_error(p->error, p->user_data));
        } catch (const std::exception& e) {
            put(message, standard_text(e));
        } catch (...) {
            put(message, k_prepare_raised);
        }
        return LAUNCHER_MOD_FAILED;
    }
    if (!p->prepare || !p->preparation_token) return queue(p, path, true);
    intptr_t sig = 0;
    if (!read_signature(p, &sig, message)) {
        failed = true;
        return LAUNCHER_MOD_FAILED;
    }
    if (!remember(this, p, path, sig)) return LAUNCHER_MOD_FAILED;
    return request(p, path, true);
}
