// The mod commit job and the background preparation against a fake provider:
// absent, slow, failing and throwing slots, the result codes the window loop
// and PLAY react to, and the texts they show.
#include "launcher/services/mod_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// What a fake slot does when called.
enum class Act { Ok, Fail, Throw, ThrowEmpty, ThrowOther };

// A provider whose slots record their calls and then act as the test has set. The table points
// back at this object, so it has to stay in place and outlive any job that uses it. Tests that
// start a job therefore declare it before the preparation, which is destroyed first.
struct Fake {
    Act commit = Act::Ok;
    // 0 means a commit is needed, 1 that there is nothing to commit. Another value, such as the 5
    // used below, counts as a failure.
    int prepare_result = 0;
    Act prepare = Act::Ok;
    Act token = Act::Ok;
    intptr_t token_value = 7;
    const char* error_text = "provider says no";
    std::string long_error;
    // A commit that waits until the test opens the gate.
    bool slow = false;
    // Guards the gate, the entered flag and what commit_slot records, because a commit can run on
    // the job's thread. The prepare and token counters are changed without it.
    std::mutex lock;
    std::condition_variable cv;
    bool gate_open = false;
    bool commit_entered = false;
    int commits = 0, prepares = 0, tokens = 0;
    std::string committed_path, prepared_path;
    VivovaLauncherCModProvider table{};

    Fake() {
        table.user_data = this;
        table.commit = &Fake::commit_slot;
        table.error = &Fake::error_slot;
        table.prepare = &Fake::prepare_slot;
        table.preparation_token = &Fake::token_slot;
        table.supports_preparation = 1;
    }
    static Fake& of(void* user) { return *static_cast<Fake*>(user); }
    // Ok leaves the result alone, so the slot's own default stands. The value for Fail comes from
    // the slot, and the three throwing acts never return.
    static void act(Act a, int* result, int fail_value) {
        switch (a) {
            case Act::Ok: return;
            case Act::Fail: *result = fail_value; return;
            case Act::Throw: throw std::runtime_error("slot blew up");
            case Act::ThrowEmpty: throw std::runtime_error("");
            case Act::ThrowOther: throw 42;
        }
    }
    // Announces its entry before it waits, so a test can tell that the commit is under way. A
    // throw from act unwinds through the lock guard and releases the mutex.
    static int commit_slot(void* user, const char* path) {
        Fake& f = of(user);
        std::unique_lock<std::mutex> g(f.lock);
        ++f.commits;
        f.committed_path = path ? path : "(null)";
        f.commit_entered = true;
        f.cv.notify_all();
        // Waiting gives up the mutex, which lets open_gate take it. If the gate is already open,
        // the predicate holds and there is no wait.
        if (f.slow) f.cv.wait(g, [&] { return f.gate_open; });
        int r = 1;
        act(f.commit, &r, 0);
        return r;
    }
    static const char* error_slot(void* user) {
        Fake& f = of(user);
        // Returns a pointer into this object, or null when a test sets error_text to null. A
        // non-empty long_error takes precedence.
        return f.long_error.empty() ? f.error_text : f.long_error.c_str();
    }
    static int prepare_slot(void* user, const char* key, const char* key2, int flag) {
        Fake& f = of(user);
        ++f.prepares;
        f.prepared_path = key;
        EXPECT_STREQ(key2, "");
        EXPECT_EQ(flag, 0);
        int r = f.prepare_result;
        // The current result is also passed as the failure value, so Act::Fail changes nothing
        // here. A failing prepare is set through prepare_result, and only the throwing acts
        // matter.
        act(f.prepare, &r, r);
        return r;
    }
    static intptr_t token_slot(void* user, const VivovaLauncherCModProvider* p) {
        Fake& f = of(user);
        EXPECT_EQ(p, &f.table);
        ++f.tokens;
        int unused = 0;
        // A signature has no failure value, so Act::Fail behaves like Ok and only the throwing
        // acts have an effect.
        act(f.token, &unused, 0);
        return f.token_value;
    }
    void open_gate() {
        std::lock_guard<std::mutex> g(lock);
        // Set under the mutex, so a commit between its predicate check and its sleep cannot miss
        // the wake-up.
        gate_open = true;
        cv.notify_all();
    }
    void wait_entered() {
        std::unique_lock<std::mutex> g(lock);
        // Returns at once if the commit has already entered. The flag is never cleared, so this
        // only waits for the first commit of a Fake.
        cv.wait(g, [&] { return commit_entered; });
    }
};

