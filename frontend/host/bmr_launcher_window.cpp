// The game's setup window before play: one borderless Dear ImGui window over
// the whole display, with the poster banner on the left and the tabs, status
// and start buttons on the right. Its SDL window, GL context and ImGui context
// live for one call only.
#include "frontend/host/bmr_launcher_window.h"

#include <GL/glcorearb.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/bmr_launcher.h"
#include "frontend/host/host_input.h"
#include "frontend/host/launcher_texture.h"
#include "frontend/launch_paths.h"
#include "frontend/launcher_host.h"
#include "launcher/platform/launcher_platform.h"

namespace {

// Set by the test functions at the end of the file. While a hook is set, each frame's texts are
// collected in s_frame_text and the hook is called before the buffer swap.
BmrLauncherFrameHook s_frame_hook = nullptr;
void* s_frame_user = nullptr;
std::string s_frame_text;
// Tab to open first; values outside 0 to 3, such as this -1, leave the state's own choice in
// place.
int s_first_tab = -1;

// Every chosen option is lit in this one colour.
const ImVec4 k_orange = {1.0f, 0.463f, 0.0f, 0.95f};
const ImVec4 k_green = {0.2f, 0.88f, 0.45f, 1.0f};
const ImVec4 k_note = {0.55f, 0.63f, 0.74f, 1.0f};
const ImVec4 k_heading = {0.9f, 0.93f, 0.98f, 1.0f};
const ImVec4 k_dim_text = {0.7f, 0.76f, 0.85f, 1.0f};
const ImVec4 k_dark_button = {0.12f, 0.18f, 0.3f, 1.0f};

// Takes components from 0 to 1. The packed hex colours used with draw lists run alpha, blue,
// green, red instead: 0xff0076ff is the same orange as 1.0, 0.463, 0.0.
ImVec4 rgb(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }

// Sizes are multiplied by the window's scale f when loaded. A face whose file is missing stays
// null, and push_font, pop_font and draw_text then keep to the current font.
struct Fonts {
    ImFont* title = nullptr;    // bold 38F
    ImFont* heading = nullptr;  // bold 26F
    ImFont* label = nullptr;    // bold 20F
    ImFont* body = nullptr;     // regular 18F, else the built-in font
    ImFont* small = nullptr;    // regular 14F
};

// What one launcher run owns. run_bmr_modern_launcher fills it, frame uses it until stop is set,
// and tear_down releases the SDL and GL objects in it.
struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    SDL_Cursor* hand = nullptr;
    SDL_Cursor* arrow = nullptr;
    int width = 0, height = 0;
    // Scale worked out once from the starting window height. Fonts are rasterised at it and layout
    // sizes multiply by it, so it is not changed when the window is resized.
    float f = 1.0f;
    Fonts fonts;
    LauncherTexture poster = {};
    bool stop = false;
    char folder_status[320] = {};
    // Path that check belongs to; shown_disc runs the check again only when the shown path differs
    // from it.
    std::string checked_path;
    BmrDiscCheck check = {};
    // A key that closed a dialog must not act here too: SDL reports keys still
    // held when the window gets the focus back as pressed.
    bool after_dialog = false;
    // SDL_GetTicks value at which the dialog returned; the 400 ms wait counts from here.
    uint32_t dialog_closed_ms = 0;
    // The key whose press was swallowed and whose release is still to come; unknown while none is.
    SDL_Scancode dropped_key = SDL_SCANCODE_UNKNOWN;
};

constexpr uint32_t k_dialog_key_ms = 400;

// The keys that usually confirm or cancel a dialog. Other keys pass through even while the watch
// is on.
bool is_dialog_key(SDL_Scancode sc) {
    return sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER || sc == SDL_SCANCODE_ESCAPE ||
           sc == SDL_SCANCODE_SPACE;
}

// Whether the event is the closing key of a dialog that just closed: a press
// soon after it is dropped with its release; the release ends the watch, as
// does a short wait with no such press.
bool dialog_key_left_over(Window& w, const SDL_Event& e) {
    if (!w.after_dialog) return false;
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
    const SDL_Scancode sc = e.key.keysym.scancode;
    if (e.type == SDL_KEYUP) {
        // A release is swallowed only if its press was. With Enter held over from the dialog, its
        // press sets dropped_key and its release lands here and ends the watch; the release of
        // another key goes through.
        if (sc != w.dropped_key) return false;
        w.after_dialog = false;
        w.dropped_key = SDL_SCANCODE_UNKNOWN;
        return true;
    }
    // The time limit applies only while no press has been swallowed, so a key held for longer
    // still has its repeats and release dropped. The unsigned subtraction stays right when the
    // tick counter wraps.
    if (w.dropped_key == SDL_SCANCODE_UNKNOWN && SDL_GetTicks() - w.dialog_closed_ms > k_dialog_key_ms) {
        w.after_dialog = false;
        return false;
    }
    if (!is_dialog_key(sc)) return false;
    w.dropped_key = sc;
    return true;
}

// Looks the function up through SDL, which needs a current GL context; callers test the result for
// null before using it.
template <typename Fn>
Fn gl_proc(const char* name) {
    return reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
}

void push_font(ImFont* font) {
    if (font) ImGui::PushFont(font);
}
// Must get the same pointer as its push_font, since a null font pushed nothing and so may pop
// nothing.
void pop_font(ImFont* font) {
    if (font) ImGui::PopFont();
}

void draw_text(ImDrawList* dl, ImFont* font, ImVec2 at, ImU32 colour, const char* text) {
    // Draw lists take font and size explicitly, so a missing font falls back to the current one at
    // its current size.
    ImFont* use = font ? font : ImGui::GetFont();
    dl->AddText(use, font ? font->FontSize : ImGui::GetFontSize(), at, colour, text);
    // Drawn texts join the widgets' in a logged frame (the tests' read-back).
    ImGui::LogText("%s\n", text);
}

// The button's size with its width grown to hold its whole label.
ImVec2 fitted(const char* label, ImVec2 size) {
    // Passing true leaves out the part after ##, which ImGui does not display, so hidden ID text
    // adds no width. Frame padding counts on both sides: a 100-pixel label with 12-pixel padding
    // needs 124.
    const float text = ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    return ImVec2(std::max(size.x, text), size.y);
}

// A button as wide as its label needs (at least `size`).
bool fit_button(const char* label, ImVec2 size) { return ImGui::Button(label, fitted(label, size)); }

// A fitted button lit when it is the chosen option.
bool hl_button(const char* label, ImVec2 size, bool highlighted) {
    // The pop below depends on the same parameter, not on the click result, so the colour stack
    // stays balanced.
    if (highlighted) ImGui::PushStyleColor(ImGuiCol_Button, k_orange);
    const bool clicked = fit_button(label, size);
    if (!highlighted) return clicked;
    ImGui::PopStyleColor();
    ImGui::LogText(" (lit)");  // the read-back names the lit option
    return clicked;
}

// The next item on this line after `spacing` when `width` still fits, else
// on the next line: a row of buttons wraps rather than running off the panel.
// on the next line, at `column` when one is given (the row's own indent).
void same_line_if_fits(float width, float spacing, float column = -1.0f) {
    // Uses the rectangle of the last item, so it has to be called straight after the neighbour it
    // follows. Without a call to SameLine, ImGui has already moved to the next line.
    const float right = ImGui::GetItemRectMax().x + spacing + width;
    if (right <= ImGui::GetWindowPos().x + ImGui::GetContentRegionMax().x)
        ImGui::SameLine(0.0f, spacing);
    else if (column >= 0.0f)
        ImGui::SetCursorPosX(column);
}

