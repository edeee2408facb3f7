// BIOS and disc discovery over temporary folder layouts: the executable folder
// (placed with APPIMAGE), upward searches, sidecars, model tokens, the BIOS
// resolution with its boxes, backends matched by forged CRC-32s, and the disc
// checks.
#include <gtest/gtest.h>

#include <signal.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/command_line.h"
#include "frontend/disc_bios.h"
#include "frontend/exit_trace.h"
#include "frontend/frontend_state.h"
#include "frontend/launch_paths.h"
#include "runtime/cdrom/hash.h"
#include "runtime/config/bios_config.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/bios_module.h"
#include "tests/support/app_image.h"
#include "tests/support/disc_writer.h"
#include "tests/support/forged_image.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

// Parent folders are made first because an output stream creates a file but not the folders above
// it. The stream is a temporary, so the file is flushed and closed when the statement ends and a
// test can read it back on the next line.
void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
// Text goes through the byte overload and so through a binary stream: a "\r\n" in a sidecar case
// reaches the disk as those two bytes.
void write_file(const fs::path& p, const std::string& text) {
    write_file(p, std::vector<uint8_t>(text.begin(), text.end()));
}

// Fixture giving each test a folder tree, with the program pretended to sit in root/game/bin, and
// process-wide settings put into a known state. The tests place files at chosen levels of that
// tree and check what a search starting at the executable folder finds.
class DiscBios : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(test_out_dir());
        // Two levels below root, so that upward searches have game and root to climb through while
        // staying inside the test's own tree.
        exe_dir = root / "game" / "bin";
        fs::create_directories(exe_dir);
        // The executable folder: an AppImage's folder comes first.
        appimage = std::make_unique<kelvane_test::ScopedAppImage>((exe_dir / "Brightmoor.AppImage").string());
        // In a headless run the message boxes come out as text on stderr, where the tests capture
        // them, and the file picker refuses at once instead of waiting for an answer.
        g_headless = true;
        g_hidden_window = false;
        // Set again for every test: BuiltInBiosIsUsedOrItsAbsenceShown turns it off, and TearDown
        // does not put it back.
        g_openbios_allowed = true;
        g_bundled_bios_rel = "bios/openbios.bin";
        g_picker_game_name = "Kelvane";
        g_disc_serials.clear();
        // Backends and the active BIOS are process-wide.
        // AcceptedImagesSayTheInterpretedBackendTakesAnyImage, for one, expects to start with the
        // interpreted backend alone, so registrations must not carry over from test to test.
        psx_dispatch_reset_for_test();
    }
    void TearDown() override {
        appimage.reset();
        g_headless = false;
        g_disc_serials.clear();
        // resolve_bios_for_runtime stores the executable folder here; left in place, it would
        // point the next test at this test's folder.
        g_bios_exe_dir.clear();
        psx_dispatch_reset_for_test();
    }
    // A bare name without a folder, so the argument itself says nothing about where the program
    // is; the expected exe_dir has to come from the AppImage set up in SetUp.
    const char* argv0() const { return "brightmoor"; }

    fs::path root, exe_dir;
    // Held by pointer so that TearDown can end it explicitly, before the remaining resets, instead
    // of leaving it to the fixture's destructor.
    std::unique_ptr<kelvane_test::ScopedAppImage> appimage;
};

// APPIMAGE counts only while the running file lies under APPDIR: a program
// started from another AppImage inherits that package's variables.
TEST_F(DiscBios, ExecutableFolderComesFromAppImageThenTheRunningFile) {
    const fs::path self = kelvane_test::running_binary_folder();
    ASSERT_FALSE(self.empty());
    // The cases vary APPDIR around the folder of the running test binary. The folder itself, with
    // or without a trailing slash, and its parent both contain the binary, so APPIMAGE counts. The
    // folder name plus "x" shares the leading characters but is a different folder, so a plain
    // string prefix test would get that case wrong.
    const struct {
        const char* appimage;  // null: unset
        std::string appdir;    // "-": unset
        fs::path want;
    } cases[] = {
        {"set", self.string(), exe_dir},
        {"set", self.string() + "/", exe_dir},
        {"set", self.parent_path().string(), exe_dir},
        {"set", "-", self},
        {"set", (root / "other.AppDir").string(), self},
        {"set", self.string() + "x", self},
        {nullptr, self.string(), self},
        {"", self.string(), self},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.appimage ? c.appimage : "(unset)") + " " + c.appdir);
        // "set" is only a marker: a non-empty value is replaced by the real image path below
        // exe_dir. An empty string sets the variable to nothing, which is a separate case from
        // unset but has the same result.
        if (!c.appimage) unsetenv("APPIMAGE");
        else setenv("APPIMAGE", *c.appimage ? (exe_dir / "Brightmoor.AppImage").c_str() : "", 1);
        if (c.appdir == "-") unsetenv("APPDIR");
        else setenv("APPDIR", c.appdir.c_str(), 1);
        // The folder in the argument, /elsewhere, is the expected result of no case: the answer is
        // either the AppImage's folder or that of the running file.
        EXPECT_EQ(exe_dir_from_argv("/elsewhere/brightmoor"), c.want);
    }
}

