// The HD texture session: configure in all its shapes, reload carrying the
// tracking over, a failed flush keeping the old session, the dump switch and
// the diagnostics.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/render/hd_textures/hd_session_fixture.h"

namespace {

using namespace hd_session_test;
namespace fs = std::filesystem;

// One row of ConfigureTable: the folder and switches given to configure, and what must hold
// afterwards. The format and active fields are compared only where session_after is 1, so they
// stay 0 in the other rows.
struct ConfigureCase {
    const char* name;
    // Lays out the folder under the test's own and returns what configure gets.
    std::function<std::string(const kelvane_test::HdPackFolder&)> folder;
    int replacements, dump;
    int result;
    const char* message;  // expected message ("" none)
    // The test tells 1 from 2 by the generation stamp and the root: a new session raises the stamp
    // by one, while a refused call leaves the stamp, the root and the dump switch as they were.
    int session_after;    // 0 none, 1 the new one, 2 the old one stays
    uint32_t format;      // of the new session
    uint32_t active;
    // Runs while the configured session is still alive, to look at which folders were made on
    // disk. Null when a row has nothing to look at.
    std::function<void(const kelvane_test::HdPackFolder&)> check;
};

// Each row starts from a live session on another folder, so a refused configure can be seen to
// keep it and an accepted one to replace or remove it.
TEST_F(SessionTest, ConfigureTable) {
    const ConfigureCase cases[] = {
        {"empty with both switches off removes the session", [](auto&) { return std::string(); }, 0, 0, 1, "", 0, 0, 0,
         nullptr},
        {"empty with a switch on is refused", [](auto&) { return std::string(); }, 1, 0, 0,
         "Select an external texture-pack directory.", 2, 0, 0, nullptr},
        {"empty with dumping on is refused", [](auto&) { return std::string(); }, 0, 1, 0,
         "Select an external texture-pack directory.", 2, 0, 0, nullptr},
        {"a folder with both switches off is a quiet session", [](auto& d) { return d.folder("quiet").string(); }, 0,
         0, 1, "", 1, 2, 0, nullptr},
        {"a -texture-replacements folder is the Hashes.ini layout, and its pack refuses",
         [](auto& d) { return d.folder("game-texture-replacements").string(); }, 1, 0, 0,
         "no numeric PNGs or Hashes.ini + replacement directory found", 2, 0, 0, nullptr},
        {"Hashes.ini beside the folder makes its pack's refusal fatal",
         [](auto& d) {
             // An empty Hashes.ini one level above the chosen folder is enough. The folder itself
             // holds nothing, so the pack finds no images, and here that refuses the whole call.
             d.file("up/Hashes.ini", "");
             return d.folder("up/pack").string();
         },
         1, 0, 0, "no numeric PNGs or Hashes.ini + replacement directory found", 2, 0, 0, nullptr},
        {"a replacements folder gets its siblings in the parent", [](auto& d) { return d.folder("dk/replacements").string(); },
         1, 0, 1, "", 1, 2, 1,
         [](const kelvane_test::HdPackFolder& d) {
             // The chosen folder is itself the replacements folder, so dumps belongs beside it
             // under dk and not inside it.
             EXPECT_TRUE(fs::is_directory(d.path() / "dk" / "dumps"));
             EXPECT_FALSE(fs::exists(d.path() / "dk" / "replacements" / "dumps"));
         }},
        {"a missing folder is made with its parents", [](auto& d) { return (d.path() / "a" / "b" / "c").string(); }, 0, 1,
         1, "", 1, 2, 1,
         [](const kelvane_test::HdPackFolder& d) {
             // The row hands over a path it did not create; configure has to make a, b and c as
             // well as the two folders inside.
             EXPECT_TRUE(fs::is_directory(d.path() / "a" / "b" / "c" / "replacements"));
             EXPECT_TRUE(fs::is_directory(d.path() / "a" / "b" / "c" / "dumps"));
         }},
        {"key-named images alone make a Hashes.ini-layout pack",
         [](auto& d) { return d.flat("flat", {kelvane_test::hd_key_name(0x1234, 0x5678)}).string(); }, 1, 0, 1, "", 1, 1,
         1,
         [](const kelvane_test::HdPackFolder& d) { EXPECT_FALSE(fs::exists(d.path() / "flat" / "dumps")); }},
    };
    for (const ConfigureCase& c : cases) {
        SCOPED_TRACE(c.name);
        kelvane_test::HdPackFolder d;
        const fs::path old_root = d.folder("old");
        // The old session has dumping on, which lets the default branch below recognise it by its
        // dump flag as well as by its root.
        ASSERT_EQ(configure(old_root, 0, 1).result, 1);
        // Read after the old session is in place, so the difference seen later comes from the
        // second configure alone.
        const uint64_t generation = hd_session::g_hd_stamps.generation;
        const Configured got = configure(c.folder(d), c.replacements, c.dump);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.message, c.message);
        const GpuHdTexturesDiag dg = diag();
        switch (c.session_after) {
        case 0:
            EXPECT_EQ(current(), nullptr);
            EXPECT_EQ(gpu_hd_textures_active(), 0);
            EXPECT_EQ(gl_renderer_hd_texture_mode(), 0);
            // Removing a session counts as a change too: the stamp goes up by one although nothing
            // takes its place.
            EXPECT_EQ(hd_session::g_hd_stamps.generation, generation + 1);
            break;
        case 1:
            ASSERT_NE(current(), nullptr);
            EXPECT_EQ(dg.format, c.format);
            EXPECT_EQ(dg.active, c.active);
            // The active flag must agree in three places: the diagnostics, the public query and
            // the renderer's mode. In a quiet session all three are 0 although the session exists.
            EXPECT_EQ(gpu_hd_textures_active(), int(c.active));
            EXPECT_EQ(gl_renderer_hd_texture_mode(), int(c.active));
            EXPECT_EQ(hd_session::g_hd_stamps.generation, generation + 1);
            EXPECT_NE(got.out.find("kelvane: texture pack '"), std::string::npos) << got.out;
            break;
        // A refusal has to leave the old session untouched, including its generation.
        default:
            ASSERT_NE(current(), nullptr);
            EXPECT_EQ(std::string(dg.root), old_root.string());
            EXPECT_EQ(dg.dump, 1u);
            EXPECT_EQ(hd_session::g_hd_stamps.generation, generation);
        }
        // A quiet session preloads nothing.
        if (!c.replacements) {
            EXPECT_EQ(got.out.find("preloaded"), std::string::npos) << got.out;
        }
        if (c.check) c.check(d);
        // Ends the session while this row's folder object still exists; it is destroyed at the end
        // of the iteration, before TearDown would run.
        gpu_hd_textures_shutdown();
    }
}