// ---- Set-up ----

// The first of the paths, taken from the program's folder, that exists: a run
// started from another working folder finds the same assets.
std::string first_existing(const char* folder, const char* const* paths, int count) {
    // An empty or null folder gives an empty base, so the paths are then taken relative to the
    // working folder. An empty result means that none of them exists.
    const std::string base = folder && folder[0] ? std::string(folder) + "/" : std::string();
    for (int i = 0; i < count; ++i)
        if (bmr_file_exists((base + paths[i]).c_str())) return base + paths[i];
    return {};
}

// Needs the ImGui context and the final w.f, and runs before the first frame, when the atlas is
// built.
void load_fonts(Window& w, const char* exe_dir) {
    static const char* const k_bold[] = {
        "assets/fonts/LatoLatin-Bold.ttf", "build-release/assets/fonts/LatoLatin-Bold.ttf",
        "tessel-ui/assets/common/fonts/LatoLatin-Bold.ttf", "../assets/fonts/LatoLatin-Bold.ttf"};
    static const char* const k_regular[] = {
        "assets/fonts/LatoLatin-Regular.ttf", "build-release/assets/fonts/LatoLatin-Regular.ttf",
        "tessel-ui/assets/common/fonts/LatoLatin-Regular.ttf", "../assets/fonts/LatoLatin-Regular.ttf"};
    // Latin-1 and the em dash of the title.
    static const ImWchar k_ranges[] = {0x0020, 0x00FF, 0x2014, 0x2014, 0};
    ImGuiIO& io = ImGui::GetIO();
    const float f = w.f;
    // The body font is added first: it is the default one.
    const std::string regular_path = first_existing(exe_dir, k_regular, 4);
    const char* regular = regular_path.empty() ? nullptr : regular_path.c_str();
    if (regular) w.fonts.body = io.Fonts->AddFontFromFileTTF(regular, 18.0f * f, nullptr, k_ranges);
    // Also covers a file that exists but could not be loaded, so body is set either way and can
    // serve as the default font below.
    if (!w.fonts.body) {
        ImFontConfig cfg;
        cfg.SizePixels = 18.0f * f;
        w.fonts.body = io.Fonts->AddFontDefault(&cfg);
    }
    if (regular) w.fonts.small = io.Fonts->AddFontFromFileTTF(regular, 14.0f * f, nullptr, k_ranges);
    const std::string bold_path = first_existing(exe_dir, k_bold, 4);
    // All three bold faces come from one file; without it titles, headings and labels are drawn in
    // the default font.
    if (const char* bold = bold_path.empty() ? nullptr : bold_path.c_str()) {
        w.fonts.title = io.Fonts->AddFontFromFileTTF(bold, 38.0f * f, nullptr, k_ranges);
        w.fonts.heading = io.Fonts->AddFontFromFileTTF(bold, 26.0f * f, nullptr, k_ranges);
        w.fonts.label = io.Fonts->AddFontFromFileTTF(bold, 20.0f * f, nullptr, k_ranges);
    }
    io.FontDefault = w.fonts.body;
}

// An SDL-read BMP as an RGBA texture, for posters the image loader refuses.
LauncherTexture bmp_texture(const char* path) {
    LauncherTexture t = {};
    SDL_Surface* raw = SDL_LoadBMP(path);
    if (!raw) return t;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!rgba) return t;
    // The upload is given only width and height, so rows must be packed with no padding: a
    // 100-pixel row has to be exactly 400 bytes.
    if (rgba->pitch == rgba->w * 4)
        t = launcher_texture_from_rgba(static_cast<const uint8_t*>(rgba->pixels), rgba->w, rgba->h);
    SDL_FreeSurface(rgba);
    return t;
}

// Tries the names in order and keeps the first that yields a texture, so an unreadable file does
// not stop the search. With none, id stays 0 and draw_banner paints a gradient. Uploading needs
// the GL context to be current.
void load_poster(Window& w) {
    static const char* const k_posters[] = {"assets/img/poster.png",
                                            "assets/img/poster.bmp",
                                            "build-release/assets/img/poster.png",
                                            "build-release/assets/img/poster.bmp",
                                            "launcher_assets/img/poster.png",
                                            "launcher_assets/img/poster.bmp",
                                            "assets/img/boxart.png"};
    for (const char* path : k_posters) {
        if (!bmr_file_exists(path)) continue;
        LauncherTexture t = {};
        launcher_texture_load(&t, path);
        if (!t.id) t = bmp_texture(path);
        if (t.id) {
            w.poster = t;
            return;
        }
    }
}

// Changes the style of the current ImGui context, so it runs after CreateContext. Sizes scale with
// f; drawing code later reads ItemSpacing and FramePadding back to place and measure items.
void apply_style(float f) {
    ImGuiStyle& st = ImGui::GetStyle();
    st.WindowRounding = 0.0f;
    st.FrameRounding = 6.0f * f;
    st.ItemSpacing = ImVec2(12.0f * f, 12.0f * f);
    st.ItemInnerSpacing = ImVec2(10.0f * f, 8.0f * f);
    st.FramePadding = ImVec2(12.0f * f, 8.0f * f);
    st.ScrollbarRounding = 4.0f * f;
    st.GrabRounding = 5.0f * f;
    ImVec4* c = st.Colors;
    c[ImGuiCol_Text] = rgb(0.95f, 0.96f, 0.98f);
    c[ImGuiCol_TextDisabled] = rgb(0.5f, 0.58f, 0.68f);
    // The same colour frame clears the GL buffer to, so the background shows no seam around the
    // ImGui window.
    c[ImGuiCol_WindowBg] = c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = rgb(0.047f, 0.071f, 0.122f);
    c[ImGuiCol_ChildBg] = rgb(0.063f, 0.094f, 0.157f);
    c[ImGuiCol_Border] = rgb(0.141f, 0.2f, 0.314f);
    c[ImGuiCol_FrameBg] = rgb(0.09f, 0.133f, 0.22f);
    c[ImGuiCol_FrameBgHovered] = rgb(0.125f, 0.18f, 0.29f);
    c[ImGuiCol_FrameBgActive] = rgb(0.16f, 0.224f, 0.353f);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_SliderGrab] = rgb(1.0f, 0.463f, 0.0f);
    c[ImGuiCol_SliderGrabActive] = rgb(1.0f, 0.6f, 0.2f);
    c[ImGuiCol_Button] = rgb(0.094f, 0.141f, 0.231f);
    c[ImGuiCol_ButtonHovered] = rgb(0.137f, 0.2f, 0.322f);
    c[ImGuiCol_ButtonActive] = rgb(0.18f, 0.259f, 0.412f);
    c[ImGuiCol_Header] = rgb(1.0f, 0.463f, 0.0f, 0.25f);
    c[ImGuiCol_HeaderHovered] = rgb(1.0f, 0.463f, 0.0f, 0.4f);
    c[ImGuiCol_HeaderActive] = rgb(1.0f, 0.463f, 0.0f, 0.6f);
}

// ---- Window actions ----

