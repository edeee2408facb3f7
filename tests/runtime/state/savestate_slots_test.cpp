// Save-state slots: names, requests at safe points, the save deferral, status,
// a failed save that keeps the previous file, the legacy migration, and a save
// taken mid-run that a freshly powered-on machine continues identically.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/netplay/mod_netplay.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/host/file_write.h"
#include "runtime/core/timing/irq.h"
#include "runtime/state/savestate_owner.h"
#include "tests/runtime/state/state_machine_support.h"
#include "tests/support/power_on.h"

namespace {

using namespace state_test;
namespace fs = std::filesystem;

// The result is true when the file opened, all the bytes were taken and the close succeeded. The
// close comes first in the last expression, so the file is closed after a short write too, and an
// error that shows up when buffered bytes are flushed still counts.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The id of a process that has ended.
pid_t dead_pid() {
    // The child leaves through _exit, so it runs no exit handlers and flushes none of the test's
    // buffered output a second time. The wait is needed as well: until its parent collects it, an
    // ended process keeps its id and still looks alive to a probe with kill.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// The entry address appears in the slot names as eight hex digits, 80010000.
constexpr uint32_t k_entry = 0x80010000u;
// A content digest is 64 lower-case hex digits. ContentScopeRules derives its refused forms from
// this one, and SlotNamesCarryTheProgram expects its first 16 digits in a name.
const std::string k_digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The save-state settings live outside the fixture and outlast a test, so each test starts
// unconfigured and the scopes and the title block are put back at the end. The owner is not among
// the settings reset by name here: a test that sets one clears it before it returns.
class Slots : public ::testing::Test {
protected:
    void SetUp() override {
        savestate_unconfigure_for_test();
        dir_ = kelvane_test::test_out_dir();
    }
    void TearDown() override {
        savestate_set_disc_scope(0);
        savestate_set_content_scope(nullptr);
        savestate_set_title_blocked(0);
        savestate_unconfigure_for_test();
    }
    std::string path(int slot) {
        char buf[700];
        return savestate_slot_path(slot, buf, sizeof buf) ? std::string(buf) : std::string("<none>");
    }
    std::string dir_;
};

// A name is built from the folder, the entry address, the disc, the content digest and a two-digit
// slot, in that order. Disc 0 and a null digest leave their parts out, and slots 0 to 11 are the
// valid range, so 12 and -1 give no path.
TEST_F(Slots, FileNames) {
    struct Case {
        const char* what;
        const char* root;  // relative to the test folder; "" for none
        const char* token;
        int disc;
        const char* digest;
        int slot;
        std::string want;  // relative to the test folder
    };
    const Case cases[] = {
        {"plain", "states", "scph1001", 0, nullptr, 3, "states/scph1001/state_80010000_slot03.pst"},
        {"disc 2", "states", "openbios", 2, nullptr, 3, "states/openbios/state_80010000_disc2_slot03.pst"},
        {"disc and mods", "states", "scph1001", 2, k_digest.c_str(), 11,
         "states/scph1001/state_80010000_disc2_mods_" + k_digest + "_slot11.pst"},
        {"no token", "flat", "", 0, nullptr, 0, "flat/state_80010000_slot00.pst"},
        {"trailing separators", "trail//", "", 1, nullptr, 0, "trail/state_80010000_disc1_slot00.pst"},
        {"slot 12", "states", "scph1001", 0, nullptr, 12, "<none>"},
        {"slot -1", "states", "scph1001", 0, nullptr, -1, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both scopes are set again in each round, so nothing from the case before can slip into
        // the next name.
        savestate_unconfigure_for_test();
        savestate_set_disc_scope(c.disc);
        savestate_set_content_scope(c.digest);
        savestate_configure((dir_ + "/" + c.root).c_str(), k_bios, k_entry, c.token, 0);
        // A refusal is compared as it stands; putting the test folder in front of it would make it
        // look like a path.
        const std::string want = c.want == "<none>" ? c.want : dir_ + "/" + c.want;
        EXPECT_EQ(want, path(c.slot));
        // Configuring creates the state folder by itself, before any save, and does so in the
        // cases whose slot is refused too.
        EXPECT_TRUE(fs::is_directory(savestate_dir()));
    }
    savestate_unconfigure_for_test();
    savestate_configure("", k_bios, k_entry, "scph1001", 0);
    // The last case left disc 0 and no digest behind, so the name holds just the entry address and
    // the slot.
    EXPECT_EQ("state_80010000_slot05.pst", path(5));
    // A path of 600 characters or more is refused.
    savestate_unconfigure_for_test();
    savestate_set_content_scope(k_digest.c_str());
    // The folder comes to 511 characters: dir_, one separator and 510 - dir_.size() letters, which
    // needs dir_ to be no longer than 510. With the digest, a separator and the 95-character file
    // name make 607, which is refused. Without it the file name has 25 characters and the path
    // 537, which is accepted.
    savestate_configure((dir_ + "/" + std::string(510 - dir_.size(), 'd')).c_str(), k_bios, k_entry, "", 0);
    EXPECT_EQ(511u, std::strlen(savestate_dir()));
    EXPECT_EQ("<none>", path(0));
    savestate_set_content_scope(nullptr);
    EXPECT_NE("<none>", path(0));
}

TEST_F(Slots, ContentScopeRules) {
    savestate_configure((dir_ + "/s").c_str(), k_bios, k_entry, "scph1001", 0);
    const struct {
        const char* digest;
        int valid;
    } cases[] = {{nullptr, 1},
                 {"", 1},
                 {k_digest.c_str(), 1},
                 {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde", 0},
                 {"0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", 0},
                 {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0", 0}};
    // The three refused digests have 63 digits, upper-case letters and 65 digits: length and
    // letter case both count, and nothing is trimmed or folded to make a digest fit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digest ? c.digest : "(null)");
        EXPECT_EQ(c.valid, savestate_set_content_scope(c.digest));
        // An invalid digest leaves the slot without a path. Falling back to the name without the
        // mods part would mix states of different content.
        EXPECT_EQ(c.valid ? path(1) : std::string("<none>"), path(1));
    }
    // A queued save is cancelled by the change to an invalid scope, and new
    // requests are refused.
    savestate_set_content_scope(nullptr);
    ASSERT_EQ(1, savestate_request_save(2));
    EXPECT_EQ(1, savestate_pending());
    testing::internal::CaptureStderr();
    // The change of scope drops the queued save at once, without waiting for a poll, and reports
    // it through the save-failed flag so that whoever asked for it learns that no file will come.
    savestate_set_content_scope("XYZ");
    EXPECT_EQ(0, savestate_pending());
    EXPECT_EQ(1, savestate_take_save_failed());
    EXPECT_EQ(0, savestate_request_save(2));
    EXPECT_EQ(0, savestate_request_load(2));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("savestate: Save states require a verified content plan\n"));
    savestate_set_content_scope(nullptr);
    // The scope was made valid again just before, so the refusal that follows can come from the
    // title block alone.
    savestate_set_title_blocked(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, savestate_request_save(2));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("savestate: Save states are unavailable in this game mode\n"));
    // A title profile session without save states refuses both ways.
    savestate_set_title_blocked(0);
    // The value initialisation leaves the other fields zero, so the profile claims nothing beyond
    // its id and version.
    PSXModNetplayProfile profile{};
    profile.plugin_id = "test.sim";
    profile.version = "1";
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&profile));
    ASSERT_EQ(1, psx_mod_netplay_set_active(1));
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, savestate_request_save(2));
    EXPECT_EQ(0, savestate_request_load(2));
    // The profile has to be gone before the last request below, which succeeds because the netplay
    // session was the one thing still refusing it.
    Kelvane::mod_netplay_reset_for_test();
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "savestate: Save states are unavailable in this netplay mode\n"));
    EXPECT_EQ(1, savestate_request_save(2));
}