// The session makes the folders the pack uses, whatever the case of the
// replacement folder's name.
TEST_F(SessionTest, AReplacementFolderInAnyCaseGetsOnlyItsSiblingDumps) {
    for (const char* name : {"replacements", "Replacements", "REPLACEMENTS", "rePlacements"}) {
        SCOPED_TRACE(name);
        kelvane_test::HdPackFolder d;
        const fs::path folder = d.folder(std::string("Game/") + name);
        ASSERT_EQ(configure(folder, 0, 1).result, 1);
        EXPECT_TRUE(fs::is_directory(d.path() / "Game" / "dumps"));
        EXPECT_FALSE(fs::exists(folder / "replacements"));
        EXPECT_FALSE(fs::exists(folder / "dumps"));
        // Counting the folders catches a second replacements folder in another spelling, which the
        // checks by name above would miss. Two are expected: the chosen folder and dumps.
        size_t children = 0;
        for (const auto& e : fs::directory_iterator(d.path() / "Game")) children += e.is_directory() ? 1 : 0;
        EXPECT_EQ(children, 2u) << "the folder and dumps only";
        EXPECT_EQ(current()->duck_pack->replacements_dir, folder);
        EXPECT_EQ(current()->duck_pack->dumps_dir, d.path() / "Game" / "dumps");
        gpu_hd_textures_shutdown();
    }
}

