// BIOS modules: known images, the cache path, the callback record's slots,
// the toolchain probe and the builder's command, the load checks with their
// reasons, progress lines, and acquires through the fake builder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/session/mod_runtime.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/irq.h"
#include "runtime/diag/hooks.h"
#include "tests/runtime/overlay/bios_module_fixture.h"

using namespace bios_module_test;

namespace {

// Checks BIOS module support piece by piece: which images are known, where a built module is
// cached, what the callback record holds, how a load refuses or registers a file, how builder
// lines become progress reports, and how a probed toolchain becomes a build command. Tests that
// need files, a toolchain or a fresh registry derive from BiosModuleTest, while the others are
// plain TESTs. Several tests run a table of cases in which the near misses matter as much as the
// matches, and a trace names the failing row.
TEST(BiosModuleIdentity, KnownIdsNeedAKnownCrcAndTheExactSize) {
    const struct {
        uint32_t crc;
        uint64_t size;
        const char* label;  // null: not known
    } cases[] = {
        {0x37157331u, 524288, "SCPH-1001"}, {0xFF3EEB8Cu, 524288, "SCPH-5500"}, {0x8D8CB7E4u, 524288, "SCPH-5501"},
        {0xD786F0B9u, 524288, "SCPH-5552"}, {0x37157331u, 262144, nullptr},     {0x37157331u, 524289, nullptr},
        {0x12345678u, 524288, nullptr},     {0x37157331u, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.crc) + "/" + std::to_string(c.size));
        const char* label = psx_bios_module_known_id(c.crc, c.size);
        if (!c.label) {
            EXPECT_EQ(label, nullptr);
        } else {
            ASSERT_NE(label, nullptr);
            EXPECT_STREQ(label, c.label);
        }
    }
}

