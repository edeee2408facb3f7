// The per-boot reset's later steps, the start-up wiring of the disc tray and
// the cycle-scale gate, what a load tells the present path, and the
// load-transition read-out by sequence number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/apply_settings.h"
#include "frontend/brightmoor_main.h"
#include "frontend/disc_tray.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_audio.h"
#include "frontend/present/present_fastforward.h"
#include "frontend/present/present_netplay.h"
#include "frontend/present/present_probe.h"
#include "frontend/present/present_vblank.h"
#include "frontend/startup_services.h"
#include "mods/netplay/mod_netplay.h"
#include "mods/plugins/func_override.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/present/present_sw.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/config/user_settings.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "runtime/patches/site_patches.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/state/savestate.h"
#include "tests/frontend/present/present_fake_host.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

using namespace Kelvane;

namespace {

// Checks the state that the front end resets or wires up at a boot and after a load. Much of it is
// process-wide, so the tests first set it to values a reset would not leave, call the step under
// test and then read it back, and the fixtures reset it before and after. Derived fixtures add
// discs, or the display and load probe, and call the base SetUp first and the base TearDown last.
// The closing test stands apart on a fake host and reads load transitions by sequence number.
class FrontendBoot : public ::testing::Test {
protected:
    void SetUp() override {
        frontend_services_power_on_reset();
        host_osd_power_on_reset();
        psx_site_patches_reset_for_test();
    }
    // The local view and the save-state scope are put back by hand as well, because tests here
    // change them directly. The empty scope is the plain one, without mods.
    void TearDown() override {
        frontend_services_power_on_reset();
        host_osd_power_on_reset();
        psx_site_patches_reset_for_test();
        gpu_ws_set_local_view_only(0);
        savestate_set_content_scope("");
    }
};

int always_native(void) { return 1; }

// What a netplay session's mods may leave behind; the per-boot reset must
// take all of it back before the next session.
TEST_F(FrontendBoot, PerBootResetTakesBackTheLastSessionsModHooks) {
    gpu_ws_set_native_scene_predicate(always_native);
    psx_mod_set_draw_distance_clamp(1);
    gpu_ws_set_local_view_only(1);
    savestate_set_content_scope("invalid");
    // The argument 1 starts the session as netplay, which is why the selector below is refused.
    // The refusal also marks the whole session invalid, and that mark is what the reset has to
    // clear.
    psx_mod_immediate_begin_session(1);
    psx_mod_immediate_begin_activation();
    EXPECT_EQ(0, psx_mod_set_immediate_selector(0, 1));  // offline-only in netplay
    ASSERT_EQ(0, psx_mod_immediate_session_valid());

    int pad_mode = 0;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(frontend_per_boot_reset(false, &pad_mode));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, psx_mod_draw_distance_clamp_enabled());
    EXPECT_EQ(0, gpu_ws_local_view_only());
    EXPECT_EQ(1, psx_mod_immediate_session_valid());
    // The plain scope (no mods) went to the save states: "invalid" is gone.
    EXPECT_EQ(0, savestate_set_content_scope("invalid"));
    // The refused text above leaves no valid scope, so the plain one is set again and must be
    // accepted.
    EXPECT_EQ(1, savestate_set_content_scope(""));
}

// Both registrations below use this one function; the test is about claiming the address, not
// about running it.
int boot_override(CPUState*) { return 1; }

// A plan plug-in whose override cannot be armed stops the boot with the
// arming text; the program then ends with status 1.
TEST_F(FrontendBoot, PerBootResetStopsWhenAnOverrideCannotBeArmed) {
    // Being static, the declaration is made once per process, so repeating the test reuses the
    // first result instead of registering the name twice.
    static const bool declared =
        psx_mod_register_function_override("boot.override-plugin:fn", 0x80070000, boot_override, nullptr, 0, 0) == 1;
    ASSERT_TRUE(declared);
    func_override_reset_for_test();
    // 0xA0070000 and 0x80070000 are the uncached and cached views of the same physical address,
    // 0x00070000. The game's entry therefore blocks the plug-in's although the numbers differ.
    ASSERT_EQ(0, func_override_add("game", 0xA0070000, boot_override, 0));  // the address is taken
    Kelvane::RuntimeMods& s = Kelvane::mod_runtime_state();
    // The plan is filled in by hand, without loading mods. The plug-in's id has to match the part
    // of the declared name before the colon, or the override would not belong to this plan.
    s.initialized = true;
    s.plan = Kelvane::ModResolution();
    s.plan.ok = true;
    Kelvane::ModResolution::Plugin p;
    p.id = "boot.override-plugin";
    s.plan.plugins.push_back(p);

    int pad_mode = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(frontend_per_boot_reset(false, &pad_mode));
    EXPECT_EQ("kelvane: Cannot arm function override boot.override-plugin:fn (registration error 3)\n",
              testing::internal::GetCapturedStderr());
    // The failure also marks the plan itself as not usable.
    EXPECT_FALSE(s.plan.ok);
    Kelvane::mod_runtime_reset_for_test();
    func_override_reset_for_test();
}

