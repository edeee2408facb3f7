// Creating DuckStation-layout packs: the root and its folders, the scan with
// its notes and limits, entries, duplicates, the indexes and page grids, and
// the pack's info, flush and null-argument answers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "tests/render/hd_textures/duck_pack_fixture.h"

namespace fs = std::filesystem;
using duck_test::info_of;
using duck_test::open;
using duck_test::status_of;
using kelvane_test::duck_name;
using kelvane_test::duck_page_key;
using kelvane_test::duck_upload_key;
using kelvane_test::HdPackFolder;

namespace {

// A P4 upload name carries a palette hash, here 0xAAAA, besides the texture hash, the width and
// the height. Many tests below cut off its last four characters to swap the extension.
const std::string k_upload = duck_name(duck_upload_key(DUCK_TEXTURE_P4, 0x1111, 16, 16, 0xAAAA));
// A C16 upload key is built without a palette hash. Its different hash, size and mode make it a
// second name that can never collide with k_upload.
const std::string k_upload_c16 = duck_name(duck_upload_key(DUCK_TEXTURE_C16, 0x2222, 32, 8), ".webp");

// The caller may point at the replacement folder itself, in upper, lower or mixed case, and gets
// the same pack as for its parent. Root, dump folder and config must then come from the parent,
// while the scan keeps the folder as it is spelled on disk.
TEST(DuckPackCreate, AReplacementsFolderAsRootServesThePackAboveIt) {
    HdPackFolder dir;
    for (const char* folder : {"Replacements", "replacements", "REPLACEMENTS"}) {
        // Each spelling gets its own pack folder, so the three rounds share no files even where
        // the file system ignores case.
        const std::string pack_dir = std::string("case-") + folder + "/SLES-06482";
        const fs::path root = dir.duck(pack_dir, {k_upload}, "ReplacementScaleLinearFilter: true\n");
        fs::rename(root / "replacements", root / folder);
        // The trailing slash matters: the last component of such a path is empty to
        // std::filesystem, so a plain filename test would not see the folder's name.
        const auto o = open((root / folder).string() + "/");
        ASSERT_EQ(o.result, 1) << o.error;
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.pack->root, root.lexically_normal().string()) << folder;
        EXPECT_EQ(o.pack->replacements_dir, (root / folder).lexically_normal());
        EXPECT_EQ(o.pack->dumps_dir, root.lexically_normal() / "dumps");
        EXPECT_EQ(info_of(o.pack.get()).replacements, 1u);
        // config.yaml comes from the pack root.
        EXPECT_EQ(duck_texture_pack_linear_filter(o.pack.get()), 1) << folder;
        EXPECT_EQ(std::string(info_of(o.pack.get()).root), o.pack->root);
    }
}

// A missing root is an empty pack, not an error, and so is a root without a replacement folder. A
// root that exists but is a regular file is refused with result 0, no pack and a message.
TEST(DuckPackCreate, RootsThatAreMissingEmptyOrFiles) {
    HdPackFolder dir;
    {
        const auto o = open(dir.path() / "no-such-pack");
        ASSERT_EQ(o.result, 1) << o.error;
        const DuckTexturePackInfo info = info_of(o.pack.get());
        EXPECT_EQ(info.replacements, 0u);
        EXPECT_EQ(info.ignored, 0u);
        EXPECT_STREQ(info.status, "");
        // The dump folder is derived even though nothing exists on disk yet.
        EXPECT_EQ(o.pack->dumps_dir, (dir.path() / "no-such-pack" / "dumps").lexically_normal());
    }
    {
        const auto o = open(dir.folder("no-replacements-folder"));
        ASSERT_EQ(o.result, 1) << o.error;
        EXPECT_EQ(info_of(o.pack.get()).replacements, 0u);
        EXPECT_EQ(info_of(o.pack.get()).ignored, 0u);
    }
    {
        const auto o = open(dir.file("a-file", "x"));
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.pack, nullptr);
        EXPECT_EQ(o.error, "texture pack root is not a directory");
    }
    {
        // A file named replacements is no replacement folder either.
        const auto o = open(dir.file("pack/replacements", "x"));
        // Here the file itself is passed as the root, so its matching name must not make the
        // parent the root.
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.error, "texture pack root is not a directory");
    }
    {
        // Relative roots are made absolute.
        const fs::path cwd = fs::current_path();
        // The working directory belongs to the whole process. It is put back right after the open
        // and before the first ASSERT, because a failing ASSERT returns from the test and would
        // leave later tests in this folder.
        fs::current_path(dir.duck("relative", {k_upload}));
        const auto o = open(std::string("."));
        fs::current_path(cwd);
        ASSERT_EQ(o.result, 1) << o.error;
        // The working directory is already restored at this point, so a root still stored as "."
        // would not match.
        EXPECT_EQ(o.pack->root, (dir.path() / "relative").lexically_normal().string());
        EXPECT_EQ(info_of(o.pack.get()).replacements, 1u);
    }
}

