// The setup jobs with fake host callbacks: starting, progress, results of
// every kind, the chained rebuild, the restart, the build-tools step and the
// gates of Play, Finish, Mods and netplay.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "launcher/model/model_setup.h"
#include "tests/launcher/model/model_fixture.h"

namespace {

using Info = VivovaLauncherCGameInfo;

// What every fake host job does, shared because the callbacks are plain
// function pointers. A job may report progress and then wait at the gate.
struct HostJobs {
    // Guards what the worker thread and the test thread both touch while a job runs. Tests set
    // fields such as hold, result and progress without it, which works because they do so before
    // the job is started.
    std::mutex lock;
    std::condition_variable cv;
    std::string out_dir;   // outputs land here
    bool hold = false;     // wait at the gate after reporting progress
    // Stays true once set, so later jobs pass the gate without stopping until reset() clears it.
    bool released = false;
    bool waiting = false;  // a job sits at the gate
    int result = 1;
    std::string output;
    std::string rebuild_output;  // what a rebuild produces, when not `output`
    std::string error;
    std::vector<std::pair<float, std::string>> progress;
    std::vector<std::string> calls;  // "kind source"
    // Stays -1 until host_toolchain runs, so a test can tell "never called" from the modes 0, 1
    // and 2. The zip below does the same with "(unset)", while "(null)" means the callback ran and
    // was handed a null path.
    int toolchain_mode = -1;
    std::string toolchain_zip = "(unset)";
    void* job = nullptr;  // the record the last job was handed