TEST_F(FrontendBoot, PerBootResetForNetplayStartsAnOnlineImmediateSession) {
    int pad_mode = 0;
    // What the netplay reset prints is taken off the test output and not checked.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(frontend_per_boot_reset(true, &pad_mode));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, gpu_ws_local_view_only()) << "no mod changes the netplay view";
    psx_mod_immediate_begin_activation();
    // The refused selector leaves its mark on the session, so the check below fails with the
    // offline-only message until an offline session is begun.
    EXPECT_EQ(0, psx_mod_set_immediate_selector(0, 1));
    psx_mod_immediate_end_activation();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(frontend_check_immediate_session());
    EXPECT_EQ("kelvane: immediate-selector enhancements are offline-only\n", testing::internal::GetCapturedStderr());
    psx_mod_immediate_begin_session(0);
    EXPECT_TRUE(frontend_check_immediate_session());
}

TEST_F(FrontendBoot, SaveStateScopeIsAcceptedOrMadeInvalid) {
    const std::string hex64(64, 'a');
    // have says whether a scope could be worked out at all. When it is false, error supplies the
    // reason in the message; when it is true but the scope is refused, a fixed text is used.
    struct Case {
        bool have;
        std::string scope, error;
        bool ok;
        const char* err;
    } const cases[] = {
        {true, "", "", true, ""},
        {true, hex64, "", true, ""},
        {true, "not hex", "", false, "kelvane: cannot establish save-state scope: the save states refused it\n"},
        {false, "", "no content plan", false, "kelvane: cannot establish save-state scope: no content plan\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.ok, frontend_apply_savestate_scope(c.have, c.scope, c.error)) << c.scope;
        EXPECT_EQ(c.err, testing::internal::GetCapturedStderr()) << c.scope;
        // A refusal leaves the save states without a valid scope.
        EXPECT_EQ(c.ok ? 1 : 0, savestate_set_content_scope(c.ok ? c.scope.c_str() : "invalid")) << c.scope;
    }
}

// The session fixes the aspect the commit chose, not one it probes for: a
// profile allowing 16:9 and 21:9 keeps the 21:9 the match agreed on.
TEST_F(FrontendBoot, NetplayProfileFixesTheAspectTheCommitChose) {
    PSXModNetplayProfile profile{};
    profile.plugin_id = "sim";
    profile.version = "1";
    // Without a profile there is no aspect to fix, which is reported as -1.
    EXPECT_EQ(-1, frontend_netplay_profile_aspect(nullptr, 1));
    // Bit n of the mask allows aspect n, so 6 (binary 110) allows 1 and 2. An allowed request is
    // kept. Otherwise the lowest allowed aspect is taken: mask 6 with request 0 gives 1, and mask
    // 4 with request 1 gives 2. Mask 0 allows nothing and gives -1.
    struct Case {
        uint32_t mask;
        int asked;  // what the commit asked for; -1 asks nothing
        int fixed;
    } const cases[] = {{6, 2, 2}, {6, 1, 1}, {6, 0, 1}, {6, -1, 1}, {7, 0, 0}, {4, 1, 2}, {0, 1, -1}};
    for (const Case& c : cases) {
        // The mask differs from case to case, so the old profile and chosen aspect are cleared
        // before registering again.
        Kelvane::mod_netplay_reset_for_test();
        profile.aspect_mask = c.mask;
        ASSERT_EQ(1, psx_mod_register_netplay_profile(&profile));
        // A refused aspect falls back to asking for 0, so the choice does not depend on an earlier
        // request.
        if (c.asked >= 0 && !psx_mod_netplay_set_aspect(c.asked)) psx_mod_netplay_set_aspect(0);
        EXPECT_EQ(c.fixed, frontend_netplay_profile_aspect(psx_mod_netplay_profile(), psx_mod_netplay_aspect()))
            << c.mask << " " << c.asked;
    }
    Kelvane::mod_netplay_reset_for_test();
}

TEST_F(FrontendBoot, ATitleProfileThatSkipsTheBootAsksForAFastBootInNetplay) {
    LaunchValues launch;
    launch.bios_hle = true;
    launch.keep_intro = true;
    launch.fast_boot = false;
    PSXModNetplayProfile profile{};
    profile.plugin_id = "sim";
    profile.version = "1";
    profile.requires_boot_skip = 1;
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&profile));
    // Both plans are built while the profile is still registered and are compared after it has
    // been removed. Offline the launch values pass through unchanged; online the profile overrides
    // them.
    const BootPlanValues offline = boot_plan_values(launch, false);
    const BootPlanValues online = boot_plan_values(launch, true);
    Kelvane::mod_netplay_reset_for_test();
    EXPECT_EQ(1, offline.bios_hle);
    EXPECT_EQ(1, offline.keep_intro);
    EXPECT_EQ(0, online.bios_hle);
    EXPECT_EQ(0, online.keep_intro);
    EXPECT_EQ(1, online.fast_boot);
}