bool is_fullscreen(const Window& w) { return (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN) != 0; }

// F11, Alt+Enter and the footer's button: the launcher's window changes, and
// the game's own choice follows it, so the lit option is the mode on screen.
void toggle_fullscreen(Window& w, BmrLauncherState& s) {
    if (is_fullscreen(w)) {
        SDL_SetWindowFullscreen(w.window, 0);
        // The windowed size follows the scale the fonts were built for: f = 1.5 gives 1920 by
        // 1080.
        SDL_SetWindowSize(w.window, int(1280.0f * w.f), int(720.0f * w.f));
        SDL_SetWindowPosition(w.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
        SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN);
    }
    // Read back from SDL rather than assumed, so a refused switch leaves the setting equal to what
    // the window really is.
    s.fullscreen = is_fullscreen(w);
}

// The browse dialog over a windowed launcher; true with a chosen file in buffer.
bool prompt_browse_bmr_disc(Window& w, char* buffer, size_t size) {
    const bool was_fullscreen = is_fullscreen(w);
    if (was_fullscreen) {
        SDL_SetWindowFullscreen(w.window, 0);
        SDL_Delay(50);
    }
    char chosen[k_bmr_path_size] = {};
    const bool ok = bmr_launcher_hooks().browse(buffer, chosen, sizeof chosen) == 1 && chosen[0];
    // Armed after a cancelled dialog as well, since Escape or Enter may still be held either way.
    // It must be set before the next handle_events, which consults it.
    w.after_dialog = true;
    w.dialog_closed_ms = SDL_GetTicks();
    w.dropped_key = SDL_SCANCODE_UNKNOWN;
    SDL_RaiseWindow(w.window);
    if (was_fullscreen) {
        SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN);
        SDL_Delay(50);
    }
    // The copy is bounded by the smaller of the two sizes, so a shorter caller buffer receives a
    // cut, terminated path.
    if (ok) std::snprintf(buffer, size < k_bmr_path_size ? size : k_bmr_path_size, "%s", chosen);
    return ok;
}

// Enter and the start button: play the shown disc, or one picked now.
void start_or_pick(Window& w, BmrLauncherState& s) {
    if (bmr_file_exists(s.shown)) {
        s.result = 0;
        w.stop = true;
        return;
    }
    char picked[k_bmr_path_size];
    // Works on a copy so that a cancelled or unusable pick leaves the shown path alone. Both
    // copies move k_bmr_path_size bytes, so s.shown must be at least that long.
    std::memcpy(picked, s.shown, sizeof picked);
    if (prompt_browse_bmr_disc(w, picked, sizeof picked) && bmr_file_exists(picked)) {
        std::memcpy(s.shown, picked, sizeof picked);
        s.result = 0;
        w.stop = true;
    }
}

void open_folder(Window& w, const char* path) {
    // Cleared first so that an earlier message does not outlive a new attempt; draw_panel shows
    // whatever text the hook leaves here.
    w.folder_status[0] = '\0';
    bmr_launcher_hooks().open_folder(path, w.folder_status, sizeof w.folder_status);
}

// Runs at the start of each frame, before ImGui's own new-frame calls, and empties the whole
// queue. It changes the state directly, so the drawing that follows already shows the result.
void handle_events(Window& w, BmrLauncherState& s) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Tested before ImGui sees the event, so a leftover Enter neither starts the game nor
        // activates a focused widget.
        if (dialog_key_left_over(w, e)) continue;
        ImGui_ImplSDL2_ProcessEvent(&e);
        switch (e.type) {
        case SDL_QUIT:
            s.result = 1;
            w.stop = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                s.result = 1;
                w.stop = true;
            } else if (e.window.event == SDL_WINDOWEVENT_RESIZED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // Kept in window units, as a fallback for frames in which ImGui has no display
                // size.
                SDL_GetWindowSize(w.window, &w.width, &w.height);
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Scancode sc = e.key.keysym.scancode;
            const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            // The Alt case comes first, otherwise Alt+Enter would fall into the plain Enter branch
            // and start the game.
            if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && alt) {
                // The footer promises Alt+Enter beside F11.
                toggle_fullscreen(w, s);
            } else if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) {
                // After Escape or a close request earlier in the same queue, Enter is ignored, so
                // the quit result is not turned back into play.
                if (!w.stop) start_or_pick(w, s);
            } else if (sc == SDL_SCANCODE_ESCAPE) {
                s.result = 1;
                w.stop = true;
            } else if (sc == SDL_SCANCODE_F11) {
                toggle_fullscreen(w, s);
            }
            break;
        }
        default: break;
        }
    }
}

// ---- Drawing ----

void draw_banner(Window& w, const BmrLauncherState& s, float b, float h) {
    const float f = w.f;
    ImGui::SetCursorPos(ImVec2(0.0f, 0.0f));
    ImGui::BeginChild("LeftBanner", ImVec2(b, h), false, ImGuiWindowFlags_NoScrollbar);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p0 = ImGui::GetWindowPos();
    const ImVec2 p1(p0.x + b, p0.y + h);
    if (w.poster.id) {
        // The range selects the part of the picture to show for a banner of b by h; the rectangle
        // itself is always filled completely.
        const BmrUvRange uv = bmr_poster_cover(w.poster.width, w.poster.height, b, h);
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(w.poster.id)), p0, p1, ImVec2(uv.u0, uv.v0),
                     ImVec2(uv.u1, uv.v1));
    } else {
        dl->AddRectFilledMultiColor(p0, p1, 0xff2d180e, 0xff462614, 0xff1c0f0a, 0xff100805);
    }
    // The colours go clockwise from the upper left corner: alpha 0 along the top and 0xfa along
    // the bottom, over the last 175F, so the texts stay readable on a bright poster.
    dl->AddRectFilledMultiColor(ImVec2(p0.x, p1.y - 175.0f * f), p1, 0x0020130c, 0x0020130c, 0xfa20130c, 0xfa20130c);
    const float x = p0.x + 28.0f * f;
    draw_text(dl, w.fonts.heading, ImVec2(x, p0.y + h - 145.0f * f), 0xffffffff, "BRIGHTMOOR");
    // Short enough for the narrowest banner (380F) in the 20F bold font.
    draw_text(dl, w.fonts.label, ImVec2(x, p0.y + h - 100.0f * f), 0xff0076ff,
              "PS1 \xC2\xB7 Vadorodeze \xC2\xB7 Ostrava \xC2\xB7 Castellano");
    // The choices as they stand, in the smaller font when the body one would
    // pass the banner's right margin.
    const std::string line = bmr_banner_line(s);
    ImFont* font = w.fonts.body;
    // What remains between two 28F margins: a 380-pixel banner at f = 1 leaves 324 for the line.
    const float room = b - 2.0f * 28.0f * f;
    // Measured at the font's own size with no wrapping. Both fonts must be loaded, or the line
    // stays in the body font.
    if (font && w.fonts.small && font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, line.c_str()).x > room)
        font = w.fonts.small;
    draw_text(dl, font, ImVec2(x, p0.y + h - 60.0f * f), 0xe6b8a394, line.c_str());
    ImGui::EndChild();
}