// Chosen by its root, a pack whose folders are spelt "Replacements" and
// "Dumps" keeps them: nothing second is made beside them.
TEST_F(SessionTest, APackRootUsesItsChildFoldersInAnyCase) {
    kelvane_test::HdPackFolder d;
    const fs::path root = d.folder("Game");
    // Both folders exist in capitals before configure runs, so the session has to find them by
    // comparing names without regard to case. Replacements is empty, and the call still succeeds
    // with replacements on.
    fs::create_directories(root / "Replacements");
    fs::create_directories(root / "Dumps");
    ASSERT_EQ(configure(root, 1, 1).result, 1);
    EXPECT_EQ(current()->duck_pack->replacements_dir, root / "Replacements");
    EXPECT_EQ(current()->duck_pack->dumps_dir, root / "Dumps");
    size_t children = 0;
    // Had lower-case folders been made as well, a file system that tells case apart would show
    // four entries here instead of two.
    for (const auto& e : fs::directory_iterator(root)) children += e.is_directory() ? 1 : 0;
    EXPECT_EQ(children, 2u);
    gpu_hd_textures_shutdown();
}

// A dumps folder that cannot be made refuses dumping alone, in one sentence
// naming it: the reload goes through and the pack stays.
TEST_F(SessionTest, AnUnusableDumpsFolderIsRefusedInOneSentence) {
    kelvane_test::HdPackFolder d;
    const fs::path root = d.folder("pack");
    ASSERT_EQ(configure(root, 1, 1).result, 1);
    // The first configure made a working dumps folder. It is swapped for a plain file of the same
    // name, so the reload can neither use it nor create it.
    fs::remove_all(root / "dumps");
    d.file("pack/dumps", "in the way");
    char message[512] = "";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(gpu_hd_textures_reload(message, sizeof message), 1) << message;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Dumping is off; the pack stays on."), std::string::npos) << err;
    // Dumping alone is dropped: the dump flag reads 0 while active and replacements stay at 1.
    EXPECT_EQ(diag().dump, 0u);
    EXPECT_EQ(diag().active, 1u);
    EXPECT_EQ(diag().replacements, 1u);
    const std::string text = diag().diagnostic;
    // Finding the sentence at position 0 makes this a test of how the text begins. The reason
    // after the colon is left open, since it depends on the platform.
    EXPECT_EQ(text.rfind("The texture pack's dumps folder " + (root / "dumps").string() + " cannot be used: ", 0), 0u)
        << text;
    // The wording of a std::filesystem exception must not leak into the text shown to the user.
    EXPECT_EQ(text.find("filesystem error"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '.');
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(std::string(diag().root), root.string());
    gpu_hd_textures_shutdown();
}

// A null directory counts as an empty one. With both switches off and nothing to remove, the call
// still reports success.
TEST_F(SessionTest, EmptyConfigureWithoutASessionSucceeds) {
    EXPECT_EQ(configure("", 0, 0, true).result, 1);
    EXPECT_EQ(current(), nullptr);
}

TEST_F(SessionTest, ConfigureLogsTheSummaryAndThePreload) {
    const fs::path root = dir.duck("pack", {kelvane_test::duck_name(kelvane_test::duck_upload_key(DUCK_TEXTURE_C16, 7, 4, 4))});
    // Puts a real image under the same name that the pack was laid out with, since the preload has
    // to decode it. At 8 by 8 pixels it is 256 bytes of RGBA, which shows as 0.0 MiB.
    write_file(root / "replacements" / kelvane_test::duck_name(kelvane_test::duck_upload_key(DUCK_TEXTURE_C16, 7, 4, 4)),
               solid_png(8, 8, 1, 2, 3));
    const Configured c = configure(root, 1, 0);
    ASSERT_EQ(c.result, 1) << c.message;
    // The preload line is checked in two pieces because the elapsed time between them differs from
    // run to run.
    EXPECT_NE(c.out.find("kelvane: texture pack: preloaded 1/1 images (0.0 MiB) in "), std::string::npos) << c.out;
    EXPECT_NE(c.out.find(" ms (complete); 0 over the 2048 MiB preload cap, 0 failed (0 worker errors); the rest "
                         "decode on demand\n"),
              std::string::npos)
        << c.out;
    EXPECT_NE(c.out.find("kelvane: texture pack '" + root.string() + "': 1 replacements, 0 ambiguous, 0 ignored\n"),
              std::string::npos)
        << c.out;
    EXPECT_EQ(diag().replacement_count, 1u);
}

// Tracking follows the folder: a reload of the same one keeps the single upload, while configuring
// another starts from zero.
TEST_F(SessionTest, ReloadOfTheSameFolderKeepsTrackingAndAnotherFolderStartsEmpty) {
    const fs::path root = dir.folder("pack");
    ASSERT_EQ(configure(root, 0, 1).result, 1);
    upload(640, 0, 8, 32, 1);
    ASSERT_EQ(duck_uploads(), 1u);
    // As in the fixture, the filler shows that a successful reload empties the message.
    char message[256] = "junk";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(gpu_hd_textures_reload(message, sizeof message), 1) << message;
    ::testing::internal::GetCapturedStdout();
    EXPECT_STREQ(message, "");
    EXPECT_EQ(duck_uploads(), 1u);
    ASSERT_EQ(configure(dir.folder("other"), 0, 1).result, 1);
    EXPECT_EQ(duck_uploads(), 0u);
}

TEST_F(SessionTest, ReloadCarriesTheHashesIniTrackingAndRestageList) {
    // The pattern is written without being reported, because no session exists yet. Its checksum
    // is needed first, to name the image in the pack.
    fill(0, 256, 16, 16, 5);
    // Collects the 256 words row by row, the order in which they are hashed to get the key for
    // this rectangle.
    std::vector<uint16_t> words;
    for (unsigned r = 0; r < 16; ++r)
        for (unsigned c = 0; c < 16; ++c) words.push_back(at(c, 256 + r));
    const uint32_t crc = hd_texture_crc32_words_le(words.data(), words.size());
    const fs::path root = dir.flat("flat", {kelvane_test::hd_key_name(crc, 0)});
    ASSERT_EQ(configure(root, 1, 0).result, 1);
    // Reports the rectangle filled earlier. Its words hash to the key of the pack's one image, and
    // the upload enters both the pack's tracking and the restage list.
    gpu_hd_textures_track_upload(0, 256, 16, 16);
    ASSERT_EQ(hd_uploads(), 1u);
    ASSERT_EQ(current()->restage_rects.size(), 1u);
    // Configuring the same folder again carries the tracking over just as a reload does: both
    // counts stay at 1 without a new report.
    ASSERT_EQ(configure(root, 1, 0).result, 1);
    EXPECT_EQ(hd_uploads(), 1u);
    EXPECT_EQ(current()->restage_rects.size(), 1u);
    // A session with both switches off carries nothing to its successor.
    ASSERT_EQ(configure(root, 0, 0).result, 1);
    ASSERT_EQ(configure(root, 1, 0).result, 1);
    EXPECT_EQ(hd_uploads(), 0u);
    EXPECT_EQ(current()->restage_rects.size(), 0u);
}

// Reload has no folder of its own to fall back on, so without a session it returns 0 and gives the
// reason.
TEST_F(SessionTest, ReloadWithoutASessionIsRefused) {
    char message[256] = "junk";
    EXPECT_EQ(gpu_hd_textures_reload(message, sizeof message), 0);
    EXPECT_STREQ(message, "No texture-pack session is active.");
}

// A 4-bit draw over a tracked upload leaves a dump waiting to be written.
void pending_dump(SessionTest* t) {
    (void)t;
    // The bounds are inclusive. Four 4-bit texels fit in a VRAM word, so texels 0 to 31 span the
    // full 8-word width of the 8 by 32 upload that the callers make first.
    const HdUvBounds b = {0, 0, 31, 31};
    gpu_hd_textures_observe_draw(10, 0, 480, &b, 0, 0);
}

// Moves on by one character after each match, so overlapping matches count: "aa" occurs twice in
// "aaa". An empty part matches at each position, which gives the text's length plus one.
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The session's dumps fail: a file stands in for their folder while a dump
// is written.
void fail_dumps(kelvane_test::HdPackFolder& dir, const fs::path& root) {
    fs::remove_all(root / "dumps");
    dir.file(fs::relative(root / "dumps", dir.path()).string(), "in the way");
    char message[256] = "";
    // Needs a live session with a dump pending, as pending_dump leaves it, or there would be
    // nothing to fail on. The blocking file stays in place, and callers remove it when they are
    // done.
    ASSERT_EQ(duck_texture_pack_flush_dumps(hd_session::g_hd.session->duck_pack, message, sizeof message), -1);
}

// The old session's failed flush is its own loss: reloading, switching
// replacements on or choosing another pack all go ahead, and the failure is
// reported once, when the old pack ends.
TEST_F(SessionTest, AFailedFlushOfTheOldSessionNeverRefusesTheNewOne) {
    struct Case {
        const char* name;
        int replacements;
        bool same_folder;
    };
    // The first two rows configure the old folder again, with replacements off and then on; the
    // third moves to a different folder.
    const Case cases[] = {{"reload", 0, true}, {"replacements on", 1, true}, {"another pack", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kelvane_test::HdPackFolder d;
        const fs::path root = d.folder("pack");
        ASSERT_EQ(configure(root, 0, 1).result, 1);
        upload(640, 0, 8, 32, 2);
        pending_dump(this);
        fail_dumps(d, root);
        // The flush has already failed by now. With the file gone, the new session can make its
        // dumps folder, so what is tested is the old failure and not a fresh one.
        fs::remove(root / "dumps");  // repaired
        const fs::path next = c.same_folder ? root : d.folder("next");
        ::testing::internal::CaptureStderr();
        const Configured got = configure(next, c.replacements, 1);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got.result, 1) << got.message;
        EXPECT_EQ(got.message, "");
        EXPECT_EQ(std::string(diag().root), next.string());
        // One line for the whole switch: the earlier failed flush and the end of the old pack must
        // not each print their own.
        EXPECT_EQ(count_of(err, "kelvane: texture dumps in "), 1u) << err;
        // The loss belongs to the old session, so the new one starts with an empty diagnostic.
        EXPECT_STREQ(diag().diagnostic, "");
        gpu_hd_textures_shutdown();
        fs::remove(root / "dumps");
    }
}

TEST_F(SessionTest, DiagnosticsWithoutASessionAreZeros) {
    GpuHdTexturesDiag d;
    // Fills the struct with a non-zero pattern, so a field that the call failed to write would
    // show up in the checks below.
    std::memset(&d, 0xAB, sizeof d);
    gpu_hd_textures_get_diag(&d);
    EXPECT_STREQ(d.root, "");
    EXPECT_STREQ(d.diagnostic, "");
    EXPECT_EQ(d.active + d.replacements + d.dump + d.format, 0u);
    EXPECT_EQ(d.draw_queries + d.matched_draws + d.ready_draws + d.applied_draws + d.decoded_bytes, 0u);
    // A null output pointer is accepted; the test passes if the call simply returns.
    gpu_hd_textures_get_diag(nullptr);
}

TEST_F(SessionTest, DiagnosticTextIsInternedForTheSession) {
    ASSERT_EQ(configure(dir.folder("pack"), 0, 1).result, 1);
    const GpuHdTexturesDiag a = diag(), b = diag();
    // Compares the pointers and not the characters: asking twice while the text is unchanged must
    // give the same stored string.
    EXPECT_EQ(a.diagnostic, b.diagnostic);
    // Sets the session's message directly, so the text changes without a real dump having to fail.
    current()->dump_message = "texture dump allocation failed";
    const GpuHdTexturesDiag c = diag();
    EXPECT_STREQ(c.diagnostic, "texture dump allocation failed");
    // The pointer handed out earlier must still read as the old empty text, so callers may keep it
    // while the session lives.
    EXPECT_STREQ(a.diagnostic, "");
    // Three queries have stored two strings, the empty one and the failure, because equal texts
    // share an entry.
    EXPECT_EQ(current()->diagnostic_texts.size(), 2u);
}

TEST_F(SessionTest, CountersComeFromTheSessionAndTheRenderer) {
    ASSERT_EQ(configure(dir.folder("pack"), 1, 0).result, 1);
    gpu_hd_textures_note_applied();
    gpu_hd_textures_note_applied();
    // The argument picks the counter: 0 adds an upload and 1 adds an eviction. One call with 0 and
    // two with 1 give the 1 and 2 expected below.
    gpu_hd_textures_note_gl_cache(0);
    gpu_hd_textures_note_gl_cache(1);
    gpu_hd_textures_note_gl_cache(1);
    const GpuHdTexturesDiag d = diag();
    EXPECT_EQ(d.applied_draws, 2u);
    EXPECT_EQ(d.gl_uploads, 1u);
    EXPECT_EQ(d.gl_evictions, 2u);
    EXPECT_EQ(d.replacements, 1u);
    EXPECT_EQ(d.dump, 0u);
    // A new session starts from zero.
    ASSERT_EQ(configure(dir.folder("pack"), 1, 0).result, 1);
    // The folder is the same, yet the counters restart; unlike the tracked uploads, they are not
    // carried over.
    EXPECT_EQ(diag().applied_draws, 0u);
}

TEST_F(SessionTest, DumpSwitchKeepsTrackingWithReplacementsOnAndResetsItWithout) {
    fill(0, 256, 16, 16, 9);
    const fs::path root = dir.flat("flat", {kelvane_test::hd_key_name(0x1, 0x2)});
    ASSERT_EQ(configure(root, 1, 0).result, 1);
    gpu_hd_textures_track_upload(0, 256, 16, 16);
    ASSERT_EQ(hd_uploads(), 1u);
    // With replacements on, the session is already tracking, so the dump switch must leave the
    // recorded upload alone in either direction.
    gpu_hd_textures_set_dump_enabled(1);
    EXPECT_EQ(hd_uploads(), 1u);
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1);
    EXPECT_EQ(diag().dump, 1u);
    gpu_hd_textures_set_dump_enabled(0);
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 0);
    // Replacements alone keep the renderer's mode on after dumping is switched off.
    EXPECT_EQ(gl_renderer_hd_texture_mode(), 1);

    ASSERT_EQ(configure(root, 0, 0).result, 1);
    ASSERT_EQ(hd_uploads(), 1u) << "carried over from the session with replacements on";
    EXPECT_EQ(gl_renderer_hd_texture_mode(), 0);
    // The quiet session still holds the carried upload, but it was not following VRAM, so
    // switching dumping on starts the tracking afresh and the count drops from 1 to 0.
    gpu_hd_textures_set_dump_enabled(1);
    EXPECT_EQ(hd_uploads(), 0u);
    EXPECT_EQ(gpu_hd_textures_active(), 1);
    EXPECT_EQ(gl_renderer_hd_texture_mode(), 1);
    gpu_hd_textures_set_dump_enabled(0);
    // Dumping was the one switch on, so turning it off makes the session inactive again without
    // removing it.
    EXPECT_EQ(gpu_hd_textures_active(), 0);
    EXPECT_EQ(gl_renderer_hd_texture_mode(), 0);
}

