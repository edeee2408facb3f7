// The boot ROM as a user meets it through psx-run: discs booted from the reset
// vector in each image format, SYSTEM.CNF spellings, broken discs that end
// with one line, and side-loaded programs that use its kernel.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/chd_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

extern char** environ;

namespace {

using namespace kelvane_test;

// Switches of the test's own environment stay out of the runs.
ToolRun run_tool(const std::vector<std::string>& args, const std::string& dir) {
    return run_psx_run(args, dir, {}, {"PSX_HOLD_PADS"});
}
ToolRun run_tool_env(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& env) {
    return run_psx_run(args, dir, env, {"PSX_HOLD_PADS"});
}

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string rom_path() { return std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin"; }

enum class Format { Iso, BinCue, Chd };

// Writes the sectors as a disc image of the format; returns the path to give psx-run.
std::string write_sectors(const std::string& dir, const std::vector<std::vector<uint8_t>>& sectors, Format format) {
    switch (format) {
        case Format::Iso: {
            const std::string path = dir + "/disc.iso";
            EXPECT_TRUE(write_cooked_image(path, sectors));
            return path;
        }
        case Format::BinCue: {
            EXPECT_TRUE(write_raw_image(dir + "/disc.bin", sectors));
            EXPECT_TRUE(write_text(dir + "/disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
            return dir + "/disc.cue";
        }
        case Format::Chd: {
            ChdTrackSpec track;
            for (uint32_t i = 0; i < sectors.size(); ++i) track.sectors.push_back(make_raw_sector(i, sectors[i]));
            const std::string path = dir + "/disc.chd";
            EXPECT_TRUE(write_chd(path, {track}, ChdWriteOptions{}));
            return path;
        }
    }
    return std::string();
}

// Writes the files as a disc image of the format.
std::string write_disc(const std::string& dir, const std::vector<IsoFile>& files, Format format) {
    return write_sectors(dir, build_iso_sectors(files, "KELVANE"), format);
}

std::vector<uint8_t> guest(const std::string& name) { return read_file_bytes(guest_exe_path(name)); }

TEST(BootRom, ImageIsExactlyTheRomSize) {
    const auto rom = read_file_bytes(rom_path());
    ASSERT_EQ(rom.size(), 524288u);
    // The reset vector holds code, not zeros.
    EXPECT_NE(rom[0] | rom[1] | rom[2] | rom[3], 0);
}

// A disc whose boot file sits in a subfolder boots to the picture the
// side-loaded program shows, in every image format.
TEST(BootRom, DiscBootShowsTheSideLoadedPictureInEveryFormat) {
    const std::string dir = test_out_dir();
    const std::string ref_png = dir + "/ref.png";
    const ToolRun ref = run_tool({"--exe", guest_exe_path("hello"), "--frames", "20", "--png", ref_png}, dir);
    ASSERT_EQ(ref.exit_code, 0) << ref.err;
    const std::string ref_bytes = slurp(ref_png);

    const std::vector<IsoFile> files = {
        {"SYSTEM.CNF", bytes_of("BOOT = cdrom:\\BIN\\DEMO.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n")},
        {"BIN/DEMO.EXE", guest("hello")},
        {"README.TXT", bytes_of("hello")},
    };
    const struct {
        Format format;
        const char* name;
    } formats[] = {{Format::Iso, "ISO"}, {Format::BinCue, "BIN/CUE"}, {Format::Chd, "CHD"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        const std::string disc = write_disc(dir, files, f.format);
        const std::string png = dir + "/disc.png";
        const ToolRun r = run_tool({"--bios", rom_path(), "--disc", disc, "--frames", "60", "--png", png}, dir);
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        EXPECT_NE(r.err.find("tty: Kelvane boot ROM 1.0\n"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("boot: reached the EXE entry 0x"), std::string::npos) << r.out;
        EXPECT_EQ(slurp(png), ref_bytes);
    }
}

// SYSTEM.CNF in the spellings discs use, and a disc without one.
TEST(BootRom, BootLineSpellingsAndPsxExeFallback) {
    const std::string dir = test_out_dir();
    const struct {
        const char* cnf;  // null: no SYSTEM.CNF
        const char* exe_path;
    } cases[] = {
        {"BOOT = cdrom:\\SLUS_000.01;1\r\n", "SLUS_000.01"},
        {"BOOT=cdrom:SLUS_000.01;1\n", "SLUS_000.01"},
        {"boot\t=\tcdrom0:\\game\\main.exe;1\r\nSTACK=801FFF00\r\n", "GAME/MAIN.EXE"},
        {"TCB = 4\r\nBOOT = cdrom:\\A\\B\\C.EXE\r\n", "A/B/C.EXE"},
        {"BOOT = cdrom:/slus_000.01;1 \r\n", "SLUS_000.01"},
        {nullptr, "PSX.EXE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cnf ? c.cnf : "(no SYSTEM.CNF)");
        std::vector<IsoFile> files = {{c.exe_path, guest("hello")}};
        if (c.cnf) files.push_back({"SYSTEM.CNF", bytes_of(c.cnf)});
        const std::string disc = write_disc(dir, files, Format::Iso);
        const ToolRun r = run_tool({"--disc", disc, "--frames", "30"}, dir);
        EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    }
}

std::vector<uint8_t> exe_with(uint32_t load, uint32_t text_size, uint32_t pc, const char* magic = "PS-X EXE") {
    std::vector<uint8_t> exe = guest("hello");
    std::memcpy(exe.data(), magic, 8);
    std::memcpy(exe.data() + 0x10, &pc, 4);
    std::memcpy(exe.data() + 0x18, &load, 4);
    std::memcpy(exe.data() + 0x1C, &text_size, 4);
    return exe;
}

// Each broken disc ends with exit 1 and its own line within a few frames.
TEST(BootRom, BrokenDiscsEndWithOneLine) {
    const std::string dir = test_out_dir();
    const std::vector<uint8_t> good = guest("hello");
    const uint32_t size = uint32_t(good.size() - 2048);
    const struct {
        const char* name;
        std::vector<IsoFile> files;
        const char* line;
    } cases[] = {
        {"boot file missing", {{"SYSTEM.CNF", bytes_of("BOOT = cdrom:\\NONE.EXE;1\r\n")}},
         "boot file NONE.EXE not found on the disc"},
        {"no PSX.EXE", {{"OTHER.EXE", good}}, "boot file PSX.EXE not found on the disc"},
        {"BOOT line without a device", {{"SYSTEM.CNF", bytes_of("BOOT = \\GAME.EXE;1\r\n")}, {"GAME.EXE", good}},
         "bad BOOT line in SYSTEM.CNF"},
        {"no BOOT line", {{"SYSTEM.CNF", bytes_of("TCB = 4\r\n")}}, "SYSTEM.CNF has no BOOT line"},
        {"bad magic", {{"PSX.EXE", exe_with(0x80010000, size, 0x80010000, "NOT AEXE")}}, "is not a PS-X EXE (bad magic)"},
        {"text outside RAM", {{"PSX.EXE", exe_with(0x80300000, size, 0x80300000)}}, "loads outside RAM"},
        {"entry outside RAM", {{"PSX.EXE", exe_with(0x80010000, size, 0xBFC00000)}}, "loads outside RAM"},
        {"truncated boot file", {{"PSX.EXE", exe_with(0x80010000, size + 8192, 0x80010000)}}, "is truncated"},
        {"header only", {{"PSX.EXE", std::vector<uint8_t>(100, 0)}}, "is truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string disc = write_disc(dir, c.files, Format::Iso);
        const ToolRun r = run_tool({"--disc", disc, "--frames", "600"}, dir);
        EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
        EXPECT_NE(r.err.find(std::string("tty: boot ROM: ") ), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("FATAL: BREAK"), std::string::npos) << r.err;
    }
}

// An image without a volume descriptor.
TEST(BootRom, ImageWithoutVolumeDescriptorEndsWithOneLine) {
    const std::string dir = test_out_dir();
    std::vector<std::vector<uint8_t>> sectors(40, std::vector<uint8_t>(2048, 0x11));
    ASSERT_TRUE(write_cooked_image(dir + "/blank.iso", sectors));
    const ToolRun r = run_tool({"--disc", dir + "/blank.iso", "--frames", "600"}, dir);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("tty: boot ROM: no ISO 9660 volume descriptor on the disc\n"), std::string::npos) << r.err;
}

}  // namespace

namespace {

const struct {
    Format format;
    const char* name;
} k_all_formats[] = {{Format::Iso, "ISO"}, {Format::BinCue, "BIN/CUE"}, {Format::Chd, "CHD"}};

std::vector<IsoFile> boot_files(const std::string& program) {
    return {{"SYSTEM.CNF", bytes_of("BOOT = cdrom:\\BIN\\DEMO.EXE;1\r\n")}, {"BIN/DEMO.EXE", guest(program)}};
}

// Programs that lean on the ROM's kernel (the pad buffer, queued interrupt
// entries) show from a disc the picture they show side-loaded.
TEST(BootRom, KernelProgramsShowTheSidePictureFromADisc) {
    const std::string dir = test_out_dir();
    for (const char* program : {"kernel_pad_wait", "kernel_int_queue"}) {
        SCOPED_TRACE(program);
        const std::string ref_png = dir + "/ref.png";
        const ToolRun ref = run_tool({"--exe", guest_exe_path(program), "--frames", "60", "--png", ref_png}, dir);
        ASSERT_EQ(ref.exit_code, 0) << ref.err;
        const std::string ref_bytes = slurp(ref_png);
        for (const auto& f : k_all_formats) {
            SCOPED_TRACE(f.name);
            const std::string disc = write_disc(dir, boot_files(program), f.format);
            const std::string png = dir + "/disc.png";
            const ToolRun r = run_tool({"--disc", disc, "--frames", "120", "--png", png}, dir);
            ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
            EXPECT_EQ(slurp(png), ref_bytes);
        }
    }
}

// A program that waits until no button is held starts once a held button is
// let go, and never while it stays held.
TEST(BootRom, PadWaitStartsOnceTheHeldButtonIsLetGo) {
    const std::string dir = test_out_dir();
    const std::string ref_png = dir + "/ref.png";
    const ToolRun ref = run_tool({"--exe", guest_exe_path("kernel_pad_wait"), "--frames", "60", "--png", ref_png}, dir);
    ASSERT_EQ(ref.exit_code, 0) << ref.err;
    const std::string ref_bytes = slurp(ref_png);
    const std::string disc = write_disc(dir, boot_files("kernel_pad_wait"), Format::BinCue);
    // From the disc the hold outlasts the boot, so the program meets it.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string hold_frames;
    } boots[] = {{"side-loaded", {"--exe", guest_exe_path("kernel_pad_wait"), "--frames", "60"}, "8"},
                 {"from the disc", {"--disc", disc, "--frames", "150"}, "60"}};
    for (const auto& b : boots) {
        SCOPED_TRACE(b.name);
        const std::string png = dir + "/held.png";
        std::vector<std::string> args = b.args;
        args.insert(args.end(), {"--png", png});
        const ToolRun let_go = run_tool_env(args, dir, {"PSX_HOLD_PADS=bfff", "PSX_HOLD_PADS_FRAMES=" + b.hold_frames});
        ASSERT_EQ(let_go.exit_code, 0) << let_go.err << let_go.out;
        EXPECT_NE(let_go.out.find("kelvane: PSX_HOLD_PADS 1 port(s) for " + b.hold_frames + " frame(s)\n"),
                  std::string::npos)
            << let_go.out;
        EXPECT_EQ(slurp(png), ref_bytes);

        std::remove(png.c_str());
        const ToolRun held = run_tool_env(args, dir, {"PSX_HOLD_PADS=bfff"});
        EXPECT_EQ(held.exit_code, 0) << held.err << held.out;
        EXPECT_NE(slurp(png), ref_bytes) << "drew with a button held";
    }
}

uint32_t le32_at(const std::vector<uint8_t>& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// A disc image cut short ends with the truncated-image line that names what
// lies past its end, not with what the zeros after it look like.
TEST(BootRom, TruncatedImagesSayTheyAreTruncated) {
    const std::string dir = test_out_dir();
    const struct {
        const char* name;
        std::vector<IsoFile> files;
        uint32_t pad;
        // Sectors kept, from the volume's sectors and the files' first sectors.
        uint32_t (*keep)(const std::vector<std::vector<uint8_t>>& sectors, const std::vector<uint32_t>& lbas);
        const char* line;
        const char* not_line;  // what the zeros would have said
    } cases[] = {
        {"cut before the volume descriptor", boot_files("hello"), 0,
         [](const auto&, const auto&) { return 12u; },
         "truncated image: the disc ends before the volume descriptor (sector 16)",
         "no ISO 9660 volume descriptor"},
        {"cut inside the root directory", boot_files("hello"), 0,
         [](const auto& s, const auto&) { return le32_at(s[16], 156 + 2); },
         "truncated image: the disc ends before a directory (sector 18)", "not found on the disc"},
        {"cut inside SYSTEM.CNF", boot_files("hello"), 0, [](const auto&, const auto& l) { return l[0]; },
         "truncated image: the disc ends before SYSTEM.CNF (sector", "SYSTEM.CNF has no BOOT line"},
        {"cut inside the boot file of a longer volume", {{"PSX.EXE", guest("hello")}}, 300,
         [](const auto&, const auto& l) { return l[0] + 1; },
         "truncated image: the disc ends by sector 74, short of its volume's", "boot: reached the EXE entry"},
        {"cut seconds before the boot file", {{"AAA.DAT", std::vector<uint8_t>(300 * 2048, 0x5A)}, {"PSX.EXE", guest("hello")}},
         0, [](const auto&, const auto& l) { return l[1] - 80; }, "truncated image: the disc ends before PSX.EXE (sector",
         "not a PS-X EXE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> lbas;
        auto sectors = build_iso_sectors(c.files, "KELVANE", c.pad, &lbas);
        const uint32_t keep = c.keep(sectors, lbas);
        ASSERT_LT(keep, sectors.size());
        sectors.resize(keep);
        for (const auto& f : k_all_formats) {
            SCOPED_TRACE(f.name);
            const std::string disc = write_sectors(dir, sectors, f.format);
            const ToolRun r = run_tool({"--disc", disc, "--frames", "600"}, dir);
            EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
            EXPECT_NE(r.err.find(std::string("tty: boot ROM: ") + c.line), std::string::npos) << r.err;
            EXPECT_EQ((r.err + r.out).find(c.not_line), std::string::npos) << r.err << r.out;
            EXPECT_NE(r.err.find("FATAL: BREAK"), std::string::npos) << r.err;
        }
    }
}

// The drive as the machine is switched on: no disc, the lid open, a drive that
// never answers. Each ends with its own line, and a whole disc boots as before.
TEST(BootRom, DriveStatesEndWithTheirOwnLine) {
    const std::string dir = test_out_dir();
    const std::string disc = write_disc(dir, boot_files("hello"), Format::BinCue);
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {"no disc", {"--drive", "empty"}, "tty: boot ROM: no disc in the drive\n"},
        {"lid open", {"--drive", "open", "--disc", disc}, "tty: boot ROM: the drive lid is open\n"},
        {"silent drive", {"--drive", "silent", "--disc", disc}, "tty: boot ROM: the CD-ROM drive did not answer (Init)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frames", "600"});
        const ToolRun r = run_tool(args, dir);
        EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("FATAL: BREAK"), std::string::npos) << r.err;
    }
    const ToolRun whole = run_tool({"--disc", disc, "--frames", "60"}, dir);
    EXPECT_EQ(whole.exit_code, 0) << whole.err << whole.out;
}

// A header that gives 0 as the stack base starts on 0x801FFFF0, side-loaded and
// from a disc through the ROM's loader, and its first call works.
TEST(BootRom, ProgramWithoutAStackGetsTheKernelsStack) {
    const std::string dir = test_out_dir();
    const ToolRun side = run_tool({"--exe", guest_exe_path("exe_stack_zero"), "--frames", "5"}, dir);
    EXPECT_EQ(side.exit_code, 0) << side.err << side.out;
    EXPECT_NE(side.err.find("tty: stack 801ffff0 twice 21 = 42\n"), std::string::npos) << side.err;
    const std::string disc = write_disc(dir, boot_files("exe_stack_zero"), Format::Iso);
    const ToolRun booted = run_tool({"--disc", disc, "--frames", "60"}, dir);
    EXPECT_EQ(booted.exit_code, 0) << booted.err << booted.out;
    EXPECT_NE(booted.err.find("tty: stack 801ffff0 twice 21 = 42\n"), std::string::npos) << booted.err;
}

// A program written as SDK-built ones are (start-up without a stack of its
// own, BSS cleared, its interrupt handler installed with B0:19, VBlank
// polled) runs to its end and prints what it saw.
TEST(BootRom, SdkStyleProgramRunsToItsEnd) {
    const std::string dir = test_out_dir();
    const ToolRun r = run_tool({"--exe", guest_exe_path("sdk_vblank"), "--frames", "60"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_NE(r.err.find("tty: sdk: entered with sp 801ffff0, bss cleared\n"
                         "tty: sdk: 30 vblanks, handler on its own stack: yes, other lines: 0\n"
                         "tty: sdk: [   42] [42   ] [-0042] [+7] [ 7] [005]\n"
                         "tty: sdk: [beef] [0xbeef] [0000BEEF] [10] [010] [4000000000]\n"
                         "tty: sdk: [text] [    ab] [ab    ] [ab] [Z] [%]\n"
                         "tty: sdk: [3 ]\n"
                         "tty: sdk: done\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("no kernel function"), std::string::npos) << r.err;
}

// A BREAK reaches the kernel: with no handler of the program's there is one
// line naming it, then the stop; a handler the program installed resumes.
TEST(BootRom, BreakGoesThroughTheKernel) {
    const std::string dir = test_out_dir();
    const ToolRun plain = run_tool({"--exe", guest_exe_path("run_break"), "--frames", "3"}, dir);
    EXPECT_EQ(plain.exit_code, 1);
    EXPECT_NE(plain.err.find("tty: kernel: exception 9 (breakpoint) at 0x80010004, BD 0\n"), std::string::npos)
        << plain.err;
    EXPECT_NE(plain.err.find("FATAL: BREAK"), std::string::npos) << plain.err;
    const ToolRun handled = run_tool({"--exe", guest_exe_path("kernel_break_entry"), "--frames", "3"}, dir);
    EXPECT_EQ(handled.exit_code, 0) << handled.err;
    EXPECT_EQ(handled.err.find("kernel: exception"), std::string::npos) << handled.err;
}

// The default entry names what happened by the processor's name for it, with
// EPC, the branch-delay flag and, for an address error, the address refused.
TEST(BootRom, TheDefaultExceptionLineNamesTheExceptionWithItsRegisters) {
    const std::string dir = test_out_dir();
    const struct {
        const char* program;
        const char* line;
    } cases[] = {
        {"kernel_default_adel",
         "tty: kernel: exception 4 (address error on load) at 0x80010008, BD 0, BadVaddr 0x80100001\n"},
        {"kernel_default_ri_slot", "tty: kernel: exception 10 (reserved instruction) at 0x80010004, BD 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const ToolRun r = run_tool({"--exe", guest_exe_path(c.program), "--frames", "3"}, dir);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    }
}

// A program that reads its pad through B0:15's word and B0:16 sees exactly
// the buttons held through the input layer, and nothing while the pad idles.
TEST(BootRom, TheOutdatedPadCallsGiveTheButtonsHeld) {
    const std::string dir = test_out_dir();
    const struct {
        const char* held;  // PSX_HOLD_PADS; null: the pads idle
        const char* line;
    } cases[] = {
        {nullptr, "pad word 00000000 buttons 00000000\n"},
        {"bfff", "pad word 00004000 buttons 00004000\n"},          // pad 1 Cross
        {"ffef", "pad word 00000010 buttons 00000010\n"},          // pad 1 Up
        {"7ff6", "pad word 00008009 buttons 00008009\n"},          // Square, Select and Start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held ? c.held : "idle");
        std::vector<std::string> env;
        if (c.held) env.push_back(std::string("PSX_HOLD_PADS=") + c.held);
        const ToolRun r = kelvane_test::run_psx_run({"--exe", guest_exe_path("kernel_pad_outdated"), "--frames", "5"},
                                                    dir, env, {"PSX_HOLD_PADS"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const size_t at = r.err.rfind("tty: pad word ");
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(at + 5, r.err.find('\n', at) - at - 4), c.line) << r.err;
        // Never a bit nobody held, not even before the first VBlank.
        EXPECT_EQ(r.err.find("tty: pad word ffff"), std::string::npos) << r.err;
    }
}

}  // namespace
