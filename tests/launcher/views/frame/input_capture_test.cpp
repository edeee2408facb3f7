// Binding captures fed with synthetic SDL2 events: what ends a capture, what
// binds and what is refused.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "launcher/platform/launcher_platform.h"
#include "launcher/views/frame/views_internal.h"
#include "tests/launcher/model/binds_fixture.h"
#include "tests/launcher/platform/virtual_pad.h"

namespace {

// Hand-built SDL events go through views_route_event into a LauncherModel, and the tests check
// whether the capture in progress closed and what it stored. The helpers fill in the event fields
// the tests rely on. The fixture owns the platform and inherits a model that each test loads for
// one console. A test begins a capture, sends events, then reads the capture flags, labels or
// settings codes, cancelling where a refused event left the capture open. The last test needs no
// fixture and checks what the same router does with mouse, window, pad and quit events outside a
// capture.
constexpr uint32_t kPad = 77;
constexpr const char* kGuid = "03000000de2800000112000001000000";

// The repeat flag matters as much as the key, because Backspace with repeat 0 unbinds while with
// repeat 1 it binds. For a letter the keycode is counted from A: J lies nine scancodes after A,
// which gives 'a' + 9 = 'j'.
SDL_Event key(SDL_Scancode sc, uint16_t mod = 0, uint8_t repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    // SDL's key map needs the video subsystem: letters are spelt out here.
    e.key.keysym.sym = sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z ? SDL_Keycode('a' + (sc - SDL_SCANCODE_A))
                                                                    : SDL_SCANCODE_TO_KEYCODE(sc);
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}
SDL_Event pad_button(int button, uint32_t which = kPad) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = SDL_JoystickID(which);
    e.cbutton.button = uint8_t(button);
    return e;
}
// The value is narrowed to SDL's signed 16-bit range, so callers must stay within -32768 to 32767;
// the axis cases use both ends.
SDL_Event pad_axis(int axis, int value, uint32_t which = kPad) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = SDL_JoystickID(which);
    e.caxis.axis = uint8_t(axis);
    e.caxis.value = Sint16(value);
    return e;
}
SDL_Event mouse(int button) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = uint8_t(button);
    return e;
}

class LauncherCapture : public BindsModelTest {
protected:
    LauncherModel& load(const char* system) { return BindsModelTest::load(system, "keybinds.ini"); }
    // Gives player one a pad in both places the model keeps it: source and GUID in the settings,
    // and the live instance id. Events carry only the instance id, so it has to equal kPad for the
    // default pad events to count as this player's.
    LauncherModel& psx_on_pad() {
        LauncherModel& m = load("PLAYSTATION");
        *lm_settings_source(&m.settings, 0) = 2;
        std::strcpy(lm_settings_guid(&m.settings, 0), kGuid);
        m.pad_instance_ids[0] = int32_t(kPad);
        return m;
    }
    // Takes the event by value because the router may rewrite it in place, as the mouse scaling
    // test shows. The const events in the case tables can therefore be passed straight in.
    void send(SDL_Event e) { views_route_event(&platform, model.get(), &e); }
    // A fresh pad capture waits for a release and spends its first pad press on ending that wait.
    // Clearing capture_armed here lets the very next event bind; without it the first event sent
    // would be swallowed.
    void pad_capture(int button) {
        launcher_model_begin_pad_capture(model.get(), button);
        model->capture_armed = false;
    }
    LauncherPlatform platform{};
};

