// The setup wizard's background jobs: one host callback at a time on a
// detached worker thread, its progress taken once per frame, and its result
// applied to the model; the build-tools step; and the gates of Play, Finish,
// Mods and netplay.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "launcher/model/model_internal.h"
#include "launcher/model/model_setup.h"

using lm::copy;

namespace {

// A kind picks the host callback in run_callback on the worker and the matching branch in
// apply_result on the UI thread, so a new kind needs a case in both. The two default branches
// handle disc preparation, and an unlisted kind would be run and applied as one.
enum JobKind : int32_t {
    k_disc_prepare = 0,
    k_rebuild = 1,
    k_toolchain = 2,
    k_pgo = 3,
    k_fmv_timing = 4,
    k_bios_prepare = 5,
};

// The one job record the UI thread and the worker share. The worker writes
// output_path, error_text and success without the lock and `done` last under
// it; the UI thread reads them only after it has seen `done` under the lock.
// progress, progress_text and progress_updated live under the lock.
struct PrepJob {
    LauncherModel* model;  // null once the result has been taken
    char source_path[512];
    // Emptied when the worker starts. Disc preparation and the three builds count as successful
    // only if the callback also leaves a path here; build tools and BIOS jobs have no path and get
    // "ok" instead.
    char output_path[512];
    char error_text[256];
    char progress_text[256];
    // Filled for mode 0 alone; when it is empty the callback receives null.
    char toolchain_zip[512];
    float progress;  // -1 none
    int32_t kind;
    int32_t toolchain_mode;  // 0 archive, 1 download, 2 download an update
    int32_t success;
    int32_t done;
    // Set by prep_progress_cb and cleared by the poll, so a report is copied to the model once.
    int32_t progress_updated;
    // The host's callbacks, taken at the start so the worker never reads the
    // model.
    VivovaLauncherPrepareDiscFn prepare_disc;
    VivovaLauncherJobFn generate, rebuild, pgo_optimize, fmv_timing_optimize;
    VivovaLauncherBiosPrepareFn bios_prepare;
    VivovaLauncherToolchainEnsureFn toolchain_ensure;
};

// Static because the detached worker keeps a pointer to it for its whole run. It may be refilled
// only while s_live_workers is 0.
PrepJob s_prep_job;
// Constant-initialised, so it exists before either thread can take it.
std::mutex s_prep_lock;
std::condition_variable s_worker_gone;
// Guarded by s_prep_lock. Above zero means a worker still owns the record, even if the model that
// started it no longer polls.
int s_live_workers = 0;
// One-shot switch under s_prep_lock: the next start_job takes the failure path and clears it.
bool s_fail_next_start = false;

// The host's wording wins; null and empty both select the built-in text.
const char* or_text(const char* host, const char* fallback) { return lm::empty(host) ? fallback : host; }

// Runs on the worker without s_prep_lock, since the callback may take long and its progress
// reports take that lock themselves. A null callback becomes an error text, not a crash, and
// success keeps the 0 that prep_thread_main stored.
void run_callback(PrepJob* job) {
    char* out = job->output_path;
    char* err = job->error_text;
    const char* src = job->source_path;
    int result = 0;
    const char* missing = nullptr;
    switch (job->kind) {
    case k_rebuild:
        if (job->rebuild)
            result =
                job->rebuild(src, out, sizeof job->output_path, err, sizeof job->error_text, prep_progress_cb, job);
        else
            missing = "No rebuild callback.";
        break;
    case k_toolchain:
        if (job->toolchain_ensure)
            result = job->toolchain_ensure(job->toolchain_mode, job->toolchain_zip[0] ? job->toolchain_zip : nullptr,
                                           err, sizeof job->error_text, prep_progress_cb, job);
        else
            missing = "No toolchain ensure callback.";
        break;
    case k_pgo:
        if (job->pgo_optimize)
            result = job->pgo_optimize(src, out, sizeof job->output_path, err, sizeof job->error_text, prep_progress_cb,
                                       job);
        else
            missing = "No PGO optimize callback.";
        break;
    case k_fmv_timing:
        if (job->fmv_timing_optimize)
            result = job->fmv_timing_optimize(src, out, sizeof job->output_path, err, sizeof job->error_text,
                                              prep_progress_cb, job);
        else
            missing = "No FMV timing optimize callback.";
        break;
    case k_bios_prepare:
        if (job->bios_prepare)
            result = job->bios_prepare(src, err, sizeof job->error_text, prep_progress_cb, job);
        else
            missing = "No BIOS prepare callback.";
        break;
    default:
        // prepare_disc is preferred over generate when both are set. It takes no progress
        // callback, so during such a job the model's job_progress stays at -1.
        if (job->prepare_disc)
            result = job->prepare_disc(src, out, sizeof job->output_path, err, sizeof job->error_text);
        else if (job->generate)
            result =
                job->generate(src, out, sizeof job->output_path, err, sizeof job->error_text, prep_progress_cb, job);
        else
            missing = "No prepare callback.";
        break;
    }
    // The host fills these buffers through plain pointers, so the last byte is forced to zero
    // before they are read as text, in case a callback filled one to the end.
    job->output_path[sizeof job->output_path - 1] = '\0';
    job->error_text[sizeof job->error_text - 1] = '\0';
    if (missing) {
        copy(job->error_text, missing);
        return;
    }
    // Any nonzero result counts as success, negative values included.
    job->success = result != 0;
    if (job->success && (job->kind == k_toolchain || job->kind == k_bios_prepare)) copy(job->output_path, "ok");
}

int prep_thread_main(PrepJob* job) {
    job->output_path[0] = '\0';
    job->error_text[0] = '\0';
    job->success = 0;
    run_callback(job);
    // `done` and the worker count change in one locked step. A poll that sees `done` therefore
    // also finds the count at 0, which lets a finished disc preparation start its rebuild at once;
    // were the count lowered later, start_job could refuse that rebuild.
    std::lock_guard<std::mutex> g(s_prep_lock);
    job->done = 1;
    --s_live_workers;
    s_worker_gone.notify_all();
    return 0;
}

// Fills the record and starts the worker. A null title leaves job_title as
// it is; `toolchain_mode` is for the build-tools job only.
void start_job(LauncherModel* m, int32_t kind, const char* source, const char* title, const char* progress_line,
               int32_t toolchain_mode = 0) {
    {
        std::lock_guard<std::mutex> g(s_prep_lock);
        // The record is single: a job another model started must end first.
        if (s_live_workers > 0 || s_fail_next_start) {
            s_fail_next_start = false;
            m->job_running = false;
            copy(m->job_message, "Failed to start prepare thread.");
            m->job_progress_text[0] = '\0';
            return;
        }
        // Clears whatever the previous job left, above all `done` and progress_updated; a stale
        // `done` would make the next poll apply a result before the worker has produced one.
        s_prep_job = PrepJob{};
        s_prep_job.model = m;
        s_prep_job.progress = -1.0f;
        s_prep_job.kind = kind;
        copy(s_prep_job.source_path, source);
        s_prep_job.prepare_disc = m->prepare_disc;
        s_prep_job.generate = m->generate;
        s_prep_job.rebuild = m->rebuild;
        s_prep_job.pgo_optimize = m->pgo_optimize;
        s_prep_job.fmv_timing_optimize = m->fmv_timing_optimize;
        s_prep_job.bios_prepare = m->bios_prepare;
        s_prep_job.toolchain_ensure = m->toolchain_ensure;
        if (kind == k_toolchain) {
            s_prep_job.toolchain_mode = toolchain_mode;
            // Modes 1 and 2 leave the zip path empty, so a path picked earlier does not reach the
            // callback when downloading.
            if (toolchain_mode == 0) copy(s_prep_job.toolchain_zip, m->toolchain_zip_path);
        }
        // Counted before the thread exists, because the worker lowers the count itself and could
        // finish before this function goes on.
        ++s_live_workers;
    }
    // The model's own fields are written outside the lock, as the worker works from the record and
    // does not touch the model.
    m->job_running = true;
    m->job_phase = 0.0f;
    m->job_progress = -1.0f;
    m->job_message[0] = '\0';
    if (title) copy(m->job_title, title);
    copy(m->job_progress_text, progress_line);
    try {
        // Creating the thread can throw when the system has no resources left. The handler then
        // takes back the count and detaches the model from the record, so later starts are not
        // blocked by a worker that does not exist.
        std::thread(prep_thread_main, &s_prep_job).detach();
    } catch (const std::system_error&) {
        {
            std::lock_guard<std::mutex> g(s_prep_lock);
            --s_live_workers;
            s_prep_job.model = nullptr;
        }
        m->job_running = false;
        copy(m->job_message, "Failed to start prepare thread.");
        m->job_progress_text[0] = '\0';
    }
}

// Chooses title and progress line for a kind, then calls start_job. The build-tools kind must not
// come through here: it would land in the default branch and start a disc preparation.
// launcher_model_start_ensure_toolchain calls start_job directly for that reason, and to pass its
// mode.
void start_kind(LauncherModel* m, int32_t kind, const char* source) {
    switch (kind) {
    case k_rebuild:
        // The null title keeps job_title. It is already empty on both routes here:
        // launcher_model_start_rebuild clears it, and a preceding disc preparation set it to "".
        start_job(m, kind, source, nullptr, or_text(m->rebuild_progress_text, "Building game\xE2\x80\xA6"));
        return;
    case k_pgo:
        start_job(m, kind, source, "Optimize FMV Playback",
                  or_text(m->pgo_progress_text,
                          "Optimizing FMV (instrument \xE2\x86\x92 train \xE2\x86\x92 rebuild)\xE2\x80\xA6"));
        return;
    case k_fmv_timing:
        start_job(m, kind, source, "Apply FMV Timing Opt",
                  or_text(m->fmv_timing_progress_text, "Regenerating sources and rebuilding\xE2\x80\xA6"));
        return;
    case k_bios_prepare:
        start_job(m, kind, source, or_text(m->bios_prepare_title, "Prepare this BIOS"),
                  or_text(m->bios_prepare_progress_text, "Compiling your BIOS for this build\xE2\x80\xA6"));
        return;
    default:
        start_job(m, k_disc_prepare, source, "", or_text(m->prepare_progress_text, "Preparing disc image\xE2\x80\xA6"));
        return;
    }
}

// Brings the user back to step 1 of the wizard when the BIOS change began there or a build is
// still demanded; otherwise the wizard is left as it is. The return flag is used up either way, so
// it cannot reopen the wizard after a later job.
void wizard_rule(LauncherModel* m) {
    if (m->bios_return_to_setup || m->build_required) {
        m->setup_open = true;
        m->setup_step = 1;
    }
    m->bios_return_to_setup = false;
}

// Shared end of failed disc, BIOS and build jobs: the pending BIOS change is taken back, and the
// error replaces the progress line. A failed build-tools job does not come here, so it leaves a
// pending BIOS change alone.
void fail(LauncherModel* m, const char* error, const char* fallback) {
    lm_bios_revert_uncommitted(m);
    m->job_progress_text[0] = '\0';
    copy(m->job_message, or_text(error, fallback));
    wizard_rule(m);
}

// Applies a finished rebuild or movie optimisation. The index selects the texts of one kind in all
// the tables, so k_pgo, index 1, reads "FMV optimize failed." on failure and pgo_done_text on
// success. The tables and host_done must keep the same order.
void apply_build(LauncherModel* m, int32_t kind, bool ok, const char* output, const char* error) {
    static const char* const k_done[3] = {"Build complete.", "FMV optimize complete.", "FMV timing applied."};
    static const char* const k_restart[3] = {"Build complete \xE2\x80\x94 restarting\xE2\x80\xA6",
                                             "FMV optimize complete \xE2\x80\x94 restarting\xE2\x80\xA6",
                                             "FMV timing applied \xE2\x80\x94 restarting\xE2\x80\xA6"};
    static const char* const k_failed[3] = {"Rebuild failed.", "FMV optimize failed.", "FMV timing apply failed."};
    const int i = kind == k_rebuild ? 0 : kind == k_pgo ? 1 : 2;
    if (!ok) {
        fail(m, error, k_failed[i]);
        return;
    }
    const char* host_done[3] = {m->rebuild_done_text, m->pgo_done_text, m->fmv_timing_done_text};
    // The produced path is stored and the BIOS change committed before the sidecars are written,
    // so that what is persisted comes from the state after the build.
    copy(m->built_exe_path, output);
    lm_bios_commit_uncommitted(m);
    m->bios_return_to_setup = false;
    lm_persist_setup_sidecars(m);
    m->build_done = true;
    copy(m->job_progress_text, or_text(host_done[i], k_done[i]));
    m->job_message[0] = '\0';
    // With a restart wanted, the restart line replaces even the host's own completion text, and
    // exit_action asks for the exit.
    if (m->restart_after_build) {
        copy(m->job_progress_text, k_restart[i]);
        m->exit_action = 3;
    }
}

// Runs on the UI thread from the poll, after the lock is released. Builds and disc preparation
// need success and an output path: a callback that returns 1 but leaves the path empty ends in
// "Disc prepare failed." or the build's failure text. Build tools and BIOS look at success alone.
void apply_result(LauncherModel* m, int32_t kind, bool success, const char* output, const char* error) {
    const bool produced = success && output[0];
    switch (kind) {
    case k_toolchain:
        m->job_title[0] = '\0';
        if (success) {
            m->toolchain_ready = true;
            // A successful install settles a pending update as well, so both update flags fall
            // together and the wizard moves on.
            m->toolchain_update = m->toolchain_update_skipped = false;
            m->setup_step = 1;
            m->job_message[0] = '\0';
            copy(m->job_progress_text, "Build tools ready \xE2\x80\x94 continue with BIOS and disc.");
        } else {
            m->job_progress_text[0] = '\0';
            copy(m->job_message, or_text(error, "Toolchain install failed."));
        }
        return;
    case k_bios_prepare:
        m->job_title[0] = '\0';
        if (!success) {
            fail(m, error, "BIOS prepare failed.");
            return;
        }
        lm_bios_commit_uncommitted(m);
        launcher_model_refresh_bios_status(m);
        m->job_message[0] = '\0';
        copy(m->job_progress_text, or_text(m->bios_ready_text, "BIOS ready."));
        wizard_rule(m);
        return;
    case k_rebuild:
    case k_pgo:
    case k_fmv_timing: apply_build(m, kind, produced, output, error); return;
    default:
        if (!produced) {
            fail(m, error, "Disc prepare failed.");
            return;
        }
        launcher_model_set_rom(m, output);
        m->job_message[0] = '\0';
        // On this route build_done is not set yet; the rebuild's own result sets it. Without a
        // rebuild callback the prepared disc counts as the finished build.
        if (m->rebuild_after_prepare && m->rebuild) {
            // The rebuild carries the BIOS change on; its line replaces this one.
            launcher_model_begin_rebuild_locked(m);
            return;
        }
        lm_bios_commit_uncommitted(m);
        m->bios_return_to_setup = false;
        m->build_done = true;
        copy(m->job_progress_text, or_text(m->prepare_done_text, "Disc ready."));
        return;
    }
}

// The answer "yes" to one of the two movie-optimisation confirmations.
void accept_optimize(LauncherModel* m, bool& confirm, bool offered, int32_t kind, const char* doing) {
    // While a job runs or without the callback the answer is ignored and the question stays open.
    if (m->job_running || !offered) return;
    // Closed before the image test, so a missing disc leaves the message visible and not the
    // question.
    confirm = false;
    if (!m->image_path[0]) {
        std::snprintf(m->job_message, sizeof m->job_message, "Select a disc image before %s.", doing);
        return;
    }
    char source[512];
    copy(source, m->image_path);
    start_kind(m, kind, source);
}

bool disc_based(const LauncherModel* m) { return m->profile && m->profile->disc_based; }

// Verdicts 0 and 3 block Finish and Play; other values pass. Mods and netplay are stricter and
// demand exactly 1, so a disc with verdict 2 can be launched but does not open Mods.
bool disc_refused(const LauncherModel* m) { return m->disc_verdict == 0 || m->disc_verdict == 3; }

// A count of 0 or 1 is not treated as a set. With three discs and two ready, 2 < 3 holds Finish
// back.
bool disc_set_incomplete(const LauncherModel* m) {
    return m->disc_count > 1 && launcher_model_discs_ready_count(m) < m->disc_count;
}

}  // namespace