// Fill before border, so the outline is not covered. The callers draw it over an invisible button,
// which supplies the click area and the rectangle.
void draw_card(ImDrawList* dl, ImVec2 a, ImVec2 b, float rounding, ImU32 fill, ImU32 border, float thickness) {
    dl->AddRectFilled(a, b, fill, rounding);
    dl->AddRect(a, b, border, rounding, 0, thickness);
}

// What the shown disc is, identified once per path (the check reads the
// image); null when no file is shown.
const BmrDiscCheck* shown_disc(Window& w, const BmrLauncherState& s) {
    if (!bmr_file_exists(s.shown)) return nullptr;
    // Called several times per frame; only a change of path reaches the costly check. A file
    // replaced under the same name keeps its earlier verdict for this run.
    if (w.checked_path != s.shown) {
        w.checked_path = s.shown;
        w.check = bmr_check_disc(s.shown);
    }
    return &w.check;
}

// The first tab: two disc cards, the path with its browse button, the verdict on that disc, the
// presets and the aspect choice. Clicks act on s at once, through the bmr_ functions where a
// choice affects more than one field.
void page_disc(Window& w, BmrLauncherState& s, float p) {
    const float f = w.f;
    push_font(w.fonts.label);
    ImGui::TextColored(rgb(0.78f, 0.84f, 0.92f), "Elige el disco de la misi\xC3\xB3n (Brightmoor ocupa dos CD):");
    pop_font(w.fonts.label);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Slightly under half the panel for each card, but no less than 320F: p = 1000 at f = 1 gives
    // 0.48 * 940 = 451.
    const float cw = std::max(320.0f * f, 0.48f * (p - 60.0f * f));
    static const char* const k_titles[2][2] = {
        {"DISCO 1: Infiltraci\xC3\xB3n Inicial", "[ACTIVO] DISCO 1: Infiltraci\xC3\xB3n Inicial"},
        {"DISCO 2: El Asedio de la Torre Gris", "[ACTIVO] DISCO 2: El Asedio de la Torre Gris"}};
    static const char* const k_places[2] = {
        "Muelle de carga, Celdas, Armer\xC3\xAD"
        "a \xC2\xB7 Jefes: Vesna, Kordal, Ninja",
        "Torre de comunicaciones, Hangar \xC2\xB7 Jefes: Halc\xC3\xB3n, Tanque REX, Kordal"};
    for (int disc = 1; disc <= 2; ++disc) {
        if (disc == 2) ImGui::SameLine(0.0f, 16.0f * f);
        // Taken before the button is handled, so a click changes the card's look from the next
        // frame on.
        const bool active = s.active_disc == disc;
        if (ImGui::InvisibleButton(disc == 1 ? "##btn_cd1" : "##btn_cd2", ImVec2(cw, 75.0f * f)))
            bmr_select_disc(&s, disc);
        const bool hovered = ImGui::IsItemHovered();
        // The rectangle belongs to the last item, so it must be read before another widget is
        // added.
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        draw_card(dl, a, b, 6.0f * f,
                  active    ? 0xff3e2414
                  : hovered ? 0xff342218
                            : 0xff26170f,
                  active    ? 0xff0076ff
                  : hovered ? 0xff2896ff
                            : 0xff5a3a28,
                  active ? 2.5f * f : 1.0f);
        draw_text(dl, w.fonts.label, ImVec2(a.x + 14.0f * f, a.y + 12.0f * f), active ? 0xff0076ff : 0xffffffff,
                  k_titles[disc - 1][active ? 1 : 0]);
        draw_text(dl, w.fonts.small, ImVec2(a.x + 14.0f * f, a.y + 40.0f * f), 0xffb8a394, k_places[disc - 1]);
    }

    ImGui::Dummy(ImVec2(0.0f, 10.0f * f));
    ImGui::SetNextItemWidth(std::max(300.0f, p - 180.0f * f));
    // Read-only: the path changes through the cards, the presets' neighbour button or the start
    // button, not by typing.
    ImGui::InputText("##bmr_disc_path", s.shown, sizeof s.shown, ImGuiInputTextFlags_ReadOnly);
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, k_dark_button);
    ImGui::PushStyleColor(ImGuiCol_Border, rgb(1.0f, 0.46f, 0.0f, 0.8f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    if (fit_button("Examinar...", ImVec2(120.0f * f, 0.0f))) {
        char picked[k_bmr_path_size];
        std::memcpy(picked, s.shown, sizeof picked);
        // The dialog runs in the middle of the frame, with two colours and one style variable
        // still pushed; they are popped below whether or not a file was picked.
        if (prompt_browse_bmr_disc(w, picked, sizeof picked)) bmr_take_browsed(&s, picked);
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);

    // The call refreshes w.check for the current path, which is why the lines below may read it
    // directly.
    if (shown_disc(w, s)) {
        if (w.check.kind == BMR_DISC_GAME)
            ImGui::TextColored(k_green, "[OK] Disco verificado: %s \xC2\xB7 Doblaje castellano de Jes\xC3\xBAs Varela",
                               w.check.label.c_str());
        else
            ImGui::Text("%s: no es un disco de Brightmoor", w.check.label.c_str());
    }
    else
        ImGui::TextColored(rgb(1.0f, 0.45f, 0.2f),
                           "Aviso: Copia los discos (.cue/.bin/.chd) a la carpeta 'disc' o pulsa Examinar.");

    ImGui::Dummy(ImVec2(0.0f, 14.0f * f));
    push_font(w.fonts.label);
    ImGui::TextColored(k_heading, "Presets Recomendados:");
    pop_font(w.fonts.label);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) same_line_if_fits(210.0f * f, 16.0f * f);
        // All four cards use the same button label, so the pushed index is what makes their ImGui
        // IDs differ.
        ImGui::PushID(i);
        if (ImGui::InvisibleButton("##card_btn", ImVec2(210.0f * f, 135.0f * f))) bmr_apply_preset(&s, i);
        const bool hovered = ImGui::IsItemHovered();
        // The launcher's own cursor code at the end of frame reads this request back to choose the
        // hand.
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        ImU32 fill = hovered ? 0xff342016 : 0xff26170f, border = hovered ? 0xff2896ff : 0xff5a3a28;
        float thick = hovered ? 2.0f * f : 1.0f;
        // Lit while its choices are the ones in force, not merely last clicked.
        if (bmr_preset_in_force(s, i)) {
            fill = 0xff3a2214, border = 0xff0076ff, thick = 2.5f * f;
            // Written for the test read-back ahead of the card's texts, since a border colour
            // would not show up in a log.
            ImGui::LogText("(lit) ");
        }
        draw_card(dl, a, b, 8.0f * f, fill, border, thick);
        const BmrPreset& pr = k_bmr_presets[i];
        draw_text(dl, w.fonts.small, ImVec2(a.x + 14.0f * f, a.y + 12.0f * f), 0xff0076ff, pr.badge);
        draw_text(dl, w.fonts.label, ImVec2(a.x + 14.0f * f, a.y + 38.0f * f), 0xffffffff, pr.name);
        draw_text(dl, w.fonts.body, ImVec2(a.x + 14.0f * f, a.y + 68.0f * f), 0xffb8a394, pr.line);
        draw_text(dl, w.fonts.small, ImVec2(a.x + 14.0f * f, a.y + 92.0f * f), 0xff8b7464, pr.note);
        ImGui::PopID();
    }

    ImGui::Dummy(ImVec2(0.0f, 16.0f * f));
    ImGui::TextColored(rgb(0.75f, 0.8f, 0.9f), "Modo Panor\xC3\xA1mico:");
    // Three buttons of 150F plus 8F spacing from column 280F need 754F. In a narrower page the row
    // starts on the line below its label instead.
    if (280.0f * f + 3.0f * 158.0f * f <= ImGui::GetContentRegionMax().x) ImGui::SameLine(280.0f * f);
    static const struct {
        const char* label;
        int aspect;
    } k_aspects[] = {{"16:9 Widescreen", BMR_ASPECT_16_9},
                     {"21:9 Ultrawide", BMR_ASPECT_21_9},
                     {"4:3 Cl\xC3\xA1sico", BMR_ASPECT_4_3}};
    for (int i = 0; i < 3; ++i) {
        // The width asked about is the fitted one, because a long label can make the button wider
        // than 150F.
        if (i > 0) same_line_if_fits(fitted(k_aspects[i].label, ImVec2(150.0f * f, 34.0f * f)).x, 8.0f * f);
        if (hl_button(k_aspects[i].label, ImVec2(150.0f * f, 34.0f * f), s.aspect == k_aspects[i].aspect))
            s.aspect = k_aspects[i].aspect;
    }
}

