// The per-VBlank pad pipeline with fake mod sources, transforms and policies.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "frontend/host/host_hooks.h"
#include "frontend/host/host_input.h"
#include "frontend/host/host_input_services.h"
#include "frontend/host/keybinds.h"
#include "frontend/host/pad_pipeline.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio.h"

namespace {

// Feeds the pad pipeline a fake keyboard array and fake mod callbacks, then checks the frame that
// comes out. The callbacks answer from file-level variables that tests change between frames, and
// most tests go through resolve(), which starts a source frame and resolves player 0 with the
// default operations. Registrations and player settings are global, so the fixture resets state on
// both sides of a test. Button words are active low: a clear bit is held and 0xFFFF means nothing
// is pressed. A pad type of 1 is analog and 0 digital.
PSXModControllerState s_source_state;
uint32_t s_source_result = 1;
uint32_t fake_source(PSXModControllerState*, PSXModControllerState* out, void*) {
    *out = s_source_state;
    return s_source_result;
}

class PadPipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_input_power_on_reset();
        psx_keybinds_power_on_reset();
        pad_pipeline_power_on_reset();
        std::memset(keys_, 0, sizeof keys_);
        // The pipeline keeps this pointer: keys that tests set later are seen without another
        // call.
        pad_pipeline_set_keyboard_state_for_test(keys_);
        g_players[0].source = 1;  // keyboard
        s_source_state = PSXModControllerState{28, 0xFFFF, 128, 128, 128, 128, 1};
        s_source_result = 1;
        sio_init();
    }
    void TearDown() override {
        // keys_ dies with the fixture, so the pipeline has to let go of it first.
        pad_pipeline_set_keyboard_state_for_test(nullptr);
        pad_pipeline_power_on_reset();
        host_hooks_power_on_reset();
        g_mod_controller_policy = PsxModControllerPolicy{nullptr, 1, 0};
        host_input_power_on_reset();
    }
    // Runs one whole frame for player 0 and keeps the success flag in last_ok_, so tests can
    // compare the frame and check the flag apart.
    PsxNetPad resolve() {
        mod_controller_source_begin_frame();
        PadExtOps ops;
        pad_ext_default_ops(&ops);
        PsxNetPad pad{};
        last_ok_ = pad_ext_resolve(&ops, 0, &pad);
        return pad;
    }
    // One byte per SDL scancode, nonzero while the key is down.
    uint8_t keys_[512];
    bool last_ok_ = false;
};

TEST_F(PadPipelineTest, SourceButtonsCombineWithLocalInput) {
    ASSERT_EQ(psx_mod_set_controller_source(0, fake_source), 1);
    EXPECT_EQ(psx_mod_set_controller_source(1, fake_source), 0);
    keys_[27] = 1;                                // X: cross held locally
    s_source_state.buttons = 0xFFFF & ~0x2000;    // the source holds circle
    PsxNetPad pad = resolve();
    ASSERT_TRUE(last_ok_);
    // 0xFFFF loses 0x2000 from the source and 0x4000 from the keyboard, which leaves 0x9FFF.
    EXPECT_EQ(pad.buttons, 0xFFFF & ~0x2000 & ~0x4000);
    EXPECT_EQ(pad.type, 1);
    EXPECT_EQ(pad.present, 1);
}

TEST_F(PadPipelineTest, DigitalSourceStateCentresItsSticks) {
    psx_mod_set_controller_source(0, fake_source);
    s_source_state = PSXModControllerState{28, 0xFFFF, 0, 0, 255, 255, 0};
    PsxNetPad pad = resolve();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pad.sticks[i], 128) << i;
    EXPECT_EQ(pad.type, 0);
}

TEST_F(PadPipelineTest, RemovingASourceDeliversOneReleasedFrame) {
    psx_mod_set_controller_source(0, fake_source);
    s_source_state.buttons = 0x0000;  // everything held
    EXPECT_EQ(resolve().buttons, 0x0000);
    psx_mod_set_controller_source(0, nullptr);
    // The first frame after removal holds nothing, so no button stays stuck from the all-held
    // frame before it.
    PsxNetPad released = resolve();
    EXPECT_EQ(released.buttons, 0xFFFF);
    EXPECT_EQ(released.type, 1);  // the configured analog mode
    keys_[40] = 1;                // Return: start, local input again
    EXPECT_EQ(resolve().buttons, 0xFFFF & ~0x0008);
}