TEST_F(Slots, RequestsAndStatus) {
    testing::internal::CaptureStderr();
    // SetUp left the module unconfigured, so a request with a valid slot number is refused for
    // that reason.
    EXPECT_EQ(0, savestate_request_save(0));
    EXPECT_EQ("savestate: not configured\n", testing::internal::GetCapturedStderr());
    savestate_configure((dir_ + "/s").c_str(), k_bios, k_entry, "scph1001", 0);
    EXPECT_EQ(0, savestate_request_save(12));
    EXPECT_EQ(0, savestate_request_load(-1));
    // Requests with a slot out of range leave nothing queued behind them.
    EXPECT_EQ(0, savestate_pending());
    EXPECT_EQ(1, savestate_request_save(11));
    char json[256];
    ASSERT_GT(savestate_status_json(json, sizeof json), 0);
    // The text is a run of members without braces, ready to be placed inside an object. The
    // generation is still 0 because no operation has finished, and the wait is "boundary" with 0
    // polls because no safe point has been reached since the request.
    EXPECT_STREQ(
        "\"generation\":0,\"pending\":1,\"last_ok\":0,\"last_op\":\"save\",\"last_slot\":11,\"polls\":0,\"wait\":"
        "\"boundary\"",
        json);
    // A load is accepted while the save is still queued. The status then describes the newer
    // request, with operation 1 for a load, and pending stays 1: it is a flag, not a count of the
    // queued requests.
    EXPECT_EQ(1, savestate_request_load(4));
    SavestateStatus st{};
    savestate_get_status(&st);
    EXPECT_EQ(1, st.pending);
    EXPECT_EQ(1, st.last_op);
    EXPECT_EQ(4, st.last_slot);
    // Ten bytes cannot hold the text, and the call answers 0 instead of handing out a cut-off
    // piece.
    EXPECT_EQ(0, savestate_status_json(json, 10));
}

// The time is in milliseconds. Tests set it by hand, so the two-second wait takes no real time and
// its edge can be hit exactly.
double s_fake_now = 0;
double fake_clock() { return s_fake_now; }