// A row's label, its controls at column x, or after the label when a wide
// font (the built-in one) makes the label run past the column.
void label_at(const char* text, float x) {
    // Lowers the text to the baseline of framed widgets, so the label lines up with the buttons
    // beside it.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    // SameLine takes a position relative to the window, so the window's screen position is
    // subtracted. A label ending at 350 with 12 spacing puts the controls at 362 rather than at
    // column 320.
    const float end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetStyle().ItemSpacing.x;
    ImGui::SameLine(std::max(x, end));
}

// Every control writes straight into s; nothing reaches the game's settings until
// save_bmr_config_all runs after the window has closed.
void page_video(Window& w, BmrLauncherState& s) {
    const float f = w.f, x = 320.0f * f;
    const ImVec2 two(110.0f * f, 32.0f * f);
    push_font(w.fonts.heading);
    // The literal is split after the accented letter because a hex escape takes in all hex digits
    // that follow, and the f of the next part would be read as one.
    ImGui::TextColored(k_heading,
                       "Ajustes de Renderizado y Gr\xC3\xA1"
                       "ficos (4K Remaster)");
    pop_font(w.fonts.heading);
    ImGui::Dummy(ImVec2(0.0f, 8.0f * f));

    label_at("Pantalla Completa (Fullscreen):", x);
    // The part after ## is not shown; it only goes into the button's ID.
    if (hl_button("Ventana##fs_off", two, !s.fullscreen)) s.fullscreen = false;
    same_line_if_fits(fitted("Completa", two).x, ImGui::GetStyle().ItemSpacing.x, x);
    if (hl_button("Completa##fs_on", two, s.fullscreen)) s.fullscreen = true;

    label_at("VSync (Sincronizaci\xC3\xB3n vertical):", x);
    // Both labels are chosen before either button is drawn, so a click on the first cannot change
    // the wording of the second within the frame. The longer wording is on the option not in force
    // for Off, and on the one in force for On.
    const char* const off = s.vsync ? "Off##vs_off" : "Off (Baja latencia)##vs_off";
    const char* const on = s.vsync ? "On (60 Hz)##vs_on" : "On##vs_on";
    if (hl_button(off, two, !s.vsync)) s.vsync = false;
    same_line_if_fits(fitted(on, two).x, ImGui::GetStyle().ItemSpacing.x, x);
    if (hl_button(on, two, s.vsync)) s.vsync = true;

    label_at("Resoluci\xC3\xB3n Interna de Renderizado:", x);
    // Short enough that the row fits beside its label in the windowed launcher.
    static const char* const k_res[] = {"4K UHD (2.0x)", "1440p QHD (1.5x)", "1080p Nativo"};
    // One width for the three, the widest label's, so the row reads as one choice.
    ImVec2 res(170.0f * f, 32.0f * f);
    // Each pass can only widen res.x, so after the loop it is the widest label's width or 170F,
    // whichever is larger.
    for (const char* label : k_res) res.x = std::max(res.x, fitted(label, res).x);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) same_line_if_fits(fitted(k_res[i], res).x, 8.0f * f, x);
        if (hl_button(k_res[i], res, s.resolution == i)) s.resolution = i;
    }
    // The run holds whole scales: say which one this choice becomes.
    if (s.resolution == BMR_RES_1440P)
        ImGui::TextColored(k_note, "Se aplica como %dx (la partida usa escalas enteras).",
                           bmr_resolution_scale(s.resolution));
    else if (bmr_chosen_scale(s) > 2)
        ImGui::TextColored(k_note, "La partida usa %dx.", bmr_chosen_scale(s));

    ImGui::Dummy(ImVec2(0.0f, 8.0f * f));
    label_at("PGXP Subpixel Precision:", x);
    // A single toggle: the label names the present state and a click reverses it.
    if (hl_button(
            s.pgxp ? "ACTIVADO (Sin temblor de pol\xC3\xADgonos)" : "DESACTIVADO (Pol\xC3\xADgonos originales PS1)",
            ImVec2(280.0f * f, 32.0f * f), s.pgxp))
        s.pgxp = !s.pgxp;
    ImGui::TextColored(k_note,
                       "PGXP elimina el temblor de pol\xC3\xADgonos en soldados, torretas y jefes como el Tanque REX.");

    ImGui::Dummy(ImVec2(0.0f, 8.0f * f));
    // Nothing here switches the effects: the text says where they are set.
    label_at("Efectos Remaster (Post-Processing):", x);
    ImGui::PushStyleColor(ImGuiCol_Button, k_dark_button);
    // The click result is not used; the button shape only keeps this row in line with the others.
    fit_button("Los fija game.toml: [video] antialiasing_mode, bloom", ImVec2(380.0f * f, 32.0f * f));
    ImGui::PopStyleColor();

}