// Only a missing folder counts as empty. If the status query fails for another reason, creation
// fails and passes on the system's text.
TEST(DuckPackCreate, AReplacementFolderThatCannotBeInspectedFailsWithTheReason) {
    HdPackFolder dir;
    const fs::path root = dir.folder("pack");
    // A link to itself: its status query fails, and not because it is missing.
    fs::create_directory_symlink(root / "replacements", root / "replacements");
    const auto o = open(root);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.pack, nullptr);
    // The expected text is taken from the standard library and not written out, since its wording
    // depends on the platform.
    EXPECT_EQ(o.error, "cannot inspect replacement directory: " +
                           std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
}

// Files whose names describe the same key form one entry. The first path in sorted order wins, the
// entry is flagged as duplicated, and the name counts as one ambiguity however many files share
// it.
TEST(DuckPackCreate, DuplicateNamesKeepTheFirstPathAndCountOnce) {
    HdPackFolder dir;
    // The folders are listed with b first, so that a winning path under "a" follows from the sort
    // and not from the order of creation.
    const fs::path root = dir.duck("pack", {"b/" + k_upload, "a/" + k_upload});
    {
        const auto o = open(root);
        ASSERT_EQ(o.result, 1) << o.error;
        const DuckTexturePackInfo info = info_of(o.pack.get());
        EXPECT_EQ(info.replacements, 1u);
        // This counts names, not surplus files: two files give 1 here, and four files still give 1
        // after the next two are added. Duplicates are not counted as ignored either.
        EXPECT_EQ(info.ambiguous, 1u);
        EXPECT_EQ(info.ignored, 0u);
        ASSERT_EQ(o.pack->entries.size(), 1u);
        EXPECT_EQ(o.pack->entries[0].path, (root / "replacements/a" / k_upload).string());
        EXPECT_TRUE(o.pack->entries[0].duplicated);
    }
    dir.file("pack/replacements/c/d/" + k_upload);
    // The same name with another extension is the same replacement.
    dir.file("pack/replacements/" + k_upload.substr(0, k_upload.size() - 4) + ".JPG");
    const auto o = open(root);
    ASSERT_EQ(o.result, 1) << o.error;
    EXPECT_EQ(info_of(o.pack.get()).replacements, 1u);
    EXPECT_EQ(info_of(o.pack.get()).ambiguous, 1u);

    // Paths compare folder by folder: "a" sorts before "a-b" although '-'
    // is below '/'.
    const fs::path order = dir.duck("order", {"a-b/" + k_upload, "a/" + k_upload, "a/z/" + k_upload_c16, "a.c/" + k_upload_c16});
    const auto ordered = open(order);
    ASSERT_EQ(ordered.result, 1) << ordered.error;
    ASSERT_EQ(ordered.pack->entries.size(), 2u);
    // Comparing whole strings would put "a-b/" and "a.c/" before "a/", since '-' and '.' are both
    // below '/', and the other copies would win. By components "a" comes first, and inside it the
    // file name sorts before the folder "z".
    EXPECT_EQ(ordered.pack->entries[0].path, (order / "replacements/a" / k_upload).string());
    EXPECT_EQ(ordered.pack->entries[1].path, (order / "replacements/a/z" / k_upload_c16).string());
}

