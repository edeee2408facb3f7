// ROM patching on real files: prepare with patching off, a published cache
// file and its name, every refusal (nothing published, settings kept, no
// temporary left), the MSU-1 target names and the MSU-1 apply and skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/launcher/model/model_fixture.h"
#include "launcher/model/model_rom_patch.h"
#include "launcher/services/checksums.h"

namespace {

namespace fs = std::filesystem;

// Sixteen different letters, so a patched result shows exactly which offsets changed. Its checksum
// is what the launcher is told to expect, and its SHA-1 starts the cache file name.
const std::string k_source = "ABCDEFGHIJKLMNOP";

// An IPS patch of one record writing `data` at `offset`.
std::string ips(uint32_t offset, const std::string& data) {
    // The record is a three-byte offset and a two-byte length, both high byte first, then the
    // data. ips(2, "xy") gives PATCH, 00 00 02, 00 02, xy, EOF. The data must not be empty,
    // because IPS reads a zero length as a run-length record.
    std::string p = "PATCH";
    p += char(offset >> 16), p += char(offset >> 8), p += char(offset);
    p += char(data.size() >> 8), p += char(data.size());
    return p + data + "EOF";
}

// The error code makes a missing folder give an empty list instead of throwing, so an empty result
// does not prove the folder exists. Sorting is needed because directory order is unspecified.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The info struct holds raw pointers into the string members, so those strings must stay unchanged
// while the model may still read through them.
class RomPatchTest : public ModelTest {
protected:
    // A verified source ROM, patching offered, the cache folder in place.
    void open(const std::string& rom_name = "game.sfc", const char* expected_sha1 = nullptr) {
        rom = file(rom_name, k_source);
        cache = dir + "/cache";
        fs::create_directory(cache);
        // This assignment replaces the whole struct, so the patch fields have to be set after it.
        info = host();
        info.rom_patch_offered = 1;
        info.rom_patch_cache_dir = cache.c_str();
        info.rom_patch_expected_sha1 = expected_sha1;
        info.has_built_from_crc32 = 1;
        info.built_from_crc32 = tesselui_crc32_compute(k_source.data(), k_source.size());
        init(&info, nullptr, rom.c_str());
        // A fatal assertion in a helper returns from the helper alone; the test that called open()
        // would still run on.
        ASSERT_EQ(model->verdict, 1);
    }
    // Each call rewrites the same fix.ips. The path stays in the patch member so that a test can
    // offer the file again later.
    void use_patch(const std::string& bytes) {
        patch = file("fix.ips", bytes);
        launcher_model_set_rom_patch(model.get(), patch.c_str());
    }
    // The second digest is of the patch file, not of the patched output, so the name can be worked
    // out before patching. The extension is passed in because it follows the source ROM's name.
    std::string published_name(const std::string& patch_bytes, const std::string& ext) const {
        return cache + "/" + sha1_text(k_source) + "-" + sha1_text(patch_bytes) + ext;
    }