// Handed to the host's callbacks with the record as `job`, and called while they run. It leaves
// its report in the record under the lock for the poll to fetch. An empty text keeps the previous
// line, so a host can send the fraction alone.
extern "C" void prep_progress_cb(void* job, float fraction, const char* text) {
    if (!job) return;
    PrepJob* j = static_cast<PrepJob*>(job);
    std::lock_guard<std::mutex> g(s_prep_lock);
    j->progress = fraction;
    if (!lm::empty(text)) copy(j->progress_text, text);
    j->progress_updated = 1;
}

// Selects the image if it differs from the current one, persists the choice, then starts the job.
// Ignored while a job runs, without a path, or when the host offers neither way to prepare.
extern "C" void launcher_model_start_prepare_disc(LauncherModel* m, const char* path) {
    if (!m || m->job_running || lm::empty(path) || (!m->prepare_disc && !m->generate)) return;
    char source[512];
    copy(source, path);  // the path may be image_path itself
    // Selecting the same path again is skipped, so the model's state for the current image is not
    // set anew.
    if (!m->image_path[0] || std::strcmp(m->image_path, source) != 0) launcher_model_set_rom(m, source);
    lm_persist_setup_sidecars(m);
    start_kind(m, k_disc_prepare, source);
}

// Must be called without s_prep_lock held, whatever the suffix suggests: start_job takes that
// lock, and a std::mutex cannot be taken twice by one thread. It checks neither job_running nor
// the rebuild callback; its callers do that first.
extern "C" void launcher_model_begin_rebuild_locked(LauncherModel* m) {
    if (!m) return;
    char source[512];
    copy(source, m->image_path);
    start_kind(m, k_rebuild, source);
}