    // Puts back the defaults of a successful job that neither reports nor waits. out_dir is kept,
    // since output is derived from it. Call this only when no job sits at the gate: it clears
    // released, so a waiting job would go on waiting until the next release().
    void reset() {
        std::lock_guard<std::mutex> g(lock);
        hold = released = waiting = false;
        result = 1;
        // Only the path is answered; the fake job creates no file there. With out_dir "/x/out" the
        // answer is "/x/out/game.cue".
        output = out_dir + "/game.cue";
        rebuild_output.clear();
        error.clear();
        progress.clear();
        calls.clear();
        toolchain_mode = -1;
        toolchain_zip = "(unset)";
        job = nullptr;
    }
    // Lets the job at the gate go on, or lets a later one pass if none is there yet. It does no
    // harm without a job, which is why TearDown can call it after every test.
    void release() {
        std::lock_guard<std::mutex> g(lock);
        released = true;
        cv.notify_all();
    }
    // Blocks the test until a job has delivered its progress reports and sits at the gate. There
    // is no timeout: hold must be set before the job starts, otherwise waiting never turns true
    // and the test hangs here.
    void wait_at_gate() {
        std::unique_lock<std::mutex> g(lock);
        cv.wait(g, [&] { return waiting; });
    }
    // The common body: note the call, report progress, maybe wait, answer.
    int run(const char* name, const char* source, char* out, size_t out_size, char* err, size_t err_size,
            VivovaLauncherProgressFn report, void* job) {
        // The reports are copied under the lock and sent after it is dropped, so the launcher's
        // progress callback never runs while this mutex is held.
        std::vector<std::pair<float, std::string>> lines;
        {
            std::lock_guard<std::mutex> g(lock);
            calls.push_back(std::string(name) + " " + (source ? source : "(null)"));
            lines = progress;
            // Kept so that a test can call prep_progress_cb itself with the same record while the
            // job is held at the gate.
            this->job = job;
        }
        // An empty text is handed over as a null pointer, so an entry such as {0.5, ""} reports a
        // fraction without words.
        for (const auto& [fraction, text] : lines) report(job, fraction, text.empty() ? nullptr : text.c_str());
        std::unique_lock<std::mutex> g(lock);
        if (hold) {
            waiting = true;
            cv.notify_all();
            // The wait drops the lock, which lets wait_at_gate() and release() take it. The
            // predicate is tested first, so a release that came before the job reached this point
            // is not lost.
            cv.wait(g, [&] { return released; });
            waiting = false;
        }
        // Only the job named "rebuild" answers with rebuild_output; pgo and fmv answer with output
        // like the others. That lets a chained run give one path for the prepared image and
        // another for the built program.
        const bool rebuild = std::strcmp(name, "rebuild") == 0 && !rebuild_output.empty();
        // The BIOS and toolchain callbacks have no output buffer and pass null here. The error
        // text below is written whatever the result is, so an empty error with result 0 is how a
        // test asks for the launcher's own default message.
        if (out) std::snprintf(out, out_size, "%s", (rebuild ? rebuild_output : output).c_str());
        std::snprintf(err, err_size, "%s", error.c_str());
        return result;
    }
};
HostJobs s_host;

int host_generate(const char* s, char* o, size_t os, char* e, size_t es, VivovaLauncherProgressFn p, void* j) {
    return s_host.run("generate", s, o, os, e, es, p, j);
}
int host_prepare_disc(const char* s, char* o, size_t os, char* e, size_t es) {
    // This callback type has no progress parameters, so run() gets a function that drops every
    // report and a null job record.
    return s_host.run("prepare", s, o, os, e, es, [](void*, float, const char*) {}, nullptr);
}
int host_rebuild(const char* s, char* o, size_t os, char* e, size_t es, VivovaLauncherProgressFn p, void* j) {
    return s_host.run("rebuild", s, o, os, e, es, p, j);
}
int host_pgo(const char* s, char* o, size_t os, char* e, size_t es, VivovaLauncherProgressFn p, void* j) {
    return s_host.run("pgo", s, o, os, e, es, p, j);
}
int host_fmv(const char* s, char* o, size_t os, char* e, size_t es, VivovaLauncherProgressFn p, void* j) {
    return s_host.run("fmv", s, o, os, e, es, p, j);
}
int host_bios_prepare(const char* s, char* e, size_t es, VivovaLauncherProgressFn p, void* j) {
    return s_host.run("bios", s, nullptr, 0, e, es, p, j);
}
int host_toolchain(int mode, const char* zip, char* e, size_t es, VivovaLauncherProgressFn p, void* j) {
    {
        // The inner scope gives the lock back before run() takes it again. std::mutex is not
        // recursive, so holding it across that call would block the worker for good.
        std::lock_guard<std::mutex> g(s_host.lock);
        s_host.toolchain_mode = mode;
        s_host.toolchain_zip = zip ? zip : "(null)";
    }
    // The source is empty, so the call is recorded as "toolchain " with a trailing space.
    return s_host.run("toolchain", "", nullptr, 0, e, es, p, j);
}
int s_tools_ready = 0;
int s_tools_asked = 0;
int host_tools_ready() {
    ++s_tools_asked;
    return s_tools_ready;
}

// The verifier says the BIOS in use needs building until it has been prepared.
bool s_bios_built = false;
int verify_bios(void*, const char* path, const char*, VivovaLauncherCBiosVerify* out) {
    // An empty path and "/old.bin" are accepted at all times; any other path is accepted only once
    // s_bios_built is set. So "/new.bin" first gives ok 0 and action_needed 1, and after the build
    // ok 1 and action_needed 0.
    out->ok = !path[0] || std::strcmp(path, "/old.bin") == 0 || s_bios_built;
    out->action_needed = path[0] && !out->ok;
    return 1;
}

// Ties the model fixture to the shared host fakes. A test builds an Info with setup_host(), hands
// it to start(), begins a job through the launcher_model functions and calls finish() to see the
// outcome. The fakes are globals, so SetUp has to bring them back to a known state before each
// test.
class JobsTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The base SetUp comes first because dir is used here, and out_dir must be set before
        // reset(), which builds the default output path from it.
        s_host.out_dir = dir + "/out";
        std::filesystem::create_directories(s_host.out_dir);
        s_host.reset();
        s_tools_ready = 1;
        s_tools_asked = 0;
        s_bios_built = false;
        image = file("game.sfc", std::string(2048, 'g'));
    }
    void TearDown() override {
        // The order matters: a job still held at the gate would keep the idle wait from ever
        // returning, and the base fixture must not be torn down while a worker is running. A test
        // that stops early on a failed ASSERT is cleaned up the same way.
        s_host.release();
        lm_prep_wait_idle_for_test();
        ModelTest::TearDown();
    }
    // A host that offers generate, rebuild, both FMV jobs and the BIOS check. The disc-prepare,
    // BIOS-prepare and toolchain callbacks are not set here; tests that need them add them to the
    // returned copy.
    static Info setup_host() {
        Info g = host();
        g.setup_supported = 1;
        // The field is a plain void pointer, so the compiler does not check the signature of
        // host_generate against what the launcher calls.
        g.setup_generate = reinterpret_cast<void*>(host_generate);
        g.rebuild = host_rebuild;
        g.pgo_optimize = host_pgo;
        g.fmv_timing_optimize = host_fmv;
        g.bios_offered = 1;
        g.bios_verify_ex = verify_bios;
        return g;
    }
    // Initialises the model with the test image and a BIOS path. The default "/old.bin" is one
    // that verify_bios accepts, so the BIOS does not stand in the way unless a test wants it to;
    // an empty string means no BIOS is chosen.
    void start(const Info& g, const char* bios = "/old.bin") {
        VivovaLauncherCSettings s{};
        std::snprintf(s.bios_path, sizeof s.bios_path, "%s", bios);
        init(&g, &s, image.c_str());
    }
    // Waits for the worker and takes its result as the next frame does.
    void finish() {
        // Waiting first means the one poll that follows finds a finished job, so the tests do not
        // depend on timing. When that poll starts a chained job, a second finish() is needed for
        // it.
        lm_prep_wait_idle_for_test();
        launcher_model_poll_prepare_disc(model.get());
    }
    std::string out(const std::string& name) const { return s_host.out_dir + "/" + name; }
    std::string image;
};

