// Two processes: psx-run saves a slot at frame 30 of a 60-frame run, a second
// psx-run loads it at start and runs 30 frames; picture, RAM and cycle count
// match, for every guest program, with and without the cache model. Slots
// belong to the program that saved them; dead writers' temporaries go. With
// the self-check on, a window opens and passes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/cdrom/hash.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using kelvane_test::guest_exe_path;
using kelvane_test::run_psx_run;

std::string line_with(const std::string& out, const std::string& prefix) {
    size_t at = out.find(prefix);
    if (at == std::string::npos) return "";
    const size_t end = out.find('\n', at);
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string cycles_of(const std::string& out) {
    const std::string l = line_with(out, "frames=");
    const size_t c = l.find("cycles=");
    return c == std::string::npos ? "" : l.substr(c, l.find(' ', c) - c);
}

TEST(PsxRunState, SlotSavedAtFrame30ContinuesInAnotherProcess) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string exe = guest_exe_path("gpu_demo");
    const auto first = run_psx_run({"--exe", exe, "--frames", "60", "--state-dir", dir, "--save-slot", "2",
                                    "--save-frame", "30", "--png", dir + "/straight.png"},
                                   dir, {}, {"PSX_"});
    ASSERT_EQ(0, first.exit_code) << first.err;
    EXPECT_NE(first.err.find("savestate: SAVED slot 2"), std::string::npos) << first.err;
    const auto second = run_psx_run({"--exe", exe, "--frames", "30", "--state-dir", dir, "--load-slot", "2", "--png",
                                     dir + "/loaded.png"},
                                    dir, {}, {"PSX_"});
    ASSERT_EQ(0, second.exit_code) << second.err;
    EXPECT_NE(second.err.find("savestate: LOADED slot 2"), std::string::npos) << second.err;
    EXPECT_EQ(line_with(first.out, "ram_crc="), line_with(second.out, "ram_crc="));
    EXPECT_NE("", line_with(first.out, "ram_crc="));
    EXPECT_EQ(cycles_of(first.out), cycles_of(second.out)) << first.out << second.out;
    const auto a = kelvane_test::read_file_bytes(dir + "/straight.png");
    const auto b = kelvane_test::read_file_bytes(dir + "/loaded.png");
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "pictures differ";
}

// The slot file's name for a side-loaded EXE: the entry address, then the
// first 16 digits of the EXE's digest.
std::string slot_name(const std::string& exe, int slot, const std::string& ext = "pst") {
    uint8_t sum[32] = {};
    EXPECT_EQ(0, psx_sha256_file(exe.c_str(), sum));
    char tail[32];
    std::snprintf(tail, sizeof tail, "_slot%02d.", slot);
    return "state_80010000_exe-" + Kelvane::sha256_hex(sum).substr(0, 16) + tail + ext;
}