// Checks the lookup structures built after the scan: stem to entry position, uploads by mode and
// hash, and page replacements by mode, area and hash, with a 16 by 16 grid of cells over the page
// for finding areas.
TEST(DuckPackCreate, KindsAndModesIndexSeparately) {
    HdPackFolder dir;
    const DuckTextureKey upload = duck_upload_key(DUCK_TEXTURE_P4, 0x1111, 64, 256, 0xAAAA);
    DuckTextureKey page = upload;
    page.kind = DUCK_TEXTURE_TEXPAGE;  // otherwise equal fields
    // These two page keys differ in the hash alone, so they must share one area group and still
    // stay two entries.
    const DuckTextureKey page_c16 = duck_page_key(DUCK_TEXTURE_C16, 0x3333, 20, 40, 16, 1);
    const DuckTextureKey page_c16_other = duck_page_key(DUCK_TEXTURE_C16, 0x4444, 20, 40, 16, 1);
    const fs::path root =
        dir.duck("pack", {duck_name(upload), duck_name(page), duck_name(page_c16), duck_name(page_c16_other), k_upload_c16});
    const auto o = open(root);
    ASSERT_EQ(o.result, 1) << o.error;
    const DuckTexturePack& pack = *o.pack;
    ASSERT_EQ(pack.entries.size(), 5u);
    EXPECT_EQ(pack.ambiguous, 0u);
    for (size_t i = 0; i < pack.entries.size(); ++i) {
        // The names map is keyed by the stem, without extension, and gives the position in
        // entries. Anything that reorders entries after the map is built would break this.
        const auto name = pack.names.find(duck_pack::stem(pack.entries[i].key));
        ASSERT_NE(name, pack.names.end());
        EXPECT_EQ(name->second, i);
    }

    // The page entry has the same mode and the same hash 0x1111, so a count of one shows that page
    // replacements stay out of the upload index.
    ASSERT_EQ(pack.upload_index[DUCK_TEXTURE_P4].count(0x1111), 1u);
    EXPECT_EQ(pack.upload_index[DUCK_TEXTURE_P4].at(0x1111).size(), 1u);
    EXPECT_EQ(pack.upload_index[DUCK_TEXTURE_C16].at(0x2222).size(), 1u);
    EXPECT_TRUE(pack.upload_index[DUCK_TEXTURE_P8].empty());

    ASSERT_EQ(pack.page_groups[DUCK_TEXTURE_P4].size(), 1u);
    const duck_pack::PageGroup& whole = pack.page_groups[DUCK_TEXTURE_P4].begin()->second;
    // The group is keyed by its area alone; the hash is looked up inside the group.
    EXPECT_EQ(pack.page_groups[DUCK_TEXTURE_P4].begin()->first, duck_pack::page_area_key(0, 0, 256, 256));
    EXPECT_EQ(whole.by_hash.at(0x1111).size(), 1u);
    // The whole-page group lies in all 256 cells.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) ASSERT_EQ(pack.page_grids[DUCK_TEXTURE_P4].cells[r][c].size(), 1u);

    // Two hashes over one area form one group, in cells of columns 1..2 and row 2.
    ASSERT_EQ(pack.page_groups[DUCK_TEXTURE_C16].size(), 1u);
    // The area is 16 wide and 1 high at 20,40. With cells of 16 units it spans columns 20/16 = 1
    // to 35/16 = 2 and row 40/16 = 2.
    const duck_pack::PageGroup& area = pack.page_groups[DUCK_TEXTURE_C16].at(duck_pack::page_area_key(20, 40, 16, 1));
    EXPECT_EQ(area.by_hash.size(), 2u);
    EXPECT_EQ(area.visit_stamp, 0u);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const bool inside = r == 2 && (c == 1 || c == 2);
            // A cell lists groups, not hashes: two hashes over this area still leave a single
            // element in each cell it touches.
            ASSERT_EQ(pack.page_grids[DUCK_TEXTURE_C16].cells[r][c].size(), inside ? 1u : 0u) << r << "," << c;
            if (inside) {
                // Cells hold the addresses of groups stored in page_groups, so a group must not be
                // moved or copied elsewhere once the grid refers to it.
                EXPECT_EQ(pack.page_grids[DUCK_TEXTURE_C16].cells[r][c][0], &area);
            }
        }
}