    VivovaLauncherCGameInfo info{};
    std::string rom, cache, patch;
};

TEST_F(RomPatchTest, PatchingOffGivesThePlainRom) {
    open();
    // A stale checksum is planted here so that the empty string expected below proves prepare
    // cleared it, even though no patch is selected.
    std::strcpy(model->settings.rom_patch_crc32, "12345678");
    EXPECT_EQ(launcher_model_prepare_rom_patch(model.get()), 1);
    EXPECT_STREQ(model->settings.rom_patch_base_path, rom.c_str());
    EXPECT_STREQ(model->settings.rom_patch_crc32, "");
    EXPECT_STREQ(launcher_model_effective_rom_path(model.get()), rom.c_str());
    EXPECT_TRUE(names_in(cache).empty());
}

TEST_F(RomPatchTest, PublishesOneCacheFileNamedByBothDigests) {
    open();
    // The record replaces the two bytes at offsets 2 and 3, so CD becomes xy and the length stays
    // at 16.
    const std::string bytes = ips(2, "xy");
    use_patch(bytes);
    ASSERT_EQ(launcher_model_prepare_rom_patch(model.get()), 1) << model->patch_status;
    const std::string name = published_name(bytes, ".sfc");
    const std::string patched = "ABxyEFGHIJKLMNOP";
    EXPECT_EQ(read(name), patched);
    EXPECT_STREQ(model->patched_rom_path, name.c_str());
    EXPECT_STREQ(launcher_model_effective_rom_path(model.get()), name.c_str());
    EXPECT_STREQ(model->settings.rom_patch_sha1, sha1_text(patched).c_str());
    EXPECT_STREQ(model->patched_sha1, sha1_text(patched).c_str());
    // Eight hex digits and the terminator. The format pads with zeros, so a small checksum still
    // fills eight places.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", tesselui_crc32_compute(patched.data(), patched.size()));
    EXPECT_STREQ(model->settings.rom_patch_crc32, crc);
    EXPECT_STREQ(model->settings.rom_patch_base_path, rom.c_str());
    EXPECT_STREQ(model->patch_status, "Patch prepared and checksum-verified.");
    // The second run overwrites the same file and leaves nothing else.
    ASSERT_EQ(launcher_model_prepare_rom_patch(model.get()), 1);
    EXPECT_EQ(names_in(cache), std::vector<std::string>{fs::path(name).filename().string()});
}

TEST_F(RomPatchTest, ARomWithoutExtensionPublishesDotRom) {
    open("game");
    const std::string bytes = ips(0, "z");
    use_patch(bytes);
    ASSERT_EQ(launcher_model_prepare_rom_patch(model.get()), 1);
    EXPECT_TRUE(fs::exists(published_name(bytes, ".rom")));
}

// One row of the refusal table. The arrange step may alter the model, the patch bytes or both; its
// lambdas capture nothing, which lets them convert to a plain function pointer.
struct Refusal {
    const char* name;
    void (*arrange)(LauncherModel& m, std::string& patch_bytes);
    const char* status;
};

// Each row breaks one condition and expects the matching status. The failing patch passes its
// length explicitly because it contains zero bytes, and it stops after the offset with no length
// field. The expected digest 00ff can match no SHA-1 text, which has 40 digits.
const Refusal kRefusals[] = {
    {"unverified source", [](LauncherModel& m, std::string&) { m.verdict = 3; },
     "The source ROM must verify before applying a patch."},
    {"no cache folder", [](LauncherModel& m, std::string&) { m.rom_patch_cache_dir = ""; },
     "Patch file or cache directory is unavailable."},
    {"failing patch", [](LauncherModel&, std::string& p) { p = std::string("PATCH\0\0\1", 8); },
     "Patch rejected: wrong source, invalid data, or checksum failure."},
    {"patch beyond the source", [](LauncherModel&, std::string& p) { p = "BPS1garbage"; },
     "Patch rejected: wrong source, invalid data, or checksum failure."},
    {"other patch release", [](LauncherModel& m, std::string&) { m.rom_patch_expected_sha1 = "00ff"; },
     "This executable was built for a different patch release."},
    {"unreadable patch", [](LauncherModel& m, std::string&) { std::strcpy(m.settings.rom_patch_path, "/nonexistent"); },
     "Could not read the source ROM or patch file."},
};

TEST_F(RomPatchTest, EveryRefusalKeepsTheLastPublishedCacheAndSettings) {
    open();
    const std::string good = ips(2, "xy");
    use_patch(good);
    ASSERT_EQ(launcher_model_prepare_rom_patch(model.get()), 1);
    const std::string published = model->patched_rom_path;
    // Taken after a successful prepare, so it holds the checksum text of the good patch.
    const VivovaLauncherCSettings before = model->settings;
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        // These bytes form a valid patch that differs from the published one. If a row were
        // wrongly accepted, a second file name would show up in the cache.
        std::string bytes = ips(4, "q");
        // Working on a copy keeps one row's damage from reaching the next, while the copy still
        // carries the published path and settings.
        auto m = std::make_unique<LauncherModel>(*model);
        r.arrange(*m, bytes);
        patch = file("bad.ips", bytes);
        // The unreadable-patch row has already set its own path, which must not be overwritten.
        // The other rows get theirs written directly, without going through the setter, so the
        // rest of the settings stay as published.
        if (std::strcmp(m->settings.rom_patch_path, "/nonexistent") != 0)
            std::strcpy(m->settings.rom_patch_path, patch.c_str());
        // Captured after the row's own changes, so the byte comparison below sees just what
        // prepare altered.
        const VivovaLauncherCSettings kept = m->settings;
        EXPECT_EQ(launcher_model_prepare_rom_patch(m.get()), 0);
        EXPECT_STREQ(m->patch_status, r.status);
        // Neither the CRC text nor anything else describes a patch that
        // was never published.
        EXPECT_EQ(std::memcmp(&m->settings, &kept, sizeof kept), 0);
        EXPECT_STREQ(m->settings.rom_patch_crc32, before.rom_patch_crc32);
        EXPECT_STREQ(m->patched_rom_path, published.c_str());
        EXPECT_EQ(names_in(cache), std::vector<std::string>{fs::path(published).filename().string()});
        EXPECT_EQ(read(published), "ABxyEFGHIJKLMNOP");
    }
}