// Shows the pad and the key assignments as they stand; the dead zone is the one value this page
// changes.
void page_controls(Window& w, BmrLauncherState& s, float p) {
    const float f = w.f, x = 240.0f * f;
    push_font(w.fonts.heading);
    ImGui::TextColored(k_heading, "Mapeo de Mandos y DualShock (BMR1)");
    pop_font(w.fonts.heading);
    ImGui::Dummy(ImVec2(0.0f, 6.0f * f));

    label_at("Dispositivo Conectado:", x);
    // May stay null even with a pad present, as SDL can fail to name one; the text below then uses
    // a general name.
    const char* pad = nullptr;
    bool any = false;
    int device = -1;  // the pad a run would take: the first game controller
    // Asked afresh each frame, so plugging a pad in or out shows without reopening the page. The
    // loop ends at the first joystick that SDL knows as a game controller; others are skipped.
    for (int i = 0; i < SDL_NumJoysticks() && !any; ++i)
        if (SDL_IsGameController(i)) {
            any = true;
            device = i;
            pad = SDL_GameControllerNameForIndex(i);
        }
    if (any)
        ImGui::TextColored(k_green, "%s [DETECTADO]", pad && pad[0] ? pad : "Mando Compatible");
    else
        ImGui::TextColored(rgb(0.4f, 0.75f, 1.0f), "Teclado y Rat\xC3\xB3n (Mando no conectado)");

    label_at("Modo de Control:", x);
    hl_button("DualShock Anal\xC3\xB3gico (Sticks Activos)", ImVec2(280.0f * f, 30.0f * f), true);

    label_at("Zona Muerta del Stick:", x);
    ImGui::SetNextItemWidth(260.0f * f);
    // Whole percent from 0 to 30, written into s as the slider moves.
    ImGui::SliderInt("##deadzone", &s.deadzone, 0, 30, "%d%%");

    ImGui::Dummy(ImVec2(0.0f, 8.0f * f));
    // Both key columns say what the pad receives: the keyboard one from the
    // keybind store, the pad one from the input.ini map the pad would use.
    static const char* const k_rows[9] = {
        "Mover a Kestrel / Agacharse al detenerse",
        "Disparar (SOCOM / FA-MAS / Stinger)",
        "Golpear (Combo pu\xC3\xB1"
        "etazo / patada)",
        "Agacharse / Arrastrarse",
        "Vista en 1\xC2\xAA Persona (Scope / Stinger)",
        "Men\xC3\xBA de Armas r\xC3\xA1pido",
        "Men\xC3\xBA de Equipo (Raciones, Cigarrillos)",
        "Radio C\xC3\xB3"
        "dec: llamar a Ostrava (140.85)",
        "Pausa / Men\xC3\xBA de Opciones",
    };
    // With no pad found, device is still -1 here, and the column shows what the map for that index
    // holds.
    const PsxButtonMap* map = controller_map_for_device(device);
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders;
    // EndTable may be called only when BeginTable returned true, which it does not when the table
    // is clipped away.
    if (ImGui::BeginTable("BmrControlsTable", 3, flags, ImVec2(p - 50.0f * f, 240.0f * f))) {
        ImGui::TableSetupColumn("Acci\xC3\xB3n en Brightmoor", ImGuiTableColumnFlags_WidthFixed, 260.0f * f);
        ImGui::TableSetupColumn("Teclado (PC)", ImGuiTableColumnFlags_WidthFixed, 200.0f * f);
        ImGui::TableSetupColumn("Mando (Xbox / PlayStation)", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        // The row number is also the index given to bmr_controls_keys and bmr_controls_pad, so the
        // order of k_rows has to match theirs.
        for (int r = 0; r < 9; ++r) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            if (r == 1 || r == 7)
                ImGui::TextColored(k_orange, "%s", k_rows[r]);
            else
                ImGui::TextUnformatted(k_rows[r]);
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(bmr_controls_keys(r).c_str());
            ImGui::TableSetColumnIndex(2);
            ImGui::TextUnformatted(bmr_controls_pad(r, map).c_str());
        }
        ImGui::EndTable();
    }
}

// The volume slider is the only setting here. The coloured lines under it are fixed text and do
// not reflect any state, and the buttons further down only open folders.
void page_audio(Window& w, BmrLauncherState& s) {
    const float f = w.f;
    push_font(w.fonts.heading);
    ImGui::TextColored(k_heading, "Audio HQ, Doblaje Castellano y Texturas HD");
    pop_font(w.fonts.heading);
    ImGui::Dummy(ImVec2(0.0f, 8.0f * f));

    ImGui::TextUnformatted("Volumen Maestro:");
    ImGui::SetNextItemWidth(380.0f * f);
    // Whole percent from 0 to 100, so it cannot raise the level above normal.
    ImGui::SliderInt("##bmr_vol", &s.volume, 0, 100, "%d%%");

    ImGui::Dummy(ImVec2(0.0f, 6.0f * f));
    ImGui::TextColored(k_green,
                       "Audio SPU HQ 48.000 Hz / 24 Canales est\xC3\xA9reo con interpolaci\xC3\xB3n Gaussiana "
                       "nativa.");
    ImGui::TextColored(k_dim_text,
                       "Doblaje castellano integrado: Jes\xC3\xBAs Varela (Kestrel) y Marta Oll\xC3\xA9 "
                       "(Vesna).");
    ImGui::TextColored(k_dim_text, "Turbo Seek CD-ROM: Cargas de salas y ascensores instant\xC3\xA1neas.");

    ImGui::Dummy(ImVec2(0.0f, 12.0f * f));
    push_font(w.fonts.label);
    ImGui::TextColored(rgb(1.0f, 0.463f, 0.0f), "Pack de Texturas y Fondos HD (DuckStation Compatible):");
    pop_font(w.fonts.label);
    const ImVec2 folder(280.0f * f, 34.0f * f);
    static const char k_replacements[] = "mods/texture-packs/SLES-06482/replacements";
    if (fit_button("Abrir Carpeta de Reemplazos HD", folder)) open_folder(w, k_replacements);
    // Measured against the label of the button that comes next, so the pair wraps as a whole
    // button rather than being cut.
    same_line_if_fits(fitted("Abrir Carpeta de Volcados (Dumps)", folder).x, 12.0f * f);
    if (fit_button("Abrir Carpeta de Volcados (Dumps)", folder))
        open_folder(w, "mods/texture-packs/SLES-06482/dumps");
    ImGui::Dummy(ImVec2(0.0f, 6.0f * f));
    // The wizard script is never run from the working folder: its folder opens
    // instead, where the user can look at the script before starting it.
    if (fit_button("Ejecutar Asistente de Texturas (INSTALAR_PACK_TEXTURAS_HD.bat)", ImVec2(480.0f * f, 34.0f * f)))
        open_folder(w, k_replacements);
    ImGui::TextColored(k_note,
                       "Arrastra cualquier .zip con texturas HD al script para instalarlo y activarlo "
                       "autom\xC3\xA1ticamente.");
}