// Files that are no candidates at all pass silently. Files that look like candidates but cannot be
// used add a note and raise the ignored count. Neither kind makes the pack fail.
TEST(DuckPackCreate, OddFilesBecomeNotes) {
    HdPackFolder dir;
    const std::string bmp = k_upload.substr(0, k_upload.size() - 4) + ".bmp";
    // One file per case, with the note it should leave and the number of entries it should give.
    struct Case {
        std::string file;
        const char* note;  // "" for none
        uint64_t entries;
    };
    const Case cases[] = {
        {bmp, "unsupported replacement image format", 0},
        {"readme.txt", "", 0},
        {"vram-write-1234.png", "invalid or unsupported replacement filename", 0},
        {"texupload-garbage.png", "invalid or unsupported replacement filename", 0},
        {"texpage-.webp", "invalid or unsupported replacement filename", 0},
        {"Texupload-" + k_upload.substr(10), "", 0},  // the prefix is case-sensitive
        {"sub/" + k_upload, "", 1},
    };
    for (const Case& c : cases) {
        // The pointer difference is the case's index, which gives each case a fresh folder, so no
        // file of an earlier case is scanned again.
        const fs::path root = dir.duck("pack-" + std::to_string(&c - cases), {c.file});
        const auto o = open(root);
        ASSERT_EQ(o.result, 1) << o.error;
        EXPECT_EQ(status_of(o.pack.get()), c.note) << c.file;
        // An ignored file and its note go together: the count is 1 exactly where a note is
        // expected.
        EXPECT_EQ(info_of(o.pack.get()).ignored, c.note[0] ? 1u : 0u) << c.file;
        EXPECT_EQ(info_of(o.pack.get()).replacements, c.entries) << c.file;
    }
    // A folder with a candidate's name is no candidate; neither are folder links.
    const fs::path root = dir.duck("links", {});
    dir.folder("links/replacements/" + k_upload);
    dir.file("elsewhere/" + k_upload_c16);
    // The linked folder holds a valid name, so following the link would add a second entry and
    // fail the count below.
    fs::create_directory_symlink(dir.path() / "elsewhere", root / "replacements/linked-folder");
    const std::string linked_c8 = duck_name(duck_upload_key(DUCK_TEXTURE_P8, 0x5, 4, 4, 0x6));
    dir.file("target.png");
    // A link to a file is accepted, and its key is read from the link's own name; target.png would
    // not parse as a replacement.
    fs::create_symlink(dir.path() / "target.png", root / "replacements" / linked_c8);
    const auto o = open(root);
    ASSERT_EQ(o.result, 1) << o.error;
    ASSERT_EQ(o.pack->entries.size(), 1u);  // the file link only
    EXPECT_EQ(o.pack->entries[0].key.mode, DUCK_TEXTURE_P8);
    EXPECT_EQ(info_of(o.pack.get()).ignored, 0u);
}

// Nesting is limited so that a deep tree cannot make the scan descend without end. Files on both
// sides of the limit show where it lies.
TEST(DuckPackCreate, TheScanStopsAtSixteenLevels) {
    HdPackFolder dir;
    std::string deep;
    for (int i = 1; i <= 16; ++i) deep += "d" + std::to_string(i) + "/";
    // d1 sits at depth 0, so a file inside d16 is at depth 16 and d16/d17 is a
    // folder at depth 16.
    const std::string at16 = duck_name(duck_upload_key(DUCK_TEXTURE_C16, 0x16, 1, 1));
    const std::string at15 = duck_name(duck_upload_key(DUCK_TEXTURE_C16, 0x15, 1, 1));
    const std::string at17 = duck_name(duck_upload_key(DUCK_TEXTURE_C16, 0x17, 1, 1));
    // Cutting at "d16/" leaves the path d1 to d15 with its trailing slash, so the file put there
    // is at depth 15.
    std::string d15 = deep.substr(0, deep.rfind("d16/"));
    const fs::path root = dir.duck("pack", {d15 + at15, deep + at16, deep + "d17/" + at17});
    const auto o = open(root);
    ASSERT_EQ(o.result, 1) << o.error;
    const DuckTexturePackInfo info = info_of(o.pack.get());
    EXPECT_EQ(info.replacements, 2u);  // depth 15 and 16, not 17
    // The file at depth 16 counts on both sides: it is served and also noted. The file below d17
    // appears in neither count, because that folder is noted and not entered.
    EXPECT_EQ(info.ignored, 2u);       // the file and the folder at depth 16
    EXPECT_EQ(std::string(info.status), "replacement nesting exceeds 16 levels; replacement nesting exceeds 16 levels");
    // The total of 2 alone would not tell which files were kept; this rules out the deepest one.
    for (const auto& e : o.pack->entries) EXPECT_NE(e.key.texture_hash, 0x17u);
}

