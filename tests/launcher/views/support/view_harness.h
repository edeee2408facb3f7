// Views drawn headless: a Dear ImGui context of its own with the launcher's
// fonts and style, input fed through ImGuiIO, and a reader that turns the
// frame's draw lists back into quads and text (glyph quads are mapped to their
// characters through the font atlas), so tests can assert captions, places,
// colours and the dimmed alpha of disabled items.
#pragma once
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/launcher_theme.h"

namespace view_test {

// One axis-aligned quad of a draw list: a filled rectangle, a 1-point line
// (drawn without anti-aliasing here) or a glyph.
struct Quad {
    ImVec2 min, max;
    ImU32 colour[4];  // top-left, top-right, bottom-right, bottom-left
    bool glyph;
    unsigned codepoint;  // glyphs only
};

// Glyphs of one line of text in one colour; blanks come back from the gaps.
struct TextRun {
    std::string text;
    ImVec2 min, max;
    ImU32 colour;
    float alpha() const { return float((colour >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f; }
};

class ViewHarness {
public:
    // A context `w` x `h` points big with the theme's style and ImGui's own
    // font at the theme's text size (asset_fonts: the fonts beside the
    // programs, as a run loads them).
    explicit ViewHarness(float w = 1280.0f, float h = 720.0f, const char* theme = "psx", bool asset_fonts = false);
    ~ViewHarness();
    ViewHarness(const ViewHarness&) = delete;
    ViewHarness& operator=(const ViewHarness&) = delete;

    LauncherTheme theme;
    ImGuiIO& io() { return ImGui::GetIO(); }

    // One frame: NewFrame, the body, Render. The draw lists stay readable until
    // the next frame.
    void frame(const std::function<void()>& body);
    // Input for the next frame.
    void mouse_at(float x, float y) { io().MousePos = ImVec2(x, y); }
    void mouse_button(int button, bool down) { io().MouseDown[button] = down; }
    void wheel(float lines) { io().MouseWheel = lines; }
    // A named key held or released (the key map is the identity here).
    void key(ImGuiKey key, bool down) { io().KeysDown[io().KeyMap[key]] = down; }
    void modifiers(bool ctrl, bool shift, bool alt) {
        io().KeyCtrl = ctrl;
        io().KeyShift = shift;
        io().KeyAlt = alt;
    }
    // Typed characters for the next frame.
    void type(const char* utf8) { io().AddInputCharactersUTF8(utf8); }
    // A gamepad navigation input (0..1) while gamepad navigation is on.
    void nav(ImGuiNavInput input, float value) { io().NavInputs[input] = value; }
    // Presses and releases a key over two frames of `body`.
    void press(ImGuiKey k, const std::function<void()>& body);
    // Moves there, presses and releases over two frames of `body`.
    void click(float x, float y, const std::function<void()>& body);

    // The quads of one list (background and foreground lists included).
    std::vector<Quad> quads(const ImDrawList* list) const;
    // Every list of the last frame: background, windows, foreground.
    std::vector<const ImDrawList*> lists() const;
    std::vector<TextRun> texts(const ImDrawList* list) const;
    std::vector<TextRun> texts() const;
    // The first run holding `part`, or null.
    const TextRun* find_text(const std::string& part) const;
    // All runs joined by newlines.
    std::string all_text() const;

private:
    std::vector<TextRun> cached_;
    void read_texts();
};

}  // namespace view_test