TEST_F(DiscBios, UpwardSearchAndRuntimeFiles) {
    write_file(root / "game" / "game.toml", "x");
    write_file(exe_dir / "beside.toml", "x");
    fs::create_directories(root / "game" / "tools");
    // The result is the folder that holds the name, not the path of the file found.
    EXPECT_EQ(find_upward(exe_dir, "game.toml"), root / "game");
    EXPECT_EQ(find_upward(exe_dir / "beside.toml", "game.toml"), root / "game");  // a file starts at its folder
    EXPECT_EQ(find_upward(exe_dir, "tools"), root / "game");                      // folders count
    // An unusual name, since an upward search may go on past the test's tree and could meet a real
    // file with a common one.
    EXPECT_EQ(find_upward(exe_dir, "no-such-file.kelvane-test"), fs::path());

    // Relative names are looked for in the executable folder and then above it. An absolute name
    // is taken as it stands, and a missing one gives an empty result, as does an empty name.
    const struct {
        std::string name;
        fs::path expect;
    } cases[] = {
        {"", {}},
        {"beside.toml", exe_dir / "beside.toml"},
        {"game.toml", root / "game" / "game.toml"},
        {(root / "game" / "game.toml").string(), root / "game" / "game.toml"},
        {(root / "absent.toml").string(), {}},
        {"absent-kelvane-test.toml", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolve_existing_runtime_path(c.name.c_str(), argv0()), c.expect.string());
    }
}

TEST_F(DiscBios, SidecarsReadTheFirstLineAndWriteRelativeForwardSlashLines) {
    const struct {
        std::string content;
        fs::path expect;
    } reads[] = {
        {"bios/SCPH1001.BIN\r\n", exe_dir / "bios/SCPH1001.BIN"},
        {"bios/a.bin\nsecond/line.bin\n", exe_dir / "bios/a.bin"},
        {"\n\n", {}},
        {"", {}},
        {"/abs/disc.cue\n", "/abs/disc.cue"},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.content);
        // The same file is rewritten for each case; opening the stream truncates it, so no text of
        // a longer earlier case remains.
        write_file(exe_dir / "bios.cfg", c.content);
        EXPECT_EQ(read_cached_path(argv0(), "bios.cfg"), c.expect);
    }
    // The removal serves two checks: a missing sidecar reads as an empty path, and the count at
    // the end of the test expects disc.cfg to be the one regular file in the folder.
    fs::remove(exe_dir / "bios.cfg");
    EXPECT_EQ(read_cached_path(argv0(), "bios.cfg"), fs::path());

    // A path inside the folder is stored relative to it, which lets the whole folder be moved.
    // Paths outside stay absolute, and backslashes become forward slashes. The ".." case begins
    // with the folder's text but leads out of it, so it is stored in full.
    EXPECT_EQ(cached_path_line(exe_dir, exe_dir / "bios" / "scph1001.bin"), "bios/scph1001.bin\n");
    EXPECT_EQ(cached_path_line(exe_dir, "/other/place/disc.cue"), "/other/place/disc.cue\n");
    EXPECT_EQ(cached_path_line(exe_dir, "rel\\win\\disc.cue"), "rel/win/disc.cue\n");
    EXPECT_EQ(cached_path_line(exe_dir, exe_dir / ".." / "up.cue"), (exe_dir / ".." / "up.cue").string() + "\n");

    // Round trip: what is written as a relative line must read back as the full path that was
    // given.
    write_cached_path(argv0(), "disc.cfg", exe_dir / "discs" / "game.cue");
    EXPECT_EQ(slurp((exe_dir / "disc.cfg").string()), "discs/game.cue\n");
    EXPECT_EQ(read_cached_path(argv0(), "disc.cfg"), exe_dir / "discs" / "game.cue");
    // No temporary is left beside it.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(exe_dir)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

TEST_F(DiscBios, ModelTokensAndNameMatches) {
    // The token is the stem's part after the dash, or the whole stem if there is none, in upper
    // case: "PSX-v22.rom" gives "V22" and "SCPH1001.BIN" gives "SCPH1001". A match needs an equal
    // token and also a .bin or .rom extension in any case, so "scph-1001.img" and the bare "1001"
    // have the right token and still fail.
    const struct {
        const char* path;
        const char* token;
        bool matches_1001;
    } cases[] = {
        {"scph-1001.bin", "1001", true},   {"SCPH1001.BIN", "SCPH1001", false}, {"PSX-v22.rom", "V22", false},
        {"bios/ps-1001.rom", "1001", true}, {"scph-1001.img", "1001", false},    {"x-1001.BIN", "1001", true},
        {"1001", "1001", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Kelvane::bios_model_token(c.path), c.token);
        EXPECT_EQ(Kelvane::bios_name_matches(c.path, "1001"), c.matches_1001);
    }
    // An empty token matches nothing; otherwise a request without a model could pick up an
    // arbitrary dump.
    EXPECT_FALSE(Kelvane::bios_name_matches("scph-1001.bin", ""));
}

TEST_F(DiscBios, BiosRomSearchFindsADumpOfTheSameModel) {
    const fs::path a = root / "a";
    write_file(a / "bios" / "ps-1001.rom", "x");
    // An existing file and an empty path come back unchanged.
    EXPECT_EQ(Kelvane::resolve_bios_rom(a / "bios" / "ps-1001.rom"), a / "bios" / "ps-1001.rom");
    EXPECT_EQ(Kelvane::resolve_bios_rom(""), fs::path());
    // Same token in the named folder, then in its "bios" sub-folder.
    EXPECT_EQ(Kelvane::resolve_bios_rom(a / "bios" / "SCPH-1001.BIN"), a / "bios" / "ps-1001.rom");
    EXPECT_EQ(Kelvane::resolve_bios_rom(a / "SCPH-1001.BIN"), a / "bios" / "ps-1001.rom");
    // SCPH1001 is another token than 1001.
    const fs::path b = root / "b";
    write_file(b / "bios" / "scph1001.bin", "x");
    // With no match the requested path comes back unchanged, not empty, so a caller has to test
    // whether the file exists to learn if the search succeeded.
    EXPECT_EQ(Kelvane::resolve_bios_rom(b / "bios" / "SCPH-1001.BIN"), b / "bios" / "SCPH-1001.BIN");
}

