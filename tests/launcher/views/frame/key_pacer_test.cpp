// Key taps shorter than a frame, fed through the pacer into the headless
// harness: a text field still sees each one.
#include <gtest/gtest.h>
#include <imgui.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/views/frame/key_pacer.h"
#include "tests/launcher/views/support/view_harness.h"

namespace {

view_test::ViewHarness* s_harness = nullptr;
std::vector<std::string> s_fed;

// The harness's key map is the identity: Backspace is ImGuiKey_Backspace.
void feed(const SDL_Event* e) {
    const bool down = e->type == SDL_KEYDOWN;
    const char* name = e->key.keysym.scancode == SDL_SCANCODE_BACKSPACE ? "bs" : "a";
    s_fed.push_back(std::string(name) + (down ? "+" : "-"));
    if (e->key.keysym.scancode == SDL_SCANCODE_BACKSPACE) s_harness->key(ImGuiKey_Backspace, down);
}

SDL_Event key_event(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    return e;
}

class KeyPacer : public testing::Test {
protected:
    void SetUp() override {
        key_pacer_reset();
        s_fed.clear();
        s_harness = &harness;
    }
    void TearDown() override {
        key_pacer_reset();
        s_harness = nullptr;
    }
    // One frame of a focused text field, with these key events arriving
    // after its start, as SDL's queue delivers them.
    void frame(const std::vector<std::pair<SDL_Scancode, bool>>& offered = {}) {
        key_pacer_begin_frame(feed);
        for (const auto& [sc, down] : offered) {
            const SDL_Event e = key_event(sc, down);
            key_pacer_offer(&e, feed);
        }
        harness.frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 100));
            ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::InputText("##search", text_, sizeof text_);
            field_ = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                            (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
            ImGui::End();
        });
    }
    view_test::ViewHarness harness;
    char text_[32] = "";
    ImVec2 field_;
};

TEST_F(KeyPacer, ThreeTapsInsideOneFrameEachDeleteACharacter) {
    // A click into the field gives it the keyboard.
    frame();
    harness.mouse_at(field_.x, field_.y);
    frame();
    harness.mouse_button(0, true);
    frame();
    harness.mouse_button(0, false);
    frame();
    harness.type("abcd");
    frame();
    ASSERT_STREQ(text_, "abcd");
    // Each press and its release arrive within one frame.
    for (int tap = 0; tap < 3; ++tap) frame({{SDL_SCANCODE_BACKSPACE, true}, {SDL_SCANCODE_BACKSPACE, false}});
    for (int i = 0; i < 6; ++i) frame();
    EXPECT_STREQ(text_, "a");
}

TEST_F(KeyPacer, OneChangePerKeyPerFrameInOrder) {
    struct Step {
        std::vector<std::pair<SDL_Scancode, bool>> offered;
        std::vector<std::string> fed;                       // by the frame's end
    } steps[] = {
        {{{SDL_SCANCODE_BACKSPACE, true}, {SDL_SCANCODE_BACKSPACE, false}, {SDL_SCANCODE_A, true}}, {"bs+", "a+"}},
        {{{SDL_SCANCODE_A, false}, {SDL_SCANCODE_A, true}}, {"bs-", "a-"}},
        {{}, {"a+"}},
        // A repeat of a held key changes nothing and passes at once.
        {{{SDL_SCANCODE_A, true}}, {"a+"}},
        {{}, {}},
    };
    for (const Step& s : steps) {
        frame(s.offered);
        EXPECT_EQ(s_fed, s.fed);
        s_fed.clear();
    }
}

}  // namespace