// The notes text is bounded while the ignored count is not, so a folder full of bad names is still
// counted in full.
TEST(DuckPackCreate, NotesStopGrowingPast2048Characters) {
    HdPackFolder dir;
    std::vector<std::string> files;
    for (int i = 0; i < 100; ++i) files.push_back("vram-write-" + std::to_string(i) + ".png");
    const auto o = open(dir.duck("pack", files));
    ASSERT_EQ(o.result, 1) << o.error;
    const std::string note = "invalid or unsupported replacement filename";
    const DuckTexturePackInfo info = info_of(o.pack.get());
    EXPECT_EQ(info.ignored, 100u);
    // The note that reaches 2,048 characters is the last one appended.
    const size_t per_note = note.size() + 2;
    // Rounds up the notes needed after the first. The note is 43 characters, so per_note is 45 and
    // kept is (2048 - 43 + 44) / 45 + 1 = 46. The final length is 43 + 45 * 45 = 2068, whereas 45
    // notes would reach just 2023.
    const size_t kept = (2048 - note.size() + per_note - 1) / per_note + 1;
    EXPECT_EQ(o.pack->notes.size(), note.size() + (kept - 1) * per_note);
    EXPECT_GE(o.pack->notes.size(), 2048u);
    EXPECT_LT(o.pack->notes.size(), 2048u + per_note);
}

// The limit is checked inside add_entry, which refuses by throwing. Filling the vector with
// default entries reaches the limit without any files on disk.
TEST(DuckPackCreate, TheEntryLimitRefusesTheNextName) {
    DuckTexturePack pack;
    pack.entries.resize(duck_pack::k_max_entries);
    try {
        duck_pack::add_entry(pack, duck_upload_key(DUCK_TEXTURE_C16, 1, 1, 1), "x.png");
        FAIL() << "no refusal";
    } catch (const duck_pack::PackRefusal& r) {
        EXPECT_EQ(r.message, "texture replacement entry limit (262144) exceeded");
    }
    // The refusal must come before the entry is appended, so the size stays at the limit.
    EXPECT_EQ(pack.entries.size(), duck_pack::k_max_entries);
}

// The C interface must accept null for the pack, the outputs and the error buffer, and must leave
// outputs in a defined state when it fails.
TEST(DuckPackCreate, NullArgumentsAndErrorBuffers) {
    HdPackFolder dir;
    const fs::path root = dir.duck("pack", {k_upload});
    char error[64];
    // A pointer that is neither null nor valid shows that a failed create writes null to the
    // output; it must never be dereferenced or destroyed.
    DuckTexturePack* pack = reinterpret_cast<DuckTexturePack*>(1);
    EXPECT_EQ(duck_texture_pack_create(root.c_str(), nullptr, error, sizeof error), 0);
    EXPECT_STREQ(error, "texture pack root is unset");
    EXPECT_EQ(duck_texture_pack_create(nullptr, &pack, error, sizeof error), 0);
    EXPECT_EQ(pack, nullptr);
    EXPECT_STREQ(error, "texture pack root is unset");
    pack = reinterpret_cast<DuckTexturePack*>(1);
    // A null buffer of size 0 means that the caller wants no message. The empty root is refused
    // like a null one.
    EXPECT_EQ(duck_texture_pack_create("", &pack, nullptr, 0), 0);
    EXPECT_EQ(pack, nullptr);
    // Cut to fit, always terminated.
    char small[8] = "xxxxxxx";
    // Eight bytes hold seven characters and the terminator, so the message is cut after "texture".
    EXPECT_EQ(duck_texture_pack_create("", &pack, small, sizeof small), 0);
    EXPECT_STREQ(small, "texture");
    char one[1] = {'x'};
    // With room for one byte, the terminator is all that fits.
    EXPECT_EQ(duck_texture_pack_create("", &pack, one, 1), 0);
    EXPECT_EQ(one[0], '\0');

    EXPECT_EQ(duck_texture_pack_flush_dumps(nullptr, error, sizeof error), -1);
    DuckTexturePackInfo info;
    // The struct is filled with 0xFF first, so the zeros checked below must have been written by
    // the call and cannot be left over.
    std::memset(&info, 0xFF, sizeof info);
    duck_texture_pack_get_info(nullptr, &info);
    EXPECT_EQ(info.root, nullptr);
    EXPECT_EQ(info.replacements, 0u);
    DuckTextureConfig config;
    std::memset(&config, 0xFF, sizeof config);
    duck_texture_pack_get_config(nullptr, &config);
    EXPECT_EQ(config.dump_texture_width_threshold, 0);
    EXPECT_FALSE(config.reduce_palette_range);
    EXPECT_EQ(duck_texture_pack_linear_filter(nullptr), 0);
    EXPECT_EQ(duck_texture_pack_revision(nullptr), 0u);
    duck_texture_pack_destroy(nullptr);

    const auto o = open(root);
    ASSERT_EQ(o.result, 1) << o.error;
    duck_texture_pack_get_info(o.pack.get(), nullptr);
    duck_texture_pack_get_config(o.pack.get(), nullptr);
    // With nothing pending, a flush has nothing to wait for and answers 1, also without an error
    // buffer.
    EXPECT_EQ(duck_texture_pack_flush_dumps(o.pack.get(), nullptr, 0), 1);
}