TEST_F(DiscBios, BiosPathResolutionSteps) {
    // An empty and a null name both mean that no BIOS was named, and both give an empty path.
    EXPECT_EQ(resolve_bios_path("", argv0()), fs::path());
    EXPECT_EQ(resolve_bios_path(nullptr, argv0()), fs::path());
    // An existing file, absolute.
    write_file(root / "x" / "own.bin", "x");
    EXPECT_EQ(resolve_bios_path((root / "x" / "own.bin").c_str(), argv0()), root / "x" / "own.bin");
    // A missing absolute path with no dump of its model nearby stays as given.
    EXPECT_EQ(resolve_bios_path((root / "x" / "none.bin").c_str(), argv0()), root / "x" / "none.bin");
    // Found upward from the executable folder.
    write_file(root / "game" / "bios" / "kt-test-up.bin", "x");
    // The relative path is tried with its "bios" folder at each level: nothing under game/bin,
    // then a hit under game.
    EXPECT_EQ(resolve_bios_path("bios/kt-test-up.bin", argv0()), root / "game" / "bios" / "kt-test-up.bin");
    // A dump of the same model in a folder above.
    write_file(root / "game" / "bios" / "ps-kt77.rom", "x");
    // The token of the request is KT77 and so is that of ps-kt77.rom; the prefix and the extension
    // may differ.
    EXPECT_EQ(resolve_bios_path("bios/SCPH-KT77.BIN", argv0()), root / "game" / "bios" / "ps-kt77.rom");
    // Under kelvane-v4 above the executable.
    write_file(root / "kelvane-v4" / "bios" / "kt-test-v4.bin", "x");
    EXPECT_EQ(resolve_bios_path("bios/kt-test-v4.bin", argv0()), root / "kelvane-v4" / "bios" / "kt-test-v4.bin");
    // Nothing anywhere: unchanged.
    EXPECT_EQ(resolve_bios_path("bios/kt-nothing.bin", argv0()), fs::path("bios/kt-nothing.bin"));
}

// The other tests depend on this property. A backend is matched by size and CRC-32, so a forged
// image of 524,288 bytes (512 * 1024) with a chosen checksum stands in for a real dump.
TEST_F(DiscBios, ForgedImagesHaveTheirCrc) {
    for (uint32_t crc : {0x37157331u, 0xFF3EEB8Cu, 0x12345678u, 0u}) {
        const std::vector<uint8_t> b = forged_image(524288, crc);
        EXPECT_EQ(crc32_compute(b.data(), b.size()), crc);
    }
}

TEST_F(DiscBios, BackendMatchPrefersACompiledImageOverTheAnyImageBackend) {
    // Static because registration keeps a pointer to the backend, as the comparisons with its
    // address below show. A local object would be gone before TearDown resets the dispatch state.
    static ForgedBackend built_in(0x0BADF00Du, 1, "OpenBIOS");
    psx_bios_register(&built_in.backend);
    write_file(exe_dir / "open.bin", forged_image(524288, 0x0BADF00Du));
    write_file(exe_dir / "user.bin", forged_image(524288, 0x37157331u));
    write_file(exe_dir / "short.bin", std::string(1000, 'x'));
    // Both start at 1, so that the zeros expected for the absent file prove that the call wrote
    // them.
    uint32_t crc = 1;
    uint64_t size = 1;
    EXPECT_EQ(bios_backend_for_file((exe_dir / "open.bin").c_str(), &crc, &size), &built_in.backend);
    EXPECT_EQ(crc, 0x0BADF00Du);
    EXPECT_EQ(size, 524288u);
    const PsxBiosBackend* user = bios_backend_for_file((exe_dir / "user.bin").c_str(), &crc, &size);
    ASSERT_NE(user, nullptr);
    // A CRC of 0 marks the interpreted backend, which takes any full-size image. No compiled
    // backend carries this file's checksum, so the match falls through to it.
    EXPECT_EQ(user->image->crc32, 0u);
    // No backend takes a short file, yet its size is still reported; a caller can thus tell a
    // wrong size (1000) from a file that could not be read (0).
    EXPECT_EQ(bios_backend_for_file((exe_dir / "short.bin").c_str(), &crc, &size), nullptr);
    EXPECT_EQ(size, 1000u);
    EXPECT_EQ(bios_backend_for_file((exe_dir / "absent.bin").c_str(), &crc, &size), nullptr);
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(size, 0u);
}

TEST_F(DiscBios, RetailDiscoveryWalksSubfoldersAndParents) {
    static ForgedBackend built_in(0x0BADF00Du, 1, "OpenBIOS");
    psx_bios_register(&built_in.backend);
    const std::vector<uint8_t> retail = forged_image(524288, 0x37157331u);
    // Nothing yet.
    EXPECT_EQ(discover_retail_bios_near(argv0()), fs::path());
    // A built-in image under a retail name is rejected; a wrong size too.
    write_file(exe_dir / "bios" / "SCPH1001.BIN", forged_image(524288, 0x0BADF00Du));
    write_file(exe_dir / "SCPH1001.BIN", std::string(1000, 'x'));
    EXPECT_EQ(discover_retail_bios_near(argv0()), fs::path());
    // A dump two folders up, in "firmware".
    write_file(root / "firmware" / "scph-1001.bin", retail);
    // Compared in canonical form because the search returns resolved paths, while root may contain
    // symbolic links.
    EXPECT_EQ(discover_retail_bios_near(argv0()), fs::canonical(root / "firmware" / "scph-1001.bin"));
    // A nearer folder wins; within a folder the sub-folder order decides.
    write_file(exe_dir / "system" / "SCPH-1001.BIN", retail);
    EXPECT_EQ(discover_retail_bios_near(argv0()), fs::canonical(exe_dir / "system" / "SCPH-1001.BIN"));
    // The executable folder itself comes before its sub-folders, so this dump beats the one in
    // "system".
    write_file(exe_dir / "scph1001.bin", retail);
    EXPECT_EQ(discover_retail_bios_near(argv0()), fs::canonical(exe_dir / "scph1001.bin"));
}