// No acceptable resume PC: the save waits two seconds, then fails, and the
// load queued behind it runs in that same poll.
TEST_F(Slots, SaveWithoutResumePcFailsAfterTwoSeconds) {
    savestate_configure((dir_ + "/s").c_str(), k_bios, k_entry, "scph1001", 0);
    savestate_set_clock_for_test(fake_clock);
    s_fake_now = 1000;
    CPUState cpu{};
    // The test means something only while neither interrupt PC can be resumed. If one of them
    // became acceptable, the save would have no reason to wait.
    ASSERT_EQ(0, savestate_pc_acceptable(psx_compiled_irq_resume_pc()));
    ASSERT_EQ(0, savestate_pc_acceptable(psx_last_irq_check_pc()));
    ASSERT_EQ(1, savestate_request_save(1));
    ASSERT_EQ(1, savestate_request_load(7));  // an empty slot
    testing::internal::CaptureStderr();
    // The request and this first poll both see 1000. At 2999 the wait has lasted 1999 ms and the
    // save is still pending; at 3000 it has lasted the full 2000 ms and fails, so the limit itself
    // counts as expired.
    savestate_poll(&cpu, 0);
    s_fake_now = 2999;
    savestate_poll(&cpu, 0);
    EXPECT_EQ(1, savestate_pending());
    char json[256];
    savestate_status_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"polls\":2,\"wait\":\"resume_pc\""), std::string::npos) << json;
    s_fake_now = 3000;
    savestate_poll(&cpu, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, savestate_pending());
    EXPECT_EQ(1, savestate_take_save_failed());
    EXPECT_EQ(1, savestate_take_load_failed());
    EXPECT_EQ(0u, savestate_last_save_pc());
    SavestateStatus st{};
    savestate_get_status(&st);
    // The failed save and the failed load each count as a finished operation, which makes two. The
    // other status fields describe the load, since it ran last.
    EXPECT_EQ(2u, st.generation);
    EXPECT_EQ(0, st.last_ok);
    EXPECT_EQ(1, st.last_op);
    EXPECT_NE(err.find("savestate: deferring slot 1 — no safe resume PC"), std::string::npos) << err;
    // Equal first and last positions mean that the text occurs once, although more than one poll
    // deferred the save.
    EXPECT_EQ(err.find("deferring slot 1"), err.rfind("deferring slot 1")) << "the deferral is noted once";
    EXPECT_NE(err.find("savestate: SAVE FAILED slot 1 — no safe resume PC"), std::string::npos) << err;
    EXPECT_NE(err.find("savestate: LOAD FAILED slot 7 " + path(7)), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(path(1)));
}