// A slot the machine refuses fails the run, and stderr names why: the file is
// missing, or its header is of another kind.
TEST(PsxRunState, MissingSlotFailsTheRun) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::vector<std::string> load = {"--exe", guest_exe_path("gpu_demo"), "--frames", "3", "--state-dir", dir,
                                           "--load-slot", "4"};
    const auto r = run_psx_run(load, dir, {}, {"PSX_"});
    EXPECT_EQ(1, r.exit_code);
    const std::string slot = dir + "/" + slot_name(guest_exe_path("gpu_demo"), 4);
    EXPECT_NE(r.err.find("boot_state: reject \xE2\x80\x94 missing " + slot + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("savestate: LOAD FAILED slot 4 " + slot + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("psx-run: slot 4 was not loaded"), std::string::npos) << r.err;
    std::ofstream(slot, std::ios::binary) << std::string(64, '\0');
    const auto foreign = run_psx_run(load, dir, {}, {"PSX_"});
    EXPECT_EQ(1, foreign.exit_code);
    EXPECT_NE(foreign.err.find("boot_state: reject \xE2\x80\x94 magic=00000000(want 50535842)"), std::string::npos)
        << foreign.err;
    EXPECT_NE(foreign.err.find("psx-run: slot 4 was not loaded"), std::string::npos) << foreign.err;
    const auto bad = run_psx_run({"--exe", guest_exe_path("gpu_demo"), "--save-slot", "12"}, dir, {}, {"PSX_"});
    EXPECT_EQ(2, bad.exit_code);
    const auto half = run_psx_run({"--exe", guest_exe_path("gpu_demo"), "--save-slot", "1"}, dir, {}, {"PSX_"});
    EXPECT_EQ(2, half.exit_code);
    EXPECT_NE(half.err.find("--save-slot and --save-frame go together"), std::string::npos) << half.err;
}

// Two programs that load at one address each keep their own slot 3: the
// second's save replaces nothing of the first's, and each loads its own. A
// slot of earlier builds, named without the program, is still its program's
// and nobody else's. A slot that records another program is refused, for a
// load and for a save, and says why.
TEST(PsxRunState, TwoProgramsAtOneAddressKeepTheirOwnSlots) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string a = guest_exe_path("gpu_demo"), b = guest_exe_path("hello");
    const auto save = [&](const std::string& exe) {
        return run_psx_run({"--exe", exe, "--frames", "20", "--state-dir", dir, "--save-slot", "3", "--save-frame",
                            "10"},
                           dir, {}, {"PSX_"});
    };
    const auto load = [&](const std::string& exe) {
        return run_psx_run({"--exe", exe, "--frames", "10", "--state-dir", dir, "--load-slot", "3"}, dir, {},
                           {"PSX_"});
    };
    const auto saved_a = save(a);
    ASSERT_EQ(0, saved_a.exit_code) << saved_a.err;
    const auto state_a = kelvane_test::read_file_bytes(dir + "/" + slot_name(a, 3));
    ASSERT_FALSE(state_a.empty());
    const auto saved_b = save(b);
    ASSERT_EQ(0, saved_b.exit_code) << saved_b.err;
    EXPECT_NE(saved_b.err.find("savestate: SAVED slot 3 @ pc=0x"), std::string::npos) << saved_b.err;
    EXPECT_TRUE(state_a == kelvane_test::read_file_bytes(dir + "/" + slot_name(a, 3))) << "B's save replaced A's";
    for (const auto& [exe, straight] : {std::pair{a, &saved_a}, std::pair{b, &saved_b}}) {
        SCOPED_TRACE(exe);
        const auto loaded = load(exe);
        ASSERT_EQ(0, loaded.exit_code) << loaded.err;
        EXPECT_NE(loaded.err.find("savestate: LOADED slot 3"), std::string::npos) << loaded.err;
        EXPECT_EQ(line_with(straight->out, "ram_crc="), line_with(loaded.out, "ram_crc="));
    }

    // A's slot as earlier builds named it: A's still, B's never.
    namespace fs = std::filesystem;
    for (const char* ext : {"pst", "thumb", "owner"})
        fs::rename(dir + "/" + slot_name(a, 3, ext), dir + "/state_80010000_slot03." + ext);
    const auto old_a = load(a);
    EXPECT_EQ(0, old_a.exit_code) << old_a.err;
    EXPECT_NE(old_a.err.find("savestate: LOADED slot 3"), std::string::npos) << old_a.err;
    fs::remove(dir + "/" + slot_name(b, 3));
    const auto old_b = load(b);
    EXPECT_EQ(1, old_b.exit_code);
    EXPECT_NE(old_b.err.find("LOAD FAILED slot 3 " + dir + "/" + slot_name(b, 3)), std::string::npos) << old_b.err;
    const auto again_b = save(b);
    ASSERT_EQ(0, again_b.exit_code) << again_b.err;
    EXPECT_TRUE(state_a == kelvane_test::read_file_bytes(dir + "/state_80010000_slot03.pst"));

    // B's own slot name holding a record of A (two programs whose names agree).
    fs::copy_file(dir + "/state_80010000_slot03.owner", dir + "/" + slot_name(b, 3, "owner"),
                  fs::copy_options::overwrite_existing);
    const auto held = kelvane_test::read_file_bytes(dir + "/" + slot_name(b, 3));
    const auto refused = load(b);
    EXPECT_NE(0, refused.exit_code);
    EXPECT_NE(refused.err.find("savestate: slot 3 was saved by another program: it holds exe "), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find("LOADED slot 3"), std::string::npos) << refused.err;
    const auto kept = save(b);
    EXPECT_NE(0, kept.exit_code);
    EXPECT_NE(kept.err.find("savestate: SAVE FAILED slot 3: slot 3 was saved by another program"), std::string::npos)
        << kept.err;
    EXPECT_TRUE(held == kelvane_test::read_file_bytes(dir + "/" + slot_name(b, 3)));
}