TEST_F(JobsTest, ADiscPrepareSelectsItsOutput) {
    Info g = setup_host();
    g.prepare_done_text = "Sources ready.";
    start(g);
    launcher_model_start_prepare_disc(model.get(), image.c_str());
    EXPECT_TRUE(model->job_running);
    EXPECT_STREQ(model->job_title, "");
    EXPECT_STREQ(model->job_progress_text, "Preparing disc image\xE2\x80\xA6");
    // The value -1 stands for "no fraction known"; a job has it from its start until the host
    // reports a real one.
    EXPECT_FLOAT_EQ(model->job_progress, -1.0f);
    finish();
    EXPECT_FALSE(model->job_running);
    EXPECT_EQ(s_host.calls, std::vector<std::string>{"generate " + image});
    EXPECT_STREQ(model->image_path, out("game.cue").c_str());
    EXPECT_TRUE(model->build_done);
    EXPECT_STREQ(model->job_progress_text, "Sources ready.");
    EXPECT_STREQ(model->job_message, "");
    // The disc-prepare callback comes before generate.
    g.prepare_disc = host_prepare_disc;
    // Without a text from the host the model falls back to its own "Disc ready.".
    g.prepare_done_text = nullptr;
    start(g);
    launcher_model_start_prepare_disc(model.get(), image.c_str());
    finish();
    EXPECT_EQ(s_host.calls.back(), "prepare " + image);
    EXPECT_STREQ(model->job_progress_text, "Disc ready.");
}

TEST_F(JobsTest, ProgressKeepsTheFractionForMinusOneButTakesTheText) {
    Info g = setup_host();
    start(g);
    // Set before the start, because the worker may reach the gate check at any moment afterwards.
    s_host.hold = true;
    s_host.progress = {{0.25f, "Generating"}};
    launcher_model_start_prepare_disc(model.get(), image.c_str());
    s_host.wait_at_gate();
    launcher_model_poll_prepare_disc(model.get());
    EXPECT_FLOAT_EQ(model->job_progress, 0.25f);
    EXPECT_STREQ(model->job_progress_text, "Generating");
    // This is the value after a single poll. The phase moves with polls and not with the reported
    // fraction, which is 0.25 here.
    EXPECT_NEAR(model->job_phase, 0.02f, 1e-6);
    // The host may report from any thread while its job runs.
    prep_progress_cb(s_host.job, -1.0f, "Still generating");
    launcher_model_poll_prepare_disc(model.get());
    EXPECT_FLOAT_EQ(model->job_progress, 0.25f);
    EXPECT_STREQ(model->job_progress_text, "Still generating");
    // An empty text changes only the fraction, so 0.5 is shown beside the earlier words. The next
    // call has no job record and is dropped: neither 0.75 nor "lost" may turn up after the poll.
    prep_progress_cb(s_host.job, 0.5f, "");
    prep_progress_cb(nullptr, 0.75f, "lost");
    launcher_model_poll_prepare_disc(model.get());
    EXPECT_FLOAT_EQ(model->job_progress, 0.5f);
    EXPECT_STREQ(model->job_progress_text, "Still generating");
    EXPECT_TRUE(model->job_running);
    // With the three polls above this makes 63. At a steady 0.02 each they would add up to 1.26,
    // so the range check below fails if the phase is not kept within 0 to 1.
    for (int frame = 0; frame < 60; ++frame) launcher_model_poll_prepare_disc(model.get());
    EXPECT_GE(model->job_phase, 0.0f);
    EXPECT_LE(model->job_phase, 1.0f);
    s_host.release();
    finish();
    EXPECT_FALSE(model->job_running);
    EXPECT_FLOAT_EQ(model->job_progress, -1.0f);

    // Only -1 with a text from the start: the fraction never moves.
    s_host.reset();
    s_host.progress = {{-1.0f, "Only words"}};
    s_host.result = 0;
    // reset() has cleared hold, so this job runs straight through, and result 0 makes it fail. The
    // poll therefore sees the report and the failure together.
    launcher_model_start_prepare_disc(model.get(), image.c_str());
    lm_prep_wait_idle_for_test();
    launcher_model_poll_prepare_disc(model.get());
    EXPECT_FLOAT_EQ(model->job_progress, -1.0f);
    EXPECT_STREQ(model->job_message, "Disc prepare failed.");
}

