// The setup host's entry points with the game's record in temporary project
// trees: the self-check report, the wiring of the launcher's record, and the
// relaunch with nothing recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "frontend/bmr_launcher.h"
#include "frontend/launcher_setup.h"
#include "launcher/launcher_bridge.h"
#include "runtime/overlay/codegen_host.h"
#include "tests/runtime/overlay/setup_host/setup_host_record.h"
#include "tests/support/json_check.h"
#include "tests/support/tool_run.h"

using namespace setup_test;

namespace {

// Adds two ways into the code under test: selfcheck() runs the report path, which ends its
// process, in a child, and apply() wires a launcher record in this process, where g_setup can be
// inspected afterwards.
class SetupEntry : public RecordTest {
protected:
    // Runs the self-check in a child; its standard output lands in `report`.
    void selfcheck(const CodegenHostConfig* record, int expected_code) {
        const std::string out = (dir / "report.txt").string();
        // The self-check switch comes second on purpose, so it has to be found behind another
        // argument. argc is 3 and leaves out the closing null.
        char arg0[] = "brightmoor", arg1[] = "--fullscreen", arg2[] = "--setup-selfcheck";
        char* argv[] = {arg0, arg1, arg2, nullptr};
        // Codes 99 and 98 mark a failed redirection and a call that returned instead of exiting.
        // Neither is a code the tests expect, so both show up as failures.
        EXPECT_EXIT(
            {
                if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(99);
                kelvane_codegen_host_forward_if_built(record, 3, argv);
                std::_Exit(98);
            },
            ::testing::ExitedWithCode(expected_code), "");
        // The child's memory is gone once it exits, so the report comes back through the file and
        // is read here in the parent.
        report = slurp(out);
    }
    VivovaLauncherCGameInfo apply() {
        VivovaLauncherCGameInfo info{};
        // The record starts zeroed, so a null pointer seen by a test means that nothing was wired
        // there.
        kelvane_codegen_host_apply(&info, &k_test_record);
        return info;
    }
    std::string report;
};

TEST_F(SetupEntry, WithoutTheSelfCheckArgumentNothingHappens) {
    // The extra x shows that the whole argument has to match, not just its beginning.
    char arg0[] = "brightmoor", arg1[] = "--setup-selfcheckx";
    char* argv[] = {arg0, arg1, nullptr};
    kelvane_codegen_host_forward_if_built(&k_test_record, 2, argv);
    // A null record is no error while the self-check is not asked for. Had either call exited, the
    // test process would have ended before SUCCEED.
    kelvane_codegen_host_forward_if_built(nullptr, 2, argv);
    SUCCEED();
}

TEST_F(SetupEntry, SelfCheckConfigurationErrors) {
    ::testing::FLAGS_gtest_death_test_style = "fast";
    // This build's own record names no target.
    selfcheck(&kCodegenConfig, 1);
    EXPECT_EQ(report, "{\"error\": \"no codegen host config linked\"}\n");
    selfcheck(nullptr, 1);
    EXPECT_EQ(report, "{\"error\": \"no codegen host config linked\"}\n");
    CodegenHostConfig no_exe = k_test_record;
    // A record that lacks its executable name is treated like no record at all, with the same
    // message and the same exit code 1.
    no_exe.exe_basename = nullptr;
    selfcheck(&no_exe, 1);
    EXPECT_EQ(report, "{\"error\": \"no codegen host config linked\"}\n");
    // No project anywhere above the working folder.
    fs::current_path(dir);
    // The search goes upward from dir, so the project folder below it is not considered.
    selfcheck(&k_test_record, 1);
    EXPECT_EQ(report, "{\"error\": \"project root not found\"}\n");
}

TEST_F(SetupEntry, SelfCheckReportsInOrderAndExitsZeroWithSources) {
    ::testing::FLAGS_gtest_death_test_style = "fast";
    // The literal is split after \x01 because a hex escape takes as many hex digits as follow, and
    // the c of "ctl" would be read as one. root is changed before make_tree so that the tree is
    // built under the awkward name.
    root = dir / "pro\"ject\\with\x01" "ctl\ttab";
    make_tree("[game]\n  overlay_cache = true\n");
    make_sources();
    selfcheck(&k_test_record, 0);
    EXPECT_TRUE(kelvane_test::json_well_formed(report)) << report;
    const std::string expected_root = "\"" + (dir.string()) + "/pro\\\"ject\\\\with\\u0001ctl\\u0009tab\"";
    // The text is compared whole, so key order, spacing and the final newline are part of what the
    // report promises. The exit code is 0 although toolchain_ready is false: it follows the
    // sources, not the toolchain.
    EXPECT_EQ(report, "{\n"
                      "  \"display_name\": \"Hollowmere IV\",\n"
                      "  \"project_root\": " + expected_root + ",\n"
                      "  \"expected_bios_stem\": \"SCPH1001\",\n"
                      "  \"expected_bios_id\": \"SCPH-1001\",\n"
                      "  \"expected_bios_crc32\": \"0x37157331\",\n"
                      "  \"game_dispatch\": \"generated/SLES_048.26_dispatch.c\",\n"
                      "  \"game_dispatch_present\": true,\n"
                      "  \"bios_backends_present\": true,\n"
                      "  \"sources_missing\": false,\n"
                      "  \"overlay_cache_configured\": true,\n"
                      "  \"toolchain_ready\": false,\n"
                      "  \"toolchain_note\": \"\"\n"
                      "}\n");
}

TEST_F(SetupEntry, SelfCheckEdges) {
    ::testing::FLAGS_gtest_death_test_style = "fast";
    // A later overlay_cache line decides; a BIOS whose dispatch never names
    // its backend does not count.
    make_tree("[game]\noverlay_cache=true\n\toverlay_cache =\tfalse\n");
    // These arguments leave the game's own source in place but no usable BIOS backend, as the
    // report lines checked below show.
    make_sources(true, false);
    // Neither BIOS is complete yet: OpenBIOS has both files, but its dispatch does not name its
    // backend, while SCPH1001 names its backend but has no full source.
    write_file(root / "kelvane" / "generated" / "OpenBIOS_full.c", "");
    write_file(root / "kelvane" / "generated" / "OpenBIOS_dispatch.c", "int OpenBIOS_other;\n");
    write_file(root / "kelvane" / "generated" / "SCPH1001_dispatch.c", "SCPH1001_psx_bios_backend\n");
    // Exit code 2 means that a valid project lacks sources, which keeps it apart from the
    // configuration errors that exit with 1.
    selfcheck(&k_test_record, 2);
    EXPECT_NE(report.find("\"bios_backends_present\": false,"), std::string::npos) << report;
    EXPECT_NE(report.find("\"sources_missing\": true,"), std::string::npos);
    EXPECT_NE(report.find("\"overlay_cache_configured\": false,"), std::string::npos);
    EXPECT_NE(report.find("\"game_dispatch_present\": true,"), std::string::npos);
    // The second BIOS qualifies once its full source exists.
    write_file(root / "kelvane" / "generated" / "SCPH1001_full.c", "");
    setup_host_reset_for_test();
    // One complete BIOS is enough, since OpenBIOS is still unusable here. This call runs in the
    // test process, not in a child, hence the reset just before it.
    EXPECT_EQ(kelvane_codegen_host_sources_missing(&k_test_record), 0);
}

TEST_F(SetupEntry, TheProgramAnswersTheSelfCheckBeforeReadingItsConfiguration) {
    // No game.toml anywhere and no display: the placeholder record answers first.
    const kelvane_test::ToolRun run =
        kelvane_test::run_tool_in("brightmoor", {"--setup-selfcheck"}, dir.string(), {}, {"DISPLAY", "WAYLAND"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(run.out, "{\"error\": \"no codegen host config linked\"}\n");
}

TEST_F(SetupEntry, AnInactiveRecordWiresNothing) {
    VivovaLauncherCGameInfo info{};
    kelvane_codegen_host_apply(&info, &kCodegenConfig);
    // A null target is tolerated even with a usable record. The two calls cover the two early
    // exits separately, and info must stay zeroed after both.
    kelvane_codegen_host_apply(nullptr, &k_test_record);
    EXPECT_EQ(info.setup_supported, 0);
    EXPECT_EQ(info.setup_generate, nullptr);
}

TEST_F(SetupEntry, WiringWithSourcesAndABuildDirectory) {
    make_tree();
    make_sources();
    // The stamp records a finished Generate. With the sources in place it has served its purpose,
    // and applying the record deletes it, as the check further down confirms.
    write_file(root / ".kelvane_last_generate", "1\n");
    const VivovaLauncherCGameInfo info = apply();
    EXPECT_EQ(info.setup_supported, 1);
    EXPECT_EQ(info.disc_needs_setup, 0);
    EXPECT_EQ(info.build_required, 0);
    EXPECT_FALSE(fs::exists(root / ".kelvane_last_generate"));
    EXPECT_NE(info.persist_setup, nullptr);
    EXPECT_EQ(info.setup_user, nullptr);
    EXPECT_EQ(info.discs, nullptr);
    EXPECT_EQ(info.persist_setup_discs, nullptr);
    // The launcher's field is a plain void pointer, so the function's address needs a cast to be
    // compared; rebuild and the toolchain hooks have matching types and do not.
    EXPECT_EQ(info.setup_generate, reinterpret_cast<void*>(host_prepare_generate));
    EXPECT_EQ(info.setup_panel_flag, 1);
    EXPECT_STREQ(info.prepare_title, "Generate BIOS + game C & rebuild");
    // The texts are spelled as UTF-8 bytes: E2 80 A6 is an ellipsis and E2 80 94 a dash. This
    // keeps the comparison independent of the source file's encoding.
    EXPECT_STREQ(info.prepare_progress_text, "Generating BIOS + game sources\xE2\x80\xA6");
    EXPECT_STREQ(info.prepare_done_text, "Sources ready \xE2\x80\x94 building\xE2\x80\xA6");
    EXPECT_STREQ(info.setup_action_label, "Generate & rebuild\xE2\x80\xA6");
    EXPECT_STREQ(info.setup_action_note, k_test_record.note_rebuild_helper);
    EXPECT_EQ(info.rebuild, host_rebuild_game);
    EXPECT_STREQ(info.rebuild_progress_text, "Scheduling rebuild\xE2\x80\xA6");
    EXPECT_STREQ(info.rebuild_done_text, "Exiting for Windows rebuild \xE2\x80\x94 a console will finish the build\xE2\x80\xA6");
    EXPECT_EQ(info.rebuild_after_prepare, 1);
    EXPECT_EQ(info.restart_after_build, 1);
    EXPECT_EQ(info.toolchain_supported, 1);
    EXPECT_EQ(info.toolchain_is_ready, host_toolchain_is_ready);
    EXPECT_EQ(info.toolchain_ensure, host_ensure_toolchain_with_progress);
    EXPECT_EQ(info.toolchain_update_available, host_toolchain_update_available);
    EXPECT_EQ(info.repair_note, host_toolchain_repair_note);
    EXPECT_EQ(info.pgo_optimize, host_pgo_optimize);
    EXPECT_STREQ(info.pgo_progress_text, "Scheduling FMV PGO optimize\xE2\x80\xA6");
    EXPECT_STREQ(info.pgo_done_text, "Exiting for Windows PGO train + rebuild\xE2\x80\xA6");
    EXPECT_TRUE(g_setup.ready);
    // Applying the record also fills g_setup with full paths under the project root.
    EXPECT_EQ(std::string(g_setup.build_dir), (root / "build-release").string());
    EXPECT_EQ(std::string(g_setup.exe_path), (root / "build-release" / "Hollowmere_IV_Native").string());
    EXPECT_EQ(std::string(g_setup.game_toml), (root / "game.toml").string());
}

TEST_F(SetupEntry, BuildDirectoryAndProductName) {
    struct Case {
        const char* env;       // HOLLOW4VIVOVA_BUILD_DIR, or null
        const char* existing;  // a folder made under the root, or null
        const char* expected;  // under the root unless it starts with "/"
    };
    // The rows hold pointers into this path, so it has to outlive them. The folder is never
    // created: a build directory named by the variable is taken without having to exist.
    const fs::path outside = dir / "elsewhere";
    // The variable beats an existing folder, an existing build-ci or build beats the record's
    // default, and build-release is the answer when none of them is there.
    const Case cases[] = {
        {nullptr, nullptr, "build-release"},
        {nullptr, "build-ci", "build-ci"},
        {nullptr, "build", "build"},
        {outside.c_str(), "build", outside.c_str()},
    };
    for (const Case& c : cases) {
        // The tree is made anew for each row; otherwise a folder left by the row before, such as
        // build-ci, would decide the next one.
        fs::remove_all(root);
        make_tree();
        if (c.env)
            ::setenv("HOLLOW4VIVOVA_BUILD_DIR", c.env, 1);
        else
            ::unsetenv("HOLLOW4VIVOVA_BUILD_DIR");
        if (c.existing) fs::create_directories(root / c.existing);
        apply();
        const std::string want = c.expected[0] == '/' ? c.expected : (root / c.expected).string();
        EXPECT_EQ(std::string(g_setup.build_dir), want) << (c.existing ? c.existing : "-");
    }
    // The name the build published wins over the record's.
    ::unsetenv("HOLLOW4VIVOVA_BUILD_DIR");
    fs::remove_all(root);
    make_tree();
    // The published name is the first line with its trailing blank, tab and carriage return cut
    // off; the second line is there to prove that it is ignored.
    write_file(root / "build-release" / "kelvane_exe_name-psx-runtime.txt", "Hollowmere_Published \t\r\nsecond\n");
    apply();
    EXPECT_EQ(std::string(g_setup.exe_path), (root / "build-release" / "Hollowmere_Published").string());
}

TEST_F(SetupEntry, WithoutABuildDirectoryGenerateIsStillOffered) {
    make_tree();
    CodegenHostConfig record = k_test_record;
    // A name of 1500 characters is what leaves the setup without a build directory. The record
    // points into this string, so it must live until the call is over.
    const std::string long_name(1500, 'b');
    record.build_dir_name = long_name.c_str();
    VivovaLauncherCGameInfo info{};
    kelvane_codegen_host_apply(&info, &record);
    // Generating does not need the build directory, but rebuilding, the PGO run and the toolchain
    // hooks are left unwired, and the texts tell the user to rebuild by hand.
    EXPECT_EQ(info.setup_generate, reinterpret_cast<void*>(host_prepare_generate));
    EXPECT_STREQ(info.setup_action_label, "Generate sources\xE2\x80\xA6");
    EXPECT_STREQ(info.setup_action_note, k_test_record.note_manual_rebuild);
    EXPECT_STREQ(info.prepare_done_text, "Sources generated. Rebuild manually, then relaunch.");
    EXPECT_EQ(info.rebuild, nullptr);
    EXPECT_EQ(info.pgo_optimize, nullptr);
    EXPECT_EQ(info.toolchain_supported, 0);
    EXPECT_EQ(info.toolchain_ensure, nullptr);
    EXPECT_EQ(info.disc_needs_setup, 1);  // no sources either
    EXPECT_EQ(info.build_required, 1);
}

TEST_F(SetupEntry, ForcingAndMissingPieces) {
    struct Case {
        const char* force;
        bool tree, cli, toml;
        int required;
        bool generate;
    };
    // Generate is offered when the tree, the SDK tool and the configuration are all present,
    // forced or not. "0" does not force, while "1", "on" and "x" do. The "yes" row shows the
    // exception: with a root found but its configuration file missing, forcing has no effect.
    const Case cases[] = {
        {nullptr, false, false, false, 0, false}, {"1", false, false, false, 1, false},
        {"0", false, false, false, 0, false},     {nullptr, true, false, true, 0, false},
        {"on", true, false, true, 1, false},
        {"yes", true, true, false, 0, false},     {nullptr, true, true, true, 0, true},
        {"x", true, true, true, 1, true},         {"0", true, true, true, 0, true},
    };
    int row = 0;
    for (const Case& c : cases) {
        fs::remove_all(root);
        // The working folder and the variable are both put back, so that a row without a tree
        // cannot find a root through what an earlier row left behind.
        fs::current_path(dir);
        ::unsetenv("HOLLOW4VIVOVA_PROJECT_ROOT");
        if (c.tree) {
            make_tree();
            make_sources();
            // Without the SDK tool the tree is no project root.
            if (!c.cli) fs::remove(root / "kelvane" / "kelvane_cli.py");
            if (!c.toml) {
                // The root marker is kept; the configuration is a different file.
                write_file(root / "game.toml", "[game]\n");
            }
        }
        if (c.force)
            ::setenv("HOLLOW4VIVOVA_FORCE_SETUP", c.force, 1);
        else
            ::unsetenv("HOLLOW4VIVOVA_FORCE_SETUP");
        CodegenHostConfig record = k_test_record;
        // Pointing the record at an absent file separates the two roles: game.toml still marks the
        // root, but the configuration cannot be read.
        if (!c.toml) record.config_file = "missing.toml";
        VivovaLauncherCGameInfo info{};
        kelvane_codegen_host_apply(&info, &record);
        // Setup counts as supported in every row, even without a project; the missing pieces show
        // in the other fields.
        EXPECT_EQ(info.setup_supported, 1) << row;
        EXPECT_EQ(info.disc_needs_setup, c.required) << row;
        EXPECT_EQ(info.build_required, c.required) << row;
        EXPECT_EQ(info.setup_generate != nullptr, c.generate) << row;
        ++row;
    }
}

TEST_F(SetupEntry, DiscSetsBecomeARosterOfAtMostEight) {
    struct Case {
        std::string toml;
        int count;
    };
    // A single disc makes no roster, so its count is 0. The key may be indented, padded with tabs
    // and followed by a comment, but it counts under [game] and not under [other]. The last list
    // runs over several lines and holds nine entries, of which eight are kept.
    const Case cases[] = {
        {"[game]\ndiscs = [\"one.cue\"]\n", 0},
        {"[game]\n  discs\t= [\"a.cue\", \"/abs/b.cue\"] # two\n", 2},
        {"[other]\ndiscs = [\"a.cue\", \"b.cue\"]\n", 0},
        {"# x\n[game]\ndiscs = [\n  \"1.cue\", # first\n  \"2.cue\",\"3.cue\",\"4.cue\",\"5.cue\",\"6.cue\",\"7.cue\",\n"
         "  \"8.cue\", \"9.cue\"\n]\n",
         8},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        make_tree(c.toml);
        const VivovaLauncherCGameInfo info = apply();
        EXPECT_EQ(info.disc_count, c.count) << c.toml;
        EXPECT_EQ(info.discs != nullptr, c.count > 0);
        EXPECT_EQ(info.persist_setup_discs != nullptr, c.count > 0);
        for (int i = 0; i < c.count; ++i) {
            // Numbers follow the order of the list, starting at 1.
            EXPECT_EQ(info.discs[i].number, i + 1);
            EXPECT_EQ(info.discs[i].label, nullptr);
        }
        if (c.count == 2) {
            // A relative entry is joined to the project root, while an absolute one stays as
            // written.
            EXPECT_EQ(std::string(info.discs[0].path), (root / "a.cue").string());
            EXPECT_STREQ(info.discs[1].path, "/abs/b.cue");
        }
        if (c.count == 8) {
            EXPECT_EQ(std::string(info.discs[7].path), (root / "8.cue").string());
        }
    }
}

TEST_F(SetupEntry, ARecentGenerateWithoutSourcesExplainsTheLoop) {
    make_tree();
    make_sources(true, false);
    // A second dispatch source, not this game's, gives the note two names to list; it sorts ahead
    // of SLES_048.26_dispatch.c.
    write_file(root / "generated" / "OTHER_dispatch.c", "");
    const long long now = static_cast<long long>(std::time(nullptr));
    struct Case {
        long long age;
        bool note;
    };
    // The window is 21600 seconds, or six hours. The first row stays two seconds inside it,
    // because time passes between reading the clock and applying the record. The second is just
    // past it, and the third is a stamp 100 seconds in the future, which is not taken as recent.
    for (const Case c : {Case{21600 - 2, true}, Case{21601, false}, Case{-100, false}}) {
        write_file(root / ".kelvane_last_generate", std::to_string(now - c.age) + "\r\n");
        const VivovaLauncherCGameInfo info = apply();
        // The stamp changes the explanation, not the state: setup is still needed in all three
        // rows.
        EXPECT_EQ(info.disc_needs_setup, 1);
        if (c.note) {
            EXPECT_STREQ(info.setup_action_note,
                         "A Generate completed here recently, yet the launcher still cannot find the BIOS backends "
                         "under kelvane/generated/. generated/ contains: OTHER_dispatch.c, SLES_048.26_dispatch.c. "
                         "Running Generate again will very likely loop \xE2\x80\x94 Generate produced the game code "
                         "but no BIOS backend, which normally means it had no retail BIOS to work from. Select the "
                         "PlayStation BIOS dump this port requires (named in the README; it must be exactly 512 KB) "
                         "in the launcher, then run Generate again.")
                << c.age;
        } else {
            EXPECT_STREQ(info.setup_action_note, k_test_record.note_rebuild_helper) << c.age;
        }
    }
    // A forced setup never consults the stamp.
    write_file(root / ".kelvane_last_generate", std::to_string(now) + "\n");
    ::setenv("HOLLOW4VIVOVA_FORCE_SETUP", "1", 1);
    // The stamp is as fresh as it can be here, so the ordinary note must come from the forcing and
    // not from the age.
    EXPECT_STREQ(apply().setup_action_note, k_test_record.note_rebuild_helper);
    // Without the game's dispatch source the note blames the names.
    ::unsetenv("HOLLOW4VIVOVA_FORCE_SETUP");
    // This removes the game's generated folder, not the one under kelvane. The fresh stamp from
    // above is still there, which is why the loop note comes back with different wording.
    fs::remove_all(root / "generated");
    const std::string note = apply().setup_action_note;
    EXPECT_NE(note.find("cannot find generated/SLES_048.26_dispatch.c and the BIOS backends under "
                        "kelvane/generated/. generated/ contains: no *_dispatch.c at all."),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("please report this to the port maintainer: the project's boot-EXE names disagree."),
              std::string::npos);
}

TEST_F(SetupEntry, ARelaunchWithNoRecordedTargetFails) {
    // The target is a global that outlives a single test, so it is emptied here. The disc path
    // passed below is no substitute for it: the call prints its message and exits with 1, in a
    // child process so that the test program itself goes on.
    g_last_relaunch_exe[0] = '\0';
    EXPECT_EXIT(kelvane_codegen_host_relaunch_or_exit("disc.cue"), ::testing::ExitedWithCode(1),
                "kelvane-codegen: relaunch requested but no path\n");
}

}  // namespace