TEST_F(PadPipelineTest, InvalidSourceStatesAreNeutralAndReported) {
    psx_mod_set_controller_source(0, fake_source);
    // Bit 16 is set, one past the 16 button bits.
    s_source_state = PSXModControllerState{28, 0x1FFFF, 128, 128, 128, 128, 1};
    testing::internal::CaptureStderr();
    // Reports come on the 1st bad frame and then the 601st, so 601 frames is the smallest run that
    // prints twice.
    for (int i = 0; i < 601; ++i) EXPECT_EQ(resolve().buttons, 0xFFFF);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("returned an invalid state (struct_size 28, expected 28; buttons 0x1ffff"), std::string::npos);
    EXPECT_NE(err.find("(1 so far)"), std::string::npos);
    EXPECT_NE(err.find("(601 so far)"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
    // Disconnected: the frame is the source's own and marked absent.
    s_source_state = PSXModControllerState{28, 0xFFFE, 1, 2, 3, 4, 1};
    ASSERT_EQ(psx_mod_set_controller_source_connected(0, 0), 1);
    EXPECT_EQ(psx_mod_set_controller_source_connected(0, 2), 0);
    PsxNetPad pad = resolve();
    EXPECT_EQ(pad.present, 0);
    // An absent pad's sticks are passed on as the source gave them, neither centred nor replaced.
    EXPECT_EQ(pad.sticks[3], 4);
}

uint32_t s_transform_type = 0;
// Overwrites type and buttons in the proposal and leaves its other fields as they came in. 0xFFFE
// has bit 0 held, a mark that no key in these tests produces.
uint32_t fake_transform(const PSXModPadFrame*, PSXModPadOutput* proposal, const PSXModPadOutput*, PSXModPadOutput*) {
    proposal->type = s_transform_type;
    proposal->buttons = 0xFFFE;
    return 1;
}

TEST_F(PadPipelineTest, TransformRegistrationAndInvalidFrames) {
    PSXModPadTransform t{24, 0x2, 1, fake_transform};
    PSXModPadTransform bad = t;
    // allowed_types is a bit set indexed by type: 0x2 is 1 << 1 and allows type 1 only, so a start
    // in type 0 contradicts it.
    bad.initial_type = 0;  // not allowed
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_pad_transform(0, &bad), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelvane: mod pad transform (player 0) rejected: struct_size 24 (expected 24), callback set, "
              "allowed_types 0x2, initial_type 0\n");
    ASSERT_EQ(psx_mod_set_pad_transform(0, &t), 1);
    EXPECT_EQ(mod_pad_transform_initial_type(0), 1);
    EXPECT_EQ(mod_pad_transform_initial_type(1), -1);

    s_transform_type = 1;
    EXPECT_EQ(resolve().buttons, 0xFFFE);
    s_transform_type = 0;  // only type 1 is allowed
    testing::internal::CaptureStderr();
    for (int i = 0; i < 601; ++i) EXPECT_EQ(resolve().buttons, 0xFFFF);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
    EXPECT_NE(err.find("returned an invalid frame (struct_size 40, type 0, buttons 0xfffe); delivering neutral (601 so far)"),
              std::string::npos);
    // Removal delivers one neutral frame, then the local pad again.
    ASSERT_EQ(psx_mod_set_pad_transform(0, nullptr), 1);
    // Start is held through both frames: the neutral one hides it, the next one shows it as
    // 0xFFF7.
    keys_[40] = 1;
    EXPECT_EQ(resolve().buttons, 0xFFFF);
    EXPECT_EQ(resolve().buttons, 0xFFFF & ~0x0008);
}

TEST_F(PadPipelineTest, UiCaptureKeepsTheTypeButNeutralises) {
    keys_[27] = 1;
    psx_host_set_ui_capture(1);
    PsxNetPad pad = resolve();
    EXPECT_EQ(pad.buttons, 0xFFFF);
    EXPECT_EQ(pad.type, 1);
    psx_host_set_ui_capture(0);
    // Mode 2 is digital, so the type drops to 0 while cross comes through again.
    g_players[0].mode = 2;
    pad = resolve();
    EXPECT_EQ(pad.buttons, 0xFFFF & ~0x4000);
    EXPECT_EQ(pad.type, 0);
    // No source and no developer input: nothing to capture.
    g_players[0].source = 0;
    resolve();
    EXPECT_FALSE(last_ok_);
}

uint32_t s_policy_result = 2;
ControllerPolicyRequest s_policy_seen;
uint32_t fake_policy(const ControllerPolicyRequest* r) {
    s_policy_seen = *r;
    return s_policy_result;
}