TEST(BiosModuleIdentity, CachePathNamesArchitectureAbiHashFlavourStemAndCrc) {
    char buf[1400];
    // The folder bm2_1bf58ed4_f0 joins the host's ABI tag 2, its codegen hash and the flavour, the
    // first two being values that the load checks compare as well. A module built for another ABI
    // or hash therefore has another path. The file name is the stem and the CRC as eight
    // upper-case hex digits.
    ASSERT_EQ(psx_bios_module_cache_path("/opt/game", "SCPH1001", 0x37157331u, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/opt/game/cache/bios/linux-x64/bm2_1bf58ed4_f0/SCPH1001_37157331.dll");
    ASSERT_EQ(psx_bios_module_cache_path("g", "SCPH5552", 0xD786F0B9u, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "g/cache/bios/linux-x64/bm2_1bf58ed4_f0/SCPH5552_D786F0B9.dll");

    // A null folder, stem or buffer and a capacity of zero are each answered with 0.
    EXPECT_EQ(psx_bios_module_cache_path(nullptr, "SCPH1001", 1, buf, sizeof buf), 0);
    EXPECT_EQ(psx_bios_module_cache_path("g", nullptr, 1, buf, sizeof buf), 0);
    EXPECT_EQ(psx_bios_module_cache_path("g", "SCPH1001", 1, nullptr, sizeof buf), 0);
    EXPECT_EQ(psx_bios_module_cache_path("g", "SCPH1001", 1, buf, 0), 0);
    // A buffer one short of the path, and a path of 1,400 characters.
    const size_t n = std::strlen("g/cache/bios/linux-x64/bm2_1bf58ed4_f0/SCPH5552_D786F0B9.dll");
    // The path has n = 60 characters without its terminator, so a capacity of 60 is one byte short
    // and 61 is the smallest that works.
    EXPECT_EQ(psx_bios_module_cache_path("g", "SCPH5552", 0xD786F0B9u, buf, n), 0);
    EXPECT_EQ(psx_bios_module_cache_path("g", "SCPH5552", 0xD786F0B9u, buf, n + 1), 1);
    std::vector<char> big(4000);
    // This folder takes the place of the one-character "g", which leaves 59 characters for the
    // rest of the path. 1,340 + 59 gives 1,399, the longest path accepted; one more "d" is refused
    // although the buffer has 4,000 bytes.
    const std::string at_limit(1399 - (n - 1), 'd');
    EXPECT_EQ(psx_bios_module_cache_path(at_limit.c_str(), "SCPH5552", 0xD786F0B9u, big.data(), big.size()), 1);
    EXPECT_EQ(std::strlen(big.data()), 1399u);
    EXPECT_EQ(psx_bios_module_cache_path((at_limit + "d").c_str(), "SCPH5552", 0xD786F0B9u, big.data(), big.size()),
              0);
}

TEST(BiosModuleRecord, EachServiceSitsInItsSlot) {
    PsxBiosModuleCallbacks record;
    // The fill makes unwritten bytes visible. If only the lower four bytes of slot 0 were stored,
    // its upper half would still read 0xABABABAB and the comparison with 192 would fail.
    std::memset(&record, 0xAB, sizeof record);
    psx_bios_module_fill_callbacks(&record);
    // Reading the record as plain 8-byte words tests the layout itself rather than the field
    // names. 24 slots of 8 bytes make the 192 bytes that slot 0 reports, so a field added to the
    // record stops this test from compiling.
    uint64_t slots[24];
    static_assert(sizeof slots == sizeof record);
    std::memcpy(slots, &record, sizeof slots);
    EXPECT_EQ(slots[0], 192u) << "the size, upper half zero";
    // Slots 15 to 22 hold addresses of host variables and not their values, so a module reads the
    // current value through the pointer. The remaining rows are function addresses. Slot 5 has no
    // row and is only checked for being nonzero.
    const struct {
        int slot;
        const void* expected;
    } cases[] = {
        {1, reinterpret_cast<const void*>(&psx_arith_overflow)},
        {2, reinterpret_cast<const void*>(&psx_break)},
        {3, reinterpret_cast<const void*>(&psx_unaligned_access)},
        {4, reinterpret_cast<const void*>(&psx_rfe_escape_check)},
        {6, reinterpret_cast<const void*>(&dirty_ram_is_dirty)},
        {7, reinterpret_cast<const void*>(&dirty_ram_text_native_ok)},
        {8, reinterpret_cast<const void*>(&psx_kernel_bless_dispatchable)},
        {9, reinterpret_cast<const void*>(&psx_game_address_in_text)},
        {10, reinterpret_cast<const void*>(&fntrace_is_game_started)},
        {11, reinterpret_cast<const void*>(&fntrace_record)},
        {12, reinterpret_cast<const void*>(&debug_server_trace_dispatch)},
        {13, reinterpret_cast<const void*>(&debug_server_log_probe)},
        {14, reinterpret_cast<const void*>(&psx_segment_miss_record_kind)},
        {15, &g_psx_bios_hle_hook},
        {16, &g_psx_dispatch_depth},
        {17, &g_dispatch_static_hits},
        {18, &g_debug_current_func_addr},
        {19, &g_psx_bail_flattened},
        {20, &g_psx_ram_mask},
        {21, &g_frame_count},
        {22, &g_psx_mod_guest_functions},
        {23, reinterpret_cast<const void*>(&psx_mod_dispatch_guest_function)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slots[c.slot], reinterpret_cast<uint64_t>(c.expected)) << "slot " << c.slot;
    EXPECT_NE(slots[5], 0u) << "untranslated code runs through slot 5";
}

class BiosModuleLoad : public BiosModuleTest {};

TEST_F(BiosModuleLoad, EachRefusalHasItsReason) {
    write_text(dir / "not_a_library.so", "plain text\n");
    fs::create_directories(dir / "folder.so");
    // The rows cover a path with no regular file, a file that isn't a library, a library without
    // the exports, a wrong ABI tag, a wrong codegen hash, an init that refuses and an incomplete
    // descriptor. A folder counts as a missing file. The LoadLibrary row stops at its open
    // bracket, because the text after it depends on the system.
    const struct {
        std::string path;
        const char* reason;  // a prefix of it
    } cases[] = {
        {(dir / "absent.so").string(), "module file missing"},
        {(dir / "folder.so").string(), "module file missing"},
        {(dir / "not_a_library.so").string(), "LoadLibrary failed ("},
        {fixture_module("noexport"), "not a BIOS module (exports missing)"},
        {fixture_module("abi3"), "ABI tag 00000003 != host 00000002"},
        {fixture_module("hash"), "codegen hash 12345678 != host 1bf58ed4"},
        {fixture_module("refuses"), "module init refused the callback tables"},
        {fixture_module("incomplete"), "module descriptor incomplete"},
    };
    // Taken before the loop, so a refused module that left a backend behind would show in the
    // count.
    const uint32_t registered = psx_bios_registry_count;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char err[256] = "x";
        EXPECT_EQ(psx_bios_module_load(c.path.c_str(), err, sizeof err), nullptr);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that err begins with the reason.
        EXPECT_EQ(std::string(err).rfind(c.reason, 0), 0u) << err;
        EXPECT_EQ(psx_bios_registry_count, registered);
    }
    EXPECT_STREQ(psx_bios_module_last_message(), "") << "refusals are reasons, not notes";
}

TEST_F(BiosModuleLoad, ReasonsAreCutToTheBufferAndAlwaysEnded) {
    char err[8];
    // The buffer starts without a terminator, so the load has to write one. Eight bytes take the
    // first seven characters of "module file missing", which are "module " with its space, and the
    // closing zero.
    std::memset(err, 'z', sizeof err);
    EXPECT_EQ(psx_bios_module_load((dir / "absent.so").c_str(), err, sizeof err), nullptr);
    EXPECT_STREQ(err, "module ");
    // With a capacity of 0 not even the first byte may change. The last call passes a null buffer
    // with a nonzero capacity, and the load must still just return null.
    char untouched[4] = "abc";
    EXPECT_EQ(psx_bios_module_load((dir / "absent.so").c_str(), untouched, 0), nullptr);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_EQ(psx_bios_module_load((dir / "absent.so").c_str(), nullptr, 16), nullptr);
}

TEST_F(BiosModuleLoad, AGoodModuleIsRegisteredAndNoted) {
    const std::string path = fixture_module("good");
    testing::internal::CaptureStdout();
    char err[256] = "";
    const PsxBiosBackend* b = psx_bios_module_load(path.c_str(), err, sizeof err);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(b, nullptr) << err;
    EXPECT_EQ(b->image->crc32, 0x37157331u);
    EXPECT_EQ(b->image->size, 524288u);
    // The image is looked up by name here, which shows that the pointer returned is also the one
    // in the registry.
    EXPECT_EQ(psx_bios_find("SCPH-1001"), b);
    const std::string note = "loaded " + path + " (SCPH-1001, CRC 37157331)";
    // The same note goes two ways: it is kept bare for psx_bios_module_last_message and printed on
    // stdout behind the prefix "psx_bios_module: ".
    EXPECT_EQ(psx_bios_module_last_message(), note);
    EXPECT_NE(out.find("psx_bios_module: " + note + "\n"), std::string::npos) << out;

    // A module without an image name is noted with "?".
    const std::string noname = fixture_module("noname");
    ASSERT_NE(psx_bios_module_load(noname.c_str(), err, sizeof err), nullptr) << err;
    EXPECT_EQ(psx_bios_module_last_message(), "loaded " + noname + " (?, CRC 37157331)");
}

TEST_F(BiosModuleLoad, AFullRegistryRefusesTheBackend) {
    using kelvane_test::ForgedBackend;
    static ForgedBackend others[8] = {{1, 0, "a"}, {2, 0, "b"}, {3, 0, "c"}, {4, 0, "d"},
                                      {5, 0, "e"}, {6, 0, "f"}, {7, 0, "g"}, {8, 0, "h"}};
    // SetUp has already registered one backend, so these eight make nine registrations, yet the
    // count below is 8. The registry is therefore full before the module is tried.
    for (auto& o : others) psx_bios_register(&o.backend);
    ASSERT_EQ(psx_bios_registry_seeded_count(), 8u);
    char err[256] = "";
    EXPECT_EQ(psx_bios_module_load(fixture_module("scph5500").c_str(), err, sizeof err), nullptr);
    EXPECT_STREQ(err, "backend registry full");
}

TEST(BiosModuleProgress, LinesReportByTheirPrefix) {
    // This test has no fixture, so it resets the module state itself.
    bios_module_reset_for_test();
    const std::string long_line(300, 'x');
    // Blanks before the text and line ends after it are removed first, so "  dump: word" reports
    // 0.05 with "dump: word". A known prefix sets the fraction and is case-sensitive. Dump lines
    // keep their own text, while the other known prefixes get a fixed message. Other text is
    // reported with -1 and cut to 199 characters. Lines that are empty after trimming report
    // nothing, and neither do the opcode lines, even the one that starts with "compile:".
    const struct {
        const char* line;
        float fraction;    // -2: nothing reported
        std::string text;
    } cases[] = {
        {"dump: reading the image", 0.05f, "dump: reading the image"},
        {"  dump: word", 0.05f, "dump: word"},
        {"\tdump: tabbed", 0.05f, "dump: tabbed"},
        {"emit: 412 functions", 0.15f, "Translating your BIOS image\xE2\x80\xA6"},
        {"compile: unit 3 of 9", 0.3f, "Compiling the BIOS backend (this is the long step)\xE2\x80\xA6"},
        {"self-check: ok\r", 0.9f, "Checking the built backend\xE2\x80\xA6"},
        {"PSX_BIOS_MODULE_PUBLISHED /x/y.dll", 1.0f, "BIOS backend ready."},
        {"warning: something\r\n", -1.0f, "warning: something"},
        {"Dump: capital", -1.0f, "Dump: capital"},
        {long_line.c_str(), -1.0f, std::string(199, 'x')},
        {"", -2.0f, ""},
        {"   ", -2.0f, ""},
        {"\r", -2.0f, ""},
        {"skipping opcode 0x2F at 0xBFC01234", -2.0f, ""},
        {"compile: opcode 0x2F", -2.0f, ""},
    };
    psx_bios_module_set_progress(record_progress, &g_reports);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared for each row, so a size of 1 means that this line alone caused exactly one
        // report.
        g_reports.clear();
        bios_module_report_line(c.line);
        if (c.fraction == -2.0f) {
            EXPECT_TRUE(g_reports.empty());
            continue;
        }
        ASSERT_EQ(g_reports.size(), 1u);
        EXPECT_EQ(g_reports[0], (Report{c.fraction, c.text}));
    }
    // Without a callback nothing is reported (and nothing breaks).
    psx_bios_module_set_progress(nullptr, nullptr);
    g_reports.clear();
    bios_module_report_line("dump: x");
    EXPECT_TRUE(g_reports.empty());
}

class BiosModuleProbe : public BiosModuleTest {};

TEST_F(BiosModuleProbe, NeedsPythonScriptToolAndACompiler) {
    BiosToolchainProbe p;
    // No toolchain has been installed yet, and an empty or null folder is answered with 0 as well.
    EXPECT_EQ(bios_module_probe_toolchain(exe_dir.c_str(), &p), 0);
    EXPECT_EQ(bios_module_probe_toolchain("", &p), 0);
    EXPECT_EQ(bios_module_probe_toolchain(nullptr, &p), 0);
    install_toolchain();
    ASSERT_EQ(bios_module_probe_toolchain(exe_dir.c_str(), &p), 1);
    EXPECT_EQ(std::string(p.toolchain), (exe_dir / "overlay_toolchain").string());
    EXPECT_EQ(std::string(p.python), (toolchain / "python/bin/python3").string());
    EXPECT_EQ(std::string(p.script), (toolchain / "bios_module_build.py").string());
    EXPECT_EQ(std::string(p.codegen), (toolchain / "kelvane-bios").string());
    // The path is filled in even though no tcc exists there; tcc_present is what tells whether it
    // can be used.
    EXPECT_EQ(std::string(p.tcc), (toolchain / "tcc/tcc").string());
    EXPECT_EQ(p.tcc_present, 0);
    // This depends on the machine that runs the tests, which must have gcc on its PATH.
    EXPECT_EQ(p.gcc_usable, 1) << "gcc on PATH";
    EXPECT_STREQ(p.compiler, "");
    EXPECT_EQ(psx_bios_module_supported(exe_dir.c_str()), 1);

    // Each of the three files is needed.
    for (const char* name : {"python/bin/python3", "bios_module_build.py", "kelvane-bios"}) {
        SCOPED_TRACE(name);
        // Each pass takes one file away, probes without it, probes with a folder in its place and
        // then puts it back, so the other two files are present throughout. The folder must be
        // removed before the second rename, because a file can't be renamed onto a directory.
        fs::rename(toolchain / name, toolchain / "aside");
        EXPECT_EQ(bios_module_probe_toolchain(exe_dir.c_str(), &p), 0);
        EXPECT_EQ(psx_bios_module_supported(exe_dir.c_str()), 0);
        fs::create_directories(toolchain / name);  // a folder of that name is no file
        EXPECT_EQ(bios_module_probe_toolchain(exe_dir.c_str(), &p), 0);
        fs::remove(toolchain / name);
        fs::rename(toolchain / "aside", toolchain / name);
    }
}

TEST_F(BiosModuleProbe, SupportNeedsABuiltInBackend) {
    install_toolchain();
    // The toolchain stays in place for both checks, so only the change in the registry can turn
    // the answer from 1 to 0.
    EXPECT_EQ(psx_bios_module_supported(exe_dir.c_str()), 1);
    psx_dispatch_reset_for_test();  // only the interpreted backend, which is not built in
    EXPECT_EQ(psx_bios_module_supported(exe_dir.c_str()), 0);
}

TEST_F(BiosModuleProbe, CompilerTxtNamesARegularFileOrNothing) {
    install_toolchain();
    write_text(dir / "my-gcc", "#!/bin/sh\n");
    // Only the first line of compiler.txt counts, without its trailing blanks and carriage return.
    // An absent file, a folder or an empty line leaves compiler empty, and the probe still
    // succeeds because gcc is on PATH. The file my-gcc is written without execute permission, so
    // being a regular file is enough here.
    const struct {
        std::string text;
        std::string compiler;
    } cases[] = {
        {(dir / "my-gcc").string() + "  \r\n", (dir / "my-gcc").string()},
        {(dir / "my-gcc").string() + "\nsecond line\n", (dir / "my-gcc").string()},
        {(dir / "absent-gcc").string() + "\n", ""},
        {dir.string() + "\n", ""},
        {"\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_text(toolchain / "compiler.txt", c.text);
        BiosToolchainProbe p;
        ASSERT_EQ(bios_module_probe_toolchain(exe_dir.c_str(), &p), 1);
        EXPECT_EQ(std::string(p.compiler), c.compiler);
        EXPECT_EQ(p.gcc_usable, 1);
    }
}

TEST_F(BiosModuleProbe, TccAloneServesWhenNoCompilerIsOnPath) {
    install_toolchain();
    // PATH belongs to the whole process, so it is saved here and restored before the first
    // expectation. The probe results wait in locals until then, so a failed check can't leave
    // later tests with an empty PATH.
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(dir / "empty-bin");
    ::setenv("PATH", (dir / "empty-bin").c_str(), 1);
    // Follows both changes of PATH, so that an earlier finding about gcc isn't carried over.
    autocompile_reset_for_test();
    BiosToolchainProbe p;
    const int without = bios_module_probe_toolchain(exe_dir.c_str(), &p);
    // Adding this one file is all that turns the probe's answer from 0 to 1.
    write_text(toolchain / "tcc" / "tcc", "#!/bin/sh\n");
    const int with_tcc = bios_module_probe_toolchain(exe_dir.c_str(), &p);
    ::setenv("PATH", saved.c_str(), 1);
    autocompile_reset_for_test();
    EXPECT_EQ(without, 0);
    EXPECT_EQ(with_tcc, 1);
    EXPECT_EQ(p.tcc_present, 1);
    EXPECT_EQ(p.gcc_usable, 0);

    std::vector<std::string> argv;
    std::string display;
    // With gcc_usable at 0 and tcc_present at 1 the command takes the tcc tier and also passes the
    // path of tcc.
    ASSERT_EQ(bios_module_build_command(p, "/b/SCPH1001.BIN", "SCPH1001", "/m/x.dll", argv, display), 1);
    const std::string tcc = (toolchain / "tcc/tcc").string();
    EXPECT_EQ(argv, (std::vector<std::string>{p.python, p.script, "--dump", "/b/SCPH1001.BIN", "--toolchain",
                                              p.toolchain, "--stem", "SCPH1001", "--out", "/m/x.dll", "--flavor",
                                              "0", "--arch-abi", "linux-x64", "--compiler", "tcc", "--tcc", tcc}));
    // The display line is the same command as text: paths stand in double quotes, while the
    // options, stem, flavour, architecture and tier stay bare. In argv the paths carry no quotes,
    // since each one is an argument of its own.
    EXPECT_EQ(display, "\"" + std::string(p.python) + "\" \"" + p.script + "\" --dump \"/b/SCPH1001.BIN\" --toolchain \"" +
                           p.toolchain + "\" --stem SCPH1001 --out \"/m/x.dll\" --flavor 0 --arch-abi linux-x64 "
                           "--compiler tcc --tcc \"" + tcc + "\"");
}

TEST(BiosModuleCommand, GccTierNamesItsCompilerOnlyWhenCompilerTxtDoes) {
    BiosToolchainProbe p{};
    std::strcpy(p.python, "/t/python/bin/python3");
    std::strcpy(p.script, "/t/bios_module_build.py");
    std::strcpy(p.toolchain, "/t");
    std::strcpy(p.tcc, "/t/tcc/tcc");
    // Both compilers are on offer, and the command must choose gcc.
    p.tcc_present = 1;
    p.gcc_usable = 1;
    std::vector<std::string> argv;
    std::string display;
    ASSERT_EQ(bios_module_build_command(p, "/b.bin", "SCPH5500", "/o.dll", argv, display), 1);
    EXPECT_EQ(argv.back(), "gcc");
    // " --compiler gcc" has 15 characters, so this compares the very end of the line and shows
    // that no compiler path follows. The later tail adds 7 for " --gcc " and 17 for the quoted
    // path, which makes 39.
    EXPECT_EQ(display.substr(display.size() - 15), " --compiler gcc");
    std::strcpy(p.compiler, "/usr/bin/gcc-12");
    ASSERT_EQ(bios_module_build_command(p, "/b.bin", "SCPH5500", "/o.dll", argv, display), 1);
    EXPECT_EQ(std::vector<std::string>(argv.end() - 4, argv.end()),
              (std::vector<std::string>{"--compiler", "gcc", "--gcc", "/usr/bin/gcc-12"}));
    EXPECT_EQ(display.substr(display.size() - 39), " --compiler gcc --gcc \"/usr/bin/gcc-12\"");
    // The display line is bounded at 6,142 characters.
    const std::string bios(6142 - (display.size() - 6), 'b');
    EXPECT_EQ(bios_module_build_command(p, bios.c_str(), "SCPH5500", "/o.dll", argv, display), 1);
    EXPECT_EQ(display.size(), 6142u);
    EXPECT_EQ(bios_module_build_command(p, (bios + "b").c_str(), "SCPH5500", "/o.dll", argv, display), 0);
}

}  // namespace