TEST_F(JobsTest, FailuresGiveTheHostsTextOrTheKindsDefault) {
    struct Case {
        const char* name;
        // All kinds are begun through one signature. The disc prepare also takes a path, so its
        // rows wrap it in a lambda without captures, which converts to this function pointer.
        void (*begin)(LauncherModel*);
        const char* error;
        const char* message;
    };
    const Case cases[] = {
        {"disc", [](LauncherModel* m) { launcher_model_start_prepare_disc(m, m->image_path); }, "",
         "Disc prepare failed."},
        {"disc, host text", [](LauncherModel* m) { launcher_model_start_prepare_disc(m, m->image_path); },
         "SDK missing", "SDK missing"},
        {"rebuild", launcher_model_start_rebuild, "", "Rebuild failed."},
        {"pgo", launcher_model_pgo_confirm_accept, "", "FMV optimize failed."},
        {"fmv", launcher_model_fmv_timing_confirm_accept, "", "FMV timing apply failed."},
        {"fmv, host text", launcher_model_fmv_timing_confirm_accept, "no cmake", "no cmake"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_host.reset();
        // The output still holds a usable path from reset(), so the return value alone is what
        // makes the job fail.
        s_host.result = 0;
        s_host.error = c.error;
        start(setup_host());
        c.begin(model.get());
        ASSERT_TRUE(model->job_running);
        finish();
        EXPECT_STREQ(model->job_message, c.message);
        EXPECT_STREQ(model->job_progress_text, "");
        EXPECT_FALSE(model->build_done);
    }
}

TEST_F(JobsTest, AnEmptyOutputIsAFailure) {
    for (bool rebuild : {false, true}) {
        s_host.reset();
        // The job still answers 1 here. Success needs a path as well, and without one neither the
        // selected image nor the built program path may change.
        s_host.output = "";
        start(setup_host());
        if (rebuild)
            launcher_model_start_rebuild(model.get());
        else
            launcher_model_start_prepare_disc(model.get(), image.c_str());
        finish();
        EXPECT_STREQ(model->job_message, rebuild ? "Rebuild failed." : "Disc prepare failed.");
        EXPECT_STREQ(model->image_path, image.c_str());
        EXPECT_STREQ(model->built_exe_path, "");
    }
}

TEST_F(JobsTest, APrepareChainsIntoTheRebuildAndTheRebuildRestarts) {
    Info g = setup_host();
    g.rebuild_after_prepare = 1;
    g.restart_after_build = 1;
    g.rebuild_progress_text = "Scheduling rebuild\xE2\x80\xA6";
    start(g);
    // Differs from the prepared image, so the checks below can tell which of the two jobs filled
    // built_exe_path.
    s_host.rebuild_output = out("brightmoor");
    launcher_model_start_prepare_disc(model.get(), image.c_str());
    // The poll inside this call takes the prepare's result and starts the rebuild within the same
    // frame. The second finish() below then takes the rebuild's result.
    finish();
    // The rebuild runs at once with the prepared image and shows its own line.
    EXPECT_TRUE(model->job_running);
    EXPECT_STREQ(model->job_progress_text, "Scheduling rebuild\xE2\x80\xA6");
    EXPECT_FALSE(model->build_done);
    finish();
    EXPECT_EQ(s_host.calls, (std::vector<std::string>{"generate " + image, "rebuild " + out("game.cue")}));
    EXPECT_FALSE(model->job_running);
    EXPECT_TRUE(model->build_done);
    EXPECT_STREQ(model->built_exe_path, out("brightmoor").c_str());
    // The value 3 is the exit action for a restart; the same jobs without restart_after_build
    // leave it at 0, as the next test shows.
    EXPECT_EQ(model->exit_action, 3);
    EXPECT_STREQ(model->job_progress_text, "Build complete \xE2\x80\x94 restarting\xE2\x80\xA6");
    // The setup sidecars went here and beside the built program too.
    EXPECT_EQ(read(dir + "/rom.cfg"), out("game.cue") + "\n");
    EXPECT_EQ(read(out("rom.cfg")), out("game.cue") + "\n");
}

TEST_F(JobsTest, BuildKindsTheirTextsAndTheRestart) {
    struct Case {
        void (*begin)(LauncherModel*);
        bool restart;
        const char* title;
        const char* line;
        const char* done;
    };
    const Case cases[] = {
        {launcher_model_start_rebuild, false, "", "Building game\xE2\x80\xA6", "Build complete."},
        {launcher_model_pgo_confirm_accept, false, "Optimize FMV Playback",
         "Optimizing FMV (instrument \xE2\x86\x92 train \xE2\x86\x92 rebuild)\xE2\x80\xA6", "FMV optimize complete."},
        {launcher_model_fmv_timing_confirm_accept, false, "Apply FMV Timing Opt",
         "Regenerating sources and rebuilding\xE2\x80\xA6", "FMV timing applied."},
        {launcher_model_pgo_confirm_accept, true, "Optimize FMV Playback",
         "Optimizing FMV (instrument \xE2\x86\x92 train \xE2\x86\x92 rebuild)\xE2\x80\xA6",
         "FMV optimize complete \xE2\x80\x94 restarting\xE2\x80\xA6"},
        {launcher_model_fmv_timing_confirm_accept, true, "Apply FMV Timing Opt",
         "Regenerating sources and rebuilding\xE2\x80\xA6", "FMV timing applied \xE2\x80\x94 restarting\xE2\x80\xA6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.done);
        Info g = setup_host();
        g.restart_after_build = c.restart;
        start(g);
        // Puts a leftover title in place, so that the empty title expected for a plain rebuild
        // shows that the start cleared it.
        std::strcpy(model->job_title, "kept");
        c.begin(model.get());
        EXPECT_STREQ(model->job_title, c.title);
        EXPECT_STREQ(model->job_progress_text, c.line);
        finish();
        EXPECT_STREQ(model->job_progress_text, c.done);
        EXPECT_EQ(model->exit_action, c.restart ? 3 : 0);
        EXPECT_TRUE(model->build_done);
    }
    // The host's own texts come first.
    Info g = setup_host();
    g.rebuild_progress_text = "Scheduling";
    g.rebuild_done_text = "Exiting for the rebuild";
    start(g);
    launcher_model_start_rebuild(model.get());
    EXPECT_STREQ(model->job_progress_text, "Scheduling");
    finish();
    EXPECT_STREQ(model->job_progress_text, "Exiting for the rebuild");
}

TEST_F(JobsTest, ASecondStartDoesNothingAndPlayWaitsForTheJob) {
    start(setup_host(), "");
    EXPECT_TRUE(launcher_model_can_launch(model.get()));
    s_host.hold = true;
    launcher_model_start_rebuild(model.get());
    // From here the job is known to be running and cannot end before release(), so the gate checks
    // and the repeated starts below do not race with its end.
    s_host.wait_at_gate();
    EXPECT_FALSE(launcher_model_can_launch(model.get()));
    EXPECT_FALSE(launcher_model_can_finish_setup(model.get()));
    EXPECT_FALSE(launcher_model_can_open_mods(model.get()));
    launcher_model_start_prepare_disc(model.get(), image.c_str());
    launcher_model_start_rebuild(model.get());
    launcher_model_request_pgo_optimize(model.get());
    launcher_model_pgo_confirm_accept(model.get());
    launcher_model_begin_bios_prepare(model.get());
    launcher_model_start_ensure_toolchain(model.get());
    EXPECT_FALSE(model->pgo_confirm);
    s_host.release();
    finish();
    // One call means that each start made while the job was held was dropped, not queued to run
    // after it.
    EXPECT_EQ(s_host.calls.size(), 1u);
    EXPECT_TRUE(launcher_model_can_launch(model.get()));
}

TEST_F(JobsTest, StartsThatNeedAnImageOrACallbackExplainThemselves) {
    Info g = setup_host();
    start(g);
    // An empty path clears the selection, which leaves the callbacks in place but no image for
    // them to work on.
    launcher_model_set_rom(model.get(), "");
    launcher_model_start_rebuild(model.get());
    EXPECT_STREQ(model->job_message, "Select a ROM before rebuilding.");
    launcher_model_request_pgo_optimize(model.get());
    EXPECT_TRUE(model->pgo_confirm);
    // Accepting closes the question even though the job is then refused for want of an image.
    launcher_model_pgo_confirm_accept(model.get());
    EXPECT_FALSE(model->pgo_confirm);
    EXPECT_STREQ(model->job_message, "Select a disc image before optimizing FMV.");
    launcher_model_request_fmv_timing_optimize(model.get());
    EXPECT_TRUE(model->fmv_timing_confirm);
    launcher_model_fmv_timing_confirm_cancel(model.get());
    EXPECT_FALSE(model->fmv_timing_confirm);
    // Accept does not depend on an open question: it was cancelled just above, and the call still
    // gets as far as the image check.
    launcher_model_fmv_timing_confirm_accept(model.get());
    EXPECT_STREQ(model->job_message, "Select a disc image before applying FMV timing.");
    EXPECT_FALSE(model->job_running);
    // Without their callbacks the confirmations never open and nothing starts.
    g.pgo_optimize = nullptr;
    g.fmv_timing_optimize = nullptr;
    g.rebuild = nullptr;
    start(g);
    launcher_model_request_pgo_optimize(model.get());
    launcher_model_request_fmv_timing_optimize(model.get());
    launcher_model_start_rebuild(model.get());
    EXPECT_FALSE(model->pgo_confirm || model->fmv_timing_confirm || model->job_running);
    // The worker names a missing callback itself.
    launcher_model_begin_rebuild_locked(model.get());
    finish();
    EXPECT_STREQ(model->job_message, "No rebuild callback.");
    // A disc prepare needs a path and a callback.
    g.setup_generate = nullptr;
    start(g);
    launcher_model_start_prepare_disc(model.get(), image.c_str());
    launcher_model_start_prepare_disc(model.get(), "");
    EXPECT_FALSE(model->job_running);
    EXPECT_TRUE(s_host.calls.empty());
}

TEST_F(JobsTest, AThreadThatCannotStartLeavesTheJobIdle) {
    start(setup_host());
    // The forced failure counts for one start only, which is why the second rebuild below runs
    // normally.
    lm_prep_fail_next_start_for_test();
    launcher_model_start_rebuild(model.get());
    EXPECT_FALSE(model->job_running);
    EXPECT_STREQ(model->job_message, "Failed to start prepare thread.");
    EXPECT_STREQ(model->job_progress_text, "");
    launcher_model_start_rebuild(model.get());
    EXPECT_TRUE(model->job_running);
    finish();
}

TEST_F(JobsTest, TheBiosJobCommitsOrRevertsTheSwitch) {
    Info g = setup_host();
    g.bios_prepare = host_bios_prepare;
    g.bios_prepare_texts[3] = "Compiling";
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        s_host.reset();
        s_host.result = ok;
        s_bios_built = false;
        start(g);
        model->setup_open = true;
        model->bios_return_to_setup = true;
        // Written after start(), so the old content shows whether the job's end really rewrote the
        // file: "before" must not survive in either case.
        file("bios.cfg", "before\n");
        launcher_model_request_bios_path(model.get(), "/new.bin");  // staged at once inside the wizard
        ASSERT_TRUE(model->bios_has_previous);
        launcher_model_setup_start_bios_regen(model.get());
        EXPECT_FALSE(model->setup_open);  // closed while the job runs
        EXPECT_STREQ(model->job_title, "Prepare this BIOS");
        EXPECT_STREQ(model->job_progress_text, "Compiling");
        // Set before finish(), so that a check made while the result is taken already accepts
        // "/new.bin". When the job fails it stays false, and bios_ok is true at the end only
        // because the model went back to "/old.bin".
        s_bios_built = ok;
        finish();
        EXPECT_EQ(s_host.calls, std::vector<std::string>{"bios /new.bin"});
        EXPECT_STREQ(model->settings.bios_path, ok ? "/new.bin" : "/old.bin");
        EXPECT_FALSE(model->bios_has_previous);
        EXPECT_EQ(read(dir + "/bios.cfg"), ok ? "/new.bin\n" : "/old.bin\n");
        EXPECT_STREQ(model->job_progress_text, ok ? "BIOS ready." : "");
        EXPECT_STREQ(model->job_message, ok ? "" : "BIOS prepare failed.");
        EXPECT_TRUE(model->bios_ok);
        // The wizard comes back on the BIOS and disc step.
        EXPECT_TRUE(model->setup_open);
        EXPECT_EQ(model->setup_step, 1);
        EXPECT_FALSE(model->bios_return_to_setup);
    }
}

TEST_F(JobsTest, TwoPicksInTheWizardFallBackToTheFileBeforeBoth) {
    start(setup_host());
    model->setup_open = true;
    launcher_model_request_bios_path(model.get(), "/a.bin");
    launcher_model_request_bios_path(model.get(), "/b.bin");
    // The second pick replaces the path in use but not the remembered one. Remembering "/a.bin"
    // here would make a failed job fall back to a file that was never prepared.
    EXPECT_STREQ(model->bios_previous_path, "/old.bin");
    EXPECT_STREQ(model->settings.bios_path, "/b.bin");
    s_host.result = 0;
    // This host has no bios_prepare callback, so the regeneration runs as a disc prepare. Its
    // failure must still undo the BIOS switch and reopen the wizard.
    launcher_model_setup_start_bios_regen(model.get());
    ASSERT_TRUE(model->job_running);  // a disc prepare carries it
    finish();
    EXPECT_STREQ(model->settings.bios_path, "/old.bin");
    EXPECT_STREQ(model->job_message, "Disc prepare failed.");
    EXPECT_TRUE(model->setup_open);
}

TEST_F(JobsTest, TheBuildToolsStep) {
    struct Case {
        bool update, ready, skipped;
        // What host_tools_ready answers, as opposed to ready, which is the model's own flag.
        int host_ready;
        bool job;
        int mode;  // with automatic download
    };
    // The rows follow one rule. An update that was not skipped starts a job with mode 2. Otherwise
    // nothing runs if either the model or the host says the tools are ready, and mode 1 installs
    // them if neither does. So {true, false, true, 0} is a skipped update with no tools at all and
    // ends in mode 1.
    const Case cases[] = {
        {true, true, true, 0, false, 0},  {true, true, false, 1, true, 2},  {true, false, false, 1, true, 2},
        {true, false, true, 1, false, 0}, {true, false, true, 0, true, 1},  {false, true, false, 0, false, 0},
        {false, true, true, 0, false, 0}, {false, false, false, 1, false, 0}, {false, false, true, 0, true, 1},
    };
    Info g = setup_host();
    g.toolchain_supported = 1;
    g.toolchain_is_ready = host_tools_ready;
    g.toolchain_ensure = host_toolchain;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.update << c.ready << c.skipped << c.host_ready);
        s_host.reset();
        start(g);
        // These are written after start(), so each row decides them whatever init worked out for
        // itself.
        model->toolchain_update = c.update;
        model->toolchain_ready = c.ready;
        model->toolchain_update_skipped = c.skipped;
        model->toolchain_auto_download = true;
        model->setup_step = 0;
        s_tools_ready = c.host_ready;
        launcher_model_start_ensure_toolchain(model.get());
        EXPECT_EQ(model->job_running, c.job);
        if (!c.job) {
            EXPECT_TRUE(model->toolchain_ready);
            EXPECT_EQ(model->setup_step, 1);
            EXPECT_STREQ(model->job_progress_text, "Using existing portable toolchain.");
            continue;
        }
        EXPECT_STREQ(model->job_title,
                     c.mode == 2 ? "Updating build tools\xE2\x80\xA6" : "Installing build tools\xE2\x80\xA6");
        EXPECT_STREQ(model->job_progress_text, c.mode == 2 ? "Downloading toolchain update\xE2\x80\xA6"
                                                           : "Downloading portable cmake/clang\xE2\x80\xA6");
        finish();
        EXPECT_EQ(s_host.toolchain_mode, c.mode);
        // A download passes a null archive path, which the fake records as "(null)".
        EXPECT_EQ(s_host.toolchain_zip, "(null)");
        EXPECT_TRUE(model->toolchain_ready);
        EXPECT_FALSE(model->toolchain_update || model->toolchain_update_skipped);
        EXPECT_EQ(model->setup_step, 1);
        EXPECT_STREQ(model->job_title, "");
        EXPECT_STREQ(model->job_progress_text, "Build tools ready \xE2\x80\x94 continue with BIOS and disc.");
    }
}