TEST_F(LauncherCapture, EscapeEndsEveryCaptureUnseenAndBindsNothing) {
    LauncherModel& m = psx_on_pad();
    // The labels are copied as text, since the model's own buffers would change along with a wrong
    // binding and hide it.
    const std::string key0 = m.key_labels[0][0], hot0 = m.hotkey_labels[0];
    const int seen = views_events_to_imgui_for_test();
    for (int kind = 0; kind < 4; ++kind) {
        if (kind == 0) launcher_model_begin_capture(&m, 0);
        if (kind == 1) pad_capture(0);
        if (kind == 2) launcher_model_begin_hk_capture(&m, 0);
        if (kind == 3) launcher_model_begin_camera_capture(&m, 0);
        ASSERT_TRUE(views_capture_active(&m)) << kind;
        send(key(SDL_SCANCODE_ESCAPE));
        EXPECT_FALSE(m.capture_active || m.hotkey_capture_active || m.camera_capture_active) << kind;
    }
    // The counter stands still over all four Escapes, so a capture keeps its closing key from the
    // UI. The extra Escape below proves that the counter does move when nothing is being captured.
    EXPECT_EQ(views_events_to_imgui_for_test(), seen);
    EXPECT_EQ(m.key_labels[0][0], key0);
    EXPECT_EQ(m.hotkey_labels[0], hot0);
    // Without a capture, keys reach the UI.
    send(key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(views_events_to_imgui_for_test(), seen + 1);
}

TEST_F(LauncherCapture, KeysBindBackspaceUnbindsAndRepeatsAreIgnored) {
    LauncherModel& m = load("PLAYSTATION");
    launcher_model_begin_capture_slot(&m, 4, 1);
    send(key(SDL_SCANCODE_J));
    EXPECT_FALSE(m.capture_active);
    EXPECT_STREQ(m.alt_key_labels[0][4], "J");
    // A held Backspace's repeat is a key like any other.
    launcher_model_begin_capture_slot(&m, 4, 1);
    send(key(SDL_SCANCODE_BACKSPACE, 0, 1));
    EXPECT_FALSE(m.capture_active);
    EXPECT_STREQ(m.alt_key_labels[0][4], "Backspace");
    launcher_model_begin_capture_slot(&m, 4, 1);
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_FALSE(m.capture_active);
    EXPECT_STREQ(m.alt_key_labels[0][4], "(unbound)");
    // A mouse button on a two-slot console.
    launcher_model_begin_capture(&m, 0);
    send(mouse(2));
    EXPECT_FALSE(m.capture_active);
    EXPECT_STREQ(m.key_labels[0][0], "Mouse2");
    launcher_model_begin_capture(&m, 0);
    // This button leaves the capture open, so it has to be cancelled before the next part starts.
    send(mouse(6));  // not a key-slot button
    EXPECT_TRUE(m.capture_active);
    launcher_model_cancel_capture(&m);
    // During Auto Map All a repeat binds nothing.
    launcher_model_begin_map_all(&m);
    ASSERT_TRUE(m.capture_active);
    // The repeat must leave map_all_pos at 0, otherwise one held key would run on through the
    // following entries. The fresh press after it fills entry 0 and moves on to 1.
    send(key(SDL_SCANCODE_H, 0, 1));
    EXPECT_TRUE(m.capture_active);
    EXPECT_EQ(m.map_all_pos, 0);
    send(key(SDL_SCANCODE_H));
    EXPECT_EQ(m.map_all_pos, 1);
    EXPECT_STREQ(m.key_labels[0][0], "H");
    launcher_model_cancel_capture(&m);
}

// One console with the slot asked for and where the key should end up. two_slots also decides
// whether a mouse button is accepted.
struct SlotCase {
    const char* system;
    int slot;
    bool two_slots;
    bool to_alternate;  // the key lands in the alternate label
};

// On SUPER NINTENDO slot 1 is asked for, yet F lands in the main label and the mouse press leaves
// the capture open. On PLAYSTATION the same request fills the alternate label and the mouse press
// closes the capture.
TEST_F(LauncherCapture, KeysGoToTheSlotOnTwoSlotConsolesAndToTheButtonElsewhere) {
    const SlotCase cases[] = {
        {"PLAYSTATION", 1, true, true},      {"GAME BOY", 1, true, true},
        {"NINTENDO 64", 0, true, false},  // its labels show the first slot
        {"SUPER NINTENDO", 1, false, false}, {"SEGA GENESIS", 1, false, false},
    };
    for (const SlotCase& c : cases) {
        LauncherModel& m = load(c.system);
        launcher_model_begin_capture_slot(&m, 1, c.slot);
        send(key(SDL_SCANCODE_F));
        EXPECT_FALSE(m.capture_active) << c.system;
        EXPECT_STREQ(c.to_alternate ? m.alt_key_labels[0][1] : m.key_labels[0][1], "F") << c.system;
        // A mouse button needs a second slot.
        launcher_model_begin_capture_slot(&m, 1, c.slot);
        send(mouse(3));
        EXPECT_EQ(m.capture_active, !c.two_slots) << c.system;
        launcher_model_cancel_capture(&m);
        reset_stores();
    }
}

TEST_F(LauncherCapture, HotkeysTakeTheFirstNonModifierKeyWithTheModifiersHeld) {
    LauncherModel& m = load("PLAYSTATION");
    launcher_model_begin_hk_capture(&m, 3);
    for (SDL_Scancode mod : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RGUI}) {
        // Every press carries the Ctrl state, whichever modifier key it is. The label later reads
        // just Ctrl+K, so it comes from the modifiers reported with K and not from the Shift and
        // GUI presses sent before it.
        send(key(mod, KMOD_LCTRL));
        EXPECT_TRUE(m.hotkey_capture_active);
    }
    send(key(SDL_SCANCODE_K, KMOD_LCTRL));
    EXPECT_FALSE(m.hotkey_capture_active);
    EXPECT_STREQ(m.hotkey_labels[3], "Ctrl+K");
    launcher_model_begin_hk_capture(&m, 3);
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_FALSE(m.hotkey_capture_active);
    EXPECT_STREQ(m.hotkey_labels[3], "(unbound)");
    // Camera keys.
    launcher_model_begin_camera_capture(&m, 2);
    send(pad_button(0));  // dropped
    EXPECT_TRUE(m.camera_capture_active);
    send(key(SDL_SCANCODE_U));
    EXPECT_FALSE(m.camera_capture_active);
}