// The id of a process that has ended.
pid_t dead_pid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// A run that only uses the state folder clears the temporaries that writers
// killed before their rename left there, of any slot and any program; a live
// writer's stay, and so do files that are no slot's.
TEST(PsxRunState, DeadWritersTemporariesGoWhenTheStateFolderIsFirstUsed) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string states = dir + "/states";
    std::filesystem::create_directories(states);
    const std::string dead = std::to_string(long(dead_pid())), live = std::to_string(long(getpid()));
    const std::vector<std::string> stale = {"state_80010000_exe-00112233445566ff_slot05.pst." + dead + ".tmp",
                                            "state_80010000_slot11.thumb." + dead + ".9.tmp"};
    const std::vector<std::string> kept = {"state_80010000_slot11.thumb." + live + ".tmp", "notes.txt." + dead + ".tmp"};
    for (const auto& n : stale) std::ofstream(states + "/" + n) << "x";
    for (const auto& n : kept) std::ofstream(states + "/" + n) << "x";
    const auto r = run_psx_run({"--exe", guest_exe_path("hello"), "--frames", "2", "--state-dir", states}, dir, {},
                               {"PSX_"});
    ASSERT_EQ(0, r.exit_code) << r.err;
    for (const auto& n : stale) EXPECT_FALSE(std::filesystem::exists(states + "/" + n)) << n;
    for (const auto& n : kept) EXPECT_TRUE(std::filesystem::exists(states + "/" + n)) << n;
}

// The lines the guest printed after the state was taken (or loaded).
std::vector<std::string> tty_after(const std::string& err, const std::string& mark) {
    std::vector<std::string> lines;
    const size_t at = err.find(mark);
    if (at == std::string::npos) return lines;
    for (size_t p = err.find('\n', at); p != std::string::npos && p + 1 < err.size();) {
        const size_t end = err.find('\n', p + 1);
        const std::string line = err.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1);
        if (line.rfind("tty: ", 0) == 0) lines.push_back(line);
        p = end;
    }
    return lines;
}