// Drives a queued job to its end as the window loop does.
void run_job(LauncherModPreparation& prep) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. The check comes first
    // because start without a queued job would leave the loop below polling forever.
    ASSERT_TRUE(prep.start_pending);
    prep.start();
    while (!prep.finish()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    EXPECT_FALSE(prep.busy);
    EXPECT_FALSE(prep.thread.joinable());
}

TEST(ModPreparation, WithoutACommitSlotThereIsNothingToCommit) {
    LauncherModPreparation prep;
    // DONE lets PLAY go ahead. A missing provider and a provider without a commit slot are treated
    // alike, while the background call reports NOTHING.
    EXPECT_EQ(prep.launch(nullptr, false, "/g.cue"), LAUNCHER_MOD_DONE);
    Fake f;
    f.table.commit = nullptr;
    EXPECT_EQ(prep.launch(&f.table, false, "/g.cue"), LAUNCHER_MOD_DONE);
    EXPECT_EQ(prep.prepare_if_changed(&f.table, false, "/g.cue"), LAUNCHER_MOD_NOTHING);
    EXPECT_FALSE(prep.busy);
    EXPECT_EQ(f.prepares + f.tokens, 0);
}

TEST(ModPreparation, WithoutBackgroundPreparationPlayCommitsOnTheSpot) {
    struct Case {
        bool background, in_game;
        Act commit;
        const char* error;
        int want;
        const char* text;
    };
    // There are two ways to be without background preparation: the provider does not support it,
    // or the launcher is in a game. In both, launch runs the commit before it returns, so the
    // result and the text are there at once. A null or empty error text falls back to the general
    // sentence.
    const Case cases[] = {
        {false, false, Act::Ok, "x", LAUNCHER_MOD_DONE, ""},
        {false, false, Act::Fail, "provider says no", LAUNCHER_MOD_FAILED, "provider says no"},
        {false, false, Act::Fail, "", LAUNCHER_MOD_FAILED, "The mod operation failed."},
        {false, false, Act::Fail, nullptr, LAUNCHER_MOD_FAILED, "The mod operation failed."},
        {true, true, Act::Ok, "x", LAUNCHER_MOD_DONE, ""},
        {true, true, Act::Fail, "in game no", LAUNCHER_MOD_FAILED, "in game no"},
        // A throwing commit is caught on this thread too.
        {false, false, Act::Throw, "x", LAUNCHER_MOD_FAILED, "slot blew up"},
        {false, false, Act::ThrowEmpty, "x", LAUNCHER_MOD_FAILED, "The mod operation failed."},
        {true, true, Act::ThrowOther, "x", LAUNCHER_MOD_FAILED, "The mod preparation callback raised an exception."},
    };
    for (const Case& c : cases) {
        Fake f;
        f.table.supports_preparation = c.background;
        f.commit = c.commit;
        f.error_text = c.error;
        LauncherModPreparation prep;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(prep.prepare_if_changed(&f.table, c.in_game, "/g.cue"), LAUNCHER_MOD_NOTHING);
        EXPECT_EQ(prep.launch(&f.table, c.in_game, nullptr), c.want);
        EXPECT_STREQ(prep.message, c.text);
        // The commit ran on this thread, so the counter can be read without the lock.
        EXPECT_EQ(f.commits, 1);
        EXPECT_EQ(f.committed_path, "");  // a null path is passed as ""
        EXPECT_EQ(f.prepares + f.tokens, 0);
        EXPECT_FALSE(prep.busy);
    }
}

TEST(ModPreparation, AThrowingSignatureIsNotRetriedUntilThePathChanges) {
    Fake f;
    f.token = Act::Throw;
    LauncherModPreparation prep;
    // The failure is stored together with the path: prepared is set and the signature stays 0.
    // Later calls with the same path then stop before they reach the token slot, which keeps a
    // broken provider from being called on each frame.
    EXPECT_EQ(prep.prepare_if_changed(&f.table, false, "/a.cue"), LAUNCHER_MOD_FAILED);
    EXPECT_STREQ(prep.failure_text(), "slot blew up");
    EXPECT_TRUE(prep.failed);
    EXPECT_TRUE(prep.prepared);
    EXPECT_EQ(prep.signature, 0);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(prep.prepare_if_changed(&f.table, false, "/a.cue"), LAUNCHER_MOD_NOTHING);
    EXPECT_EQ(f.tokens, 1);
    EXPECT_EQ(f.prepares, 0);

    // Another path is tried again; with a working signature it is prepared.
    f.token = Act::Ok;
    // With 1 there is nothing to commit, so the call ends in DONE and no job is queued.
    f.prepare_result = 1;
    EXPECT_EQ(prep.prepare_if_changed(&f.table, false, "/b.cue"), LAUNCHER_MOD_DONE);
    EXPECT_EQ(f.tokens, 2);
    EXPECT_EQ(f.prepared_path, "/b.cue");
    EXPECT_FALSE(prep.failed);
    EXPECT_EQ(prep.signature, 7);
    // Same provider, path and signature: nothing to do.
    EXPECT_EQ(prep.prepare_if_changed(&f.table, false, "/b.cue"), LAUNCHER_MOD_NOTHING);
    EXPECT_EQ(f.prepares, 1);
}