// Adds a drive, a tray and image files. The base SetUp runs first and the base TearDown last, so
// these parts are taken down while the base state is still in place.
class FrontendBootDiscs : public FrontendBoot {
protected:
    void SetUp() override {
        FrontendBoot::SetUp();
        cdrom_power_on_reset();
        psx_disc_tray_power_on_reset();
        psx_runtime_menu_power_on_reset();
        dir = kelvane_test::test_out_dir();
    }
    void TearDown() override {
        psx_runtime_menu_power_on_reset();
        psx_disc_tray_power_on_reset();
        cdrom_disc_roster_set(nullptr, 0, 0);
        cdrom_init(nullptr);
        FrontendBoot::TearDown();
    }
    // There are two names, so count must be 1 or 2.
    void roster(int count) {
        static const char* const k_names[] = {"DISC ONE", "DISC TWO"};
        paths.clear();
        for (int i = 0; i < count; ++i) {
            paths.push_back(dir + "/disc" + std::to_string(i + 1) + ".bin");
            ASSERT_TRUE(kelvane_test::write_raw_image(
                paths.back(), kelvane_test::build_iso_sectors(kelvane_test::sample_iso_files(), k_names[i], 8)));
        }
        // Collected after paths is complete, since adding a string could move the ones these
        // pointers aim at.
        std::vector<const char*> c;
        for (const auto& p : paths) c.push_back(p.c_str());
        cdrom_init(paths[0].c_str());
        cdrom_disc_roster_set(c.data(), int32_t(c.size()), 1);
    }
    std::string dir;
    std::vector<std::string> paths;
};

// After the boot's wiring, a swap through the tray reaches the launch values,
// the settings file and the toast, and the fallback menu exists.
TEST_F(FrontendBootDiscs, BootWiringBindsTheTrayToTheLaunchValuesAndSettings) {
    roster(2);
    const std::filesystem::path settings = dir + "/settings.toml";
    std::ofstream(settings) << "";
    LaunchValues launch;
    launch.selected_disc = paths[0];
    std::string disc_text = paths[0];
    // The roster must already be set, because the menu is made from it. The tray then keeps the
    // address of launch's disc number, and a swap writes through to disc_text too, so both must
    // outlive the swaps below.
    frontend_services_on_boot(launch, disc_text, settings, "SLUS-00001");
    ASSERT_NE(nullptr, psx_runtime_menu_model());
    EXPECT_EQ(&launch.selected_disc_number, frontend_services_disc_context().disc_number);

    ASSERT_EQ(PSX_DISC_TRAY_OK, psx_disc_tray_cycle(2, PSX_DISC_TRAY_MENU));
    EXPECT_EQ(2, launch.selected_disc_number);
    EXPECT_EQ(paths[1], disc_text);
    EXPECT_EQ(paths[1], launch.selected_disc.string());
    const Kelvane::UserSettings saved = Kelvane::load_user_settings(settings);
    EXPECT_TRUE(saved.has_disc_selected);
    EXPECT_EQ(2, saved.disc_selected);
    // Remembered for the game it was chosen in, so another game does not boot it.
    EXPECT_TRUE(saved.has_disc_game);
    EXPECT_EQ("SLUS-00001", saved.disc_game);
    // Stored beside the settings file, relative to it.
    EXPECT_EQ(std::filesystem::path(paths[1]).filename(), saved.disc_path.filename());
    int w = 0, h = 0;
    ASSERT_TRUE(host_osd_image(nullptr, &w, &h));
    // The image is 16 pixels for each character plus 8: 15 characters make 248.
    EXPECT_EQ(int(std::strlen("Disc 2 inserted")) * 16 + 8, w);
}