// Positioned from the bottom edge, independent of the page above. At h = 720 and f = 1 the hint
// sits at 615 and the buttons run from 640 to 694, while the page body ends by 608.
void draw_footer(Window& w, BmrLauncherState& s, float h) {
    const float f = w.f;
    ImGui::SetCursorPosY(h - 105.0f * f);
    push_font(w.fonts.small);
    ImGui::TextColored(k_note,
                       "Los ajustes se guardan autom\xC3\xA1ticamente. Puedes pulsar F11 o Alt+Enter en "
                       "cualquier momento.");
    pop_font(w.fonts.small);
    ImGui::SetCursorPosY(h - 80.0f * f);

    // The same test start_or_pick makes, so the label and colour tell beforehand whether a click
    // will play or open the dialog.
    const bool ready = bmr_file_exists(s.shown);
    push_font(w.fonts.heading);
    ImGui::PushStyleColor(ImGuiCol_Text, rgb(1.0f, 1.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f * f);
    ImGui::PushStyleColor(ImGuiCol_Button, ready ? rgb(1.0f, 0.463f, 0.0f) : rgb(0.18f, 0.4f, 0.7f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ready ? rgb(1.0f, 0.58f, 0.15f) : rgb(0.25f, 0.5f, 0.85f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ready ? rgb(0.85f, 0.38f, 0.0f) : rgb(0.12f, 0.3f, 0.6f));
    const bool start = ImGui::Button(ready ? "  INICIAR BRIGHTMOOR  ##start" : "  SELECCIONAR DISCO  ##start",
                                     ImVec2(340.0f * f, 54.0f * f));
    // All pushes are undone before start_or_pick, so the dialog it may open runs with the style
    // and font stacks back in order.
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar();
    pop_font(w.fonts.heading);
    // The events of this frame may already have asked to quit; a click in the same frame must not
    // replace that result.
    if (start && !w.stop) start_or_pick(w, s);

    push_font(w.fonts.label);
    ImGui::PushStyleColor(ImGuiCol_Button, k_dark_button);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(0.18f, 0.25f, 0.4f));
    ImGui::SameLine(0.0f, 16.0f * f);
    if (fit_button("Pantalla Completa (F11)", ImVec2(240.0f * f, 54.0f * f))) toggle_fullscreen(w, s);
    ImGui::SameLine(0.0f, 16.0f * f);
    if (fit_button("Salir (Esc)", ImVec2(130.0f * f, 54.0f * f))) {
        s.result = 1;
        w.stop = true;
    }
    ImGui::PopStyleColor(2);
    pop_font(w.fonts.label);
}

// Lays out the part right of the banner: title, disc status, tabs, the chosen page and the footer.
// The page's height depends on the cursor after the lines above it, so those have to be placed
// first.
void draw_panel(Window& w, BmrLauncherState& s, float b, float width, float h) {
    const float f = w.f;
    // Leaves 36F on the left and 18F on the right. With a width of 1280, a banner of 380 and f =
    // 1, the panel is 846 wide and runs from 416 to 1262.
    const float p = width - b - 54.0f * f;
    ImDrawList* main = ImGui::GetWindowDrawList();
    const float x0 = b + 36.0f * f + p - 110.0f * f;
    const auto stripe = [&](float top0, float top1, float bot0, float bot1, ImU32 colour) {
        const ImVec2 a(x0 + top0, 0.0f), c(x0 + top1, 0.0f), d(x0 + bot1, 60.0f * f), e(x0 + bot0, 60.0f * f);
        main->AddTriangleFilled(a, c, d, colour);
        main->AddTriangleFilled(a, d, e, colour);
    };
    stripe(24.0f * f, 48.0f * f, -12.0f * f, 12.0f * f, 0xe60073ff);
    stripe(60.0f * f, 84.0f * f, 24.0f * f, 48.0f * f, 0xe6008cff);

    ImGui::SetCursorPos(ImVec2(b + 36.0f * f, 0.0f));
    ImGui::BeginChild("RightPanel", ImVec2(p, h), false, ImGuiWindowFlags_NoScrollbar);
    ImGui::Dummy(ImVec2(0.0f, 14.0f * f));
    push_font(w.fonts.title);
    // The built-in font has no em dash.
    const bool dash = ImGui::GetFont()->FindGlyphNoFallback(0x2014) != nullptr;
    ImGui::TextColored(rgb(1.0f, 1.0f, 1.0f),
                       dash ? "BRIGHTMOOR \xE2\x80\x94 VADORODEZE PC EDITION" : "BRIGHTMOOR - VADORODEZE PC EDITION");
    pop_font(w.fonts.title);
    // The top line follows the disc check the disc page shows.
    if (const BmrDiscCheck* disc = shown_disc(w, s)) {
        if (disc->kind == BMR_DISC_GAME)
            ImGui::TextColored(k_green,
                               "Listo: Brightmoor est\xC3\xA1 preparado. Pulsa INICIAR o la tecla Enter para "
                               "comenzar la misi\xC3\xB3n.");
        else
            ImGui::TextColored(rgb(1.0f, 0.65f, 0.15f),
                               "Aviso: %s no es un disco de Brightmoor. Elige el disco del juego con Examinar.",
                               disc->label.c_str());
    } else
        ImGui::TextColored(rgb(1.0f, 0.65f, 0.15f),
                           "Aviso: Selecciona la imagen de disco (.cue/.chd/.bin) pulsando "
                           "Examinar o Iniciar.");
    // Stays visible on every tab until the next folder button is pressed, which clears it.
    if (w.folder_status[0]) ImGui::TextColored(rgb(1.0f, 0.65f, 0.15f), "%s", w.folder_status);

    ImGui::Dummy(ImVec2(0.0f, 10.0f * f));
    static const char* const k_tabs[] = {"Misi\xC3\xB3n (Play)",
                                         "V\xC3\xAD"
                                         "deo y Pantalla",
                                         "Controles", "Audio y Mejoras"};
    push_font(w.fonts.heading);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) same_line_if_fits(fitted(k_tabs[i], ImVec2(0.0f, 36.0f * f)).x, 24.0f * f);
        // Fixed before the button so that a click colours the new tab and draws its underline from
        // the next frame on.
        const bool current = s.tab == i;
        ImGui::PushStyleColor(ImGuiCol_Text, current ? rgb(1.0f, 0.463f, 0.0f) : k_dim_text);
        if (ImGui::Button(k_tabs[i], ImVec2(0.0f, 36.0f * f))) s.tab = i;
        ImGui::PopStyleColor();
        if (current) {
            const ImVec2 a = ImGui::GetItemRectMin(), c = ImGui::GetItemRectMax();
            dl->AddLine(ImVec2(a.x, c.y + 2.0f), ImVec2(c.x, c.y + 2.0f), 0xff0076ff, 3.0f * f);
        }
    }
    pop_font(w.fonts.heading);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float left = ImGui::GetWindowPos().x;
    dl->AddLine(ImVec2(left, at.y - ImGui::GetStyle().ItemSpacing.y + 8.0f * f),
                ImVec2(left + p - 40.0f * f, at.y - ImGui::GetStyle().ItemSpacing.y + 8.0f * f), 0xff503324, 1.5f);
    ImGui::Dummy(ImVec2(0.0f, 18.0f * f));

    // The page scrolls above the footer when the window is too short for it
    // (the windowed launcher), rather than running under the footer.
    const float body_h = std::max(40.0f * f, h - 112.0f * f - ImGui::GetCursorPosY());
    ImGui::BeginChild("PageBody", ImVec2(0.0f, body_h), false, ImGuiWindowFlags_NoBackground);
    switch (s.tab) {
    case 0: page_disc(w, s, p); break;
    case 1: page_video(w, s); break;
    case 2: page_controls(w, s, p); break;
    // Tab 3, and any value outside the four, shows the audio page.
    default: page_audio(w, s); break;
    }
    ImGui::EndChild();
    draw_footer(w, s, h);
    ImGui::EndChild();
}

