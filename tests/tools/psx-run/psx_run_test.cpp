// The headless runner as a user runs it: a child process on guest programs,
// checked by exit code, its closing line and the pictures it writes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

#include "tests/support/stb_png_reader.h"

// Starts psx-run as a child process with many argument lists and judges it by what it leaves
// behind: exit code, both output streams and PNG files. Tests pass arguments through run_tool and
// get a ToolRun; parse_final turns the last line of standard output into numbers, and its absence
// is how tests recognise a run that was stopped. Pictures go through load_png into Picture and are
// compared with kept images or probed at single pixels. Text printed by the guest is looked for on
// standard error behind "tty: ". Several tests run one program with and without --idle-skip and
// compare the two results.
extern char** environ;

namespace {

using kelvane_test::guest_exe_path;
using kelvane_test::test_out_dir;

using kelvane_test::slurp;
using kelvane_test::ToolRun;

ToolRun run_tool(const std::vector<std::string>& args, const std::string& dir) {
    return kelvane_test::run_psx_run(args, dir);
}

// Trailing newlines are dropped first, or the last line of "a\nb\n" would be empty instead of "b".
// Text without a newline comes back whole, and empty text stays empty.
std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

struct Picture {
    int w = 0, h = 0;
    // Three bytes a pixel, row after row from the top, with no padding between rows.
    std::vector<uint8_t> rgb;
    // A zero width marks a picture that could not be loaded.
    bool ok() const { return w > 0; }
    // No bounds check: x and y must lie inside the picture. At width 320, pixel (1,2) is number
    // 641 and starts at byte 1923.
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
};

Picture load_png(const std::string& path) {
    Picture p;
    int n = 0;
    // The last argument asks for three channels whatever the file holds, which is what the stride
    // of 3 in Picture relies on; n receives the file's own channel count and is not used.
    unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
    if (!data) {
        // Both sizes go back to zero so that ok() reports the failure whatever the decoder had
        // stored in them.
        p.w = p.h = 0;
        return p;
    }
    // The pixels are copied out before the decoder's buffer is freed, so the Picture owns its own
    // bytes.
    p.rgb.assign(data, data + size_t(p.w) * size_t(p.h) * 3);
    stbi_image_free(data);
    return p;
}


std::string expected_image(const std::string& name) {
    return std::string(KELVANE_SOURCE_DIR) + "/tests/tools/psx-run/data/" + name;
}

// Compares two pictures pixel for pixel; reports the first difference.
::testing::AssertionResult same_picture(const Picture& got, const Picture& want) {
    // A missing picture has no pixels, so this must come before at() is called. It also keeps two
    // failed loads from passing as equal.
    if (!got.ok() || !want.ok()) return ::testing::AssertionFailure() << "picture missing";
    // at() uses each picture's own width, so the loops below stay inside both buffers only when
    // the sizes agree.
    if (got.w != want.w || got.h != want.h)
        return ::testing::AssertionFailure() << "size " << got.w << "x" << got.h << ", expected " << want.w << "x"
                                             << want.h;
    for (int y = 0; y < got.h; ++y)
        for (int x = 0; x < got.w; ++x)
            for (int c = 0; c < 3; ++c)
                if (got.at(x, y)[c] != want.at(x, y)[c])
                    return ::testing::AssertionFailure() << "first difference at (" << x << "," << y << ")";
    return ::testing::AssertionSuccess();
}

// Each refusal must use exit code 2, leave standard output empty and print exactly one line on
// standard error. The messages in the table are fragments, so a case can pin the part that tells
// its error from the others.
TEST(PsxRun, BadArgumentsAndFilesExitTwoWithOneLine) {
    const std::string dir = test_out_dir();
    const std::string demo = guest_exe_path("gpu_demo");
    // This file exists and can be read, so its case reaches the check of the contents; the missing
    // exe case stops at opening the file.
    const std::string not_exe = dir + "/not_exe.bin";
    {
        // The inner scope closes the stream, which puts the bytes in the file before a child
        // process reads it.
        std::ofstream f(not_exe, std::ios::binary);
        f << std::string(4096, 'x');
    }
    const std::string short_bios = dir + "/short_bios.bin";
    {
        std::ofstream f(short_bios, std::ios::binary);
        f << std::string(1000, '\0');
    }
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    };
    // The numeric cases sit at the edges: 17 is one above the scale limit of 16, 0 and 65 lie on
    // either side of 1..64, and the frame count of twenty nines does not fit in 64 bits, so it
    // must be refused rather than wrapped. Several "twice" cases repeat the same value, so a
    // repeated option is an error even when the two agree.
    const Case cases[] = {
        {"no arguments", {}, "--exe FILE.EXE is required"},
        {"unknown option", {"--exe", demo, "--speed", "2"}, "unknown argument '--speed'"},
        {"positional argument", {demo}, "unknown argument"},
        {"missing value", {"--exe"}, "--exe needs a value"},
        {"empty value", {"--exe", ""}, "--exe needs a value"},
        {"frames not a number", {"--exe", demo, "--frames", "ten"}, "--frames wants a whole number"},
        {"frames negative", {"--exe", demo, "--frames", "-1"}, "--frames wants a whole number"},
        {"frames too many", {"--exe", demo, "--frames", "99999999999999999999"}, "--frames wants a whole number"},
        {"frames twice", {"--exe", demo, "--frames", "1", "--frames", "2"}, "--frames given twice"},
        {"exe twice", {"--exe", demo, "--exe", demo}, "--exe given twice"},
        {"pal twice", {"--exe", demo, "--pal", "--pal"}, "--pal given twice"},
        {"idle skip twice", {"--exe", demo, "--idle-skip", "--idle-skip"}, "--idle-skip given twice"},
        {"unknown renderer", {"--exe", demo, "--renderer", "vulkan"}, "--renderer is software or opengl"},
        {"renderer twice", {"--exe", demo, "--renderer", "opengl", "--renderer", "software"}, "--renderer given twice"},
        {"scale without opengl", {"--exe", demo, "--scale", "2"}, "--scale goes with --renderer opengl"},
        {"scale out of range", {"--exe", demo, "--renderer", "opengl", "--scale", "17"}, "--scale wants a whole number 1..16"},
        {"cycle scale zero", {"--exe", demo, "--cycle-scale", "0"}, "--cycle-scale wants a whole number 1..64"},
        {"cycle scale too big", {"--exe", demo, "--cycle-scale", "65"}, "--cycle-scale wants a whole number 1..64"},
        {"cycle scale not a number", {"--exe", demo, "--cycle-scale", "x"}, "--cycle-scale wants a whole number"},
        {"cycle scale missing", {"--exe", demo, "--cycle-scale"}, "--cycle-scale needs a value"},
        {"cycle scale twice", {"--exe", demo, "--cycle-scale", "2", "--cycle-scale", "2"}, "--cycle-scale given twice"},
        {"unknown drive state", {"--exe", demo, "--drive", "shut"}, "--drive is empty, open or silent, got 'shut'"},
        {"drive state missing", {"--exe", demo, "--drive"}, "--drive needs a value"},
        {"drive state twice", {"--exe", demo, "--drive", "open", "--drive", "open"}, "--drive given twice"},
        {"empty drive with a disc", {"--drive", "empty", "--disc", demo}, "--drive empty has no disc; drop --disc"},
        {"open drive alone", {"--drive", "open"}, "--exe FILE.EXE is required"},
        {"missing exe", {"--exe", dir + "/none.exe"}, "Failed to open file"},
        {"not an exe", {"--exe", not_exe}, "Invalid magic identifier"},
        {"missing bios", {"--exe", demo, "--bios", dir + "/none.bin"}, "cannot open BIOS"},
        {"short bios", {"--exe", demo, "--bios", short_bios}, "bytes, not 524288"},
        {"unwritable png", {"--exe", demo, "--png", dir + "/no/such/dir/out.png"}, "cannot write picture"},
        {"unwritable vram png", {"--exe", demo, "--vram-png", dir + "/no/such/dir/v.png"}, "cannot write VRAM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = run_tool(c.args, dir);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(r.out.empty()) << r.out;
        // One newline means one line: a second message, or a usage text after the error, would
        // fail here.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("psx-run: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Naming an executable that does not exist must not create it.
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.exe"));
}

TEST(PsxRun, HelpPrintsUsage) {
    const std::string dir = test_out_dir();
    const ToolRun r = run_tool({"--help"}, dir);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("usage: psx-run --exe FILE.EXE"), std::string::npos);
}

// The debug command reference a developer reads is what the program prints
// from its own command table.
TEST(PsxRun, DebugCommandsPrintsTheReferenceTheDocsHold) {
    const std::string dir = test_out_dir();
    const ToolRun r = run_tool({"--debug-commands"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Read in binary, so the comparison below is byte for byte. If the file cannot be opened, docs
    // stays empty and the comparison fails unless the program printed nothing.
    std::ifstream in(std::string(KELVANE_SOURCE_DIR) + "/docs/debug-commands.md", std::ios::binary);
    const std::string docs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(r.out, docs) << "docs/debug-commands.md is stale: write it again with psx-run --debug-commands";
    // These entries are looked for in the program's output itself, because a document written
    // again from a damaged table would still equal that table.
    EXPECT_NE(r.out.find("| `press` | `buttons` integer, the pad's button word, low-active"), std::string::npos);
    // The button word is low-active: 0xFFFF holds nothing, and 0xBFFF clears 0x4000, bit 14, which
    // is Cross.
    EXPECT_NE(r.out.find("0xBFFF holds Cross"), std::string::npos);
    EXPECT_NE(r.out.find("| `watch` | `addr` hex text"), std::string::npos);
    EXPECT_NE(r.out.find("| `unwatch` | `addr` hex text"), std::string::npos);
}

// The numbers from the closing line. They stay zero while ok is false, so a caller checks ok
// before it trusts a count.
struct FinalLine {
    bool ok = false;
    uint64_t frames = 0, cycles = 0, host_ms = 0;
    double mips = 0;
};

// frames=N cycles=C host_ms=T guest_mips=M, the whole line.
FinalLine parse_final(const std::string& out) {
    FinalLine f;
    const std::string line = last_line(out);
    unsigned long long frames = 0, cycles = 0, ms = 0;
    double mips = 0;
    int used = 0;
    // %n is not counted among the four conversions; it stores how many characters were read, and
    // comparing that with the line's length refuses trailing text. The length is looked at after
    // the count has matched, when used has been set. The search for "guest_mips=-" refuses a
    // negative speed, even -0.00.
    if (std::sscanf(line.c_str(), "frames=%llu cycles=%llu host_ms=%llu guest_mips=%lf%n", &frames, &cycles, &ms,
                    &mips, &used) != 4 ||
        size_t(used) != line.size() || line.find("guest_mips=-") != std::string::npos)
        return f;
    char check[160];
    // Printing the values again catches forms that sscanf accepts but the runner should not print.
    // For example, "guest_mips=12.5" reads as 12.5, prints as 12.50 and so differs from the line;
    // leading zeros and extra spaces are caught the same way.
    std::snprintf(check, sizeof check, "frames=%llu cycles=%llu host_ms=%llu guest_mips=%.2f", frames, cycles, ms, mips);
    if (line != check) return f;
    f.ok = true;
    f.frames = frames;
    f.cycles = cycles;
    f.host_ms = ms;
    f.mips = mips;
    return f;
}

// Each guest program, run for a few frames, shows exactly the picture kept in
// tests/tools/psx-run/data; its VRAM's display window holds the same picture.
struct PictureCase {
    // The name selects the guest executable, the expected PNG and the test's name suffix, so the
    // three must stay in step.
    const char* program;
    // The run length after which the screen must equal the kept picture; changing it can call for
    // another picture.
    int frames;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// namespace of PictureCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.program << " for " << c.frames << " frames"; }

class PsxRunPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PsxRunPicture, ShowsTheExpectedPicture) {
    const PictureCase& c = GetParam();
    const std::string dir = test_out_dir();
    const std::string png = dir + "/shown.png", vram_png = dir + "/vram.png";
    const ToolRun r = run_tool({"--exe", guest_exe_path(c.program), "--frames", std::to_string(c.frames), "--png", png,
                                "--vram-png", vram_png},
                               dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const FinalLine f = parse_final(r.out);
    ASSERT_TRUE(f.ok) << r.out;
    EXPECT_EQ(f.frames, uint64_t(c.frames));
    // A lower bound with one frame of slack: the 5 frames of gpu_demo must take more than 4 *
    // 560000 = 2240000 cycles. It catches a run that reports its frames without spending the guest
    // time for them.
    EXPECT_GT(f.cycles, uint64_t(c.frames - 1) * 560000u);
    EXPECT_GT(f.mips, 0.0);

    const Picture shown = load_png(png), vram = load_png(vram_png);
    // The sizes are asserted before any pixel is read, because the row comparison below takes 320
    // pixels from each of 240 rows in both pictures.
    ASSERT_EQ(shown.w, 320);
    ASSERT_EQ(shown.h, 240);
    ASSERT_EQ(vram.w, 1024);
    ASSERT_EQ(vram.h, 512);
    EXPECT_TRUE(same_picture(shown, load_png(expected_image(std::string(c.program) + ".png"))));
    bool window_matches = true;
    // The window starts at (0,0) in VRAM. Rows are compared one at a time because the strides
    // differ: 960 bytes in the shown picture and 3072 in the VRAM picture.
    for (int y = 0; y < 240 && window_matches; ++y)
        window_matches = std::memcmp(shown.at(0, y), vram.at(0, y), 320 * 3) == 0;
    EXPECT_TRUE(window_matches);
}

// A new entry needs a PNG of the same name in the data folder; without it same_picture fails with
// "picture missing".
INSTANTIATE_TEST_SUITE_P(GuestPrograms, PsxRunPicture,
                         ::testing::Values(PictureCase{"gpu_demo", 5},      // GP0 ports, GPUSTAT and I_STAT polling
                                           PictureCase{"gpu_dma_list", 4},  // a DMA channel 2 linked list
                                           PictureCase{"gte_project", 3},   // RTPT projection
                                           PictureCase{"vblank_irq", 6}),   // VBlank taken by its own handler
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             // GoogleTest wants suffixes that are unique and made of letters,
                             // digits and underscores, so one program cannot be listed twice with
                             // different frame counts unless the count joins the name.
                             return std::string(info.param.program);
                         });

// Checks the projection by arithmetic instead of by a kept image. The scale is H / depth = 500 /
// 1000, one half, around the screen centre (160,120): x = -100 gives 160 - 50 = 110, y = -80 gives
// 120 - 40 = 80, and y = 90 gives 120 + 45 = 165.
TEST(PsxRun, ProjectedTriangleLandsWhereTheGeometrySays) {
    const std::string dir = test_out_dir();
    const std::string png = dir + "/shown.png";
    ASSERT_EQ(run_tool({"--exe", guest_exe_path("gte_project"), "--frames", "2", "--png", png}, dir).exit_code, 0);
    const Picture p = load_png(png);
    ASSERT_TRUE(p.ok());
    // Vertices (-100,-80), (100,-80), (0,90) at depth 1000 with H = 500 land on
    // (110,80), (210,80) and (160,165).
    auto lit = [&](int x, int y) {
        const uint8_t* px = p.at(x, y);
        // Nonzero when any of the three channels is nonzero, so the test does not depend on the
        // triangle's colour.
        return px[0] | px[1] | px[2];
    };
    // One point well inside, then two close to the upper corners: at y = 82 the triangle spans
    // roughly x = 111 to 209, so 120 and 200 are covered.
    EXPECT_TRUE(lit(160, 110));
    EXPECT_TRUE(lit(120, 82));
    EXPECT_TRUE(lit(200, 82));
    // Four points a few pixels outside: left and right of the top edge, below the tip at y = 165
    // and above the edge at y = 80. A triangle that is shifted or too large lights one of them.
    EXPECT_FALSE(lit(105, 80));
    EXPECT_FALSE(lit(215, 80));
    EXPECT_FALSE(lit(160, 170));
    EXPECT_FALSE(lit(160, 76));
}

TEST(PsxRun, FramesSetTheGuestTimeAndThePalStandard) {
    const std::string dir = test_out_dir();
    // The lambda returns a value, so it has to use EXPECT: the ASSERT macros return nothing and
    // would not compile here. After a failed parse it yields 0 and the test goes on.
    auto cycles_of = [&](std::vector<std::string> args) {
        const ToolRun r = run_tool(args, dir);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const FinalLine f = parse_final(r.out);
        EXPECT_TRUE(f.ok) << r.out;
        return f.cycles;
    };
    const std::string hello = guest_exe_path("hello");
    const uint64_t ntsc2 = cycles_of({"--exe", hello, "--frames", "2"});
    const uint64_t ntsc4 = cycles_of({"--exe", hello, "--frames", "4"});
    const uint64_t pal4 = cycles_of({"--exe", hello, "--frames", "4", "--pal"});
    // Four frames take about twice the time of two; PAL frames are longer.
    EXPECT_GT(ntsc4, ntsc2 + ntsc2 / 2);
    // With the check above, this keeps the ratio of four frames to two between 1.5 and 3. The band
    // is wide because a run's end need not fall on an exact multiple of the frame time.
    EXPECT_LT(ntsc4, ntsc2 * 3);
    // PAL shows about 50 frames a second and NTSC about 60, so the same four frames take more
    // guest cycles.
    EXPECT_GT(pal4, ntsc4);

    // Zero frames load the program and run nothing.
    const ToolRun zero = run_tool({"--exe", hello, "--frames", "0"}, dir);
    EXPECT_EQ(zero.exit_code, 0);
    // rfind with position 0 can match only at the start, so this is a prefix test on the closing
    // line.
    EXPECT_EQ(last_line(zero.out).rfind("frames=0 cycles=", 0), 0u) << zero.out;
}

TEST(PsxRun, IdleSkipJumpsTheWaitingLoopAndKeepsTheFrames) {
    const std::string dir = test_out_dir();
    const std::string vblank = guest_exe_path("vblank_irq");
    const ToolRun plain = run_tool({"--exe", vblank, "--frames", "6"}, dir);
    const ToolRun skip = run_tool({"--exe", vblank, "--frames", "6", "--idle-skip"}, dir);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    ASSERT_EQ(skip.exit_code, 0) << skip.err;
    const FinalLine a = parse_final(plain.out), b = parse_final(skip.out);
    // The skipping run prints an extra line of counters, and parse_final still has to find the
    // closing line last.
    ASSERT_TRUE(a.ok && b.ok) << plain.out << skip.out;
    EXPECT_EQ(a.frames, b.frames);
    // Frames end at VBlanks, which the skip lands on, so guest time is nearly the same.
    EXPECT_LT(b.cycles > a.cycles ? b.cycles - a.cycles : a.cycles - b.cycles, a.cycles / 50);
    unsigned long long skips = 0, skipped = 0;
    const size_t at = skip.out.find("idle_skips=");
    // The position is asserted first because the next line adds it to a pointer.
    ASSERT_NE(at, std::string::npos) << skip.out;
    ASSERT_EQ(std::sscanf(skip.out.c_str() + at, "idle_skips=%llu idle_cycles=%llu", &skips, &skipped), 2) << skip.out;
    EXPECT_GT(skips, 0u);
    // Counting skips alone would also accept many tiny jumps; this demands that the jumps cover
    // more than half of the guest time.
    EXPECT_GT(skipped, a.cycles / 2);  // most of the time is spent waiting
    // The counters belong to --idle-skip, so a plain run must not print them.
    EXPECT_EQ(plain.out.find("idle_skips="), std::string::npos);
}

// A RAM-only countdown right after a device poll and a busy loop is still
// skipped, and the program ends as it does without the skip.
TEST(PsxRun, IdleSkipJumpsAWaitEnteredFromADevicePoll) {
    const std::string dir = test_out_dir();
    const std::string exe = guest_exe_path("idle_after_poll");
    const ToolRun plain = run_tool({"--exe", exe, "--frames", "12"}, dir);
    const ToolRun skip = run_tool({"--exe", exe, "--frames", "12", "--idle-skip"}, dir);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    ASSERT_EQ(skip.exit_code, 0) << skip.err;
    // Both runs must print the same rounds, sum and counter, which shows that the jump leaves the
    // guest's results as they were.
    for (const ToolRun* r : {&plain, &skip})
        EXPECT_NE(r->err.find("tty: idle_after_poll: rounds 8 sum 4501500 counter 0\n"), std::string::npos) << r->err;
    unsigned long long skips = 0, skipped = 0;
    const size_t at = skip.out.find("idle_skips=");
    ASSERT_NE(at, std::string::npos) << skip.out;
    ASSERT_EQ(std::sscanf(skip.out.c_str() + at, "idle_skips=%llu idle_cycles=%llu", &skips, &skipped), 2) << skip.out;
    // The guest reports 8 rounds, so fewer than 8 skips would mean that the countdown of some
    // round was run through in full.
    EXPECT_GE(skips, 8u) << "every round's countdown";
}

// Counting loops left by their own exit tests (idle_count_exit.S, the same
// table): each ends with the counter its code says and in the same guest time
// with and without the idle skip, which jumps most of them.
TEST(PsxRun, IdleSkipStopsEachCountAtItsOwnExit) {
    // The form says when the counter moves. The two SLOT forms test the old value and step
    // afterwards, as an instruction in a branch delay slot does; the others step before the test.
    // SLT_NE and SLTIU_EQ compare with the bound, signed and unsigned, and go with NONE.
    enum Form { SLOT2, PRE2, SLOT1, PRE1, SLT_NE, SLTIU_EQ };
    // The condition under which the loop goes round again, not the one that ends it.
    enum Br { BNE, BGTZ, BGEZ, BLTZ, BLEZ, NONE };
    const struct {
        Form form;
        Br br;
        // The bound counts for BNE and NONE; the other branches compare with zero and carry 0
        // here. A BNE row needs a bound that its steps hit exactly, as 9000 does going down to 0
        // by 3, or the count would run past it and wrap.
        int32_t start, bound, step;
    } cases[] = {
        {SLOT2, BNE, 100, 50, -1},     {SLOT2, BNE, 3000, 2000, -1},  {SLOT2, BNE, 22, -10, -1},
        {SLOT2, BNE, 100, 0, -1},      {SLOT2, BNE, 100, -1, -1},     {SLOT2, BNE, 100, -2, -1},
        {SLOT2, BNE, 0, 5000, 1},      {SLOT2, BNE, -3000, 7, 1},     {SLOT2, BNE, 9000, 0, -3},
        {SLOT2, BNE, 1, 40001, 4},     {PRE2, BNE, 100, 50, -1},      {PRE2, BNE, 3000, 2000, -1},
        {PRE2, BNE, 22, -10, -1},      {PRE2, BNE, 6000, 0, -2},      {PRE2, BNE, -5, 20000, 5},
        {SLOT1, BGTZ, 3000, 0, -1},    {SLOT1, BGTZ, 20000, 0, -7},   {SLOT1, BGEZ, 5000, 0, -1},
        {SLOT1, BGEZ, 20001, 0, -4},   {SLOT1, BLTZ, -3000, 0, 1},    {SLOT1, BLTZ, -30000, 0, 6},
        {SLOT1, BLEZ, -100, 0, 1},     {SLOT1, BLEZ, 0, 0, 1},        {PRE1, BGTZ, 4000, 0, -1},
        {PRE1, BGEZ, 12345, 0, -5},    {PRE1, BLTZ, -8000, 0, 1},     {PRE1, BLEZ, -25000, 0, 9},
        {SLT_NE, NONE, 5000, 1200, -1}, {SLT_NE, NONE, 30000, -77, -3}, {SLTIU_EQ, NONE, 20000, 1000, -1},
        {SLTIU_EQ, NONE, 40000, 3, -8},
    };
    // The expected final counters are worked out here by a small model of each loop, so the
    // guest's own report is not the source of the answer.
    std::vector<std::string> want;
    for (const auto& c : cases) {
        // Unsigned arithmetic wraps in a defined way, as the guest's registers do: a step of -1
        // becomes 0xFFFFFFFF, and adding it takes one away.
        uint32_t v = uint32_t(c.start);
        const uint32_t bound = uint32_t(c.bound), step = uint32_t(c.step);
        for (bool go = true; go;) {
            const bool pre = c.form != SLOT2 && c.form != SLOT1;
            if (pre) v += step;
            switch (c.br) {
            case BNE: go = v != bound; break;
            case BGTZ: go = int32_t(v) > 0; break;
            case BGEZ: go = int32_t(v) >= 0; break;
            case BLTZ: go = int32_t(v) < 0; break;
            case BLEZ: go = int32_t(v) <= 0; break;
            // SLT_NE goes on while the bound is below the counter as signed numbers: from 30000 by
            // -3 with bound -77 it ends at -78, or ffffffb2. SLTIU_EQ goes on while the counter is
            // not below the bound as unsigned numbers: from 40000 by -8 with bound 3 it passes 8
            // and ends at 0.
            case NONE: go = c.form == SLT_NE ? int32_t(bound) < int32_t(v) : !(v < bound); break;
            }
            // The step is taken on the leaving pass too, since a delay slot runs whether or not
            // the branch is taken. From 100 to 50 by -1, a SLOT2 loop therefore ends at 49
            // (00000031), while PRE2 ends at 50 (00000032).
            if (!pre) v += step;
        }
        char line[80];
        // The case number is the row's place in the table, so the rows must keep the order of the
        // guest's table. The text stops after "ticks " because the time is measured, not
        // predicted, and is read from that point later.
        std::snprintf(line, sizeof line, "tty: idle_count_exit: case %zu counter %08x ticks ", want.size(), v);
        want.push_back(line);
    }
    const std::string dir = test_out_dir();
    const std::string exe = guest_exe_path("idle_count_exit");
    const ToolRun plain = run_tool({"--exe", exe, "--frames", "4"}, dir);
    const ToolRun skip = run_tool({"--exe", exe, "--frames", "4", "--idle-skip"}, dir);
    // Index 0 holds the plain run and index 1 the skipping run, each in the order of want. A
    // missing line ends the test through ASSERT, so both lists are full when they are compared.
    std::vector<long> ticks[2];
    for (int k = 0; k < 2; ++k) {
        const ToolRun& r = k ? skip : plain;
        SCOPED_TRACE(k ? "--idle-skip" : "plain");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Without the closing "done" line the guest ran out of frames or stopped early, which is
        // clearer to report than a missing case.
        ASSERT_NE(r.err.find("tty: idle_count_exit: done\n"), std::string::npos) << r.err;
        for (const std::string& w : want) {
            const size_t at = r.err.find(w);
            ASSERT_NE(at, std::string::npos) << w << "\n" << r.err;
            // The number starts right after the matched text, and strtol stops at the first
            // character that is not a digit.
            ticks[k].push_back(std::strtol(r.err.c_str() + at + w.size(), nullptr, 10));
        }
    }
    // A jump of n passes charges what the n passes would: the same time, give or take a pass.
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(ticks[1][i], ticks[0][i], 1) << want[i];
    unsigned long long skips = 0, skipped = 0;
    const size_t at = skip.out.find("idle_skips=");
    ASSERT_NE(at, std::string::npos) << skip.out;
    ASSERT_EQ(std::sscanf(skip.out.c_str() + at, "idle_skips=%llu idle_cycles=%llu", &skips, &skipped), 2) << skip.out;
    // At least 20 of the table's 31 loops must be jumped. Without this, a skip that never happened
    // would pass the comparisons above.
    EXPECT_GE(skips, 20u) << "most of the counts are jumped";
}

// A jump counts the instructions of the passes it stands for and stops short
// of the devices' next event, so the pass that meets it (an interrupt, the
// frame's end) runs as without the skip: the run report's instruction count
// and the TTY are those of the plain run, whichever way the interpreter takes
// the program (its blocks, every page interpreted, precise slices). Waits
// counting by a unit step to their exit after a device read
// (idle_unit_waits.S), sleeps on a VBlank handler's count, on the kernel's
// interrupt queue and in a C frame loop, and long counts in a routine that
// short ones ran before, beside another short loop (idle_busy_marks.S).
TEST(PsxRun, IdleSkipCountsTheInstructionsOfTheWaitsItJumps) {
    const struct {
        const char* program;
        const char* frames;
        const char* tty;  // lines the program prints, or nullptr
        unsigned long long min_skips;
    } cases[] = {
        {"idle_unit_waits", "4", "tty: idle_unit_waits: reads 4472904 stored 0\ntty: idle_unit_waits: done\n", 8},
        {"vblank_irq", "6", nullptr, 2},
        {"kernel_int_queue", "6", nullptr, 2},
        {"game_frame", "6", nullptr, 2},
        {"idle_busy_marks", "10", "tty: idle_busy_marks: sum 138000 last -6\ntty: idle_busy_marks: done\n", 5},
    };
    const std::string dir = test_out_dir();
    const auto tty_of = [](const std::string& err) {
        std::string t;
        for (size_t at = err.find("tty: "); at != std::string::npos; at = err.find("tty: ", at + 1))
            t += err.substr(at, err.find('\n', at) - at + 1);
        return t;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string exe = guest_exe_path(c.program);
        std::string plain_tty;
        bool first = true;
        const auto instructions = [&](const std::vector<std::string>& env, bool skip, unsigned long long* skips) {
            std::vector<std::string> args = {"--exe", exe, "--frames", c.frames};
            if (skip) args.push_back("--idle-skip");
            const std::string report = dir + "/psx_last_run_report.json";
            std::filesystem::remove(report);
            const ToolRun r = kelvane_test::run_psx_run(args, dir, env);
            EXPECT_EQ(r.exit_code, 0) << r.err;
            if (c.tty) {
                EXPECT_NE(r.err.find(c.tty), std::string::npos) << r.err;
            }
            if (first) plain_tty = tty_of(r.err);
            first = false;
            EXPECT_EQ(tty_of(r.err), plain_tty);
            if (skips) {
                const size_t at = r.out.find("idle_skips=");
                EXPECT_NE(at, std::string::npos) << r.out;
                if (at != std::string::npos) std::sscanf(r.out.c_str() + at, "idle_skips=%llu", skips);
            }
            const std::string json = slurp(report);
            std::filesystem::remove(report);
            const size_t at = json.find("\"guest_instructions\": ");
            EXPECT_NE(at, std::string::npos) << json.substr(0, 400);
            return at == std::string::npos ? 0ull : std::strtoull(json.c_str() + at + 22, nullptr, 10);
        };
        const unsigned long long plain = instructions({}, false, nullptr);
        ASSERT_GT(plain, 1000000u);
        unsigned long long skips = 0;
        EXPECT_EQ(instructions({}, true, &skips), plain);
        EXPECT_GT(skips, c.min_skips) << "the waits are jumped";
        for (const char* env : {"PSX_FORCE_INTERP=1", "PSX_PRECISE_SLICE=1"}) {
            SCOPED_TRACE(env);
            EXPECT_EQ(instructions({env}, true, nullptr), plain);
            EXPECT_EQ(instructions({env}, false, nullptr), plain);
        }
    }
}

// The scale must not change what --frames counts: three frames asked for are three frames
// reported.
TEST(PsxRun, CycleScaleRunsTheSameFrames) {
    const std::string dir = test_out_dir();
    const ToolRun r = run_tool({"--exe", guest_exe_path("gpu_demo"), "--frames", "3", "--cycle-scale", "4"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const FinalLine f = parse_final(r.out);
    ASSERT_TRUE(f.ok) << r.out;
    EXPECT_EQ(f.frames, 3u);
}

TEST(PsxRun, DisabledDisplayIsBlackAndAnExplicitBiosIsUsed) {
    const std::string dir = test_out_dir();
    const std::string bios = dir + "/blank_bios.bin";
    {
        std::ofstream f(bios, std::ios::binary);
        // 524288 bytes is the size the runner demands of a BIOS, so this blank image passes the
        // length check that the short one fails.
        f << std::string(524288, '\0');
    }
    const std::string png = dir + "/shown.png";
    const ToolRun r = run_tool({"--exe", guest_exe_path("hello"), "--bios", bios, "--frames", "2", "--png", png}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Picture p = load_png(png);
    // all_of is true for an empty list, so a picture that failed to load would pass as black
    // without this check.
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(std::all_of(p.rgb.begin(), p.rgb.end(), [](uint8_t v) { return v == 0; }));
}

TEST(PsxRun, GuestThatStopsExitsOne) {
    const std::string dir = test_out_dir();
    const std::string png = dir + "/shown.png";
    const ToolRun fatal = run_tool({"--exe", guest_exe_path("run_fatal"), "--frames", "3", "--png", png}, dir);
    EXPECT_EQ(fatal.exit_code, 1);
    EXPECT_NE(fatal.err.find("FATAL: "), std::string::npos) << fatal.err;
    // A stopped run must not print the closing line, or a script reading it would take the run for
    // a complete one.
    EXPECT_FALSE(parse_final(fatal.out).ok);
    // No picture is left either. The second run uses the same path, so its own check depends on
    // this one holding.
    EXPECT_FALSE(std::filesystem::exists(png));

    const ToolRun early = run_tool({"--exe", guest_exe_path("run_return"), "--frames", "3", "--png", png}, dir);
    EXPECT_EQ(early.exit_code, 1);
    // The program gives up control inside its first frame, so 0 of the 3 frames are complete and
    // the PC shown is 0.
    EXPECT_NE(early.err.find("left the scheduler at PC=0x00000000 after 0 of 3 frames"), std::string::npos)
        << early.err;
    EXPECT_FALSE(parse_final(early.out).ok);
    EXPECT_FALSE(std::filesystem::exists(png));
}

// Standard output on a pipe nobody reads does not kill the run by SIGPIPE:
// the failed write stops it in order at the next frame, with one line.
TEST(PsxRun, AClosedStandardOutputStopsTheRunWithOneLine) {
    const std::string dir = test_out_dir();
    kelvane_test::ProgramSpec spec{kelvane_test::program_beside(dir, "psx-run"),
                                   {"--exe", guest_exe_path("gpu_demo"), "--frames", "100000"},
                                   dir, true, {}, {}};
    // Leaves the child's standard output as a pipe without a reader, so a write to it fails.
    spec.stdout_unread = true;
    const ToolRun r = kelvane_test::finish_program(kelvane_test::start_program(spec), dir);
    // Exit code 1 means the runner noticed the failed write and ended by itself; death by SIGPIPE
    // would not end in that status. The large frame count keeps the run from finishing before the
    // failure is met.
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("psx-run: standard output closed; stopped after "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" of 100000 frames\n"), std::string::npos) << r.err;
}

// A jump to where no code can be stops the run at once with the
// unknown-dispatch report, well inside the first frame.
TEST(PsxRun, WildJumpsStopWithTheUnknownDispatchReport) {
    const std::string dir = test_out_dir();
    struct Case {
        const char* program;
        const char* report;
    };
    // The targets are an expansion address, a KSEG2 address and the GPU's status port at
    // 0x1F801814. Each report has to name the address that was jumped to.
    const Case cases[] = {
        {"wild_jump_expansion2", "FAIL-FAST unknown dispatch: addr=0x1F900000 phys=0x1F900000"},
        {"wild_jump_kseg2", "FAIL-FAST unknown dispatch: addr=0xC0000000"},
        {"wild_jump_device", "FAIL-FAST unknown dispatch: addr=0x1F801814 phys=0x1F801814"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const ToolRun r = run_tool({"--exe", guest_exe_path(c.program), "--frames", "1"}, dir);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
        // The run asks for one frame and must stop before completing it, so there is no closing
        // line.
        EXPECT_FALSE(parse_final(r.out).ok) << r.out;
    }
}

// A word the interpreter does not run stops the run, at the start of a block
// (the fail-fast report) or in its middle, with a last line naming it.
TEST(PsxRun, AnInstructionTheInterpreterDoesNotRunIsNamedOnTheLastLine) {
    const std::string dir = test_out_dir();
    struct Case {
        const char* program;
        const char* last;
    };
    // In the first word the top six bits are 0x10, the COP0 opcode. In the second they are 1,
    // REGIMM, with 2 in the rt field. The second word sits at 0x80010010, four instructions after
    // 0x80010000.
    const Case cases[] = {
        {"interp_unsupported_entry", "the interpreter does not run instruction 0x43E00000 (COP0 op) at 0x80010000\n"},
        {"interp_unsupported_mid",
         "psx-run: the interpreter does not run instruction 0x04020004 (REGIMM rt) at 0x80010010\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const ToolRun r = run_tool({"--exe", guest_exe_path(c.program), "--frames", "2"}, dir);
        EXPECT_EQ(r.exit_code, 1);
        // The search starts one character before the final newline, so it finds the end of the
        // line before. The piece cut out keeps its own newline, as the expected texts do, and
        // nothing may follow it.
        const size_t at = r.err.rfind('\n', r.err.size() - 2);
        EXPECT_EQ(r.err.substr(at == std::string::npos ? 0 : at + 1), c.last) << r.err;
    }
}

// A program side-loaded on a blank ROM that calls the kernel stops at the
// empty vector with one line, not after nesting into its own entry.
TEST(PsxRun, CallToAnEmptyKernelVectorStopsWithOneLine) {
    const std::string dir = test_out_dir();
    const std::string blank = dir + "/blank.rom";
    // The temporary stream is closed at the end of this statement, so the whole image is in the
    // file before the child starts.
    std::ofstream(blank, std::ios::binary) << std::string(524288, '\0');
    const ToolRun r = run_tool({"--bios", blank, "--exe", guest_exe_path("call_empty_b0"), "--frames", "1"}, dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("kernel call B0 function 0x3D (t1): the vector at 0x000000B0 is empty, no kernel in RAM\n"),
              std::string::npos)
        << r.err;
    // The word would show that the call had nested before the run was stopped.
    EXPECT_EQ(r.err.find("recursion"), std::string::npos) << r.err;
    EXPECT_FALSE(parse_final(r.out).ok) << r.out;
}

// The game-shaped loops (a self-loop with a word store, aligned or not, two
// blocks, a call of a leaf, a copy) and the C game frame compute what their code says, with
// and without the idle skip.
TEST(PsxRun, GameShapedProgramsComputeTheirResults) {
    const std::string dir = test_out_dir();
    // The copy's words are k * 0x9E3779B9.
    uint32_t sum = 0, xored = 0;
    for (uint32_t k = 0; k < 4096; ++k) {
        sum += k * 0x9E3779B9u;
        xored ^= k * 0x9E3779B9u;
    }
    char copy_line[64];
    std::snprintf(copy_line, sizeof copy_line, "tty: shape_copy: %08x %08x\n", sum, xored);
    // 100000 passes adding 3; the last word stored is ((sum ^ 1) << 3).
    const struct {
        const char* program;
        std::string line;
    } cases[] = {
        {"shape_store", "tty: shape_store: 000493e0 00249f08\n"},
        {"shape_store_unaligned", "tty: shape_store_unaligned: 000493e0 00249f08\n"},
        {"shape_two_blocks", "tty: shape_two_blocks: 000493e0 00249f08\n"},
        {"shape_call_leaf", "tty: shape_call_leaf: 000493e0 00249f08\n"},
        {"shape_call_jalr", "tty: shape_call_jalr: 000493e0 00249f08\n"},
        {"shape_copy", copy_line},
        {"shape_beq_fall", "tty: shape_beq_fall: 000493e0 00249f08\n"},
        {"shape_if_else", "tty: shape_if_else: 000493e0 00249f08\n"},
        {"shape_jalr_table", "tty: shape_jalr_table: 000249f0 00124f88\n"},
        // 12 a pass, 10000 passes; the last word stored ((120000 ^ 1) << 3).
        {"shape_inner_loop", "tty: shape_inner_loop: 0001d4c0 000ea608\n"},
        {"shape_inner_loop64", "tty: shape_inner_loop64: 0001d4c0 000ea608\n"},
        // More code than the instruction cache holds: every pass misses in every block.
        {"shape_thrash", "tty: shape_thrash: 52865813 16c1e1c0\n"},
        {"game_frame_busy", "tty: game_frame: frame 4, gte 1280 checks 0 wrong, depth order ok, list 128 entities "
                            "sum ok, vblanks "},
    };
    for (const auto& c : cases)
        for (const bool skip : {false, true}) {
            SCOPED_TRACE(std::string(c.program) + (skip ? " --idle-skip" : ""));
            std::vector<std::string> args = {"--exe", guest_exe_path(c.program), "--frames", "4"};
            if (skip) args.push_back("--idle-skip");
            const ToolRun r = run_tool(args, dir);
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_TRUE(parse_final(r.out).ok) << r.out;
            EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        }
    // 128 entities, two updates a frame, frames 0 to 4 before the report.
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "game_frame --idle-skip" : "game_frame");
        std::vector<std::string> args = {"--exe", guest_exe_path("game_frame"), "--frames", "8"};
        if (skip) args.push_back("--idle-skip");
        const ToolRun r = run_tool(args, dir);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string head = "tty: game_frame: frame 4, gte 1280 checks 0 wrong, depth order ok, "
                                 "list 128 entities sum ok, vblanks ";
        const size_t at = r.err.find(head);
        ASSERT_NE(at, std::string::npos) << r.err;
        unsigned vblanks = 0;
        ASSERT_EQ(std::sscanf(r.err.c_str() + at + head.size(), "%u", &vblanks), 1) << r.err;
        EXPECT_GE(vblanks, 4u) << "each frame waited for its VBlank";
        EXPECT_LE(vblanks, 8u);
    }
}

}  // namespace