TEST_F(SessionTest, SwitchingDumpsOffWhenTheFlushFailsKeepsThemOnAndReportsIt) {
    const fs::path root = dir.folder("pack");
    ASSERT_EQ(configure(root, 0, 1).result, 1);
    upload(640, 0, 8, 32, 3);
    pending_dump(this);
    // A dump is pending and its folder is now a plain file, so the flush that switching off calls
    // for has to fail.
    fs::remove_all(root / "dumps");
    dir.file("pack/dumps", "in the way");
    gpu_hd_textures_set_dump_enabled(0);
    // The switch and the diagnostics disagree on purpose: the switch stays at 1 because the
    // request was not carried out, while the reported dump flag is 0 because of the failure.
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1);
    const GpuHdTexturesDiag d = diag();
    EXPECT_EQ(d.dump, 0u) << "dump_failed hides it";
    EXPECT_STRNE(d.diagnostic, "");
    // The failure must appear once in the diagnostic and not be joined in twice. An empty
    // dump_message would fail here too, since it matches a non-empty text more than once.
    EXPECT_EQ(count_of(d.diagnostic, current()->dump_message), 1u) << d.diagnostic;
    // Repaired: switching dumping on again clears the failure, and then off works.
    fs::remove(root / "dumps");
    gpu_hd_textures_set_dump_enabled(1);
    EXPECT_EQ(diag().dump, 1u);
    EXPECT_STREQ(diag().diagnostic, "");
    gpu_hd_textures_set_dump_enabled(0);
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 0);
    EXPECT_STREQ(diag().diagnostic, "");
}