// The info gathers values from three places: the scan's notes, the fields of the pack itself, and
// the worker's fields behind its mutex. The dump state is set by hand here, so no dump has to run.
TEST(DuckPackCreate, InfoReportsNotesDumpFailuresAndCounters) {
    HdPackFolder dir;
    const auto o = open(dir.duck("pack", {k_upload, "vram-write-1.png"}));
    ASSERT_EQ(o.result, 1) << o.error;
    DuckTexturePack& pack = *o.pack;
    DuckTexturePackInfo info = info_of(&pack);
    EXPECT_STREQ(info.status, "invalid or unsupported replacement filename");
    EXPECT_EQ(info.replacements, 1u);
    EXPECT_EQ(info.ignored, 1u);
    EXPECT_EQ(info.pending_dump_sources, 0u);

    // Dump state as the tracking and dump code leave it.
    pack.last_error = "dump failed";
    {
        // The worker's counters and its error text are shared with its thread, so even a test
        // writes them under the lock.
        std::lock_guard<std::mutex> lock(pack.worker.mutex);
        pack.worker.dump_error = "writer failed";
        pack.worker.images_decoded = 3;
        pack.worker.decode_evictions = 1;
        pack.worker.decoded_bytes = 4096;
    }
    pack.dumps_queued = 5;
    pack.captured_bytes = 512;
    auto source = std::make_shared<duck_pack::Source>();
    source->pack = &pack;
    // The dirty mark is what makes a source count as pending. The second source below has one
    // usage but no mark, so the totals are 1 source and 2 observations, not 2 and 3.
    source->dirty = 1;
    source->usages.resize(2);
    pack.pending_sources.push_back(source);
    auto clean = std::make_shared<duck_pack::Source>();
    clean->pack = &pack;
    clean->usages.resize(1);
    pack.pending_sources.push_back(clean);
    info = info_of(&pack);
    // The order is fixed: scan notes, then the pack's last error, then the worker's dump error,
    // joined by "; ".
    EXPECT_STREQ(info.status, "invalid or unsupported replacement filename; dump failed; writer failed");
    // Reported from dumps_queued, so it counts dumps handed over.
    EXPECT_EQ(info.dumped_textures, 5u);
    EXPECT_EQ(info.tracked_source_bytes, 512u);
    EXPECT_EQ(info.decoded_images, 3u);
    EXPECT_EQ(info.decode_evictions, 1u);
    EXPECT_EQ(info.decoded_bytes, 4096u);
    EXPECT_EQ(info.pending_dump_sources, 1u);
    EXPECT_EQ(info.pending_dump_observations, 2u);

    // The writer's failure comes first in a flush.
    char error[64];
    EXPECT_EQ(duck_texture_pack_flush_dumps(&pack, error, sizeof error), -1);
    EXPECT_STREQ(error, "writer failed");
    {
        std::lock_guard<std::mutex> lock(pack.worker.mutex);
        pack.worker.dump_error.clear();
    }
    // The made-up sources have no real texture behind them, so they are removed before a flush
    // that would get past the error check.
    pack.pending_sources.clear();
    // The test has not reset last_error, yet the flush succeeds: that text belongs to the status
    // and does not decide this result.
    EXPECT_EQ(duck_texture_pack_flush_dumps(&pack, error, sizeof error), 1);

    // Without notes the status has no leading separator.
    const auto bare = open(dir.duck("bare", {k_upload}));
    bare.pack->last_error = "dump failed";
    EXPECT_EQ(status_of(bare.pack.get()), "dump failed");
}

}  // namespace
