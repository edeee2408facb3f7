// The boot ROM as a user meets it through psx-run: discs booted from the reset
// vector in each image format, SYSTEM.CNF spellings, broken discs that end
// with one line, and side-loaded programs that use its kernel.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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

ToolRun run_tool(const std::vector<std::string>& args, const std::string& dir) { return run_psx_run(args, dir); }

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string rom_path() { return std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin"; }

enum class Format { Iso, BinCue, Chd };

// Writes the files as a disc image of the format; returns the path to give psx-run.
std::string write_disc(const std::string& dir, const std::vector<IsoFile>& files, Format format) {
    const auto sectors = build_iso_sectors(files, "KELVANE");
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