extern "C" void launcher_model_start_rebuild(LauncherModel* m) {
    if (!m || m->job_running || !m->rebuild) return;
    if (!m->image_path[0]) {
        copy(m->job_message, "Select a ROM before rebuilding.");
        return;
    }
    m->job_title[0] = '\0';
    launcher_model_begin_rebuild_locked(m);
}

// Only raises the question; the job starts in launcher_model_pgo_confirm_accept. The FMV timing
// functions below follow the same request, cancel and accept pattern with their own flag.
extern "C" void launcher_model_request_pgo_optimize(LauncherModel* m) {
    if (m && !m->job_running && m->pgo_optimize) m->pgo_confirm = true;
}

extern "C" void launcher_model_pgo_confirm_cancel(LauncherModel* m) {
    if (m) m->pgo_confirm = false;
}

extern "C" void launcher_model_pgo_confirm_accept(LauncherModel* m) {
    if (m) accept_optimize(m, m->pgo_confirm, m->pgo_optimize != nullptr, k_pgo, "optimizing FMV");
}

extern "C" void launcher_model_request_fmv_timing_optimize(LauncherModel* m) {
    if (m && !m->job_running && m->fmv_timing_optimize) m->fmv_timing_confirm = true;
}

extern "C" void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m) {
    if (m) m->fmv_timing_confirm = false;
}