// The code is 100 + 2 * axis, plus 1 for the positive direction. Axis 1 at 20000 gives 103 and at
// -20000 gives 102.
struct AxisCase {
    int value;
    bool binds;
    int32_t code;
};

TEST_F(LauncherCapture, AnAxisBindsFromTwentyThousandEitherWay) {
    LauncherModel& m = load("SUPER NINTENDO");
    // With this set, the test reads the result as a number from settings.pad_binds instead of from
    // a label.
    m.bindings_in_settings = true;
    const AxisCase cases[] = {
        {19999, false, 0},           {-19999, false, 0}, {20000, true, 100 + 2 * 1 + 1},
        {-20000, true, 100 + 2 * 1}, {32767, true, 103}, {-32768, true, 102},
    };
    for (const AxisCase& c : cases) {
        // Zeroed on each pass, so a refused value reads back as 0 and not as the code bound by the
        // case before.
        m.settings.pad_binds[0][5] = 0;
        pad_capture(5);
        send(pad_axis(1, c.value, 5));  // no pad known: any pad counts here
        EXPECT_EQ(m.capture_active, !c.binds) << c.value;
        EXPECT_EQ(m.settings.pad_binds[0][5], c.code) << c.value;
        launcher_model_cancel_capture(&m);
    }
    pad_capture(5);
    send(pad_button(SDL_CONTROLLER_BUTTON_X, 9));
    // A button is stored as its index plus one. X is 2 in SDL and becomes 3, and even button 0
    // stays distinct from the 0 used above for an empty entry.
    EXPECT_EQ(m.settings.pad_binds[0][5], SDL_CONTROLLER_BUTTON_X + 1);
}

struct PadCase {
    int capture;  // PSX button index
    SDL_Event event;
    bool binds;
};