TEST_F(PadPipelineTest, PresentationPolicyChoosesTheMode) {
    g_mod_controller_policy = PsxModControllerPolicy{fake_policy, 1, 1};
    keys_[82] = 1;  // Up: the d-pad is active
    s_policy_result = 2;
    PsxNetPad pad = resolve();
    EXPECT_EQ(pad.type, 0);
    EXPECT_EQ(s_policy_seen.struct_size, 48u);
    // Ports count from 1 here, while resolve() asks for player index 0.
    EXPECT_EQ(s_policy_seen.port, 1u);
    EXPECT_EQ(s_policy_seen.mode, 1u);
    EXPECT_EQ(s_policy_seen.dpad_active, 1u);
    // 7 is no mode the pipeline knows: it prints one line and falls back to the player's own
    // setting.
    s_policy_result = 7;
    testing::internal::CaptureStderr();
    pad = resolve();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelvane: mod controller policy returned invalid mode 7 (player 1)\n");
    EXPECT_EQ(pad.type, 1);  // the configured mode stands
}

TEST_F(PadPipelineTest, InputOverrideDrivesTheLeftStickInAnalogMode) {
    // Bit 0x0020 clear pushes the left stick's x to 255; the second call clears 0x0010 instead,
    // which puts y at 0 and brings x back to 128.
    apply_input_override_to_sio(0xFFDF);  // right held
    uint8_t sticks[4];
    sio_get_pad_sticks(0, sticks);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFDF);
    EXPECT_EQ(sticks[0], 255);
    EXPECT_EQ(sticks[1], 128);
    EXPECT_EQ(sticks[2], 128);
    apply_input_override_to_sio(0xFFEF);  // up held
    sio_get_pad_sticks(0, sticks);
    EXPECT_EQ(sticks[0], 128);
    EXPECT_EQ(sticks[1], 0);
}

TEST_F(PadPipelineTest, LiveBlockers) {
    PadLiveBlockers b{};
    EXPECT_TRUE(pad_ext_live(&b));
    EXPECT_FALSE(pad_ext_live(nullptr));
    for (int i = 0; i < 11; ++i) {
        PadLiveBlockers one{};
        (&one.reserved)[i] = 1;
        EXPECT_FALSE(pad_ext_live(&one)) << i;
    }
    // The flag is global, and pad_live_blockers_now copies it into the record that pad_ext_live
    // judges.
    psx_host_set_ui_capture(1);
    pad_live_blockers_now(&b);
    EXPECT_EQ(b.ui_capture, 1);
    EXPECT_FALSE(pad_ext_live(&b));
}

TEST_F(PadPipelineTest, SampleIntoSioPresentsTheFrame) {
    keys_[27] = 1;
    mod_controller_source_begin_frame();
    sample_pad_into_sio(0);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF & ~0x4000);
}

// The trigger conversion of the host extras, on a virtual controller.
TEST_F(PadPipelineTest, TriggerValuesReachTheTransformFrame) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    SDL_Joystick* js = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    // Runs on every way out from here, including a failed assertion. The order matters: host input
    // lets go of its controller first, then the joystick is closed, the device detached and the
    // subsystem shut down last.
    struct Cleanup {
        SDL_Joystick* js;
        int index;
        ~Cleanup() {
            host_input_power_on_reset();
            if (js) SDL_JoystickClose(js);
            if (index >= 0) SDL_JoystickDetachVirtual(index);
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
    } cleanup{js, index};
    ASSERT_NE(js, nullptr);
    g_players[0].source = 2;
    testing::internal::CaptureStdout();
    refresh_player_devices();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(g_players[0].gamepad, nullptr);
    auto* pad = static_cast<SDL_GameController*>(g_players[0].gamepad);
    // The virtual device's full axis range maps onto the trigger's 0..32767:
    // find the raw value that reads as 16,384.
    for (int16_t raw = -4; raw <= 4; ++raw) {
        SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERLEFT, raw);
        // Without this poll SDL would still report the axis value from before the change.
        SDL_GameControllerUpdate();
        if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) == 16384) break;
    }
    ASSERT_EQ(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 16384);
    PadExtOps ops;
    pad_ext_default_ops(&ops);
    // rt starts at 9 so that the 0 expected below must have been written by the call.
    uint32_t flags = 0, lt = 0, rt = 9;
    ops.host_extras(nullptr, 0, &flags, &lt, &rt);
    EXPECT_EQ(flags, 7u);
    // Half travel, 16384 of 32767, arrives as 128.
    EXPECT_EQ(lt, 128u);
    EXPECT_EQ(rt, 0u);
}

}  // namespace
