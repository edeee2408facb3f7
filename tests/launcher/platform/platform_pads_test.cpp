// Gamepads as the launcher polls them, with SDL's virtual game controllers.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "launcher/platform/launcher_platform.h"
#include "tests/launcher/platform/virtual_pad.h"

namespace {

// Polls SDL's virtual controllers the way the launcher polls real ones. attach() adds a pad,
// launcher_input_poll lists and opens it, and the button mask and rest state are then asked for by
// the instance id the poll reported. Tests move the pad through set_button and set_axis, which
// need a pad that a poll has already opened. TearDown resets the launcher's pad state before the
// virtual pads are detached.
class LauncherPads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError(); }
    void TearDown() override {
        launcher_platform_reset_for_test();
        detach_virtual_pads();
    }
    // A controller with SDL2's 21 buttons and six axes; its device index.
    static int attach() { return attach_virtual_pad(); }
    // SDL finds a joystick by instance id only while it is open, so an unpolled pad fails the null
    // check. The update at the end makes the new state readable without pumping events. A failed
    // assertion leaves this helper only, and the calling test goes on.
    static void set_button(uint32_t id, int button, bool down) {
        SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickID(id));
        ASSERT_NE(j, nullptr);
        ASSERT_EQ(SDL_JoystickSetVirtualButton(j, button, down ? SDL_PRESSED : SDL_RELEASED), 0);
        SDL_GameControllerUpdate();
    }
    static void set_axis(uint32_t id, int axis, int value) {
        SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickID(id));
        ASSERT_NE(j, nullptr);
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(j, axis, Sint16(value)), 0);
        SDL_GameControllerUpdate();
    }
};

TEST_F(LauncherPads, AVirtualControllerIsListedOpenedAtRestMaskedWhenPressedAndClosedOnDetach) {
    const int index = attach();
    ASSERT_GE(index, 0) << SDL_GetError();
    LauncherPadInfo pads[8];
    testing::internal::CaptureStderr();
    ASSERT_EQ(launcher_input_poll(pads, 8, 0), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    const uint32_t id = pads[0].instance_id;
    EXPECT_EQ(std::string(pads[0].name), "Virtual Pad");
    EXPECT_EQ(std::strlen(pads[0].guid), 32u);
    EXPECT_EQ(pads[0].gyro_valid, 0);
    // rfind with position 0 is a prefix test, so the mapping text after the opening quote is not
    // compared.
    EXPECT_EQ(log.rfind("[launcher] gamepad opened: id=" + std::to_string(id) + " name=\"Virtual Pad\" guid=" +
                            pads[0].guid + " mapping=\"",
                        0),
              0u)
        << log;
    // Polling again opens nothing new.
    testing::internal::CaptureStderr();
    EXPECT_EQ(launcher_input_poll(pads, 8, 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 1);
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u);
    set_button(id, SDL_CONTROLLER_BUTTON_A, true);
    set_button(id, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    // Each button sets the bit of its SDL number: A is 0 and D-pad right is 14, which gives
    // 0x4001.
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), (1u << SDL_CONTROLLER_BUTTON_A) |
                                                          (1u << SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 0);
    set_button(id, SDL_CONTROLLER_BUTTON_A, false);
    set_button(id, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 1);
    // A stick just inside the rest band, then outside it.
    set_axis(id, SDL_CONTROLLER_AXIS_LEFTX, 7999);
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 1);
    set_axis(id, SDL_CONTROLLER_AXIS_LEFTX, -8000);
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 0);

    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    EXPECT_EQ(launcher_input_poll(pads, 8, 0), 0);
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u);
    // The stick was last at -8000, so this 1 comes from the id being unknown after the poll, not
    // from a centred stick.
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 1);
}

// An id that was never opened counts as a pad with nothing held, so callers need no separate error
// case.
TEST_F(LauncherPads, UnknownIdsGiveMaskZeroAndRestOne) {
    EXPECT_EQ(launcher_input_gamepad_button_mask(12345), 0u);
    EXPECT_EQ(launcher_input_gamepad_at_rest(12345), 1);
    LauncherPadInfo pads[2];
    EXPECT_EQ(launcher_input_poll(pads, 2, 0), 0);
}

TEST_F(LauncherPads, ANinthPadIsListedWithoutASlotAndCapacityBoundsTheList) {
    int last = -1;
    for (int i = 0; i < 9; ++i) ASSERT_GE(last = attach(), 0) << SDL_GetError();
    LauncherPadInfo pads[8];
    EXPECT_EQ(launcher_input_poll(pads, 3, 0), 3);
    // Eight at most are written.
    EXPECT_EQ(launcher_input_poll(pads, 8, 0), 8);
    // With one of the first eight gone, the ninth is listed at once; its slot
    // frees at the end of that poll, so the next poll opens it.
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    EXPECT_EQ(launcher_input_poll(pads, 8, 0), 8);
    // The poll before this one could list the ninth pad but not yet open it; this one gives it the
    // freed slot.
    EXPECT_EQ(launcher_input_poll(pads, 8, 0), 8);
    for (const LauncherPadInfo& p : pads) {
        // set_button works on open pads only, so passing for all eight shows that the former ninth
        // pad got its slot too.
        set_button(p.instance_id, SDL_CONTROLLER_BUTTON_B, true);
        EXPECT_EQ(launcher_input_gamepad_button_mask(p.instance_id), 1u << SDL_CONTROLLER_BUTTON_B);
    }
}

}  // namespace