TEST_F(DiscBios, AcceptedImagesSayTheInterpretedBackendTakesAnyImage) {
    // Before any registration the list holds one entry, the interpreted backend.
    EXPECT_EQ(bios_accepted_images(), "LLE (interpreted BIOS) (any 512 KB image)");
    static ForgedBackend retail(0x37157331u, 0, "SCPH-1001");
    static ForgedBackend built_in(0x0BADF00Du, 1, "OpenBIOS");
    psx_bios_register(&retail.backend);
    psx_bios_register(&built_in.backend);
    // The interpreted backend stays first and the retail one follows with its size. The built-in
    // one, made with 1 as its second argument, is left out: it is not an image the user would
    // supply.
    EXPECT_EQ(bios_accepted_images(), "LLE (interpreted BIOS) (any 512 KB image), SCPH-1001 (512 KB)");
}

TEST_F(DiscBios, BiosValidationActivatesOrShowsTheMismatchBox) {
    write_file(exe_dir / "good.bin", forged_image(524288, 0x37157331u));
    // Success has a side effect: the matching backend becomes the active one. Here that is the
    // interpreted backend, known by its CRC of 0, as no compiled one is registered.
    EXPECT_TRUE(validate_bios_for_launch(exe_dir / "good.bin"));
    ASSERT_NE(psx_bios_active, nullptr);
    EXPECT_EQ(psx_bios_active->image->crc32, 0u);

    const std::vector<uint8_t> short_image = forged_image(1000, 0xCAFEF00Du);
    write_file(exe_dir / "short.bin", short_image);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(validate_bios_for_launch(exe_dir / "short.bin"));
    // The whole text is compared, including the byte count with its thousands separator, which
    // comes from the file's real size.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "BIOS Mismatch: That file (1,000 bytes) is the wrong size for a BIOS.\n\nA PlayStation BIOS image is a "
              "dump of the console's 512 KB ROM: exactly 524,288 bytes.\n");
    write_file(exe_dir / "empty.bin", std::string());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(validate_bios_for_launch(exe_dir / "empty.bin"));
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this message. An empty file gets its own wording, not the wrong-size one.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("BIOS Mismatch: That file could not be read, or is empty.", 0),
              0u);
}

// A known retail image takes the BIOS-module route first when a builder is
// there (the fake toolchain beside the executable, a built-in backend); without
// one a line says so and the interpreted BIOS runs the image; a build that
// fails falls back to the interpreted BIOS with its reason.
TEST_F(DiscBios, AKnownRetailImageTakesTheModuleRouteWhenABuilderIsThere) {
    // Module and autocompile state is process-wide too and is not covered by the fixture, so this
    // test resets it both before and after.
    bios_module_reset_for_test();
    autocompile_reset_for_test();
    // Set by hand because validation is called directly here; in a launch resolve_bios_for_runtime
    // fills it in. The toolchain is looked for beside the executable.
    g_bios_exe_dir = exe_dir.string();
    const fs::path retail = exe_dir / "SCPH1001.BIN";
    write_file(retail, forged_image(524288, 0x37157331u));
    {
        SCOPED_TRACE("no builder");
        testing::internal::CaptureStdout();
        EXPECT_TRUE(validate_bios_for_launch(retail));
        // The file is recognised as SCPH-1001 by its checksum. The line goes to stdout and is no
        // error, since validation still succeeds.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "kelvane: BIOS modules are not available in this build; the interpreted BIOS runs SCPH-1001 (" +
                      retail.string() + ")\n");
        ASSERT_NE(psx_bios_active, nullptr);
        EXPECT_EQ(psx_bios_active->image->crc32, 0u);
        // The launch validates the chosen file again: the line stands once.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(validate_bios_for_launch(retail));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    // The module route needs a built-in backend as well as the toolchain, so it is registered only
    // after the "no builder" part has run.
    static ForgedBackend built_in(0x0BADF00Du, 1, "OpenBIOS");
    psx_bios_register(&built_in.backend);
    const fs::path fake = fs::path(KELVANE_SOURCE_DIR) / "tests/runtime/overlay/fake_toolchain";
    const fs::path toolchain = exe_dir / "overlay_toolchain";
    // The fake tools are linked, not copied, into the folder layout expected beside the
    // executable. The plan file that steers them is written into the temporary folder, so the
    // source tree is left alone.
    fs::create_directories(toolchain / "python/bin");
    fs::create_symlink(fake / "python/bin/python3", toolchain / "python/bin/python3");
    fs::create_symlink(fake / "bios_module_build.py", toolchain / "bios_module_build.py");
    fs::create_symlink(fake / "kelvane-bios", toolchain / "kelvane-bios");
    {
        SCOPED_TRACE("the builder makes the module");
        // The plan tells the fake builder to deliver a ready-made module; the path is joined at
        // compile time from the macro and the literals around it.
        write_file(toolchain / "fake_bios_plan", "module " KELVANE_BIOS_MODULE_DIR "/bios_module_good.so\n");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(validate_bios_for_launch(retail));
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.find("not available"), std::string::npos) << out;
        EXPECT_NE(err.find("Preparing your BIOS: SCPH-1001 is not part of this build"), std::string::npos) << err;
        ASSERT_NE(psx_bios_active, nullptr);
        // The checksum of the dump instead of 0 shows that the module's own backend is active and
        // not the interpreter. The lookup by name then shows that it was also registered.
        EXPECT_EQ(psx_bios_active->image->crc32, 0x37157331u) << out << err;
        EXPECT_EQ(psx_bios_active, psx_bios_find("SCPH-1001"));
    }
    {
        SCOPED_TRACE("the build fails");
        // A second model is needed: the module for SCPH-1001 is registered by now, so that image
        // would match without any build and the failure would not be reached.
        const fs::path other = exe_dir / "SCPH5501.BIN";
        write_file(other, forged_image(524288, 0x8D8CB7E4u));
        write_file(toolchain / "fake_bios_plan", "exit 3\n");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(validate_bios_for_launch(other));
        // The text is not checked, but the capture has to be ended: gtest allows one stdout
        // capturer at a time.
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // The exit code 3 from the plan must show up in the reason, and the launch still succeeds
        // with the interpreted BIOS.
        EXPECT_NE(err.find("kelvane: the BIOS module for SCPH-5501 could not be built (bios_module_build.py exited 3 "
                           "(see log above)); the interpreted BIOS runs it\n"),
                  std::string::npos)
            << err;
        ASSERT_NE(psx_bios_active, nullptr);
        EXPECT_EQ(psx_bios_active->image->crc32, 0u);
    }
    bios_module_reset_for_test();
    autocompile_reset_for_test();
}