// Entry 0 takes only D-pad up and entry 3 takes D-pad right. Entry 6 refuses the D-pad and both
// sticks but takes a button, or a trigger from 20000 on. Entry 16 is a stick direction and does
// take the stick.
TEST_F(LauncherCapture, PsxDpadEntriesTakeOnlyTheirOwnDirectionAndFaceButtonsRefuseDpadAndSticks) {
    LauncherModel& m = psx_on_pad();
    const PadCase cases[] = {
        {0, pad_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN), false},
        {0, pad_button(SDL_CONTROLLER_BUTTON_A), false},
        {0, pad_axis(SDL_CONTROLLER_AXIS_LEFTY, -32000), false},
        {0, pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP, 12), false},  // another pad
        {0, pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP), true},
        {3, pad_button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), true},
        {6, pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP), false},
        {6, pad_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), false},
        {6, pad_axis(SDL_CONTROLLER_AXIS_LEFTX, 32000), false},
        {6, pad_axis(SDL_CONTROLLER_AXIS_RIGHTY, -32000), false},
        {6, pad_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 19999), false},
        {6, pad_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000), true},
        {6, pad_button(SDL_CONTROLLER_BUTTON_A), true},
        {16, pad_axis(SDL_CONTROLLER_AXIS_LEFTY, -20000), true},  // a stick direction takes the stick
    };
    for (const PadCase& c : cases) {
        // The marker makes any write visible, even one that would produce the label the entry had
        // already.
        std::strcpy(m.pad_labels[0][c.capture], "before");
        pad_capture(c.capture);
        send(c.event);
        EXPECT_EQ(!m.capture_active, c.binds) << "button " << c.capture << " event " << c.event.type;
        EXPECT_EQ(std::string(m.pad_labels[0][c.capture]) != "before", c.binds) << "button " << c.capture;
        launcher_model_cancel_capture(&m);
    }
    // A capture waiting for the release only clears the wait.
    std::strcpy(m.pad_labels[0][0], "before");
    // Begun directly and not through pad_capture, so that the wait stays on. D-pad up would bind
    // this entry otherwise; here it only ends the wait, and the capture stays open for the
    // Backspace below.
    launcher_model_begin_pad_capture(&m, 0);
    ASSERT_TRUE(m.capture_armed);
    send(pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP));
    EXPECT_FALSE(m.capture_armed);
    EXPECT_TRUE(m.capture_active);
    EXPECT_STREQ(m.pad_labels[0][0], "before");
    // Backspace unbinds.
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_FALSE(m.capture_active);
    EXPECT_STRNE(m.pad_labels[0][0], "before");
}

// Unlike SUPER NINTENDO above, where a press from any pad binds when none is known, PLAYSTATION
// leaves the capture open.
TEST_F(LauncherCapture, PsxIgnoresPadsWhenThePlayerHasNone) {
    LauncherModel& m = load("PLAYSTATION");
    pad_capture(6);
    send(pad_button(SDL_CONTROLLER_BUTTON_A, 3));
    EXPECT_TRUE(m.capture_active);
    launcher_model_cancel_capture(&m);
}

// Chords depend on which buttons the device holds down, which an event alone cannot say, so these
// tests need SDL's controller subsystem and a virtual pad. The base fixture is set up first and
// torn down last, around the pad work.
class LauncherAssistCapture : public LauncherCapture {
protected:
    void SetUp() override {
        LauncherCapture::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        launcher_platform_reset_for_test();
        detach_virtual_pads();
        LauncherCapture::TearDown();
    }
};