// One pass of the loop: input, layout, GL drawing, swap. A stop set during the pass does not cut
// it short, so each Begin meets its End and the picture is completed.
void frame(Window& w, BmrLauncherState& s, int index) {
    handle_events(w, s);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    float width = float(w.width), h = float(w.height);
    // ImGui's display size is what its layout and mouse positions use, so it takes precedence over
    // the size kept from window events.
    if (io.DisplaySize.x > 0.0f && io.DisplaySize.y > 0.0f) width = io.DisplaySize.x, h = io.DisplaySize.y;

    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(width, h));
    // Needed only while Begin reads it. Popping right after keeps the zero padding from reaching
    // other windows opened later in the frame.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::Begin("BMRLauncherMain", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar();
    // A hooked run logs the frame's widget texts, for tests to read back; the
    // log ends with this window.
    if (s_frame_hook) ImGui::LogToBuffer();
    const float b = bmr_banner_width(w.f, width);
    draw_banner(w, s, b, h);
    draw_panel(w, s, b, width, h);
    if (s_frame_hook) {
        // Copied before LogFinish empties the buffer, and before End, which would finish the log
        // by itself.
        s_frame_text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
    }
    ImGui::End();

    // ImGui is told not to change the mouse cursor, so it is chosen here: a hand over or while
    // using a widget, or when a page asked for one.
    const bool hand =
        ImGui::IsAnyItemHovered() || ImGui::IsAnyItemActive() || ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand;
    SDL_Cursor* cursor = hand ? w.hand : w.arrow;
    // Set only on a change, and left alone if SDL could not create the cursor.
    if (cursor && SDL_GetCursor() != cursor) SDL_SetCursor(cursor);

    ImGui::Render();
    int dw = 0, dh = 0;
    // Drawable size in pixels, which on a high-DPI display is larger than the window size used for
    // layout; the viewport needs the pixels.
    SDL_GL_GetDrawableSize(w.window, &dw, &dh);
    const auto viewport = gl_proc<PFNGLVIEWPORTPROC>("glViewport");
    const auto clear_color = gl_proc<PFNGLCLEARCOLORPROC>("glClearColor");
    const auto clear = gl_proc<PFNGLCLEARPROC>("glClear");
    if (viewport) viewport(0, 0, dw, dh);
    if (clear_color) clear_color(0.047f, 0.071f, 0.122f, 1.0f);
    if (clear) clear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Called after all drawing but before the swap, while the finished picture is still in the
    // back buffer and can be read.
    if (s_frame_hook) s_frame_hook(s_frame_user, index, dw, dh);
    SDL_GL_SwapWindow(w.window);
}

// Order matters: the texture goes while the GL context is current, the backends before the ImGui
// context they are attached to, and the GL context before its window. SDL itself is left running.
void tear_down(Window& w) {
    if (w.poster.id) {
        const auto del = gl_proc<PFNGLDELETETEXTURESPROC>("glDeleteTextures");
        if (del) del(1, &w.poster.id);
        w.poster.id = 0;
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(w.gl);
    SDL_DestroyWindow(w.window);
    if (w.hand) SDL_FreeCursor(w.hand);
    if (w.arrow) SDL_FreeCursor(w.arrow);
}

// Runs the launcher from start to finish and returns 0 to play, 1 to leave, or 2 when SDL, a
// window or a GL context could not be had. With 2, save_bmr_config_all is not reached, so this
// function writes neither settings nor out_disc.
int run_bmr_modern_launcher(const char* exe_dir, VivovaLauncherCSettings* settings, const char* disc_path,
                            char* out_disc, size_t out_size) {
    if (exe_dir && exe_dir[0]) {
        // Bindings are read before the first frame because the controls page shows them; without a
        // program folder this step is skipped.
        const std::string config_dir = kept_files_dir_of(exe_dir, KeptFiles::Config);
        bmr_read_keybinds(config_dir.c_str());
        bmr_read_pad_binds(config_dir.c_str());
    }
    BmrLauncherState s;
    bmr_launcher_state_init(&s, settings, disc_path);
    if (s_first_tab >= 0 && s_first_tab <= 3) s.tab = s_first_tab;

    // SDL requires this before SDL_Init when the program does not enter through SDL's own main.
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "kelvane: launcher: SDL_Init failed: %s\n", SDL_GetError());
        return 2;
    }
    // These attributes take effect only for windows created afterwards, so they come before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // Used when the desktop mode cannot be read or reports no size.
    int ww = 1920, wh = 1080;
    SDL_DisplayMode mode = {};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) ww = mode.w, wh = mode.h;
    static const char k_title[] = "Brightmoor \xE2\x80\x94 Setup & Configuration Launcher";
    Window w;
    w.window = SDL_CreateWindow(k_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh,
                                SDL_WINDOW_FULLSCREEN | SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    // If fullscreen is refused, a plain 1280 by 720 window is tried before giving up.
    if (!w.window)
        w.window = SDL_CreateWindow(k_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w.window) {
        std::fprintf(stderr, "kelvane: launcher: no window could be created: %s\n", SDL_GetError());
        return 2;
    }
    // Asked from SDL because the window may not have got the requested size; the scale below is
    // based on this height.
    SDL_GetWindowSize(w.window, &w.width, &w.height);
    w.gl = SDL_GL_CreateContext(w.window);
    if (!w.gl) {
        std::fprintf(stderr, "kelvane: launcher: no OpenGL 3.3 context: %s\n", SDL_GetError());
        SDL_DestroyWindow(w.window);
        return 2;
    }
    SDL_GL_MakeCurrent(w.window, w.gl);
    // Waiting for the display's refresh at each swap paces the loop, which has no delay of its
    // own.
    SDL_GL_SetSwapInterval(1);
    w.hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    w.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keyboard navigation is switched on, and cursor changes by the SDL backend are switched off
    // because frame sets the cursor itself.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NoMouseCursorChange;
    // Null keeps ImGui from writing its own layout file.
    io.IniFilename = nullptr;
    // Must precede load_fonts and apply_style, which both size things by it.
    w.f = bmr_ui_scale(w.height);
    load_fonts(w, exe_dir);
    ImGui_ImplSDL2_InitForOpenGL(w.window, w.gl);
    ImGui_ImplOpenGL3_Init("#version 330");
    load_poster(w);
    apply_style(w.f);

    for (int index = 0; !w.stop; ++index) frame(w, s, index);

    tear_down(w);
    // Runs for a quit as well as for a start, so changed options are kept either way. The choices
    // live in s, not in the window, so they outlast tear_down.
    save_bmr_config_all(s, settings, out_disc, out_size);
    return s.result;
}

}  // namespace

// Both values are kept until replaced or reset; a null hook turns off the text log and the
// callback together.
void bmr_launcher_set_frame_hook_for_test(BmrLauncherFrameHook hook, void* user) {
    s_frame_hook = hook;
    s_frame_user = user;
}

// The pointer refers to the stored string, so it holds only until the next hooked frame or a reset
// changes that text.
const char* bmr_launcher_frame_text_for_test(void) { return s_frame_text.c_str(); }

// Takes effect at the next launcher run, after the state has been initialised, and is not used up
// by it.
void bmr_launcher_open_tab_for_test(int tab) { s_first_tab = tab; }

// Puts the values that outlive a run back to their starting state, then resets the launcher hooks
// and the texture code, so one test cannot influence the next.
void bmr_launcher_power_on_reset(void) {
    s_frame_text.clear();
    s_first_tab = -1;
    bmr_launcher_set_frame_hook_for_test(nullptr, nullptr);
    bmr_launcher_set_hooks_for_test(nullptr);
    launcher_texture_power_on_reset();
}

// Adapter to the C interface: the first argument and the game info are ignored, and the rest are
// handed on in a different order, with the program folder ahead of the settings.
extern "C" int vivova_launcher_run_window(const char*, VivovaLauncherCSettings* settings, VivovaLauncherCGameInfo*,
                                          const char* exe_dir, const char* disc_path, char* result,
                                          size_t result_size) {
    return run_bmr_modern_launcher(exe_dir, settings, disc_path, result, result_size);
}

// The platform layer's flag has the opposite sense: a non-zero preserve becomes false for quitting
// SDL.
extern "C" void vivova_launcher_set_preserve_sdl(int preserve) { launcher_platform_set_quit_sdl(!preserve); }