// A standard exception shows its own text, or the general sentence if that text is empty. Anything
// else thrown gets a fixed sentence that names the preparation callback.
TEST(ModPreparation, ExceptionTextsFollowWhereTheyWereRaised) {
    struct Case {
        Act token, prepare;
        const char* text;
    };
    const Case cases[] = {
        {Act::ThrowOther, Act::Ok, "The mod preparation callback raised an exception."},
        {Act::ThrowEmpty, Act::Ok, "The mod operation failed."},
        {Act::Ok, Act::Throw, "slot blew up"},
        {Act::Ok, Act::ThrowOther, "The mod preparation callback raised an exception."},
    };
    for (const Case& c : cases) {
        Fake f;
        f.token = c.token;
        f.prepare = c.prepare;
        LauncherModPreparation prep;
        EXPECT_EQ(prep.prepare_if_changed(&f.table, false, "/a.cue"), LAUNCHER_MOD_FAILED) << c.text;
        EXPECT_STREQ(prep.message, c.text);
        EXPECT_TRUE(prep.failed);
        // A throw in prepare is remembered just like one in the token slot, so the second call
        // does nothing.
        EXPECT_EQ(prep.prepare_if_changed(&f.table, false, "/a.cue"), LAUNCHER_MOD_NOTHING) << c.text;
        // PLAY clears the failure and reads the signature itself.
        f.token = f.prepare = Act::Ok;
        f.prepare_result = 1;
        EXPECT_EQ(prep.launch(&f.table, false, "/a.cue"), LAUNCHER_MOD_DONE);
        EXPECT_STREQ(prep.message, "");
    }
}

TEST(ModPreparation, AFailedPrepareWaitsForANewSelection) {
    Fake f;
    // A returned error code differs from an exception: failed stays false and the signature is
    // kept. The same signature 7 then gives NOTHING without a second prepare, and the change to 8
    // makes the selection new and runs it again.
    f.prepare_result = 5;
    LauncherModPreparation prep;
    EXPECT_EQ(prep.prepare_if_changed(&f.table, false, "/a.cue"), LAUNCHER_MOD_FAILED);
    EXPECT_STREQ(prep.message, "provider says no");
    EXPECT_FALSE(prep.failed);
    EXPECT_EQ(prep.prepare_if_changed(&f.table, false, "/a.cue"), LAUNCHER_MOD_NOTHING);
    EXPECT_EQ(f.prepares, 1);
    f.token_value = 8;  // the user changed the selection
    f.prepare_result = 1;
    EXPECT_EQ(prep.prepare_if_changed(&f.table, false, "/a.cue"), LAUNCHER_MOD_DONE);
    EXPECT_EQ(f.prepares, 2);
}

TEST(ModPreparation, BackgroundPreparationNeedsEverySlotAndAPath) {
    struct Case {
        const char* name;
        void (*change)(VivovaLauncherCModProvider&);
        const char* path;
        bool in_game;
    };
    // Each row breaks one condition and leaves the others met, so a row that fails names the check
    // that is gone. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    const Case cases[] = {
        {"no prepare", [](VivovaLauncherCModProvider& p) { p.prepare = nullptr; }, "/a", false},
        {"no signature", [](VivovaLauncherCModProvider& p) { p.preparation_token = nullptr; }, "/a", false},
        {"no commit", [](VivovaLauncherCModProvider& p) { p.commit = nullptr; }, "/a", false},
        {"off", [](VivovaLauncherCModProvider& p) { p.supports_preparation = 0; }, "/a", false},
        {"in game", [](VivovaLauncherCModProvider&) {}, "/a", true},
        {"empty path", [](VivovaLauncherCModProvider&) {}, "", false},
        {"null path", [](VivovaLauncherCModProvider&) {}, nullptr, false},
    };
    for (const Case& c : cases) {
        Fake f;
        c.change(f.table);
        LauncherModPreparation prep;
        EXPECT_EQ(prep.prepare_if_changed(&f.table, c.in_game, c.path), LAUNCHER_MOD_NOTHING) << c.name;
        EXPECT_EQ(f.tokens + f.prepares + f.commits, 0) << c.name;
    }
}