// Every guest program that runs to the save frame is saved at frame 5, and a
// new process loads the slot and runs on to frame 13: cycle count, RAM, VRAM
// and console lines are those of the run that never stopped. Frame 5 falls
// while the programs still set up (interrupts pending, pads polled, drive
// commands due), where the state's gaps show first.
void every_guest_resumes(const std::vector<std::string>& env) {
    const std::string dir = kelvane_test::test_out_dir();
    std::vector<std::string> guests;
    for (const auto& e : std::filesystem::directory_iterator(KELVANE_GUEST_DIR))
        if (e.path().extension() == ".exe") guests.push_back(e.path().stem().string());
    std::sort(guests.begin(), guests.end());
    ASSERT_GT(guests.size(), 40u);
    struct Pair {
        std::string name, dir;
        pid_t straight = -1, loaded = -1;
        kelvane_test::ToolRun a, b;
    };
    std::vector<Pair> pairs;
    for (const auto& g : guests) {
        Pair p;
        p.name = g;
        p.dir = dir + "/" + g;
        pairs.push_back(p);
    }
    const auto args = [](const Pair& p, bool load) {
        std::vector<std::string> v = {"--exe", guest_exe_path(p.name), "--state-dir", p.dir, "--vram-png",
                                      p.dir + (load ? "/loaded" : "/straight") + "/vram.png"};
        const std::vector<std::string> more =
            load ? std::vector<std::string>{"--frames", "8", "--load-slot", "1"}
                 : std::vector<std::string>{"--frames", "13", "--save-slot", "1", "--save-frame", "5"};
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    // A few at a time: each is a short run of its own.
    constexpr size_t k_at_once = 4;
    for (bool load : {false, true}) {
        for (size_t first = 0; first < pairs.size(); first += k_at_once) {
            const size_t last = std::min(pairs.size(), first + k_at_once);
            for (size_t i = first; i < last; ++i) {
                Pair& p = pairs[i];
                if (load && (p.a.exit_code != 0 || p.a.err.find("savestate: SAVED slot 1") == std::string::npos))
                    continue;
                const std::string run_dir = p.dir + (load ? "/loaded" : "/straight");
                std::filesystem::create_directories(run_dir);
                (load ? p.loaded : p.straight) = kelvane_test::start_tool_in("psx-run", args(p, load), run_dir, env,
                                                                             {"PSX_"});
            }
            for (size_t i = first; i < last; ++i) {
                Pair& p = pairs[i];
                const pid_t pid = load ? p.loaded : p.straight;
                if (pid > 0) (load ? p.b : p.a) = kelvane_test::finish_program(pid, p.dir + (load ? "/loaded" : "/straight"));
            }
        }
    }
    size_t compared = 0;
    for (const Pair& p : pairs) {
        if (p.loaded < 0) continue;  // the program ends before frame 5: nothing to save
        SCOPED_TRACE(p.name);
        ++compared;
        ASSERT_EQ(0, p.b.exit_code) << p.b.err;
        EXPECT_EQ(cycles_of(p.a.out), cycles_of(p.b.out));
        EXPECT_NE("", line_with(p.a.out, "ram_crc="));
        EXPECT_EQ(line_with(p.a.out, "ram_crc="), line_with(p.b.out, "ram_crc="));
        EXPECT_TRUE(kelvane_test::read_file_bytes(p.dir + "/straight/vram.png") ==
                    kelvane_test::read_file_bytes(p.dir + "/loaded/vram.png"))
            << "VRAM differs";
        EXPECT_EQ(tty_after(p.a.err, "savestate: SAVED slot 1"), tty_after(p.b.err, "savestate: LOADED slot 1"));
    }
    EXPECT_GT(compared, 30u);
}

TEST(PsxRunState, EveryGuestResumesInANewProcessAsTheRunThatNeverStopped) { every_guest_resumes({}); }

TEST(PsxRunState, EveryGuestResumesTheSameWithoutTheCacheModel) { every_guest_resumes({"PSX_ICACHE=0"}); }

// Past frame 900 the first window opens and passes; its span is short to keep
// the run brief.
TEST(PsxRunState, SelfcheckWindowPassesPastFrame900) {
    const std::string dir = kelvane_test::test_out_dir();
    const auto r = run_psx_run({"--exe", guest_exe_path("vblank_irq"), "--frames", "1000"}, dir,
                               {"PSX_RB_SELFCHECK=1", "PSX_RB_SELFCHECK_SPAN=8", "PSX_RB_SELFCHECK_PRIME=1"}, {"PSX_"});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(r.err.find("kelvane: selfcheck enabled interval=600 span=8"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kelvane: selfcheck win#1 PASS warm-resim(#2vs#3) 8/8"), std::string::npos) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("FAIL")) << r.err;
}

}  // namespace