TEST_F(JobsTest, BuildToolsFromAnArchiveOrNotAtAll) {
    Info g = setup_host();
    g.toolchain_supported = 1;
    g.toolchain_is_ready = host_tools_ready;
    // Set before start(), so that the host already reports missing tools while the model is
    // initialised.
    s_tools_ready = 0;
    start(g);
    // Automatic download starts off: without an archive there is only advice.
    EXPECT_FALSE(model->toolchain_auto_download);
    EXPECT_FALSE(launcher_model_can_advance_toolchain(model.get()));
    launcher_model_start_ensure_toolchain(model.get());
    EXPECT_STREQ(model->job_message, "Toolchain install is not available in this build.");
    g.toolchain_ensure = host_toolchain;
    start(g);
    launcher_model_start_ensure_toolchain(model.get());
    EXPECT_STREQ(model->job_message, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    EXPECT_FALSE(model->job_running);
    // A chosen archive is enough to go on, even with automatic download off. It leads to mode 0,
    // where the downloads use 1 and 2.
    std::strcpy(model->toolchain_zip_path, "/dl/cmake-clang-v1.zip");
    EXPECT_TRUE(launcher_model_can_advance_toolchain(model.get()));
    s_host.result = 0;
    launcher_model_start_ensure_toolchain(model.get());
    EXPECT_STREQ(model->job_title, "Installing build tools\xE2\x80\xA6");
    EXPECT_STREQ(model->job_progress_text, "Installing toolchain from zip\xE2\x80\xA6");
    // The archive is still selected; it is the running job that holds the step back.
    EXPECT_FALSE(launcher_model_can_advance_toolchain(model.get()));
    finish();
    EXPECT_EQ(s_host.toolchain_mode, 0);
    EXPECT_EQ(s_host.toolchain_zip, "/dl/cmake-clang-v1.zip");
    EXPECT_STREQ(model->job_message, "Toolchain install failed.");
    EXPECT_STREQ(model->job_title, "");
    EXPECT_FALSE(model->toolchain_ready);
    // Without build-tool support the step is simply done.
    g.toolchain_supported = 0;
    start(g);
    model->setup_step = 0;
    launcher_model_start_ensure_toolchain(model.get());
    EXPECT_TRUE(model->toolchain_ready);
    EXPECT_EQ(model->setup_step, 1);
    EXPECT_TRUE(launcher_model_can_advance_toolchain(model.get()));
    // A null model may advance, unlike the Play, Finish, Mods and netplay gates, which answer
    // false for null.
    EXPECT_TRUE(launcher_model_can_advance_toolchain(nullptr));
}

TEST_F(JobsTest, SkippingAToolchainUpdate) {
    Info g = setup_host();
    g.toolchain_supported = 1;
    start(g);
    model->toolchain_ready = true;
    model->toolchain_update = false;
    // With no update on offer there is nothing to skip, so the flag must stay off.
    launcher_model_skip_toolchain_update(model.get());
    EXPECT_FALSE(model->toolchain_update_skipped);
    EXPECT_TRUE(launcher_model_can_advance_toolchain(model.get()));
    model->toolchain_update = true;
    // Ready tools are not enough while an update is pending: it has to be installed or skipped
    // first.
    EXPECT_FALSE(launcher_model_can_advance_toolchain(model.get()));
    std::strcpy(model->job_message, "old");
    launcher_model_skip_toolchain_update(model.get());
    EXPECT_TRUE(model->toolchain_update_skipped);
    EXPECT_EQ(model->setup_step, 1);
    EXPECT_STREQ(model->job_message, "");
    EXPECT_STREQ(model->job_progress_text, "Keeping current toolchain \xE2\x80\x94 continue with BIOS and disc.");
    EXPECT_TRUE(launcher_model_can_advance_toolchain(model.get()));
}

TEST_F(JobsTest, FinishingTheWizard) {
    Info g = setup_host();
    g.build_required = 1;
    start(g);
    model->setup_open = true;
    EXPECT_FALSE(launcher_model_can_finish_setup(model.get()));  // not built yet
    // In this setup no rebuild follows the prepare, so its success alone sets build_done and meets
    // build_required.
    launcher_model_start_prepare_disc(model.get(), image.c_str());
    finish();
    ASSERT_TRUE(model->build_done);
    std::strcpy(model->job_message, "m");
    ASSERT_TRUE(launcher_model_can_finish_setup(model.get()));
    launcher_model_finish_setup(model.get());
    EXPECT_FALSE(model->setup_open);
    EXPECT_STREQ(model->job_progress_text, "");
    EXPECT_STREQ(model->job_message, "");
    // A BIOS that is not usable holds Finish back, as does no image.
    model->bios_ok = false;
    EXPECT_FALSE(launcher_model_can_finish_setup(model.get()));
    model->bios_ok = true;
    model->image_selected = false;
    EXPECT_FALSE(launcher_model_can_finish_setup(model.get()));
    model->setup_open = true;
    // Finishing checks the same gate again, so a call made without an image leaves the wizard
    // open.
    launcher_model_finish_setup(model.get());
    EXPECT_TRUE(model->setup_open);
}

TEST_F(JobsTest, DiscBasedGates) {
    struct Case {
        int verdict, examined;
        bool netplay;
        const char* identity;
        bool finish, mods, launch, netplay_ok;
    };
    // Reading the columns: Play needs verdict 1 or 2, and Mods needs 1. Finish needs 1 or 2 and,
    // when netplay is offered, an examined disc as well, which is why {1, 0, true} fails and {1,
    // 0, false} passes. Netplay needs verdict 1, the examination, the offer and an identity text
    // that is not empty.
    const Case cases[] = {
        {1, 1, true, "Brightmoor", true, true, true, true},
        {1, 0, true, "Brightmoor", false, true, true, false},
        {1, 0, false, "", true, true, true, false},
        {2, 1, true, "Brightmoor", true, false, true, false},
        {3, 1, false, "", false, false, false, false},
        {0, 1, false, "", false, false, false, false},
        {1, 1, true, "", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.verdict << c.examined << c.netplay);
        start(setup_host(), "");
        // Switches the model to a disc system after start(), so the gates go by the disc fields
        // set below and not by the cartridge rules of the next test.
        model->profile = &kSystemProfilePsx;
        model->disc_verdict = c.verdict;
        model->disc_examined = c.examined;
        model->netplay_offered = c.netplay;
        std::strcpy(model->disc_identity_text, c.identity);
        EXPECT_EQ(launcher_model_can_finish_setup(model.get()), c.finish);
        EXPECT_EQ(launcher_model_can_open_mods(model.get()), c.mods);
        EXPECT_EQ(launcher_model_can_launch(model.get()), c.launch);
        EXPECT_EQ(launcher_model_netplay_disc_ok(model.get()), c.netplay_ok);
    }
}

TEST_F(JobsTest, CartridgeGates) {
    start(setup_host(), "");
    EXPECT_TRUE(launcher_model_can_launch(model.get()));
    EXPECT_TRUE(launcher_model_can_open_mods(model.get()));
    EXPECT_FALSE(launcher_model_netplay_disc_ok(model.get()));
    model->netplay_offered = true;
    EXPECT_TRUE(launcher_model_netplay_disc_ok(model.get()));
    // A fingerprinted build needs the verified image.
    model->has_built_from_crc32 = true;
    // With a fingerprint present, verdict 4 blocks Play and verdict 1 allows it; the same image
    // was playable above without one.
    model->verdict = 4;
    EXPECT_FALSE(launcher_model_can_launch(model.get()));
    model->verdict = 1;
    EXPECT_TRUE(launcher_model_can_launch(model.get()));
    // An enabled patch without a file, a BIOS that is not usable, a blocked
    // Mods page, a missing disc of a set.
    model->rom_patch_offered = true;
    model->settings.rom_patch_enabled = 1;
    EXPECT_FALSE(launcher_model_can_launch(model.get()));
    // The patch switch and the BIOS flag are each put back before the next check, so an earlier
    // block cannot be what answers it.
    model->settings.rom_patch_enabled = 0;
    model->bios_ok = false;
    EXPECT_FALSE(launcher_model_can_launch(model.get()));
    model->bios_ok = true;
    model->mods_blocked = true;
    EXPECT_FALSE(launcher_model_can_open_mods(model.get()));
    std::strcpy(model->image_size_text, "--");
    EXPECT_FALSE(launcher_model_can_launch(model.get()));
    EXPECT_FALSE(launcher_model_can_launch(nullptr));
    EXPECT_FALSE(launcher_model_can_finish_setup(nullptr));
    EXPECT_FALSE(launcher_model_can_open_mods(nullptr));
    EXPECT_FALSE(launcher_model_netplay_disc_ok(nullptr));
}

TEST_F(JobsTest, APollForAnotherModelLeavesTheJobAlone) {
    start(setup_host());
    s_host.hold = true;
    launcher_model_start_rebuild(model.get());
    s_host.wait_at_gate();
    LauncherModel other{};
    // Set by hand with no job behind it, so any poll that wrongly handed this model the other
    // one's result would show up as a cleared flag.
    other.job_running = true;
    launcher_model_poll_prepare_disc(&other);
    EXPECT_TRUE(other.job_running);
    s_host.release();
    lm_prep_wait_idle_for_test();
    // The job has ended by now, but its result belongs to the model that started it. This poll
    // must not use it up, or the last one would find nothing and leave job_running set.
    launcher_model_poll_prepare_disc(&other);
    EXPECT_TRUE(other.job_running);
    launcher_model_poll_prepare_disc(model.get());
    EXPECT_FALSE(model->job_running);
}

}  // namespace