TEST_F(FrontendBootDiscs, BootWiringWithOneDiscHasItsMenuAndReadsRamForTheGate) {
    roster(1);
    LaunchValues launch;
    std::string disc_text;
    frontend_services_on_boot(launch, disc_text, {}, "");
    EXPECT_NE(nullptr, psx_runtime_menu_model());
    // A refused swap must leave the launch values alone, so the disc number stays 1.
    EXPECT_EQ(PSX_DISC_TRAY_OUT_OF_RANGE, psx_disc_tray_cycle(2, PSX_DISC_TRAY_MENU));
    EXPECT_EQ(1, launch.selected_disc_number);
    // The gate now reads guest RAM through the front end's reader: a predicate
    // on a byte the test writes opens it at the next VBlank.
    uint8_t* ram = memory_get_ram_ptr();
    // The skip leaves the test body here, but TearDown still runs.
    if (!ram) GTEST_SKIP() << "no guest RAM in this binary";
    ram[0x2000] = 0x5A;
    // The 8 is just the wanted scale. It takes effect at a VBlank that finds the gate's byte
    // matching; when the byte no longer matches, the next VBlank returns the scale to 1. Address
    // 0x80002000 is RAM offset 0x2000 as the guest sees it.
    psx_guest_cycle_scale_set(8);
    ASSERT_EQ(1, psx_guest_cycle_scale_ram_gate_add(0x80002000u, 1, 0xFF, 0x5A));
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(8u, psx_guest_cycle_scale());
    ram[0x2000] = 0x5B;
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(1u, psx_guest_cycle_scale());
    // The test's gate and scale are put back here, before the fixture's resets.
    psx_guest_cycle_scale_ram_gate_clear();
    psx_guest_cycle_scale_set(1);
}

class FrontendLoad : public FrontendBoot {
protected:
    void SetUp() override {
        FrontendBoot::SetUp();
        gpu_init();
        post_load_probe_power_on_reset();
        // The variable may be set in the shell that runs the tests. It is removed before the
        // environment reset, because values are kept after their first read.
        unsetenv("PSX_POST_LOAD_PROBE");
        env_reset_for_test();
    }
    void TearDown() override {
        unsetenv("PSX_POST_LOAD_PROBE");
        env_reset_for_test();
        post_load_probe_power_on_reset();
        present_session_reset();
        g_audio_cycle_resync = 0;
        gpu_power_on_reset();
        FrontendBoot::TearDown();
    }
    // Sets values that differ from what a load or reset should leave, so a field that was skipped
    // can be told from one that was handled. The cutover holds blank 3, saw_gap 1 and prev_mdec 0.
    void dirty_present_state() {
        g_disabled_frame_presented = 1;
        g_force_present_after_load = 0;
        g_sw_hold_valid = 1;
        g_present_vblank.pacer.next_deadline = 1234;
        g_present_fastforward.skip = 2;
        g_d24_cutover = {3, 1, 0};
        sdl_audio_fadein_left = 99;
        g_audio_cycle_resync = 0;
    }
};

TEST_F(FrontendLoad, SessionResetClearsThePresentState) {
    dirty_present_state();
    // dirty_present_state leaves this at 0, so it is raised here; otherwise the check that the
    // reset clears it would prove nothing.
    g_force_present_after_load = 1;
    present_session_reset();
    EXPECT_EQ(0, g_disabled_frame_presented);
    EXPECT_EQ(0, g_force_present_after_load);
    EXPECT_EQ(0, g_sw_hold_valid);
    EXPECT_EQ(0u, g_present_vblank.pacer.next_deadline);
    EXPECT_EQ(0, g_present_fastforward.skip);
    EXPECT_EQ(0, g_d24_cutover.blank);
    EXPECT_EQ(0, g_d24_cutover.saw_gap);
    EXPECT_EQ(0, sdl_audio_fadein_left);
}

TEST_F(FrontendLoad, SaveStateLoadForcesAPresentAndResynchronisesAudio) {
    // GP1 command 0x08 sets the display mode, and its bit 0x10 selects 24-bit colour. Thus
    // 0x08000011 counts as a movie display and 0x08000001 does not, and prev_mdec must follow the
    // mode just loaded.
    struct Case {
        uint32_t gp1;  // display mode
        int prev_mdec;
    } const cases[] = {{0x08000001u, 0}, {0x08000011u, 1}};
    for (const Case& c : cases) {
        gpu_write_gp1(c.gp1);
        dirty_present_state();
        psx_frontend_on_savestate_loaded();
        EXPECT_EQ(0, g_disabled_frame_presented);
        EXPECT_EQ(1, g_force_present_after_load);
        EXPECT_EQ(0u, g_present_vblank.pacer.next_deadline);
        EXPECT_EQ(1, g_audio_cycle_resync);
        EXPECT_EQ(0, g_d24_cutover.blank);
        EXPECT_EQ(0, g_d24_cutover.saw_gap);
        EXPECT_EQ(c.prev_mdec, g_d24_cutover.prev_mdec) << std::hex << c.gp1;
        EXPECT_EQ(0, post_load_probe_left()) << "the probe stays off without its switch";
    }
}

