// The local mouse policy's state machine with synthetic events and times.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "frontend/host/keybinds.h"
#include "frontend/host/local_mouse.h"

namespace {

// Drives psx::LocalMousePolicy with made-up host states, controls and timestamps, then checks its
// capture state, the events the mod gets and the host callbacks made. The mod side is three free
// functions over file-level variables, which SetUp resets before each test; the host side is a
// Fake handed over as the user pointer. Tests on a policy object install it, click to capture and
// go on with later times. The last two use the psx_ functions, whose registration outlives a test,
// so they clear it themselves. Times are in nanoseconds, so 1000 * ms is one second.
constexpr uint64_t ms = 1000000ull;

std::vector<PSXModMouseEvent> s_events;
uint32_t s_wants = 1;
PSXModMouseSample s_sample{16, 1, 200, 40};

uint32_t wants(uint32_t) { return s_wants; }
// Copies the event, so tests can look at it after the callback has returned.
void on_event(const PSXModMouseEvent* e) { s_events.push_back(*e); }
void sample(uint64_t, PSXModMouseSample* out) { *out = s_sample; }

struct Fake {
    bool capture_ok = true;
    int captures_on = 0, captures_off = 0;
    std::vector<psx::MouseControl> suppressed;
    std::vector<std::string> notices;
};

// Counts the request before answering, so a refused capture still adds to captures_on. Turning
// capture off succeeds whatever capture_ok says.
bool fake_capture(void* u, bool on) {
    auto* f = static_cast<Fake*>(u);
    (on ? f->captures_on : f->captures_off)++;
    return on ? f->capture_ok : true;
}
void fake_suppress(void* u, psx::MouseControl c) { static_cast<Fake*>(u)->suppressed.push_back(c); }
void fake_notice(void* u, const char* t) { static_cast<Fake*>(u)->notices.push_back(t); }

class LocalMouseTest : public ::testing::Test {
protected:
    // These variables outlive the fixture: one test leaves s_wants at 0 and another leaves an x of
    // 300 in s_sample, which would upset tests run after them.
    void SetUp() override {
        s_events.clear();
        s_wants = 1;
        s_sample = PSXModMouseSample{16, 1, 200, 40};
    }
    // hold_mode picks the hold control: the tests work it with the right button for 1 and with
    // Left Alt for 2.
    PSXModMousePolicy mod(uint32_t hold_mode = 1) { return PSXModMousePolicy{32, hold_mode, wants, on_event, sample}; }
    static psx::LocalMouseHost ready() {
        psx::LocalMouseHost h;
        h.window_active = h.window_focused = h.pad_present = h.pad_not_digital = true;
        return h;
    }
    // Installs, updates at `now` and clicks at `now`.
    bool click(psx::LocalMousePolicy& p, uint64_t now, const psx::LocalMouseHost& h) {
        // The state goes in first because control takes no host argument and must judge the click
        // by the latest update.
        p.update(now, h);
        return p.control(now, now, psx::MouseControl::Left, true, false);
    }
    // In these tests 1 stands for a capture, 2 for motion, 3 and 4 for the start and end of a
    // hold, and 0 for a release.
    std::vector<uint32_t> kinds() const {
        std::vector<uint32_t> k;
        for (auto& e : s_events) k.push_back(e.kind);
        return k;
    }
    Fake fake;
    psx::LocalMouseCallbacks cbs{fake_capture, fake_suppress, fake_notice};
};

TEST_F(LocalMouseTest, ClickCapturesOnlyWhenEligibleAndWanted) {
    struct Case {
        const char* what;
        void (*edit)(psx::LocalMouseHost&);
        bool captured;
    };
    // Each row after the first spoils one condition of ready(), so a failure names the condition
    // at fault.
    const Case cases[] = {
        {"ready", [](psx::LocalMouseHost&) {}, true},
        {"start held", [](psx::LocalMouseHost& h) { h.start_held = true; }, false},
        {"stick off centre", [](psx::LocalMouseHost& h) { h.sticks_off_centre = true; }, false},
        {"digital pad", [](psx::LocalMouseHost& h) { h.pad_not_digital = false; }, false},
        {"no focus", [](psx::LocalMouseHost& h) { h.window_focused = false; }, false},
    };
    for (const Case& k : cases) {
        Fake f;
        psx::LocalMousePolicy p(&f, psx::LocalMouseCallbacks{fake_capture, fake_suppress, fake_notice});
        PSXModMousePolicy m = mod();
        ASSERT_TRUE(p.install(&m));
        psx::LocalMouseHost h = ready();
        k.edit(h);
        EXPECT_EQ(click(p, 1000 * ms, h), k.captured) << k.what;
        EXPECT_EQ(p.captured(), k.captured) << k.what;
    }
    Fake f;
    psx::LocalMousePolicy p(&f, cbs);
    PSXModMousePolicy m = mod();
    p.install(&m);
    // Set after install, so the refusal shows that the mod's answer is asked for later and not
    // fixed at registration.
    s_wants = 0;
    EXPECT_FALSE(click(p, 1000 * ms, ready()));
}

TEST_F(LocalMouseTest, CaptureSendsEventsAndSuppressesTheButton) {
    psx::LocalMousePolicy p(&fake, cbs);
    PSXModMousePolicy m = mod();
    ASSERT_TRUE(p.install(&m));
    // Installing already sends a 0 event, as the list in HoldControl shows; dropping it leaves
    // only what the click and later calls cause.
    s_events.clear();
    ASSERT_TRUE(click(p, 1000 * ms, ready()));
    EXPECT_EQ(fake.captures_on, 1);
    ASSERT_EQ(fake.suppressed.size(), 1u);
    EXPECT_EQ(fake.suppressed[0], psx::MouseControl::Left);
    p.motion(1001 * ms, 1002 * ms, 3.0, -2.0);
    p.motion(1002 * ms, 1002 * ms, 0.0, 0.0);  // no motion, no event
    uint8_t x = 128, y = 128;
    p.sample(1003 * ms, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(kinds(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(s_events[1].dx, 3.0);
    // Button up without persistent capture releases; the up is consumed since the capture just started.
    EXPECT_TRUE(p.control(1004 * ms, 1004 * ms, psx::MouseControl::Left, false, false));
    EXPECT_FALSE(p.captured());
    EXPECT_EQ(fake.captures_off, 1);
    EXPECT_EQ(kinds().back(), 0u);
}

TEST_F(LocalMouseTest, StaleUpdatesReleaseOrSuspend) {
    for (bool persistent : {false, true}) {
        Fake f;
        psx::LocalMousePolicy p(&f, cbs);
        PSXModMousePolicy m = mod();
        p.install(&m);
        if (persistent) {
            p.set_persistent(true);
            p.set_across_transitions(true);
        }
        ASSERT_TRUE(click(p, 1000 * ms, ready()));
        p.update(1300 * ms, ready());  // 300 ms later
        if (persistent) {
            EXPECT_TRUE(p.captured());
            EXPECT_TRUE(p.suspended());
            p.update(1310 * ms, ready());  // fresh again: resumes
            EXPECT_FALSE(p.suspended());
        } else {
            EXPECT_FALSE(p.captured());
        }
    }
}

TEST_F(LocalMouseTest, MotionBeforeTheClick) {
    for (bool across : {false, true}) {
        Fake f;
        psx::LocalMousePolicy p(&f, cbs);
        PSXModMousePolicy m = mod();
        p.install(&m);
        if (across) p.set_across_transitions(true);
        p.update(900 * ms, ready());
        p.update(1000 * ms, ready());
        ASSERT_TRUE(p.control(1000 * ms, 1000 * ms, psx::MouseControl::Left, true, false));
        s_events.clear();
        p.motion(950 * ms, 1001 * ms, 1.0, 1.0);  // older than the click
        // The old delta must not reach the mod. A release event may be the last entry, so the list
        // need not be empty.
        EXPECT_TRUE(s_events.empty() || s_events.back().kind != 2);
        // Without the across-transitions switch the old motion ends the capture; with it the
        // motion is dropped and the capture stays.
        EXPECT_EQ(p.captured(), across) << across;
    }
}

TEST_F(LocalMouseTest, HoldControl) {
    psx::LocalMousePolicy p(&fake, cbs);
    PSXModMousePolicy m = mod(1);
    p.install(&m);
    ASSERT_TRUE(click(p, 1000 * ms, ready()));
    p.control(1001 * ms, 1001 * ms, psx::MouseControl::Right, true, false);
    EXPECT_TRUE(p.holding());
    p.control(1002 * ms, 1002 * ms, psx::MouseControl::Right, false, false);
    EXPECT_FALSE(p.holding());
    // The leading 0 comes from install, since the list is not cleared here as it is in the capture
    // test.
    EXPECT_EQ(kinds(), (std::vector<uint32_t>{0, 1, 3, 4}));

    // Left Alt bound to a player 1 input: never holds, and the notice shows once.
    Fake f2;
    psx::LocalMousePolicy q(&f2, cbs);
    PSXModMousePolicy m2 = mod(2);
    q.install(&m2);
    psx::LocalMouseHost h = ready();
    h.hold_bound_p1 = true;
    ASSERT_TRUE(click(q, 1000 * ms, h));
    q.update(1001 * ms, h);
    q.control(1002 * ms, 1002 * ms, psx::MouseControl::LeftAlt, true, false);
    EXPECT_FALSE(q.holding());
    q.update(1003 * ms, h);
    // The flag was set in three updates, at 1000, 1001 and 1003 ms, yet one notice is recorded.
    EXPECT_EQ(f2.notices, (std::vector<std::string>{"Mouse hold disabled: control is bound to P1"}));
}

TEST_F(LocalMouseTest, EscapeReleasesAndFailedCaptureNotifiesOnce) {
    psx::LocalMousePolicy p(&fake, cbs);
    PSXModMousePolicy m = mod();
    p.install(&m);
    ASSERT_TRUE(click(p, 1000 * ms, ready()));
    EXPECT_TRUE(p.control(1001 * ms, 1001 * ms, psx::MouseControl::Escape, true, false));
    EXPECT_FALSE(p.captured());
    EXPECT_EQ(fake.suppressed.back(), psx::MouseControl::Escape);
    EXPECT_FALSE(p.control(1002 * ms, 1002 * ms, psx::MouseControl::Escape, true, false));  // nothing to release

    Fake f;
    f.capture_ok = false;
    psx::LocalMousePolicy q(&f, cbs);
    q.install(&m);
    // The click is consumed even though the host refuses the capture.
    EXPECT_TRUE(click(q, 2000 * ms, ready()));
    EXPECT_FALSE(q.captured());
    q.control(2001 * ms, 2001 * ms, psx::MouseControl::Left, false, false);
    EXPECT_TRUE(click(q, 2002 * ms, ready()));
    EXPECT_EQ(f.notices, (std::vector<std::string>{"Mouse capture failed; native controls remain active"}));
}

TEST_F(LocalMouseTest, MalformedSamplesAndDeltasRelease) {
    psx::LocalMousePolicy p(&fake, cbs);
    PSXModMousePolicy m = mod();
    p.install(&m);
    ASSERT_TRUE(click(p, 1000 * ms, ready()));
    // An x of 300 does not fit a stick byte, so the whole sample is refused and x stays at 128
    // below.
    s_sample = PSXModMouseSample{16, 1, 300, 0};
    uint8_t x = 128, y = 128;
    p.sample(1001 * ms, &x, &y);
    EXPECT_FALSE(p.captured());
    EXPECT_EQ(x, 128);
    p.control(1002 * ms, 1002 * ms, psx::MouseControl::Left, false, false);
    ASSERT_TRUE(click(p, 1003 * ms, ready()));
    // Finite, but too large for the policy to accept as a delta, which ends the capture like the
    // bad sample does.
    p.motion(1004 * ms, 1004 * ms, 2e9, 0);
    EXPECT_FALSE(p.captured());
}

TEST_F(LocalMouseTest, RegistrationRules) {
    PSXModMousePolicy bad = mod();
    bad.struct_size = 28;
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_local_mouse_policy(&bad), 0);
    EXPECT_EQ(psx_mod_set_local_mouse_policy(nullptr), 0);
    // Both refusals print the same line; the null policy shows up as size 0 since there is no
    // struct to read.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelvane: local mouse policy rejected (null/invalid, struct_size 28 expected 32, or one is already "
              "registered)\n"
              "kelvane: local mouse policy rejected (null/invalid, struct_size 0 expected 32, or one is already "
              "registered)\n");
    EXPECT_EQ(psx_mod_set_local_mouse_persistent_capture(1), 0);  // no policy yet
    PSXModMousePolicy good = mod();
    ASSERT_EQ(psx_mod_set_local_mouse_policy(&good), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_local_mouse_policy(&good), 0);  // one already
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(psx_local_mouse_installed());
    EXPECT_EQ(psx_mod_set_local_mouse_persistent_capture(2), 0);
    EXPECT_EQ(psx_mod_set_local_mouse_capture_across_transitions(1), 1);
    psx_local_mouse_clear();
    EXPECT_FALSE(psx_local_mouse_installed());
}

// Without a policy, key and button events only settle suppression.
TEST_F(LocalMouseTest, SuppressedKeysAreConsumedUntilReleased) {
    psx_local_mouse_clear();
    psx_keybinds_power_on_reset();
    // 41 is SDL_SCANCODE_ESCAPE, the key both events below carry.
    psx_keybinds_suppress_control(1, 41);
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    EXPECT_TRUE(psx_local_mouse_event(&down));
    // The release is consumed as well, and it ends the suppression: the next press is let through.
    EXPECT_TRUE(psx_local_mouse_event(&up));
    EXPECT_FALSE(psx_keybinds_control_suppressed(1, 41));
    EXPECT_FALSE(psx_local_mouse_event(&down));
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONUP;
    button.button.button = 3;
    // Mouse buttons are numbered after the 512 scancodes, so button 3 is control 512 + 3 = 515.
    psx_keybinds_suppress_control(1, 515);
    EXPECT_TRUE(psx_local_mouse_event(&button));
    EXPECT_FALSE(psx_keybinds_control_suppressed(1, 515));
    EXPECT_FALSE(psx_local_mouse_event(nullptr));
}

}  // namespace