extern "C" void launcher_model_fmv_timing_confirm_accept(LauncherModel* m) {
    if (m)
        accept_optimize(m, m->fmv_timing_confirm, m->fmv_timing_optimize != nullptr, k_fmv_timing,
                        "applying FMV timing");
}

// The job's source is the BIOS path from the settings, not the disc image. The outcome is
// committed or reverted in apply_result.
extern "C" void launcher_model_begin_bios_prepare(LauncherModel* m) {
    if (!m || m->job_running || !m->bios_prepare || !m->settings.bios_path[0]) return;
    char source[512];
    copy(source, m->settings.bios_path);
    start_kind(m, k_bios_prepare, source);
}

// Settles whether the present build tools are kept, updated or installed, then starts the job if
// one is needed. Where tools are not supported the step counts as done at once.
extern "C" void launcher_model_start_ensure_toolchain(LauncherModel* m) {
    if (!m || m->job_running) return;
    if (!m->toolchain_supported) {
        m->toolchain_ready = true;
        m->setup_step = 1;
        return;
    }
    // A missing host query counts as "not ready".
    const auto host_ready = [m] { return m->toolchain_is_ready && m->toolchain_is_ready() != 0; };
    bool keep = false, update = false;
    // With an update pending and tools ready, a skipped update keeps them and an unskipped one
    // updates. If the tools are not marked ready and the update was skipped, the host's answer
    // decides, and "no" leads to a plain install. With no update pending, either the model's flag
    // or the host is enough to keep them.
    if (m->toolchain_update) {
        if (m->toolchain_ready) {
            keep = m->toolchain_update_skipped;
            update = !keep;
        } else if (!m->toolchain_update_skipped) {
            host_ready();  // asked, but an update is wanted whatever it says
            update = true;
        } else {
            keep = host_ready();
        }
    } else {
        keep = m->toolchain_ready || host_ready();
    }
    if (keep) {
        m->toolchain_ready = true;
        m->setup_step = 1;
        m->job_message[0] = '\0';
        copy(m->job_progress_text, "Using existing portable toolchain.");
        return;
    }
    if (!m->toolchain_ensure) {
        copy(m->job_message, "Toolchain install is not available in this build.");
        return;
    }
    // Archive mode needs a file to install from; downloading does not.
    if (!m->toolchain_auto_download && !m->toolchain_zip_path[0]) {
        copy(m->job_message, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    const char* line = !m->toolchain_auto_download ? "Installing toolchain from zip\xE2\x80\xA6"
                       : update                    ? "Downloading toolchain update\xE2\x80\xA6"
                                                   : "Downloading portable cmake/clang\xE2\x80\xA6";
    // The download setting decides first: with it on, a wanted update gives 2 and a first install
    // 1. With it off the mode is 0 even for an update, which then comes from the selected zip.
    const int32_t mode = m->toolchain_auto_download ? (update ? 2 : 1) : 0;
    start_job(m, k_toolchain, "", update ? "Updating build tools\xE2\x80\xA6" : "Installing build tools\xE2\x80\xA6",
              line, mode);
}

// Leaves toolchain_update set and records the refusal beside it; the gate below and
// launcher_model_start_ensure_toolchain read the two flags together. It applies only when usable
// tools are already there to keep.
extern "C" void launcher_model_skip_toolchain_update(LauncherModel* m) {
    if (!m || !m->toolchain_supported || !m->toolchain_ready || !m->toolchain_update) return;
    m->toolchain_update_skipped = true;
    m->setup_step = 1;
    m->job_message[0] = '\0';
    copy(m->job_progress_text, "Keeping current toolchain \xE2\x80\x94 continue with BIOS and disc.");
}

extern "C" bool launcher_model_can_advance_toolchain(const LauncherModel* m) {
    if (!m || !m->toolchain_supported) return true;
    if (m->job_running) return false;
    // Also true when the tools are still missing but can be fetched, by download or from a chosen
    // zip, so passing this gate does not mean the tools are installed.
    return (m->toolchain_ready && (!m->toolchain_update || m->toolchain_update_skipped)) ||
           m->toolchain_auto_download || m->toolchain_zip_path[0];
}

// The UI thread's side of the job, called once per frame. It copies progress, and once the worker
// is done takes the result out of the record and applies it.
extern "C" void launcher_model_poll_prepare_disc(LauncherModel* m) {
    if (!m || !m->job_running) return;
    // The phase grows by 0.02 per poll and wraps to 0 after about fifty polls, whether or not the
    // host reports progress.
    m->job_phase += 0.02f;
    if (m->job_phase > 1.0f) m->job_phase = 0.0f;
    int32_t kind = 0;
    bool success = false;
    char output[512], error[256];
    {
        std::lock_guard<std::mutex> g(s_prep_lock);
        // The record belongs to another model, or its result was already taken.
        if (s_prep_job.model != m) return;
        if (s_prep_job.progress_updated) {
            // A negative fraction means no measure, and the last known value stays.
            if (s_prep_job.progress >= 0.0f) m->job_progress = s_prep_job.progress;
            if (s_prep_job.progress_text[0]) copy(m->job_progress_text, s_prep_job.progress_text);
            s_prep_job.progress_updated = 0;
        }
        if (!s_prep_job.done) return;
        kind = s_prep_job.kind;
        success = s_prep_job.success != 0;
        // Copied out while locked, because applying the result can start a new job that clears the
        // record.
        copy(output, s_prep_job.output_path);
        copy(error, s_prep_job.error_text);
        s_prep_job.model = nullptr;
    }
    // Cleared before the result is applied: a disc preparation may start its rebuild inside
    // apply_result, which sets job_running again. Clearing it afterwards would stop that rebuild
    // from being polled.
    m->job_running = false;
    m->job_progress = -1.0f;
    apply_result(m, kind, success, output, error);
}

// Finish needs an image, a valid BIOS where one is used, a complete disc set and any demanded
// build. Disc systems also need a verdict that is not refused and, if netplay is offered, an
// examined disc.
extern "C" bool launcher_model_can_finish_setup(const LauncherModel* m) {
    if (!m || m->job_running || !m->image_selected || !m->image_path[0]) return false;
    if (m->bios_used && !m->bios_ok) return false;
    if (disc_set_incomplete(m) || (m->build_required && !m->build_done)) return false;
    if (!disc_based(m)) return true;
    if (disc_refused(m)) return false;
    return !m->netplay_offered || m->disc_examined != 0;
}

extern "C" void launcher_model_finish_setup(LauncherModel* m) {
    if (!launcher_model_can_finish_setup(m)) return;
    lm_persist_setup_sidecars(m);
    m->setup_open = false;
    m->job_progress_text[0] = '\0';
    m->job_message[0] = '\0';
}

// Systems without discs need no image here; disc systems need a selected image with verdict 1.
extern "C" bool launcher_model_can_open_mods(const LauncherModel* m) {
    if (!m || m->mods_blocked || m->job_running) return false;
    if (!disc_based(m)) return true;
    return m->image_selected && m->image_path[0] && m->disc_verdict == 1;
}

// Gives the first reason that applies, so the order of the tests decides what the user is told:
// with an invalid BIOS and no image, the BIOS is reported. launcher_model_can_launch relies on
// LAUNCH_OPEN being returned only when no test applies.
extern "C" int launcher_model_launch_block(const LauncherModel* m) {
    if (!m) return LAUNCH_NO_IMAGE;
    if (m->bios_used && !m->bios_ok) return LAUNCH_BIOS_INVALID;
    // A size text of "--" counts as no image, even if one is marked selected.
    if (!m->image_selected || std::strcmp(m->image_size_text, "--") == 0) return LAUNCH_NO_IMAGE;
    if (disc_based(m) && disc_refused(m)) return LAUNCH_DISC_REFUSED;
    if (m->job_running) return LAUNCH_JOB_RUNNING;
    if (m->rom_patch_offered && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0])
        return LAUNCH_PATCH_MISSING;
    // An image without a known fingerprint cannot be checked and is let through; with one, the
    // verdict must be 1.
    if (!disc_based(m) && launcher_model_rom_has_fingerprint(m) && m->verdict != 1) return LAUNCH_ROM_UNVERIFIED;
    return LAUNCH_OPEN;
}

extern "C" bool launcher_model_can_launch(const LauncherModel* m) { return launcher_model_launch_block(m) == LAUNCH_OPEN; }

// Stricter than Play on disc systems: the disc must be verified, examined and have an identity
// text.
extern "C" bool launcher_model_netplay_disc_ok(const LauncherModel* m) {
    if (!m || !m->netplay_offered) return false;
    if (!disc_based(m)) return true;
    return m->image_selected && m->disc_verdict == 1 && m->disc_examined != 0 && m->disc_identity_text[0];
}

// Waits for the worker, not for the model: the result still has to be fetched by a poll. The
// predicate covers early wake-ups and a worker that ended before the wait began.
extern "C" void lm_prep_wait_idle_for_test(void) {
    std::unique_lock<std::mutex> g(s_prep_lock);
    s_worker_gone.wait(g, [] { return s_live_workers == 0; });
}

extern "C" void lm_prep_fail_next_start_for_test(void) {
    std::lock_guard<std::mutex> g(s_prep_lock);
    s_fail_next_start = true;
}