TEST(ModPreparation, APreparedSelectionIsCommittedAsAJobThenPlays) {
    Fake f;
    LauncherModPreparation prep;
    // prepare_result is 0, so a commit is needed. launch only queues it and answers BUSY, and the
    // game has to wait for the job to finish.
    EXPECT_EQ(prep.launch(&f.table, false, "/a.cue"), LAUNCHER_MOD_BUSY);
    EXPECT_TRUE(prep.busy);
    EXPECT_TRUE(prep.launch_after_commit);
    EXPECT_EQ(f.commits, 0);  // nothing runs before start
    run_job(prep);
    EXPECT_TRUE(prep.success);
    // finish has joined the commit thread by now, so what it recorded can be read without the
    // lock.
    EXPECT_EQ(f.commits, 1);
    EXPECT_EQ(f.committed_path, "/a.cue");
    EXPECT_STREQ(prep.job_message(), "");

    // A failing commit lands on the Mods page with its text.
    f.commit = Act::Fail;
    f.error_text = "disc cache full";
    EXPECT_EQ(prep.launch(&f.table, false, "/a.cue"), LAUNCHER_MOD_BUSY);
    run_job(prep);
    EXPECT_FALSE(prep.success);
    EXPECT_STREQ(prep.failure_text(), "disc cache full");

    // The commit thread's own wording for exceptions.
    const std::pair<Act, const char*> raised[] = {{Act::Throw, "slot blew up"},
                                                  {Act::ThrowEmpty, "The mod operation failed."},
                                                  {Act::ThrowOther, "The mod operation raised an exception."}};
    // The fixed sentence for a non-standard exception differs from the one used on the calling
    // thread: it says "operation" and not "preparation callback".
    for (const auto& [act, text] : raised) {
        f.commit = act;
        EXPECT_EQ(prep.launch(&f.table, false, "/a.cue"), LAUNCHER_MOD_BUSY);
        run_job(prep);
        EXPECT_FALSE(prep.success);
        EXPECT_STREQ(prep.job_message(), text);
    }
}

TEST(ModPreparation, NothingToCommitStartsAtOnce) {
    Fake f;
    f.prepare_result = 1;
    LauncherModPreparation prep;
    EXPECT_EQ(prep.launch(&f.table, false, "/a.cue"), LAUNCHER_MOD_DONE);
    EXPECT_FALSE(prep.busy);
    EXPECT_FALSE(prep.start_pending);
    EXPECT_EQ(f.commits, 0);
    // Background preparation that needs a commit queues it without launching.
    f.prepare_result = 0;
    // A new signature makes the selection count as changed, so the background call does not pass
    // it over as already handled.
    f.token_value = 9;
    EXPECT_EQ(prep.prepare_if_changed(&f.table, false, "/a.cue"), LAUNCHER_MOD_BUSY);
    EXPECT_FALSE(prep.launch_after_commit);
    run_job(prep);
    EXPECT_TRUE(prep.success);
}

TEST(ModPreparation, ABackgroundProviderWithoutPrepareQueuesOnPlay) {
    Fake f;
    // Without a prepare slot nothing can tell whether a commit is needed, so PLAY queues one right
    // away. The signature is not read and prepared stays false.
    f.table.prepare = nullptr;
    LauncherModPreparation prep;
    EXPECT_EQ(prep.launch(&f.table, false, "/a.cue"), LAUNCHER_MOD_BUSY);
    EXPECT_EQ(f.tokens, 0);
    EXPECT_FALSE(prep.prepared);
    run_job(prep);
    EXPECT_TRUE(prep.success);
}