TEST_F(Slots, PcRules) {
    // The refused values are null, an address that is not a multiple of four, and the processor's
    // exception vectors in RAM and in ROM. Resuming at a vector would enter a handler with no
    // exception behind it.
    const struct {
        uint32_t pc;
        int ok;
    } cases[] = {{0, 0}, {0x80010002u, 0}, {0x80000000u, 0}, {0x80000080u, 0}, {0xBFC00180u, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.ok, savestate_pc_acceptable(c.pc)) << std::hex << c.pc;
}

// Shared by the guest-run tests below.
struct SaveAt {
    uint64_t frame;
    int slot;
};
// The frame number starts again with each call of run_frames, so the request is made at most once
// in a run. A second run needs a frame number counted from its own start.
void request_at(uint64_t frame, void* user) {
    auto* s = static_cast<SaveAt*>(user);
    if (frame == s->frame) {
        EXPECT_EQ(1, savestate_request_save(s->slot));
    }
}

struct RunCase {
    const char* program;
};
// Gives the test framework a readable parameter in its messages in place of a dump of the
// pointer's bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.program; }

// Takes the set-up and tear-down of Slots and adds the guest program as a parameter, so the same
// proof runs for each program listed at the instantiation.
class SlotRun : public Slots, public ::testing::WithParamInterface<RunCase> {};

// The proof: a save at frame 30 loaded into a freshly powered-on
// machine and run to frame 60 matches the run that went on.
TEST_P(SlotRun, SaveLoadIntoFreshMachineContinuesIdentically) {
    const char* program = GetParam().program;
    CPUState cpu{};
    const uint32_t entry = boot_guest(&cpu, program);
    ASSERT_NE(0u, entry);
    savestate_configure((dir_ + "/s").c_str(), k_bios, entry, "scph1001", 0);
    SaveAt at{30, 2};
    // The save is requested at frame 30 and the machine goes on to 60. Taking the save must not
    // disturb the run, because this same run is the reference for the comparison.
    ASSERT_EQ(60u, run_frames(&cpu, 60, request_at, &at));
    ASSERT_EQ(0, savestate_pending());
    ASSERT_EQ(0, savestate_take_save_failed());
    ASSERT_TRUE(savestate_slot_exists(2));
    EXPECT_NE(0u, savestate_last_save_pc());
    const Outcome straight = outcome(cpu);

    // The power-on resets the machine but not the slot settings, so slot 2 still leads to the same
    // file. The same program is booted again because a state belongs to its entry address, and the
    // load is queued before the first frame runs.
    kelvane_test::power_on_all();
    CPUState fresh{};
    ASSERT_EQ(entry, boot_guest(&fresh, program));
    ASSERT_EQ(1, savestate_request_load(2));
    // The state stands at frame 30, so 30 more frames reach the same point as the 60 of the
    // straight run.
    ASSERT_EQ(30u, run_frames(&fresh, 30));
    EXPECT_EQ(1, savestate_take_load_completed());
    // The drive's waits run as saved: shortened, they would part the two runs.
    EXPECT_EQ(0, cdrom_savestate_boost_vblanks_remaining());
    const Outcome loaded = outcome(fresh);
    // The digests name the part of the machine that differs, which is far more useful in a failure
    // than the RAM checksum or the cycle count alone.
    EXPECT_EQ("", digest_diff(straight.digests, loaded.digests));
    EXPECT_EQ(straight.ram_crc, loaded.ram_crc);
    EXPECT_EQ(straight.cycles, loaded.cycles);
    EXPECT_TRUE(straight.picture == loaded.picture) << "display differs";

    uint32_t thumb[SAVESTATE_THUMB_W * SAVESTATE_THUMB_H];
    EXPECT_EQ(1, savestate_read_thumb(2, thumb, SAVESTATE_THUMB_W, SAVESTATE_THUMB_H));
    // The pixels are 32 bits wide with the alpha in the top byte, and the picture is stored
    // opaque.
    EXPECT_EQ(0xFF000000u, thumb[0] & 0xFF000000u);
    // A request for 64 by 96 is refused; the picture is not scaled or cropped to fit.
    EXPECT_EQ(0, savestate_read_thumb(2, thumb, 64, 96));
    char reason[128];
    EXPECT_EQ(1, savestate_slot_compatible(2, reason, sizeof reason)) << reason;
    // Slot 3 was never saved, so the reason is a missing file and not a state that does not match.
    EXPECT_EQ(0, savestate_slot_compatible(3, reason, sizeof reason));
    EXPECT_STREQ("missing", reason);
}

// A saved slot's picture carries its state's size and CRC: a picture beside
// another state (a save stopped between the two renames, or a state written
// on its own) is not the slot's, whatever the files' times. A picture of
// earlier builds, with no such mark, is still paired by time.
TEST_F(Slots, APictureWrittenApartFromItsStateIsNotTheSlots) {
    CPUState cpu{};
    const uint32_t entry = boot_guest(&cpu, "gpu_demo");
    ASSERT_NE(0u, entry);
    savestate_configure((dir_ + "/s").c_str(), k_bios, entry, "scph1001", 0);
    SaveAt at{5, 1};
    ASSERT_EQ(10u, run_frames(&cpu, 10, request_at, &at));
    ASSERT_TRUE(savestate_slot_exists(1));
    char state[512];
    ASSERT_EQ(1, savestate_slot_path(1, state, sizeof state));
    std::string thumb = state;
    // Swaps the last three letters, "pst", for the picture's extension. The rest of the name is
    // shared, and that is how the two files of a slot find each other.
    thumb.replace(thumb.size() - 3, 3, "thumb");
    uint32_t pixels[SAVESTATE_THUMB_W * SAVESTATE_THUMB_H];
    EXPECT_EQ(1, savestate_read_thumb(1, pixels, SAVESTATE_THUMB_W, SAVESTATE_THUMB_H));
    const std::vector<uint8_t> saved = kelvane_test::read_file_bytes(state);
    const std::vector<uint8_t> picture = kelvane_test::read_file_bytes(thumb);
    // A 12-byte header, four bytes for each pixel and the 16-byte mark at the end. The mark has to
    // come last, because the unmarked picture below is made by cutting those 16 bytes off.
    ASSERT_EQ(picture.size(), 12u + 4 * SAVESTATE_THUMB_W * SAVESTATE_THUMB_H + 16);

    // Dates the picture relative to its state and leaves its access time alone. The state's time
    // is read afresh on each call, since each case writes the state again.
    auto set_times = [&](int64_t thumb_after_state) {
        struct stat s {};
        ASSERT_EQ(0, ::stat(state, &s));
        const struct timespec times[2] = {{0, UTIME_OMIT}, {s.st_mtim.tv_sec + thumb_after_state, s.st_mtim.tv_nsec}};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, thumb.c_str(), times, 0));
    };
    std::vector<uint8_t> other = saved;
    // One changed byte keeps the size as it was, so it must be the CRC that tells this state from
    // the one in the picture's mark.
    other.back() ^= 0x5A;
    const std::vector<uint8_t> unmarked(picture.begin(), picture.end() - 16);
    // The cases refer to the byte vectors above without copying them, so those must stay alive and
    // unchanged until the loop ends.
    struct Case {
        const char* what;
        const std::vector<uint8_t>& state;
        const std::vector<uint8_t>& picture;
        int64_t thumb_after_state;  // seconds
        int read;
    };
    // A marked picture is judged by its mark alone: 60 seconds apart is accepted, while the same
    // time beside another state is not. For an unmarked one a second's delay is tolerated, as the
    // two files of one save are written one after the other, but a minute either way is not.
    const Case cases[] = {
        {"the pair as saved, whatever the times", saved, picture, 60, 1},
        {"the picture beside another state of the same time", other, picture, 0, 0},
        {"an unmarked picture with the state's time", saved, unmarked, 0, 1},
        {"an unmarked picture written just after the state", saved, unmarked, 1, 1},
        {"an unmarked picture well newer than its state", saved, unmarked, 60, 0},
        {"an unmarked picture older than its state", saved, unmarked, -60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_bytes(state, c.state));
        ASSERT_TRUE(write_bytes(thumb, c.picture));
        // The times are set after both files are written, because writing would replace them.
        set_times(c.thumb_after_state);
        EXPECT_EQ(c.read, savestate_read_thumb(1, pixels, SAVESTATE_THUMB_W, SAVESTATE_THUMB_H));
    }
    ASSERT_EQ(0, std::remove(state));
    EXPECT_EQ(0, savestate_read_thumb(1, pixels, SAVESTATE_THUMB_W, SAVESTATE_THUMB_H)) << "no state, no picture";
}

