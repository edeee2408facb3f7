// The mod preparation and commit jobs and the caption lookup as the window
// loop calls them. Their owner (launcher/services/) is not built yet: the
// answers in launcher_mod_jobs.cpp are neutral until it is.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "mods/mod_launcher_provider.h"

struct LauncherModCommitJob {
    std::thread thread;
    std::atomic<bool> done{false};
    bool busy = false;  // queued or running; the window loop clears it after the join
    bool start_pending = false;
    bool success = false;
    int (*commit)(void* user, const char* disc_path) = nullptr;
    const char* (*error)(void* user) = nullptr;
    void* user_data = nullptr;
    std::string game_path;
    char message[1024] = {};

    void start();
    ~LauncherModCommitJob();
};

// Results: 0 nothing to do, 1 done, 2 busy, 3 failed (text in `message`).
struct LauncherModPreparation : LauncherModCommitJob {
    const VivovaLauncherCModProvider* provider = nullptr;
    std::string game_path;
    intptr_t signature = 0;
    bool prepared = false;
    bool launch_after_commit = false;
    bool failed = false;
    char message[1024] = {};
    bool closing = false;

    int prepare_if_changed(const VivovaLauncherCModProvider* p, bool in_game, const char* path);
    int launch(const VivovaLauncherCModProvider* p, bool in_game, const char* path);
    int request(const VivovaLauncherCModProvider* p, const char* path, bool launch_after);
    int queue(const VivovaLauncherCModProvider* p, const char* path, bool launch_after);
};

extern "C" const char* launcher_i18n_text(const char* text);