TEST_F(DiscBios, RuntimeBiosChoiceSteps) {
    const fs::path good = exe_dir / "bios" / "mine.bin";
    write_file(good, forged_image(524288, 0x37157331u));
    {
        SCOPED_TRACE("explicit and existing");
        EXPECT_EQ(resolve_bios_for_runtime(good.c_str(), argv0(), true), good);
        // Resolving also records the executable folder, which the module route later uses to find
        // its toolchain.
        EXPECT_EQ(g_bios_exe_dir, exe_dir.string());
    }
    {
        SCOPED_TRACE("not explicit: bios.cfg");
        write_file(exe_dir / "bios.cfg", "bios/mine.bin\n");
        // The name passed in is a mere default here, since it is not explicit, so the choice
        // remembered in bios.cfg wins over it.
        EXPECT_EQ(resolve_bios_for_runtime("bios/OpenBIOS.BIN", argv0(), false), good);
    }
    {
        SCOPED_TRACE("explicit but missing: a headless run cannot ask");
        testing::internal::CaptureStderr();
        // bios.cfg still names a valid image at this point, but a path the user gave explicitly is
        // not silently replaced by it: the result is empty and the reason is shown.
        EXPECT_EQ(resolve_bios_for_runtime((root / "none.bin").c_str(), argv0(), true), fs::path());
        const std::string err = testing::internal::GetCapturedStderr();
        // The escapes are the three UTF-8 bytes of a long dash. A hex escape takes in every hex
        // digit that follows, so the space after it is needed to end it.
        EXPECT_NE(err.find("Kelvane \xE2\x80\x94 PlayStation BIOS needed: Kelvane requires a PlayStation BIOS.\n\nStep 1 "
                           "of 2 \xE2\x80\x94 PlayStation BIOS\n\nThe BIOS file you named, " +
                           (root / "none.bin").string() +
                           ", does not exist.\n\nIn the next window, select your PlayStation BIOS dump. This build "
                           "runs the BIOS through its interpreter, so any 524,288-byte image works. Usually named "
                           "SCPH1001.BIN and exactly 512 KB."),
                  std::string::npos)
            << err;
        // The interpreter accepts any image of the right size, so the text must not ask for one
        // particular dump.
        EXPECT_EQ(err.find("exact image"), std::string::npos) << err;
        EXPECT_NE(err.find("kelvane: headless \xE2\x80\x94 cannot prompt for 'Kelvane \xE2\x80\x94 Step 1 of 2: select "
                           "PlayStation BIOS'.\n  Supply it on the "
                           "command line:  --bios <path>   (or set it in game.toml).\n"),
                  std::string::npos)
            << err;
    }
    {
        SCOPED_TRACE("the disc known: no steps; the boot ROM beside the program offered");
        write_file(exe_dir / "kelvane-bootrom.bin", forged_image(524288, 0x1234u));
        // A folder at the named path exists but cannot be a BIOS, which leads to a message of its
        // own instead of "does not exist".
        fs::create_directories(exe_dir / "locked.bin");
        testing::internal::CaptureStderr();
        // The last argument says that the disc is already known. The BIOS is then the one thing
        // left to ask for, so the "Step 1 of 2" wording has to disappear from both the box and the
        // picker title.
        EXPECT_EQ(resolve_bios_for_runtime((exe_dir / "locked.bin").c_str(), argv0(), true, true), fs::path());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Step 1 of 2"), std::string::npos) << err;
        EXPECT_EQ(err.find("NOT the game disc"), std::string::npos) << err;
        EXPECT_NE(err.find("The BIOS path you named, " + (exe_dir / "locked.bin").string() + ", is a folder, not a file."),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("Or choose the project's own boot ROM beside this program: " +
                           (exe_dir / "kelvane-bootrom.bin").string()),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("cannot prompt for 'Kelvane \xE2\x80\x94 select PlayStation BIOS'"), std::string::npos) << err;
        // The boot ROM is merely offered in the text, not chosen. Both entries are removed so that
        // the next part starts without them.
        fs::remove(exe_dir / "kelvane-bootrom.bin");
        fs::remove(exe_dir / "locked.bin");
    }
    {
        SCOPED_TRACE("refused candidate without a built-in BIOS");
        write_file(exe_dir / "bad.bin", std::string(100, 'x'));
        testing::internal::CaptureStderr();
        // With no built-in backend registered there is nothing to fall back to, so a refused file
        // ends in an empty path. BuiltInBiosIsUsedOrItsAbsenceShown covers the same refusal with a
        // fallback.
        EXPECT_EQ(resolve_bios_for_runtime((exe_dir / "bad.bin").c_str(), argv0(), true), fs::path());
        EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("BIOS Mismatch: ", 0), 0u);
    }
}