// A save or load of a slot clears the temporaries its files were left with
// by a writer that was killed; one of a live process stays.
TEST_F(Slots, ASlotsTemporariesOfADeadWriterAreSweptOnSaveAndLoad) {
    CPUState cpu{};
    const uint32_t entry = boot_guest(&cpu, "gpu_demo");
    ASSERT_NE(0u, entry);
    savestate_configure((dir_ + "/s").c_str(), k_bios, entry, "scph1001", 0);
    char state[512];
    ASSERT_EQ(1, savestate_slot_path(0, state, sizeof state));
    std::string thumb = state;
    thumb.replace(thumb.size() - 3, 3, "thumb");
    const pid_t dead = dead_pid();
    // The parent of the test process stays alive throughout the test, which gives a live writer
    // other than the test itself.
    const std::string live = std::to_string(long(getppid()));
    // The names cover the state and the picture, with the process id alone and with a further
    // number after it.
    const std::vector<std::string> stale = {std::string(state) + "." + std::to_string(dead) + ".tmp",
                                            thumb + "." + std::to_string(dead) + ".tmp",
                                            thumb + "." + std::to_string(dead) + ".77.tmp"};
    const std::string kept = std::string(state) + "." + live + ".tmp";
    for (const std::string& f : stale) ASSERT_TRUE(write_bytes(f, {1, 2, 3}));
    ASSERT_TRUE(write_bytes(kept, {1}));
    SaveAt at{2, 0};
    // The save is requested at frame 2, and the frames after it leave time for it to reach a safe
    // point and finish.
    ASSERT_EQ(4u, run_frames(&cpu, 4, request_at, &at));
    ASSERT_TRUE(savestate_slot_exists(0));
    for (const std::string& f : stale) EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::exists(kept));

    // The sweep after the save has already passed, so this new file can be cleared only by the
    // load.
    const std::string again = std::string(state) + "." + std::to_string(dead) + ".tmp";
    ASSERT_TRUE(write_bytes(again, {1}));
    ASSERT_EQ(1, savestate_request_load(0));
    ASSERT_EQ(3u, run_frames(&cpu, 3));
    EXPECT_FALSE(fs::exists(again));
    EXPECT_TRUE(fs::exists(kept));
    fs::remove(kept);
}

// The program's name becomes the end of the test's name, so it must be unique in the list and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, SlotRun,
                         ::testing::Values(RunCase{"gpu_demo"},  // GP0 drawing, GPUSTAT and I_STAT polling
                                           RunCase{"vblank_irq"}),  // VBlank taken by its own handler
                         [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.program); });

TEST_F(Slots, FailedSaveKeepsThePreviousFile) {
    CPUState cpu{};
    const uint32_t entry = boot_guest(&cpu, "gpu_demo");
    ASSERT_NE(0u, entry);
    savestate_configure((dir_ + "/s").c_str(), k_bios, entry, "", 0);
    SaveAt at{2, 0};
    ASSERT_EQ(4u, run_frames(&cpu, 4, request_at, &at));
    const std::vector<uint8_t> first = kelvane_test::read_file_bytes(path(0));
    ASSERT_FALSE(first.empty());
    // The writer's temporary name is taken by a folder: the write fails.
    const fs::path blocker = psx::atomic_write_temp_path(path(0));
    // The entry inside keeps the folder from being empty, so a plain remove of the temporary name
    // cannot clear the way for the writer.
    fs::create_directories(blocker / "x");
    testing::internal::CaptureStderr();
    // Frame numbers start again in the next run, so 1 means its own early frame; the old value
    // would still fall within the three frames, but later.
    at.frame = 1;
    ASSERT_EQ(3u, run_frames(&cpu, 3, request_at, &at));
    const std::string err = testing::internal::GetCapturedStderr();
    // The line carries the writer's own reason.
    EXPECT_NE(err.find("savestate: SAVE FAILED slot 0"), std::string::npos) << err;
    // "File exists" is the system's text for a name that is taken when a file must be newly
    // created, so the message carries the system's error through to the user.
    EXPECT_NE(err.find(" -> " + path(0) + " (temporary write failed: File exists)\n"), std::string::npos) << err;
    EXPECT_EQ(1, savestate_take_save_failed());
    EXPECT_TRUE(first == kelvane_test::read_file_bytes(path(0)));
    fs::remove_all(blocker);
}