TEST_F(FrontendLoad, PostLoadProbeArmsForThreeHundredVblanksWhenAsked) {
    // Set before the first load, as the switch is read once and then kept.
    setenv("PSX_POST_LOAD_PROBE", "1", 1);
    testing::internal::CaptureStderr();
    psx_frontend_on_savestate_loaded();
    EXPECT_EQ("savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(300, post_load_probe_left());
    // Read once: turning it off later changes nothing for this process.
    setenv("PSX_POST_LOAD_PROBE", "0", 1);
    // This clears the countdown but not the remembered switch, so the 300 at the end comes from a
    // new arming and not from the first one.
    post_load_probe_power_on_reset();
    testing::internal::CaptureStderr();
    psx_frontend_on_savestate_loaded();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(300, post_load_probe_left());
}

TEST_F(FrontendLoad, RollbackLoadTouchesMovieTrackingOnlyDuringAMovie) {
    // force also gives the expected disabled-frame flag as 1 - force. Outside a movie the flag
    // keeps its dirty value of 1 and no present is forced; during a movie it is cleared and a
    // present is forced. saw_gap likewise stays 1 outside a movie and is cleared in one.
    struct Case {
        uint32_t gp1;
        int force, saw_gap, prev_mdec;
    } const cases[] = {
        {0x08000001u, 0, 1, 0},  // gameplay: only the blank count and the audio
        {0x08000011u, 1, 0, 1},  // 24-bit movie display
    };
    for (const Case& c : cases) {
        gpu_write_gp1(c.gp1);
        dirty_present_state();
        psx_frontend_on_rb_snap_loaded();
        EXPECT_EQ(1, g_audio_cycle_resync);
        EXPECT_EQ(0, g_d24_cutover.blank);
        EXPECT_EQ(c.force, g_force_present_after_load) << std::hex << c.gp1;
        EXPECT_EQ(1 - c.force, g_disabled_frame_presented) << std::hex << c.gp1;
        EXPECT_EQ(c.saw_gap, g_d24_cutover.saw_gap) << std::hex << c.gp1;
        EXPECT_EQ(c.prev_mdec, g_d24_cutover.prev_mdec) << std::hex << c.gp1;
    }
}

class LoadTransitionRing : public fake_host::Test {
protected:
    void TearDown() override {
        // The fast-forward state is reset while the fake host is still in place.
        present_fastforward_power_on_reset();
        fake_host::Test::TearDown();
    }
};

// Every tick flips the drive between loading and idle: one transition each.
TEST_F(LoadTransitionRing, ReadsBySequenceWithinTheLast512) {
    present_fastforward_power_on_reset();
    LoadTransition t{};
    // With nothing recorded yet, even sequence 0 is refused.
    EXPECT_EQ(0, load_transition_get(0, &t));
    for (int i = 0; i < 600; ++i) {
        // Even ticks load and odd ticks idle, starting from idle, so 600 ticks give 600
        // transitions. The clock is 1000 plus the tick number, so an entry's time shows which
        // sequence it belongs to.
        fake_host::st().cd_loading = fake_host::st().cd_read = (i & 1) == 0;
        fake_host::st().ticks = uint64_t(1000 + i);
        load_accel_fmv_audio_tick();
    }
    ASSERT_EQ(600u, load_transition_total());
    // Readable numbers run from total - 512 up to total - 1, here 88 to 599. Number 87 has just
    // been overwritten, 600 is not recorded yet and 0 is long gone.
    const struct {
        uint64_t seq;
        int ok;
    } reads[] = {{600 - 512, 1}, {600 - 513, 0}, {599, 1}, {600, 0}, {0, 0}};
    // A null output asks whether the entry is still held, without copying it.
    for (const auto& r : reads) EXPECT_EQ(r.ok, load_transition_get(r.seq, nullptr)) << r.seq;
    // Both ends of the range are read in full: 88 is a start of loading at 1088, and 599 an end at
    // 1599.
    for (uint64_t seq : {uint64_t(600 - 512), uint64_t(599)}) {
        ASSERT_EQ(1, load_transition_get(seq, &t));
        EXPECT_EQ(1000u + seq, t.host_ms) << seq;
        EXPECT_EQ(seq % 2 == 0 ? 1 : 0, t.load) << seq;
    }
}

}  // namespace