TEST(ModPreparation, PlayWhileACommitRunsChangesNothing) {
    Fake f;
    f.slow = true;
    LauncherModPreparation prep;
    ASSERT_EQ(prep.launch(&f.table, false, "/a.cue"), LAUNCHER_MOD_BUSY);
    prep.start();
    // From here the commit is inside its slot and held by the gate, so the checks below meet a
    // running job whatever the thread timing.
    f.wait_entered();
    // Plants values that a normal launch would clear, so a call that gets past the busy check
    // shows.
    std::strcpy(prep.message, "kept");
    prep.failed = true;
    EXPECT_EQ(prep.launch(&f.table, false, "/b.cue"), LAUNCHER_MOD_BUSY);
    EXPECT_EQ(prep.prepare_if_changed(&f.table, false, "/b.cue"), LAUNCHER_MOD_NOTHING);
    // queue refuses a second job with FAILED, while launch answers BUSY for the same state.
    EXPECT_EQ(prep.queue(&f.table, "/b.cue", false), LAUNCHER_MOD_FAILED);
    EXPECT_STREQ(prep.message, "kept");
    EXPECT_TRUE(prep.failed);
    EXPECT_FALSE(prep.finish());  // not done yet
    EXPECT_FALSE(prep.start_pending);
    f.open_gate();
    while (!prep.finish()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    // One commit with the first path shows that "/b.cue" was neither run nor kept for later.
    EXPECT_EQ(f.commits, 1);
    EXPECT_EQ(f.committed_path, "/a.cue");
}

TEST(ModPreparation, LongTextsAreCutAt1023Characters) {
    Fake f;
    // 3000 characters are well past the cut, so 1023 must be left, followed by the terminator.
    f.long_error = std::string(3000, 'e');
    f.commit = Act::Fail;
    LauncherModPreparation prep;
    ASSERT_EQ(prep.launch(&f.table, false, "/a.cue"), LAUNCHER_MOD_BUSY);
    run_job(prep);
    EXPECT_EQ(std::string(prep.job_message()), std::string(1023, 'e'));
    // A synchronous failure and a failed prepare are cut the same way.
    f.table.supports_preparation = 0;
    // Without background support the commit runs inside launch, and its text goes to message
    // instead of the job's own text.
    EXPECT_EQ(prep.launch(&f.table, false, "/a.cue"), LAUNCHER_MOD_FAILED);
    EXPECT_EQ(std::string(prep.message), std::string(1023, 'e'));
    // What the Mods page shows (a 256-byte line) keeps 255 of them.
    char mods_message[256];
    // snprintf keeps one of the 256 bytes for the terminator, so 255 characters remain.
    std::snprintf(mods_message, sizeof mods_message, "%s", prep.failure_text());
    EXPECT_EQ(std::strlen(mods_message), 255u);
}

TEST(ModCommitJob, StartOnlyRunsAQueuedCommitAndAFailedThreadReportsFailure) {
    Fake f;
    LauncherModPreparation prep;
    prep.start();  // nothing queued
    EXPECT_FALSE(prep.thread.joinable());
    EXPECT_FALSE(prep.finish());
    ASSERT_EQ(prep.queue(&f.table, nullptr, true), LAUNCHER_MOD_BUSY);
    EXPECT_TRUE(prep.launch_after_commit);
    // A null path is stored as an empty string. The qualified name picks the member of the commit
    // job.
    EXPECT_EQ(prep.LauncherModCommitJob::game_path, "");
    // Makes the next start fail to get a thread. The job then counts as done and failed but stays
    // busy until finish collects it, so the window loop needs no separate path for this case.
    launcher_mod_commit_fail_next_start_for_test();
    prep.start();
    EXPECT_FALSE(prep.start_pending);
    EXPECT_TRUE(prep.busy);
    EXPECT_TRUE(prep.done.load());
    EXPECT_FALSE(prep.thread.joinable());
    EXPECT_STRNE(prep.job_message(), "");
    EXPECT_TRUE(prep.finish());
    EXPECT_FALSE(prep.success);
    EXPECT_EQ(f.commits, 0);
    // The refusal still records the launch wish.
    f.table.commit = nullptr;
    // queue itself reports a missing commit slot as FAILED, where launch treats it as nothing to
    // do.
    EXPECT_EQ(prep.queue(&f.table, "/a", false), LAUNCHER_MOD_FAILED);
    EXPECT_FALSE(prep.launch_after_commit);
}

TEST(ModCommitJob, TheDestructorWaitsForARunningCommit) {
    Fake f;
    f.slow = true;
    // Declared outside the block because the preparation's destructor blocks until the gate opens.
    // Another thread has to open it, and that thread is joined only after the block.
    std::thread opener;
    {
        LauncherModPreparation prep;
        ASSERT_EQ(prep.launch(&f.table, false, "/a.cue"), LAUNCHER_MOD_BUSY);
        prep.start();
        f.wait_entered();
        opener = std::thread([&f] {
            // The pause gives the destructor time to start waiting. An earlier opening would only
            // end the commit sooner, so the checks do not depend on its length.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            f.open_gate();
        });
    }  // the window closes during the commit
    // The commit has run to its end before the record went away.
    std::lock_guard<std::mutex> g(f.lock);
    EXPECT_TRUE(f.gate_open);
    EXPECT_EQ(f.commits, 1);
    // Joining with f.lock held cannot block: the commit could only finish after the opener had set
    // the gate and released the mutex, and the opener does not take it again.
    opener.join();
}

}  // namespace