TEST_F(DiscBios, BuiltInBiosIsUsedOrItsAbsenceShown) {
    static ForgedBackend built_in(0x0BADF00Du, 1, "OpenBIOS");
    psx_bios_register(&built_in.backend);
    {
        SCOPED_TRACE("missing bundled image");
        testing::internal::CaptureStderr();
        // Nothing was chosen, so the built-in BIOS is meant. Registering its backend is not
        // enough: the image file named by g_bundled_bios_rel must also be there.
        EXPECT_EQ(resolve_bios_for_runtime("", argv0(), false), fs::path());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Bundled BIOS Missing: This build ships its own BIOS (OpenBIOS), but the bundled image is missing or "
                  "does not match.\n\nExpected next to the executable:\nbios/openbios.bin\n\nReinstall or rebuild.\n");
    }
    {
        SCOPED_TRACE("bundled image present");
        // The checksum has to equal the one the backend was registered with; an image that does
        // not match is reported like a missing one.
        write_file(exe_dir / "bios" / "openbios.bin", forged_image(524288, 0x0BADF00Du));
        EXPECT_EQ(resolve_bios_for_runtime("", argv0(), false), exe_dir / "bios" / "openbios.bin");
        EXPECT_EQ(psx_bios_active, &built_in.backend);
    }
    {
        SCOPED_TRACE("a refused choice falls back to the bundled image");
        write_file(exe_dir / "bad.bin", std::string(100, 'x'));
        testing::internal::CaptureStderr();
        // The refusal is still shown, but the launch goes on with the bundled image, which the
        // previous part left in place.
        EXPECT_EQ(resolve_bios_for_runtime((exe_dir / "bad.bin").c_str(), argv0(), true),
                  exe_dir / "bios" / "openbios.bin");
        EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("BIOS Mismatch: ", 0), 0u);
    }
    {
        SCOPED_TRACE("the game forbids the built-in BIOS");
        // The backend and its image are both still available, so the empty result comes from this
        // flag alone.
        g_openbios_allowed = false;
        testing::internal::CaptureStderr();
        EXPECT_EQ(resolve_bios_for_runtime("", argv0(), false), fs::path());
        EXPECT_NE(testing::internal::GetCapturedStderr().find("PlayStation BIOS needed"), std::string::npos);
    }
}