// A Hashes.ini-layout image the preload cannot decode is named, with the
// reason, in the diagnostic and on stderr.
TEST_F(SessionTest, HashesIniPreloadFailuresReachTheDiagnosticAndStderr) {
    const std::string name = kelvane_test::hd_key_name(0x1234, 0x5678);
    // The name is a valid key but the content is plain text, so the pack accepts the file and the
    // failure comes later, at decoding.
    dir.file("flat/" + name, "not an image");
    const std::vector<uint8_t> good = solid_png(4, 4, 1, 2, 3);
    // A readable image under a neighbouring key sits beside the bad one; one failed preload must
    // not refuse the pack.
    dir.file("flat/" + kelvane_test::hd_key_name(0x1234, 0x5679), std::string(good.begin(), good.end()));
    ::testing::internal::CaptureStderr();
    const Configured got = configure(dir.path() / "flat", 1, 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(got.result, 1) << got.message;
    ASSERT_NE(current()->hd_pack, nullptr);
    const std::string note = "cannot preload " + name + ": texture image must be PNG or JPEG";
    EXPECT_NE(err.find("kelvane: texture pack: " + note + "\n"), std::string::npos) << err;
    // The same note goes to both places, and the diagnostic must hold it just once.
    EXPECT_EQ(count_of(diag().diagnostic, note), 1u) << diag().diagnostic;
}

// The shutdown line of a pack whose dumps failed has the program's prefix.
TEST_F(SessionTest, DumpsLostAtShutdownAreReportedWithThePrefix) {
    const fs::path root = dir.folder("pack");
    ASSERT_EQ(configure(root, 0, 1).result, 1);
    upload(640, 0, 8, 32, 2);
    pending_dump(this);
    // The file stays in the way through the shutdown, so the pending dump cannot be written then
    // either.
    fail_dumps(dir, root);
    ::testing::internal::CaptureStderr();
    gpu_hd_textures_shutdown();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The line has to come first on stderr, so the match is required at position 0.
    EXPECT_EQ(err.rfind("kelvane: texture dumps in " + (root / "dumps").string() + ": ", 0), 0u) << err;
    fs::remove(root / "dumps");
}

TEST_F(SessionTest, ShutdownTurnsTheModeOffAndCountsAGeneration) {
    ASSERT_EQ(configure(dir.folder("pack"), 1, 0).result, 1);
    EXPECT_EQ(gl_renderer_hd_texture_mode(), 1);
    // Read after configure, which raises the stamp itself, so the one step expected below belongs
    // to the shutdown.
    const uint64_t g = hd_session::g_hd_stamps.generation;
    gpu_hd_textures_shutdown();
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(gl_renderer_hd_texture_mode(), 0);
    EXPECT_EQ(hd_session::g_hd_stamps.generation, g + 1);
    // The query must also work with no session left, and answers 0.
    EXPECT_EQ(gpu_hd_textures_replacements_enabled(), 0);
}

}  // namespace