// A loaded state whose PC cannot be resumed is undone from the backup.
TEST_F(Slots, UnresumablePcIsRolledBack) {
    CPUState cpu{};
    const uint32_t entry = boot_guest(&cpu, "gpu_demo");
    ASSERT_NE(0u, entry);
    savestate_configure((dir_ + "/s").c_str(), k_bios, entry, "", 0);
    ASSERT_EQ(2u, run_frames(&cpu, 2));
    CPUState bad = cpu;
    // The rest of the state is valid, so it is read and applied before its PC is found to be an
    // exception vector. That is what makes a rollback necessary.
    bad.pc = 0x80000080u;
    uint8_t* buf = nullptr;
    size_t len = 0;
    ASSERT_EQ(1, boot_state_save_buffer(&bad, k_bios, entry, &buf, &len));
    ASSERT_EQ(1, savestate_write_slot(5, buf, len));
    // The buffer belongs to the caller once the state is built, and it came from the C allocator.
    std::free(buf);
    // The live machine moves on past the saved state. Without these frames the two would be nearly
    // the same and a missing rollback could go unseen.
    ASSERT_EQ(2u, run_frames(&cpu, 2));
    std::vector<uint8_t> ignored = save_raw(&cpu, entry);
    const Outcome before = outcome(cpu);
    const CPUState cpu_before = cpu;
    ASSERT_EQ(1, savestate_request_load(5));
    testing::internal::CaptureStderr();
    // Polls directly instead of running frames, so the load and its rollback are all that can
    // change the machine between the two outcomes.
    savestate_poll(&cpu, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("savestate: LOAD FAILED slot 5 — resume pc=0x80000080 (null/undispatchable)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(1, savestate_take_load_failed());
    EXPECT_EQ(0, std::memcmp(&cpu_before, &cpu, sizeof cpu));
    const Outcome after = outcome(cpu);
    EXPECT_EQ("", digest_diff(before.digests, after.digests));
    EXPECT_EQ(before.ram_crc, after.ram_crc);
}

TEST_F(Slots, LegacyFilesMoveOnce) {
    const std::string root = dir_ + "/legacy";
    fs::create_directories(root);
    // Writes just a 36-byte header. The migration needs no more than that: the BIOS id at offset 8
    // decides which folder a file goes to.
    auto put = [&](const std::string& name, uint32_t bios) {
        std::vector<uint8_t> head(36, 0);
        put32(head.data(), BOOT_STATE_MAGIC);
        put32(head.data() + 4, 9);
        put32(head.data() + 8, bios);
        std::FILE* f = std::fopen((root + "/" + name).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(head.data(), 1, head.size(), f);
        std::fclose(f);
    };
    // This id equals the last argument of savestate_configure below, which sends the file to
    // openbios. The files with the other id go to the folder of the current token.
    put("state_80010000_slot00.pst", 0xB105);  // the built-in BIOS
    put("state_1_slot01.pst", 0x5CF1);
    put("state_80010000_slot2.pst", 0xB105);  // not a slot name: stays
    fs::create_directories(root + "/scph1001");
    put("scph1001/state_ABC_slot03.pst", 0x5CF1);
    put("state_ABC_slot03.pst", 0x5CF1);  // its name is taken there: skipped
    testing::internal::CaptureStderr();
    savestate_configure(root.c_str(), k_bios, k_entry, "scph1001", 0xB105);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(root + "/openbios/state_80010000_slot00.pst"));
    EXPECT_TRUE(fs::exists(root + "/scph1001/state_1_slot01.pst"));
    EXPECT_TRUE(fs::exists(root + "/state_80010000_slot2.pst"));
    EXPECT_TRUE(fs::exists(root + "/state_ABC_slot03.pst"));
    // The two moved files are slot 00 and slot 01. The one skipped is state_ABC, whose target
    // exists; the name with a one-digit slot is no slot name and is counted in neither number.
    EXPECT_EQ("kelvane-pst-bios-isolated-v1\nmoved=2\nskipped=1\n",
              std::string(reinterpret_cast<const char*>(kelvane_test::read_file_bytes(root + "/.pst_bios_isolated").data()),
                          kelvane_test::read_file_bytes(root + "/.pst_bios_isolated").size()));
    EXPECT_NE(err.find("kelvane: savestate BIOS isolate — migrated 2 legacy .pst (skipped 1) under " + root + "\n"),
              std::string::npos)
        << err;
    // Later starts find the marker and move nothing.
    put("state_80010000_slot04.pst", 0xB105);
    savestate_configure(root.c_str(), k_bios, k_entry, "scph1001", 0xB105);
    EXPECT_TRUE(fs::exists(root + "/state_80010000_slot04.pst"));
    EXPECT_EQ(root + "/scph1001", std::string(savestate_dir()));
}

TEST_F(Slots, PerDiscNoticeCountsUnscopedFiles) {
    const std::string root = dir_ + "/disc";
    fs::create_directories(root + "/scph1001");
    // The marker is put there beforehand, so the migration does not run and the notice is all that
    // is tested.
    std::fclose(std::fopen((root + "/.pst_bios_isolated").c_str(), "wb"));
    // Two of the names have no disc part and are counted; the third already names disc 1, which
    // gives the 2 in the message.
    for (const char* n : {"state_80010000_slot00.pst", "state_80010000_slot01.pst", "state_80010000_disc1_slot00.pst"})
        std::fclose(std::fopen((root + "/scph1001/" + n).c_str(), "wb"));
    savestate_set_disc_scope(1);
    testing::internal::CaptureStderr();
    savestate_configure(root.c_str(), k_bios, k_entry, "scph1001", 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("kelvane: 2 savestate(s) in " + root +
                                                          "/scph1001 predate per-disc naming"),
              std::string::npos);
}

// The first 16 digits of the digest of `text`.
std::string digest16(const std::string& text) {
    uint8_t sum[32];
    psx_sha256_compute(text.data(), text.size(), sum);
    // Sixteen hex digits stand for the first 8 of the 32 bytes.
    return Kelvane::sha256_hex(sum).substr(0, 16);
}

// Programs that enter at one address keep their slots apart: the name
// carries the program.
TEST_F(Slots, SlotNamesCarryTheProgram) {
    // An exe or disc owner already carries a digest, so its first 16 digits are used directly. The
    // text after "game:" is hashed, which keeps slashes and spaces out of the file name, and an
    // unknown kind is hashed in the same way under "_id-".
    const struct {
        std::string owner, part;
    } cases[] = {
        {"exe:" + k_digest, "_exe-0123456789abcdef"},
        {"disc:" + k_digest, "_disc-0123456789abcdef"},
        {"game:brightmoor", "_game-" + digest16("brightmoor")},
        {"game:a/../b c", "_game-" + digest16("a/../b c")},  // any id, never a path
        {"Odd:x", "_id-" + digest16("x")},
        {"", ""},  // no program known: the names of earlier builds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        savestate_unconfigure_for_test();
        savestate_set_disc_scope(2);
        savestate_configure((dir_ + "/n").c_str(), k_bios, k_entry, "", 0);
        // The owner takes effect after configuring and changes the name at once; its part stands
        // between the entry address and the disc.
        savestate_set_owner(c.owner.c_str());
        EXPECT_EQ(dir_ + "/n/state_80010000" + c.part + "_disc2_slot03.pst", path(3));
    }
    savestate_set_owner("");
}

// A state saved under the name of earlier builds stays the slot of the program
// its owner file names (of every program when it names none) until that
// program saves the slot again: then its own old files go, while the old
// files of another program, or of none, stay as they are. A state under a
// program's own name that another program recorded is never replaced.
TEST_F(Slots, StatesOfEarlierNamesStayTheirProgramsSlots) {
    CPUState cpu{};
    const uint32_t entry = boot_guest(&cpu, "gpu_demo");
    ASSERT_NE(0u, entry);
    const std::string root = dir_ + "/old";
    fs::create_directories(root);
    const std::string a = "exe:" + k_digest, b = "exe:" + std::string(64, 'b');
    char stem[64];
    auto old_name = [&](int slot, const char* ext) {
        std::snprintf(stem, sizeof stem, "/state_%08X_slot%02d.", entry, slot);
        return root + stem + ext;
    };
    const std::vector<uint8_t> old_state = {9, 9, 9};
    // Slot 0 will name program a as its owner, slot 1 program b, and slot 2 gets no owner file,
    // which gives one slot for each of the three rules.
    for (int slot : {0, 1, 2}) ASSERT_TRUE(write_bytes(old_name(slot, "pst"), old_state));
    ASSERT_TRUE(write_bytes(old_name(0, "owner"), std::vector<uint8_t>(a.begin(), a.end())));
    ASSERT_TRUE(write_bytes(old_name(1, "owner"), std::vector<uint8_t>(b.begin(), b.end())));
    savestate_configure(root.c_str(), k_bios, entry, "", 0);

    savestate_set_owner(a.c_str());
    EXPECT_EQ(old_name(0, "pst"), path(0)) << "its own state of earlier builds";
    EXPECT_NE(old_name(1, "pst"), path(1)) << "another program's";
    EXPECT_EQ(0, savestate_slot_exists(1));
    EXPECT_EQ(old_name(2, "pst"), path(2)) << "a state that names no program";
    savestate_set_owner(b.c_str());
    EXPECT_EQ(0, savestate_slot_exists(0));
    EXPECT_EQ(old_name(1, "pst"), path(1));
    EXPECT_EQ(1, savestate_slot_exists(2));

    // A program's own name that records another program.
    savestate_set_owner(a.c_str());
    // Slot 5 has no file under an earlier name, so the path is the program's own new name. It is
    // asked for before the files are written there.
    const std::string own5 = path(5);
    std::string owner5 = own5;
    owner5.replace(owner5.size() - 3, 3, "owner");
    ASSERT_TRUE(write_bytes(own5, old_state));
    ASSERT_TRUE(write_bytes(owner5, std::vector<uint8_t>(b.begin(), b.end())));

    // The slots to save, in order. Slot 5 comes last so that the reason read at the end is the one
    // for its refusal.
    struct Saves {
        int slots[4] = {0, 1, 2, 5};
        int next = 0;
    } saves;
    ASSERT_EQ(8u, run_frames(&cpu, 8,
                             [](uint64_t frame, void* user) {
                                 auto* s = static_cast<Saves*>(user);
                                 // One save is queued at a time: the next waits until the one
                                 // before is no longer pending, so no request takes the place of
                                 // another.
                                 if (frame >= 2 && s->next < 4 && !savestate_pending())
                                     savestate_request_save(s->slots[s->next++]);
                             },
                             &saves));
    ASSERT_EQ(4, saves.next);
    ASSERT_EQ(0, savestate_pending());
    for (int slot : {0, 1, 2}) {
        SCOPED_TRACE(slot);
        // Once program a has saved a slot, its own name leads to the new file, even where an older
        // file still lies beside it.
        EXPECT_NE(old_name(slot, "pst"), path(slot));
        EXPECT_EQ(1, savestate_slot_exists(slot));
    }
    EXPECT_FALSE(fs::exists(old_name(0, "pst"))) << "its own old state is the one replaced";
    EXPECT_FALSE(fs::exists(old_name(0, "owner")));
    EXPECT_EQ(old_state, kelvane_test::read_file_bytes(old_name(1, "pst")));
    EXPECT_EQ(old_state, kelvane_test::read_file_bytes(old_name(2, "pst")));
    EXPECT_EQ(old_state, kelvane_test::read_file_bytes(own5)) << "another program's state replaced";
    EXPECT_NE(std::string(savestate_last_reason()).find("slot 5 was saved by another program"), std::string::npos)
        << savestate_last_reason();
    // Program b never saved slot 1 again, so its old state is still found although a has saved the
    // same slot number.
    savestate_set_owner(b.c_str());
    EXPECT_EQ(old_name(1, "pst"), path(1)) << "still the other program's slot";
    savestate_set_owner("");
}

// The first use of the state folder clears the temporaries of any slot whose
// writer is gone (a slot that is never saved again keeps none); a live
// writer's, and files that are not slots', stay.
TEST_F(Slots, FirstUseOfTheFolderSweepsDeadWritersTemporaries) {
    const std::string root = dir_ + "/sweep";
    fs::create_directories(root);
    const std::string dead = std::to_string(long(dead_pid()));
    const std::string live = std::to_string(long(getppid()));
    const std::vector<std::string> stale = {
        "state_80010000_exe-0123456789abcdef_slot07.thumb." + dead + ".tmp",
        "state_80010000_slot02.pst." + dead + ".41.tmp",
        "state_80010000_disc2_slot09.hdres.tmp." + dead + ".3",  // the form of earlier builds
        "state_1234ABCD_game-00ff00ff00ff00ff_slot11.owner." + dead + ".tmp",
    };
    // A live writer's temporary, a dead writer's temporary for a memory card, a finished state,
    // and a name that merely begins like a slot's.
    const std::vector<std::string> kept = {
        "state_80010000_slot02.pst." + live + ".tmp",
        "card1.mcd." + dead + ".tmp",
        "state_80010000_slot02.pst",
        "state_80010000_slot03.pst.notes",
    };
    for (const auto& n : stale) ASSERT_TRUE(write_bytes(root + "/" + n, {1}));
    for (const auto& n : kept) ASSERT_TRUE(write_bytes(root + "/" + n, {1}));
    // Configuring alone does the sweep; no slot is saved or loaded here.
    savestate_configure(root.c_str(), k_bios, k_entry, "", 0);
    for (const auto& n : stale) EXPECT_FALSE(fs::exists(root + "/" + n)) << n;
    for (const auto& n : kept) EXPECT_TRUE(fs::exists(root + "/" + n)) << n;
    // Under a BIOS sub-folder the same.
    fs::create_directories(root + "/scph1001");
    ASSERT_TRUE(write_bytes(root + "/scph1001/" + stale[0], {1}));
    // Without this the next configuration would not count as a first use of the folder.
    savestate_unconfigure_for_test();
    savestate_configure(root.c_str(), k_bios, k_entry, "scph1001", 0);
    EXPECT_FALSE(fs::exists(root + "/scph1001/" + stale[0]));
}

}  // namespace