TEST_F(DiscBios, DiscRosterSelection) {
    const std::vector<std::string> two = {"discs/Game (Disc 1).cue", "discs/Game (Disc 2).cue"};
    // Disc numbers count from 1. A single-disc roster or a number outside the roster (0 or 3 of 2)
    // leaves the current path as it is. Otherwise the roster's path is taken, unless the current
    // file already is that disc: "GAME (DISC 2).bin" equals "Game (Disc 2).cue" once folder, case
    // and extension are set aside, so the user's own copy stays.
    const struct {
        std::vector<std::string> roster;
        int number;
        std::string current;
        std::string expect;
    } cases[] = {
        {{"only.cue"}, 1, "mine.cue", "mine.cue"},
        {two, 2, "MyCopy (Disc 2).cue", "discs/Game (Disc 2).cue"},
        {two, 2, "/else/GAME (DISC 2).bin", "/else/GAME (DISC 2).bin"},
        {two, 2, "", "discs/Game (Disc 2).cue"},
        {two, 0, "cur.cue", "cur.cue"},
        {two, 3, "cur.cue", "cur.cue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(resolve_selected_disc(c.roster, c.number, c.current), c.expect);
    }
    // The index counts from 0, unlike the disc number, and -1 means that the disc is not in the
    // roster.
    EXPECT_EQ(roster_index_for_disc(two, ""), -1);
    EXPECT_EQ(roster_index_for_disc(two, "/x/game (disc 2).CUE"), 1);
    EXPECT_EQ(roster_index_for_disc(two, "/x/other.cue"), -1);

    // Discs that share a file name in different folders are told apart by path.
    const std::vector<std::string> same = {"/set/disc1/game.cue", "/set/disc2/game.cue"};
    EXPECT_EQ(roster_index_for_disc(same, "/set/disc2/game.cue"), 1);
    // Paths are compared after "." and ".." are folded, so a different spelling of the same place
    // still finds the second disc.
    EXPECT_EQ(roster_index_for_disc(same, "/set/disc2/../disc2/./game.cue"), 1);
    EXPECT_EQ(roster_index_for_disc(same, "/set/disc1/game.cue"), 0);
    // Neither path fits, so the file name decides; it fits both entries and the first one wins.
    EXPECT_EQ(roster_index_for_disc(same, "/mine/game.cue"), 0);
    // The name alone would fit disc 2 as well, but the full path identifies disc 1, so the
    // selection has to switch.
    EXPECT_EQ(resolve_selected_disc(same, 2, "/set/disc1/game.cue"), "/set/disc2/game.cue");
    EXPECT_EQ(resolve_selected_disc(same, 2, "/set/disc2/game.cue"), "/set/disc2/game.cue");
    // A copy from elsewhere could be either disc by its name, so it is kept as the user's choice.
    EXPECT_EQ(resolve_selected_disc(same, 2, "/mine/game.cue"), "/mine/game.cue");
}

TEST_F(DiscBios, RegionLabelsAndExpectedSerials) {
    // The leading letters decide, in any case and with either separator. A text too short to hold
    // a prefix, or an unknown prefix, gives an empty label.
    const struct {
        const char* serial;
        const char* label;
    } cases[] = {{"lsp-123456", "(USA)"}, {"SLES-06482", "(Europe)"}, {"ab", ""},      {"SCUS-94163", "(USA)"},
                 {"slus_000.01", "(USA)"}, {"SCES-00001", "(Europe)"}, {"SLPM-86000", "(Japan)"},
                 {"SCPS-10001", "(Japan)"}, {"SLPS-00001", "(Japan)"},  {"SIPS-1", ""}};
    for (const auto& c : cases) EXPECT_EQ(region_label_from_serial(c.serial), c.label) << c.serial;

    // While the per-disc table is empty, the game's own serial applies to every disc.
    EXPECT_EQ(expected_serial_for_disc("a/disc1.cue", "SLES-06482"), "SLES-06482");
    // Keys are upper-case file stems, so "a/Disc1.cue" is looked up as DISC1. Once the table has
    // entries, a disc that is not listed gets an empty serial, which means that none is expected,
    // and not the game's serial.
    g_disc_serials["DISC1"] = "SLES-16482";
    EXPECT_EQ(expected_serial_for_disc("a/Disc1.cue", "SLES-06482"), "SLES-16482");
    EXPECT_EQ(expected_serial_for_disc("a/disc9.cue", "SLES-06482"), "");
}

TEST_F(DiscBios, DiscLaunchCheckTable) {
    // SYSTEM.CNF names the boot program, and the image holds a file of that name, so the good
    // image has a serial that can be compared.
    const std::string cnf = "BOOT = cdrom:\\SLUS_000.01;1\r\n";
    const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                        {"SLUS_000.01", read_file_bytes(guest_exe_path("hello"))}};
    const std::string good = (exe_dir / "good.iso").string();
    ASSERT_TRUE(write_cooked_image(good, build_iso_sectors(files, "KELVANE")));
    const std::string blank = (exe_dir / "blank.iso").string();
    // 40 sectors of 2048 bytes reach past sector 16, where ISO 9660 puts its first volume
    // descriptor. The file can therefore be opened and read, but the CD001 mark is not found.
    ASSERT_TRUE(write_cooked_image(blank, std::vector<std::vector<uint8_t>>(40, std::vector<uint8_t>(2048, 0x11))));
    // A missing file is the one case that stops the launch. A disc without a file system or with
    // another serial gives a warning and is still accepted.
    const struct {
        const char* name;
        std::string disc;
        std::string serial;
        bool accepted;
        const char* box;  // stderr prefix, "" for none
    } cases[] = {
        {"missing file", (exe_dir / "absent.cue").string(), "", false, "Disc Image Not Found: "},
        {"no CD001", blank, "", true, "Disc Image Warning: "},
        {"wrong serial", good, "SCES-99999", true, "Disc Image Warning: "},
        {"good image", good, "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(validate_disc_for_launch(c.disc, c.serial), c.accepted);
        const std::string err = testing::internal::GetCapturedStderr();
        if (*c.box) {
            EXPECT_EQ(err.rfind(c.box, 0), 0u) << err;
        } else {
            // An accepted disc with nothing to report must print nothing at all.
            EXPECT_EQ(err, "");
        }
        if (!c.accepted) {
            EXPECT_NE(err.find("\n\nSelected path:\n" + c.disc + "\n"), std::string::npos) << err;
        }
        if (std::string(c.box) == "Disc Image Warning: ") {
            EXPECT_NE(err.find("\n\nThis may be the wrong game or a corrupt image. The runtime will try to run it "
                               "anyway.\n"),
                      std::string::npos)
                << err;
        }
    }
    const DiscImageCheck check = validate_disc_image(good, "");
    EXPECT_TRUE(check.opened);
    EXPECT_TRUE(check.iso_found);
    // The expected serial was empty, so there is nothing to compare and the check counts as
    // passed.
    EXPECT_TRUE(check.serial_ok);
}

// The fixture sets up no mods, so the chosen path must come back exactly as given.
TEST_F(DiscBios, SessionDiscIsTheChosenOneWithoutMods) { EXPECT_EQ(session_disc_path("/d/game.cue"), "/d/game.cue"); }

// Without zenity the picker falls back to a terminal browser: it lists the
// folders and only the files that fit the filter (any case), and a number picks.
// Runs in a child: it changes folder, PATH and standard input.
TEST_F(DiscBios, TerminalPickerListsFittingFilesAndPicksByNumber) {
    const fs::path folder = root / "pick";
    fs::create_directories(folder / "sub");
    // An empty folder used as the whole PATH makes sure that no zenity is found, even on a machine
    // that has it installed.
    fs::create_directories(root / "empty-path");
    write_file(folder / "b.BIN", std::vector<uint8_t>{1});
    write_file(folder / "a.txt", std::vector<uint8_t>{1});
    const fs::path listing = root / "listing.txt", picked = root / "picked.txt";
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    // The child leaves through _exit on each of its paths, so it does not run on into the rest of
    // the tests or print a second gtest report.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::close(in[1]);
        if (!std::freopen(listing.c_str(), "w", stdout)) ::_exit(3);
        ::setenv("PATH", (root / "empty-path").c_str(), 1);
        if (::chdir(folder.c_str()) != 0) ::_exit(4);
        // SetUp made the run headless, in which case the picker would refuse before it listed
        // anything.
        g_headless = false;
        std::string out;
        const bool ok = pick_runtime_file("Select disc", PickFilter::Disc, out, "--disc");
        // _exit does not flush stdio buffers, so without this the listing could stay empty. The
        // stream on the next line is a temporary and closes itself.
        std::fflush(stdout);
        std::ofstream(picked) << out;
        ::_exit(ok ? 0 : 1);
    }
    ::close(in[0]);
    const char answer[] = "3\n";  // 1 "..", 2 "sub", 3 "b.BIN"
    // sizeof counts the terminating zero, so one is subtracted and two bytes are sent. They fit in
    // the pipe's buffer, so the write does not wait for the child. Closing the end afterwards
    // gives the child an end of input instead of an endless wait if it reads more.
    ASSERT_EQ(::write(in[1], answer, sizeof answer - 1), ssize_t(sizeof answer - 1));
    ::close(in[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 0 means a file was picked and 1 that none was; 3 and 4 stand for a failed
    // redirection or folder change in the child's own setup.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream lf(listing);
    const std::string list((std::istreambuf_iterator<char>(lf)), std::istreambuf_iterator<char>());
    EXPECT_NE(list.find("    2  sub/"), std::string::npos) << list;
    EXPECT_NE(list.find("    3  b.BIN"), std::string::npos) << list;
    // A file that does not fit the filter is left out and takes no number either, which is why
    // b.BIN is the third entry.
    EXPECT_EQ(list.find("a.txt"), std::string::npos) << list;
    std::ifstream pf(picked);
    const std::string got((std::istreambuf_iterator<char>(pf)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, fs::weakly_canonical(folder / "b.BIN").string());
}

TEST_F(DiscBios, HeadlessPickerPrintsHowToGiveTheFile) {
    std::string out = "unchanged";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pick_runtime_file("Select disc", PickFilter::Disc, out, "--disc"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelvane: headless \xE2\x80\x94 cannot prompt for 'Select disc'.\n  Supply it on the command line:  "
              "--disc <path>   (or set it in game.toml).\n");
    // A refused request must leave the caller's string alone, so an earlier value there survives.
    EXPECT_EQ(out, "unchanged");
}

// Reads the guest words of the stack section as their own addresses.
uint32_t echo_read(uint32_t address) { return address ^ 0x5A5A5A5Au; }

// Builds a CPU state and a trace ring with recognisable values and returns the text written by
// exit_trace_write. A seq of 0 passes a null ring, the case of a run that recorded no calls.
std::string trace_text(uint64_t seq, uint32_t sp) {
    std::vector<PsxFnTraceEntry> ring(512);
    for (size_t i = 0; i < ring.size(); ++i) {
        ring[i] = PsxFnTraceEntry{};
        // Frame and target both carry the index, so a printed line shows which slot it came from.
        // With seq below the ring size of 512, entry n sits in slot n.
        ring[i].frame = uint32_t(i);
        ring[i].target = 0x80010000u + uint32_t(i);
    }
    CPUState cpu{};
    cpu.pc = 0x80012345u;
    // Registers 31 and 29 are the return address and the stack pointer in the MIPS calling
    // convention.
    cpu.gpr[31] = 0x80010008u;
    cpu.gpr[29] = sp;
    // Each stack word reads as its address XOR 0x5A5A5A5A, so a printed value proves which address
    // was read: 0x801FFEC0 gives 0xDA45A49A.
    cpu.read_word = echo_read;
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* f = open_memstream(&buf, &len);
    exit_trace_write(f, &cpu, seq ? ring.data() : nullptr, ring.size(), seq);
    // The buffer and length of open_memstream are up to date only after a flush or close, so the
    // close comes before the string is made. The buffer then belongs to the caller and is freed
    // here.
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

// A disk that fills while the trace is written (a file size limit in a
// child stands for it) leaves the previous trace whole, never a cut one.
TEST_F(DiscBios, AnExitTraceThatCannotBeWrittenWholeLeavesThePreviousOne) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string trace = dir + "/" EXIT_TRACE_FILE_NAME;
    std::ofstream(trace) << "{\"previous\": 1}\n";
    // The limit is set in a child because it holds for a whole process and would break later
    // writes by the tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // No file can grow past 64 bytes, which is far less than a trace with its 40 stack lines.
        // With SIGXFSZ ignored, the write that goes over the limit fails with an error instead of
        // killing the child.
        const struct rlimit limit = {64, 64};
        if (::chdir(dir.c_str()) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        CPUState cpu{};
        cpu.read_word = echo_read;
        exit_trace_write_file(&cpu, dir.c_str());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // The exit code only shows that the setup worked and that the writer returned; whether the old
    // trace survived is read from the file itself.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(kelvane_test::slurp(trace), "{\"previous\": 1}\n");
    // The unfinished temporary file must be gone as well, not left beside the previous trace.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(DiscBios, ExitTraceTailAndStack) {
    // Without recorded calls the tail is an empty list, but the registers and the stack are still
    // written.
    const std::string empty = trace_text(0, 0x801FFF00u);
    EXPECT_EQ(empty.rfind("{\n  \"final_pc\": \"0x80012345\",\n  \"final_ra\": \"0x80010008\",\n  \"final_sp\": "
                          "\"0x801FFF00\",\n  \"fntrace_seq\": 0,\n  \"tail\": [\n  ],\n  \"stack\": [\n",
                          0),
              0u)
        << empty;
    // The tail holds the last 128 entries: with seq 300 these are 172 to 299, so 171 must be
    // missing. Entry 172 is 0xAC, which gives the target 0x800100AC, and 299 is 0x12B, which gives
    // 0x8001012B.
    const std::string full = trace_text(300, 0x801FFF02u);
    EXPECT_EQ(full.find("{\"seq\":171,"), std::string::npos);
    EXPECT_NE(full.find("    {\"seq\":172,\"frame\":172,\"target\":\"0x800100AC\","), std::string::npos) << full;
    EXPECT_NE(full.find("{\"seq\":299,\"frame\":299,\"target\":\"0x8001012B\",\"ra\":\"0x00000000\",\"sp\":"
                        "\"0x00000000\",\"a0\":\"0x00000000\",\"a1\":\"0x00000000\"}\n  ],\n"),
              std::string::npos)
        << full;
    // 40 words from sp rounded down - 64 to sp + 92; the last has no comma.
    EXPECT_NE(full.find("    {\"addr\":\"0x801FFEC0\",\"val\":\"0xDA45A49A\"},\n"), std::string::npos) << full;
    EXPECT_NE(full.find("    {\"addr\":\"0x801FFF5C\",\"val\":\"0xDA45A506\"}\n  ]\n}\n"), std::string::npos) << full;
    size_t stack_lines = 0;
    // Counting the lines catches extra or missing words in the middle, which the two checks on the
    // first and last line would not notice.
    for (size_t p = full.find("{\"addr\":"); p != std::string::npos; p = full.find("{\"addr\":", p + 1)) ++stack_lines;
    EXPECT_EQ(stack_lines, 40u);
}

}  // namespace