TEST_F(RomPatchTest, TooLongACachePathAndAMissingFolderAreRefused) {
    open();
    use_patch(ips(2, "xy"));
    // The folder name alone is 440 characters, and the digests, dash and extension add 85 more.
    // The folder does not exist either, yet the length status is expected, so length has to be
    // checked before the write is tried.
    const std::string deep = dir + "/" + std::string(440, 'd');
    model->rom_patch_cache_dir = deep.c_str();
    EXPECT_EQ(launcher_model_prepare_rom_patch(model.get()), 0);
    EXPECT_STREQ(model->patch_status, "The patched-ROM cache path is too long.");
    // This path is short enough but its folder was never created, and prepare is expected to fail
    // rather than create it.
    const std::string missing = dir + "/missing/";
    model->rom_patch_cache_dir = missing.c_str();
    EXPECT_EQ(launcher_model_prepare_rom_patch(model.get()), 0);
    EXPECT_STREQ(model->patch_status, "Could not write the patched-ROM cache.");
    EXPECT_STREQ(model->settings.rom_patch_crc32, "");
}

TEST_F(RomPatchTest, SetToggleAndClear) {
    open();
    launcher_model_set_rom_patch(model.get(), "");
    EXPECT_EQ(model->settings.rom_patch_enabled, 0);
    launcher_model_toggle_rom_patch(model.get());
    EXPECT_STREQ(model->patch_status, "Select a patch file first.");
    use_patch(ips(2, "xy"));
    // Choosing a file also turns patching on and clears the status left by the refused toggle.
    EXPECT_EQ(model->settings.rom_patch_enabled, 1);
    EXPECT_STREQ(model->patch_status, "");
    ASSERT_EQ(launcher_model_prepare_rom_patch(model.get()), 1);
    launcher_model_toggle_rom_patch(model.get());
    EXPECT_EQ(model->settings.rom_patch_enabled, 0);
    // Turning patching off drops the prepared path, so a stale patched image is not kept as the
    // result.
    EXPECT_STREQ(model->patched_rom_path, "");
    launcher_model_clear_rom_patch(model.get());
    EXPECT_STREQ(model->settings.rom_patch_path, "");
    EXPECT_STREQ(model->settings.rom_patch_sha1, "");
    // The patch member still names a real file, so the empty path below comes from the withdrawn
    // offer and not from a bad file.
    model->rom_patch_offered = false;
    launcher_model_set_rom_patch(model.get(), patch.c_str());
    EXPECT_STREQ(model->settings.rom_patch_path, "");
}

