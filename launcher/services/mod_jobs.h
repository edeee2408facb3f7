// The mod selection's way into a launch: the provider's commit run on a thread
// of its own, and the optional preparation of the selection in the background
// while the user browses. Everything but the commit body runs on the
// launcher's UI thread.
//
// Result codes of prepare_if_changed, launch, request and queue:
//   0 nothing to do (prepare_if_changed only)
//   1 done: committed, or nothing needs a commit; the game may start at once
//   2 busy: a commit job is queued or still running
//   3 failed: the text is in a `message` field (failure_text() picks it)
//
// Provider slots used: `commit`, `error`, `supports_preparation` (the
// provider wants background preparation), `prepare` (called with the image
// path as its first key, an empty second key and flag 0; 0 prepared with a
// commit still needed, 1 nothing to commit, anything else failed) and
// `preparation_token` (the selection's signature, only compared for
// equality). Exceptions a provider throws never reach the caller.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "mods/mod_launcher_provider.h"

enum : int {
    LAUNCHER_MOD_NOTHING = 0,
    LAUNCHER_MOD_DONE = 1,
    LAUNCHER_MOD_BUSY = 2,
    LAUNCHER_MOD_FAILED = 3,
};

// One commit on a thread of its own. States: idle (not busy) -> queued (busy,
// start_pending) -> running (busy, thread started) -> finished (busy, done)
// -> idle again once the window loop has joined it (finish()). While the
// thread runs, the UI thread reads only `done`.
struct LauncherModCommitJob {
    std::thread thread;
    std::atomic<bool> done{false};  // set last by the thread (release), or when it could not start
    bool busy = false;
    bool start_pending = false;
    bool success = false;
    int (*commit)(void* user, const char* disc_path) = nullptr;
    const char* (*error)(void* user) = nullptr;
    void* user_data = nullptr;
    std::string game_path;
    char message[1024] = {};  // failure text of the last commit, at most 1,023 characters

    LauncherModCommitJob() = default;
    LauncherModCommitJob(const LauncherModCommitJob&) = delete;
    LauncherModCommitJob& operator=(const LauncherModCommitJob&) = delete;
    // A close during a commit waits here for the commit to end.
    ~LauncherModCommitJob();

    // Starts a queued commit; does nothing unless start_pending. When no
    // thread can be made, `message` says why and `done` is set while `busy`
    // stays, so the loop reports a failed commit.
    void start();
    // When busy and done: joins the thread, clears busy and answers true; the
    // result (success, message) may be read then. Otherwise false.
    bool finish();

private:
    void run();
};

// The window loop's one record for the whole run of the window; it is also
// the commit job the loop starts and finishes.
struct LauncherModPreparation : LauncherModCommitJob {
    const VivovaLauncherCModProvider* provider = nullptr;  // of the last preparation request
    std::string game_path;                                 // of the last preparation request
    intptr_t signature = 0;                                // 0 after a failed signature read
    bool prepared = false;
    bool launch_after_commit = false;  // start the game when the queued commit succeeds
    bool failed = false;               // the last preparation raised: no retry for this provider and path
    char message[1024] = {};           // failure text of the last preparation or synchronous commit
    bool closing = false;              // close the window once the job ends

    // Called by the window loop while idle: prepares a changed selection in
    // the background. 0, 1, 2 or 3.
    int prepare_if_changed(const VivovaLauncherCModProvider* provider, bool in_game, const char* game_path);
    // PLAY: commits synchronously, queues a commit, or needs none. 1, 2 or 3.
    int launch(const VivovaLauncherCModProvider* provider, bool in_game, const char* game_path);
    // Runs the provider's prepare and queues the commit when one is needed.
    int request(const VivovaLauncherCModProvider* provider, const char* game_path, bool launch_after_commit);
    // Queues a commit job: 2, or 3 without `commit` or while busy.
    int queue(const VivovaLauncherCModProvider* provider, const char* game_path, bool launch_after_commit);

    // The text a caller shows for result 3: this record's message, else the
    // commit job's.
    const char* failure_text() const { return message[0] ? message : LauncherModCommitJob::message; }
    const char* job_message() const { return LauncherModCommitJob::message; }
};

// Tests: the next start() fails as if no thread could be made.
void launcher_mod_commit_fail_next_start_for_test();