TEST_F(LauncherAssistCapture, AChordGivesOneThousandPlusTheMaskAndALoneSelectIsIgnored) {
    ASSERT_GE(attach_virtual_pad(), 0) << SDL_GetError();
    LauncherPadInfo pads[8];
    ASSERT_EQ(launcher_input_poll(pads, 8, 0), 1);
    // SDL assigns this id, so kPad would not lead to the attached device.
    const uint32_t id = pads[0].instance_id;

    LauncherModel& m = load("SUPER NINTENDO");
    m.bindings_in_settings = true;
    m.assist_count = 3;
    m.assist_pad_special = -1;
    // Points into the model's settings and is read again after each capture; loading another model
    // in between could leave it stale.
    int32_t* slot = lm_settings_assist_pad(&m.settings, 1);
    launcher_model_begin_assist_capture(&m, 1, 1);
    // The event alone does not mark Back as held on the device. The Y press after it therefore
    // binds as a plain button, 3 + 1 = 4, and not as a chord.
    send(pad_button(SDL_CONTROLLER_BUTTON_BACK, id));
    EXPECT_TRUE(m.capture_active);
    send(pad_button(SDL_CONTROLLER_BUTTON_Y, id));
    EXPECT_FALSE(m.capture_active);
    EXPECT_EQ(*slot, SDL_CONTROLLER_BUTTON_Y + 1);

    SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickID(id));
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_BACK, SDL_PRESSED), 0);
    // SDL applies a virtual button's new state only at the next update, so without this call Back
    // would not yet count as held.
    SDL_GameControllerUpdate();
    launcher_model_begin_assist_capture(&m, 1, 1);
    send(pad_button(SDL_CONTROLLER_BUTTON_A, id));
    EXPECT_FALSE(m.capture_active);
    // Back is button 4 and A is button 0, so the mask is 16 + 1 = 17 and the stored code 1017.
    EXPECT_EQ(*slot, int32_t(1000u + ((1u << SDL_CONTROLLER_BUTTON_BACK) | (1u << SDL_CONTROLLER_BUTTON_A))));

    launcher_model_begin_assist_capture(&m, 1, 1);
    // Back is still held, yet a trigger stores the plain axis code: axis 5, positive, gives 100 +
    // 10 + 1 = 111.
    send(pad_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 25000, id));
    EXPECT_EQ(*slot, 100 + 2 * SDL_CONTROLLER_AXIS_TRIGGERRIGHT + 1);
}

}  // namespace

namespace {

struct ScaleCase {
    SDL_Event event;
    int x, y;  // after the division
};

// Events are passed by address here, not through a copy, because the test reads the coordinates
// the router writes back. At ratio 2 the odd 101 becomes 50, and relative motion is halved with
// its sign kept.
TEST(LauncherEvents, MouseCoordinatesAreDividedByTheLogicalScaleAndQuitsAskToClose) {
    static LauncherModel m;
    m = LauncherModel{};
    LauncherPlatform p{};
    p.pixel_ratio = 2.0f;
    SDL_Event motion{}, press{}, wheel{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 300;
    motion.motion.y = 101;
    motion.motion.xrel = -8;
    motion.motion.yrel = 6;
    press.type = SDL_MOUSEBUTTONUP;
    press.button.x = 40;
    press.button.y = 20;
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.mouseX = 64;
    wheel.wheel.mouseY = 32;
    views_route_event(&p, &m, &motion);
    views_route_event(&p, &m, &press);
    views_route_event(&p, &m, &wheel);
    EXPECT_EQ(motion.motion.x, 150);
    EXPECT_EQ(motion.motion.y, 50);
    EXPECT_EQ(motion.motion.xrel, -4);
    EXPECT_EQ(motion.motion.yrel, 3);
    EXPECT_EQ(press.button.x, 20);
    EXPECT_EQ(press.button.y, 10);
    EXPECT_EQ(wheel.wheel.mouseX, 32);
    EXPECT_EQ(wheel.wheel.mouseY, 16);
    p.pixel_ratio = 1.0f;
    // The first call already rewrote x to 150, so it is set again before checking that ratio 1
    // changes nothing.
    motion.motion.x = 300;
    views_route_event(&p, &m, &motion);
    EXPECT_EQ(motion.motion.x, 300);

    // A close request, and a pad press that arms gamepad navigation.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    views_route_event(&p, &m, &close);
    EXPECT_EQ(p.close_requested, 1);
    // Cleared first so that only this press can set the global, and again afterwards so that later
    // tests do not inherit it.
    g_pad_nav_armed = false;
    SDL_Event button{};
    button.type = SDL_CONTROLLERBUTTONDOWN;
    views_route_event(&p, &m, &button);
    EXPECT_TRUE(g_pad_nav_armed);
    g_pad_nav_armed = false;

    // While a commit runs a quit only marks closing.
    LauncherModPreparation prep;
    prep.busy = true;
    // The global points at a local object, so it must be cleared before this test returns.
    // close_requested is reset as well, because the window close above left it at 1.
    g_launch_commit = &prep;
    p.close_requested = 0;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    views_route_event(&p, &m, &quit);
    g_launch_commit = nullptr;
    EXPECT_TRUE(prep.closing);
    EXPECT_EQ(p.close_requested, 0);
}

}  // namespace