TEST(RomPatchNames, ExtensionsAndMsu1Targets) {
    // Only a dot after the last slash or backslash starts an extension, so /games.d/game falls
    // back to .rom. An overlong extension also falls back to .rom, yet the MSU-1 name keeps it in
    // full.
    const struct {
        const char* path;
        const char* extension;
        const char* msu1;
    } cases[] = {
        {"/games/game.sfc", ".sfc", "/games/game.msu1.sfc"},
        {"/games/game", ".rom", "/games/game.msu1"},
        {"/games.d/game", ".rom", "/games.d/game.msu1"},
        {"C:\\roms\\title.v1.smc", ".smc", "C:\\roms\\title.v1.msu1.smc"},
        {"/games/game.averyverylongext", ".rom", "/games/game.msu1.averyverylongext"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(lm_path_extension(c.path), c.extension);
        char out[600];
        ASSERT_EQ(lm_msu1_target_path(c.path, out), 1);
        EXPECT_STREQ(out, c.msu1);
    }
    char out[600];
    // The path is 705 characters, more than the 600-byte buffer. The result must be an empty
    // string, not a shortened path that could name another file.
    const std::string huge = "/" + std::string(700, 'x') + ".sfc";
    EXPECT_EQ(lm_msu1_target_path(huge.c_str(), out), 0);
    EXPECT_STREQ(out, "");
}

// Reuses the base fixture's members but calls offer() in place of open(), so ROM patching and its
// cache folder are not set up.
class Msu1Test : public RomPatchTest {
protected:
    void offer(const std::string& patch_bytes) {
        patch = file("msu1.ips", patch_bytes);
        rom = file("game.sfc", k_source);
        info = host();
        info.msu1_offered = 1;
        info.msu1_patch_path = patch.c_str();
        info.has_built_from_crc32 = 1;
        info.built_from_crc32 = tesselui_crc32_compute(k_source.data(), k_source.size());
        init(&info, nullptr, rom.c_str());
        // The offer depends on the model being initialised with the patch path, so both strings
        // must be filled before init.
        ASSERT_TRUE(model->msu1_patch_pending);
    }
};

TEST_F(Msu1Test, ApplyWritesBesideTheImageAndSelectsIt) {
    offer(ips(0, "MSU"));
    launcher_model_apply_msu1_patch(model.get());
    const std::string target = dir + "/game.msu1.sfc";
    EXPECT_EQ(read(target), "MSUDEFGHIJKLMNOP");
    EXPECT_STREQ(model->image_path, target.c_str());
    EXPECT_TRUE(model->msu1_patch_done);
    EXPECT_FALSE(model->msu1_patch_pending);
    // The patch result goes to a new file, and the source image must keep its bytes.
    EXPECT_EQ(read(rom), k_source);
}

TEST_F(Msu1Test, AFailingPatchWritesNothingAndSkipEndsTheOffer) {
    // The header is followed by a single byte, too short for a record, so applying fails.
    offer("PATCH\x01");
    launcher_model_apply_msu1_patch(model.get());
    EXPECT_FALSE(fs::exists(dir + "/game.msu1.sfc"));
    // A failure leaves the offer open, so the user can still skip it; skipping then marks it done
    // just as a successful apply does.
    EXPECT_TRUE(model->msu1_patch_pending);
    launcher_model_skip_msu1_patch(model.get());
    EXPECT_FALSE(model->msu1_patch_pending);
    EXPECT_TRUE(model->msu1_patch_done);
    // Choosing the image again does not offer it again.
    launcher_model_set_rom(model.get(), rom.c_str());
    EXPECT_FALSE(model->msu1_patch_pending);
}

TEST(RomPatchFiles, ReadWholeFile) {
    uint8_t* data = nullptr;
    // An arbitrary non-zero value, so the check below shows that a failed read leaves the size
    // untouched.
    size_t size = 7;
    EXPECT_EQ(lm_read_whole_file("/nonexistent/file", &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(lm_read_whole_file("/tmp", &data, &size), 0);  // a folder
    char tmpl[] = "/tmp/kv_rp_XXXXXX";
    // mkstemp creates the file and fills in the name; the descriptor is closed at once because the
    // test needs just the empty file.
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    // An empty file is a success with a non-null block and size 0, so the caller must free the
    // block whatever the size is.
    ASSERT_EQ(lm_read_whole_file(tmpl, &data, &size), 1);  // empty, still a block
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    std::free(data);
    std::remove(tmpl);
}

}  // namespace
