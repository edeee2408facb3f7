// The setup's remembered choices in a temporary tree: "bios.cfg" and
// "disc.cfg" in their four places, the disc set and its recording through the
// SDK, the order in which Generate settles on a retail BIOS, and the search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/runtime/overlay/setup_host/setup_fixture.h"
#include "tests/support/forged_image.h"

using namespace setup_test;

namespace {

void write_image(const fs::path& p, uint32_t crc, size_t size = 524288) {
    const std::vector<uint8_t> bytes = kelvane_test::forged_image(size, crc);
    write_file(p, std::string(bytes.begin(), bytes.end()));
}

struct Report {
    float fraction;
    std::string text;
    bool operator==(const Report& o) const { return fraction == o.fraction && text == o.text; }
};
std::vector<Report> g_reports;
void record(void* user, float fraction, const char* text) {
    EXPECT_EQ(user, &g_reports);
    g_reports.push_back({fraction, text ? text : ""});
}

class SetupChoices : public SetupHostTest {
protected:
    void SetUp() override {
        SetupHostTest::SetUp();
        root = dir / "root";
        exe_dir = dir / "out" / "release";
        build = dir / "build";
        work = dir / "work";
        for (const fs::path& p : {root, exe_dir, build, work}) fs::create_directories(p);
        std::snprintf(g_setup.project_root, sizeof g_setup.project_root, "%s", root.c_str());
        std::snprintf(g_setup.exe_path, sizeof g_setup.exe_path, "%s", (exe_dir / "brightmoor").c_str());
        std::snprintf(g_setup.build_dir, sizeof g_setup.build_dir, "%s", build.c_str());
        fs::current_path(work);
        g_reports.clear();
    }
    // The choice file in each of the four places, in order ("" where absent).
    std::vector<std::string> places(const char* name) {
        std::vector<std::string> out;
        for (const fs::path& p : {root, work, exe_dir, build})
            out.push_back(fs::exists(p / name) ? slurp(p / name) : std::string());
        return out;
    }
    static std::vector<std::string> all(const std::string& text) { return {text, text, text, text}; }
    std::string resolve() {
        char out[1100] = "x";
        const int found = resolve_bios_arg(out, sizeof out);
        EXPECT_EQ(found != 0, out[0] != '\0');
        return out;
    }
    // The SDK's disc-set script, and an interpreter that logs its arguments
    // and exits with FAKE_SDK_EXIT (0 when unset); the log's path.
    fs::path sdk_ready() {
        const fs::path log = dir / "sdk.log";
        write_file(root / "kelvane" / "tools/new_project_layout/update_disc_set.py", "");
        write_file(dir / "python", recording_script(log) + "exit ${FAKE_SDK_EXIT:-0}\n", true);
        std::snprintf(g_setup.python, sizeof g_setup.python, "%s", (dir / "python").c_str());
        std::snprintf(g_setup.cli_path, sizeof g_setup.cli_path, "%s", (root / "kelvane" / "kelvane_cli.py").c_str());
        std::snprintf(g_setup.game_toml, sizeof g_setup.game_toml, "%s", (root / "game.toml").c_str());
        return log;
    }
    fs::path root, exe_dir, build, work;
};

TEST_F(SetupChoices, ChoicesGoToTheFourPlacesAndAnEmptyBiosDeletesThem) {
    write_image(dir / "dumps" / "SCPH1001.BIN", 0x37157331u);
    const std::string bios = (dir / "dumps" / "SCPH1001.BIN").string();
    EXPECT_EQ(host_persist_setup(nullptr, "discs/game.cue", bios.c_str()), 0);
    EXPECT_EQ(places("bios.cfg"), all(bios + "\n"));
    EXPECT_EQ(places("disc.cfg"), all("discs/game.cue\n")) << "a relative disc path is kept as given";
    EXPECT_EQ(std::string(g_setup.wizard_bios), bios);
    EXPECT_TRUE(g_setup.wizard_bios_explicit);

    // No BIOS argument leaves the BIOS alone; an empty disc writes nothing.
    EXPECT_EQ(host_persist_setup(nullptr, "", nullptr), 0);
    EXPECT_EQ(places("bios.cfg"), all(bios + "\n"));
    EXPECT_EQ(places("disc.cfg"), all("discs/game.cue\n"));

    // Running without a retail BIOS: every bios.cfg goes, and Generate does not
    // search even with a dump in plain sight.
    write_image(root / "bios" / "SCPH1001.BIN", 0x37157331u);
    EXPECT_EQ(host_persist_setup(nullptr, nullptr, ""), 0);
    EXPECT_EQ(places("bios.cfg"), all(""));
    EXPECT_FALSE(fs::exists(root / "bios.cfg"));
    EXPECT_EQ(std::string(g_setup.wizard_bios), "");
    EXPECT_EQ(resolve(), "");
}

TEST_F(SetupChoices, ABiosChoiceIsStoredAsAFullPathOrAsNone) {
    write_image(root / "bios" / "mine.bin", 0x11111111u);
    write_image(exe_dir / "beside.bin", 0x22222222u);
    write_image(work / "here.bin", 0x33333333u);
    const struct {
        const char* choice;
        std::string stored;
    } cases[] = {
        {"here.bin", (work / "here.bin").string()},
        {"bios/mine.bin", (root / "bios" / "mine.bin").string()},
        {"beside.bin", (exe_dir / "beside.bin").string()},
        {"./bios/../bios/mine.bin", (root / "bios" / "mine.bin").string()},
        {"absent.bin", ""},
        {"bios", ""},  // a folder is no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        host_persist_setup(nullptr, nullptr, c.choice);
        EXPECT_EQ(std::string(g_setup.wizard_bios), c.stored);
        EXPECT_EQ(places("bios.cfg"), all(c.stored.empty() ? "" : c.stored + "\n"));
    }
}

TEST_F(SetupChoices, UnknownPlacesAreSkipped) {
    g_setup.project_root[0] = '\0';
    g_setup.exe_path[0] = '\0';
    g_setup.build_dir[0] = '\0';
    host_persist_setup(nullptr, "d.cue", nullptr);
    EXPECT_EQ(places("disc.cfg"), (std::vector<std::string>{"", "d.cue\n", "", ""}));
}

TEST_F(SetupChoices, ADiscSetWithAnEmptyEntryKeepsItsLineAndSkipsTheSdk) {
    const char* discs[] = {"one.cue", "", "three.cue"};
    EXPECT_EQ(host_persist_setup_discs(nullptr, discs, 3, nullptr), 0);
    EXPECT_EQ(places("disc.cfg"), all("one.cue\n\nthree.cue\n"));
    EXPECT_EQ(g_setup.wizard_disc_count, 3);
    EXPECT_STREQ(g_setup.wizard_discs[1], "");
    EXPECT_FALSE(g_setup.wizard_bios_explicit);

    // Every prerequisite of the SDK run is there, but a chosen disc is empty.
    const fs::path log = sdk_ready();
    host_update_disc_set(record, &g_reports);
    EXPECT_FALSE(fs::exists(log));
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(SetupChoices, DiscSetEdges) {
    // Null entries count as empty; only the first eight are kept.
    const char* nine[] = {"1", nullptr, "3", "4", "5", "6", "7", "8", "9"};
    host_persist_setup_discs(nullptr, nine, 9, nullptr);
    EXPECT_EQ(places("disc.cfg"), all("1\n\n3\n4\n5\n6\n7\n8\n"));
    EXPECT_EQ(g_setup.wizard_disc_count, 8);
    // The count is one past the last non-empty entry.
    const char* trailing[] = {"a", "b", ""};
    host_persist_setup_discs(nullptr, trailing, 3, nullptr);
    EXPECT_EQ(g_setup.wizard_disc_count, 2);
    EXPECT_EQ(places("disc.cfg"), all("a\nb\n\n"));
    // Nothing written for a set of empty entries, a text over 8,238 characters,
    // no array or no count; the BIOS is still remembered.
    const char* empties[] = {"", nullptr};
    host_persist_setup_discs(nullptr, empties, 2, nullptr);
    EXPECT_EQ(g_setup.wizard_disc_count, 0);
    const std::string big(4120, 'x');
    const char* long_set[] = {big.c_str(), big.c_str()};
    host_persist_setup_discs(nullptr, long_set, 2, nullptr);
    host_persist_setup_discs(nullptr, nullptr, 2, "");
    host_persist_setup_discs(nullptr, trailing, 0, nullptr);
    EXPECT_EQ(places("disc.cfg"), all("a\nb\n\n"));
    EXPECT_TRUE(g_setup.wizard_bios_explicit);
    const std::string first(4118, 'y'), second(4119, 'z');
    const char* just[] = {first.c_str(), second.c_str()};
    host_persist_setup_discs(nullptr, just, 2, nullptr);
    EXPECT_EQ(places("disc.cfg"), all(first + "\n" + second + "\n")) << "8,238 characters fit";
}

TEST_F(SetupChoices, TheDiscSetIsRecordedThroughTheSdkWithAnArgumentVector) {
    const fs::path log = sdk_ready();
    const char* discs[] = {"Disc 1 \"$(touch pwned)\".cue", "disc2.cue"};
    host_persist_setup_discs(nullptr, discs, 2, nullptr);
    host_update_disc_set(record, &g_reports);
    const std::string script = (root / "kelvane" / "tools/new_project_layout/update_disc_set.py").string();
    EXPECT_EQ(slurp(log), script + "\n--game-toml\n" + (root / "game.toml").string() + "\n" + discs[0] + "\n" +
                              discs[1] + "\n---\n");
    EXPECT_FALSE(fs::exists(work / "pwned"));
    EXPECT_EQ(g_reports, (std::vector<Report>{{0.03f, "Recording the disc set\xE2\x80\xA6"}}));

    // A failing run is reported, and the caller goes on.
    g_reports.clear();
    ::setenv("FAKE_SDK_EXIT", "4", 1);
    host_update_disc_set(record, &g_reports);
    ::unsetenv("FAKE_SDK_EXIT");
    EXPECT_EQ(g_reports, (std::vector<Report>{{0.03f, "Recording the disc set\xE2\x80\xA6"},
                                              {0.03f, "Could not record every disc \xE2\x80\x94 continuing with the boot disc."}}));

    // Missing pieces: no script, one disc, no interpreter.
    g_reports.clear();
    fs::remove(script);
    host_update_disc_set(record, &g_reports);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(SetupChoices, BiosSettlesOnTheChoiceThenARememberedFileThenTheSearch) {
    write_image(dir / "chosen.bin", 0x1u);
    write_image(dir / "in_root.bin", 0x2u);
    write_image(dir / "beside.bin", 0x3u);
    write_image(dir / "in_work.bin", 0x4u);
    write_image(root / "bios" / "SCPH1001.BIN", 0x37157331u);
    const std::string searched = (root / "bios" / "SCPH1001.BIN").string();

    // Each bios.cfg in turn, the project root's first; trailing blanks, tabs,
    // CR and LF do not count.
    write_file(work / "bios.cfg", (dir / "in_work.bin").string() + "\n");
    EXPECT_EQ(resolve(), (dir / "in_work.bin").string());
    write_file(exe_dir / "bios.cfg", (dir / "beside.bin").string() + " \t\r\n");
    EXPECT_EQ(resolve(), (dir / "beside.bin").string());
    write_file(root / "bios.cfg", "../in_root.bin\r\n");
    EXPECT_EQ(resolve(), (dir / "in_root.bin").string()) << "relative to the working directory";

    // The choice comes first and is stored back as a full path.
    std::snprintf(g_setup.wizard_bios, sizeof g_setup.wizard_bios, "../chosen.bin");
    EXPECT_EQ(resolve(), (dir / "chosen.bin").string());
    EXPECT_EQ(std::string(g_setup.wizard_bios), (dir / "chosen.bin").string());

    // A remembered file that no longer resolves stops the search...
    g_setup.wizard_bios[0] = '\0';
    write_file(root / "bios.cfg", (dir / "deleted.bin").string() + "\n");
    fs::remove(exe_dir / "bios.cfg");
    fs::remove(work / "bios.cfg");
    EXPECT_EQ(resolve(), "");
    // ...and an empty one as well; deleting it lets the search run.
    write_file(root / "bios.cfg", "");
    EXPECT_EQ(resolve(), "");
    fs::remove(root / "bios.cfg");
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve(), searched);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kelvane-codegen: setup adopted retail BIOS " + searched + "\n");
    EXPECT_EQ(std::string(g_setup.wizard_bios), searched);
    EXPECT_EQ(places("bios.cfg"), (std::vector<std::string>{searched + "\n", searched + "\n", searched + "\n", ""}))
        << "root, working directory and beside the executable, not the build directory";

    // An explicit choice of none wins over everything but a remembered file.
    fs::remove(root / "bios.cfg");
    fs::remove(work / "bios.cfg");
    fs::remove(exe_dir / "bios.cfg");
    g_setup.wizard_bios[0] = '\0';
    g_setup.wizard_bios_explicit = true;
    EXPECT_EQ(resolve(), "");
}

TEST_F(SetupChoices, TheSearchTriesFoldersNamesAndParentsInOrder) {
    // The project root six levels below dir; the executable's folder two.
    const fs::path deep = dir / "a" / "b" / "c" / "d" / "e" / "f";
    fs::create_directories(deep);
    std::snprintf(g_setup.project_root, sizeof g_setup.project_root, "%s", deep.c_str());
    const std::string exe = g_setup.exe_path;
    // Passed over: a wrong checksum, a wrong size.
    write_image(deep / "bios" / "scph1001.bin", 0x12345678u);
    write_image(deep / "bios" / "SCPH-1001.BIN", 0x37157331u, 524289);
    const struct {
        fs::path file;
        bool with_exe;
        fs::path found;  // best so far
    } steps[] = {
        {dir / "bios" / "SCPH1001.BIN", false, {}},  // six levels above the root: too far
        {{}, true, dir / "bios" / "SCPH1001.BIN"},   // two above the executable
        {dir / "a" / "kelvane-v4" / "bios" / "SCPH1001.BIN", true, dir / "a" / "kelvane-v4" / "bios" / "SCPH1001.BIN"},
        {deep / "c" / "scph-1001.bin", true, dir / "a" / "kelvane-v4" / "bios" / "SCPH1001.BIN"},  // not a place tried
        {dir / "a" / "b" / "c" / "firmware" / "scph-1001.bin", true, dir / "a" / "b" / "c" / "firmware" / "scph-1001.bin"},
        {deep / "system" / "SCPH-1001.BIN", true, deep / "system" / "SCPH-1001.BIN"},
        {deep / "scph1001.bin", true, deep / "scph1001.bin"},
        {deep / "bios" / "scph-1001.bin", true, deep / "bios" / "scph-1001.bin"},
        {deep / "bios" / "SCPH1001.BIN", true, deep / "bios" / "SCPH1001.BIN"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.file.string());
        if (!step.file.empty()) write_image(step.file, 0x37157331u);
        std::snprintf(g_setup.exe_path, sizeof g_setup.exe_path, "%s", step.with_exe ? exe.c_str() : "");
        for (const fs::path& p : {deep, work, exe_dir}) fs::remove(p / "bios.cfg");
        g_setup.wizard_bios[0] = '\0';
        testing::internal::CaptureStderr();
        EXPECT_EQ(resolve(), step.found.string());
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(SetupChoices, FilesResolveAgainstTheWorkingDirectoryTheRootAndTheExecutable) {
    write_file(work / "w.bin", "w");
    write_file(root / "r.bin", "r");
    write_file(exe_dir / "e.bin", "e");
    write_file(root / "both.bin", "root");
    write_file(exe_dir / "both.bin", "exe");
    const struct {
        std::string name;
        std::string path;  // "" not found
    } cases[] = {
        {"w.bin", (work / "w.bin").string()},
        {"r.bin", (root / "r.bin").string()},
        {"e.bin", (exe_dir / "e.bin").string()},
        {"both.bin", (root / "both.bin").string()},
        {(exe_dir / "e.bin").string(), (exe_dir / "e.bin").string()},
        {"/e.bin", ""},  // absolute: not looked for elsewhere
        {"\\e.bin", ""},
        {"C:e.bin", ""},
        {"missing.bin", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[1100] = "x";
        EXPECT_EQ(absolutize_existing_file(out, sizeof out, c.name.c_str()), c.path.empty() ? 0 : 1);
        if (!c.path.empty()) {
            EXPECT_EQ(std::string(out), c.path);
        }
    }
    char small[4];
    EXPECT_EQ(absolutize_existing_file(small, sizeof small, "w.bin"), 0) << "a path that does not fit is not found";
}

TEST_F(SetupChoices, SidecarsBesideAnExecutable) {
    write_sidecar_near_exe((exe_dir / "brightmoor").c_str(), "x.cfg", "v");
    EXPECT_EQ(slurp(exe_dir / "x.cfg"), "v\n");
    write_sidecar_near_exe((exe_dir.string() + "//brightmoor").c_str(), "x.cfg", "w");
    EXPECT_EQ(slurp(exe_dir / "x.cfg"), "w\n");
    write_sidecar_near_exe("brightmoor", "y.cfg", "here");
    EXPECT_EQ(slurp(work / "y.cfg"), "here\n");
    write_sidecar_near_exe((exe_dir / "brightmoor").c_str(), "x.cfg", "");
    EXPECT_FALSE(fs::exists(exe_dir / "x.cfg"));
    write_line_file("", "ignored");
    write_line_file((dir / "missing-folder" / "z.cfg").c_str(), "skipped");
    EXPECT_FALSE(fs::exists(dir / "missing-folder"));
}

}  // namespace
