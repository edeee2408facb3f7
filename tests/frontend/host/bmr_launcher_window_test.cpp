// The game launcher window on a private X server, driven by SDL events pushed
// between frames: what each key and event ends with, what is saved, the start
// button's colour where the scale puts it, the poster and the fullscreen
// toggles. Each run is a child process in a fresh working folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <GL/glcorearb.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frontend/bmr_launcher.h"
#include "frontend/host/bmr_launcher_window.h"
#include "frontend/launcher_host.h"
#include "runtime/host/png_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/x_child.h"

namespace fs = std::filesystem;

namespace {

using kelvane_test::slurp;

// Runs the launcher's real window loop in a child process and steers it from a hook that is called
// on each frame. The fixture's run() installs the save file names, the fake dialogs and the hook,
// then calls the window function and hands its return code, settings and disc path to the test's
// check. Script steps run at their frame number; they read pixels, logged text or ImGui draw data
// and push SDL events that the window handles afterwards. The verdict comes back as a string,
// where "ok" is a pass and other text says what went wrong. A test must set its tab, folders and
// files before it calls run().
void push_key(SDL_Scancode sc, Uint16 mod = KMOD_NONE) {
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

void push_quit() {
    SDL_Event e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

struct Rgb {
    int r, g, b;
};

// The back buffer's pixel (x, y) from the top left.
Rgb pixel(int x, int y, int height) {
    // Starts as black, so a read that delivers nothing cannot match one of the bright colours the
    // tests expect.
    uint8_t rgba[4] = {};
    const auto read = reinterpret_cast<PFNGLREADPIXELSPROC>(SDL_GL_GetProcAddress("glReadPixels"));
    // OpenGL counts rows from the bottom, so y is turned over: in a 720-line drawable, y 100 is
    // row 619. The window's context must be current, as it is inside the frame hook.
    read(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// Compares each channel on its own, so with the default tolerance 252 still passes for 255 but 251
// does not.
bool near(Rgb a, Rgb b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string text(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// A run's script: actions at given frames, and what they saw.
struct Script {
    // Pairs of frame number and action. The action gets the drawable's width and height, and a
    // frame may have more than one step.
    std::vector<std::pair<int, std::function<void(int, int)>>> steps;
    // Stays empty while the steps are content. Any text left here turns an "ok" verdict of run()
    // into a failure.
    std::string seen;
    // How many frames have been drawn so far, which lets a check tell whether the window stayed
    // open after an event.
    int frames = 0;
};

void frame_hook(void* user, int frame, int w, int h) {
    Script& s = *static_cast<Script*>(user);
    s.frames = frame + 1;
    for (auto& step : s.steps)
        if (step.first == frame) step.second(w, h);
    // The window sees a quit from frame 401 on, so a run that missed its own Escape can still
    // return the quit code. Tests that care also look at the frame count.
    if (frame > 400) push_quit();  // never hang a test
}

// What the fake file dialog was asked and what it answers. A fresh one is used for each run, so
// the call count starts at zero.
struct Browse {
    int calls = 0;
    // The path the launcher offered as the dialog's starting point; a null pointer is recorded as
    // an empty string.
    std::string start;
    std::string answer;  // empty: cancel
    bool closed_with_return = false;  // the window sees the dialog's Enter after it
};
// The dialog hook has no user pointer, so the current run's Browse is reached through this global.
// run() sets it in the child before the window opens.
Browse* s_browse = nullptr;

// Returns 1 with the chosen path in out, or 0 for a cancel. A path longer than the buffer is cut,
// but always terminated.
int fake_browse(const char* start, char* out, size_t size) {
    ++s_browse->calls;
    s_browse->start = start ? start : "";
    // Pushed before the return, so the key press is already waiting in the queue when the launcher
    // next reads its events.
    if (s_browse->closed_with_return) push_key(SDL_SCANCODE_RETURN);
    if (s_browse->answer.empty()) return 0;
    std::snprintf(out, size, "%s", s_browse->answer.c_str());
    return 1;
}
// Fills the second hook, answering 1 without opening anything.
int no_folder(const char*, char*, size_t) { return 1; }

// The start button's left part (clear of its label) for a drawable of w x h.
void start_button_probe(int w, int h, int* x, int* y) {
    // Every distance is in units of the scale F. At F 1 in a drawable 720 high, the point lies 48
    // pixels right of the banner and at y 720 - 80 + 27 = 667.
    const float f = bmr_ui_scale(h);
    const float b = bmr_banner_width(f, float(w));
    *x = int(b + 36.0f * f + 12.0f);
    *y = int(float(h) - 80.0f * f + 27.0f * f);
}

// The start button's colour when a disc is ready to start.
const Rgb k_start_orange = {255, 118, 0};
// The start button's colour when no disc was found and pressing it would open the file dialog.
const Rgb k_choose_blue = {46, 102, 178};

// Each test gets its own scratch folder. run() may be called more than once in a test; files left
// in the folder stay there for the next run, so loops over cases remove what must not carry over.
class BmrLauncherWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
    }

    // Runs the window in a child in `dir`; `check` looks at the outcome there.
    void run(Script& script, Browse& browse, const char* configured,
             const std::function<std::string(int code, const VivovaLauncherCSettings&, const char* out)>& check) {
        kelvane_test::expect_x_child_ok(kelvane_test::in_x_child([&] {
            // The save files below have relative names, so they land in the scratch folder. The
            // change of folder happens in the child and leaves the test process where it was.
            fs::current_path(dir);
            bmr_launcher_set_save_files_for_test("config.ini", "game.toml");
            s_browse = &browse;
            const BmrLauncherHooks hooks = {fake_browse, no_folder};
            bmr_launcher_set_hooks_for_test(&hooks);
            bmr_launcher_set_frame_hook_for_test(frame_hook, &script);
            VivovaLauncherCSettings r{};
            // The volume, window scale and aspect are out of range on purpose, so that a test can
            // see them replaced: 250 becomes 100, 0 becomes 3 and -1 becomes 1.
            r.Volume = 250;
            r.WindowScale = 0;
            r.DisplayAspect = -1;
            r.VSync = 1;
            r.Fullscreen = 1;
            // A marker that lets the checks see whether the window wrote a disc path.
            char out[1024] = "untouched";
            // The default of -1 leaves the launcher on the tab it opens by itself.
            if (tab >= 0) bmr_launcher_open_tab_for_test(tab);
            const std::string exe = program_dir.empty() ? std::string() : program_dir.string();
            // Returns 0 to start the game, 1 when the user quit and 2 when no window could be
            // made.
            const int code = vivova_launcher_run_window("ignored", &r, nullptr, exe.empty() ? nullptr : exe.c_str(),
                                                        configured, out, sizeof out);
            // A machine without OpenGL cannot run these tests, so this case ends before the check,
            // which would only see unchanged settings.
            if (code == 2) return std::string("skip: no launcher window");
            std::string result = check(code, r, out);
            // The check runs first and its own complaint wins. What the steps saw counts only
            // after an "ok", so a check may clear script.seen to accept it.
            if (!script.seen.empty() && result == "ok") result = script.seen;
            return result;
        }));
    }
    kelvane_test::ScratchDir scratch{"kv_bmrw_"};
    fs::path dir;
    fs::path program_dir;  // the folder handed over as the program's
    // Index of the tab to open: 1 is the video tab and 2 the controls tab.
    int tab = -1;
};

// The frame's text from `from` on, as the window logged it.
std::string frame_text() { return bmr_launcher_frame_text_for_test(); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// At the third frame: the frame's text into `seen`, then Escape.
void look_then_escape(Script& script, std::string& seen) {
    // The caller's string is held by reference and filled during the run, so it must outlive
    // run(). The text is copied before Escape is pushed, while the window is still open.
    script.steps.push_back({3, [&seen](int, int) {
                                seen = frame_text();
                                push_key(SDL_SCANCODE_ESCAPE);
                            }});
}

TEST_F(BmrLauncherWindow, TheControlsTabShowsTheKeysKeybindsIniBinds) {
    // The launcher reads keybinds.ini from the folder given as the program's, so that must be the
    // folder the file is written to.
    program_dir = dir;
    // K is bound to both square and down, so it has to show up in the shooting row and in the
    // movement row.
    std::ofstream(dir / "keybinds.ini") << "[player1]\nsquare = K, Space\ncircle = L\ncross = X\ntriangle = A\n"
                                           "r1 = W\nl1 = Q\nselect = Right Shift\nstart = Return\nup = I\n"
                                           "down = K\nleft = J\nright = O\n";
    tab = 2;
    Script script;
    std::string seen;
    look_then_escape(script, seen);
    Browse browse;
    // The literals in the table are split after some escapes because a hex escape takes in every
    // hex digit that follows: without the break, the e of "etazo" would become part of \xB1.
    run(script, browse, nullptr, [&](int, const VivovaLauncherCSettings&, const char*) {
        // Each row's action, then its keys from the file.
        const char* const rows[][2] = {
            {"Mover a Kestrel / Agacharse al detenerse", "I J K O"},
            {"Disparar (SOCOM / FA-MAS / Stinger)", "K  /  Space"},
            {"Golpear (Combo pu\xC3\xB1" "etazo / patada)", "L"},
            {"Agacharse / Arrastrarse", "X"},
            {"Vista en 1\xC2\xAA Persona (Scope / Stinger)", "A"},
            {"Men\xC3\xBA de Armas r\xC3\xA1pido", "W"},
            {"Men\xC3\xBA de Equipo (Raciones, Cigarrillos)", "Q"},
            {"Radio C\xC3\xB3" "dec: llamar a Ostrava (140.85)", "Right Shift"},
            {"Pausa / Men\xC3\xBA de Opciones", "Return"},
        };
        // The search goes on from the last match, so the rows must also appear in this order.
        size_t at = 0;
        for (const auto& row : rows) {
            at = seen.find(row[0], at);
            if (at == std::string::npos) return std::string("no row ") + row[0] + " in:\n" + seen;
            at += std::strlen(row[0]);
            const size_t end = seen.find('\n', at);
            // Cut at the line's end, so that a key shown in a later row cannot satisfy this one.
            const std::string rest = seen.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!has(rest, row[1])) return std::string("row ") + row[0] + " shows '" + rest + "'";
        }
        if (has(seen, "Espacio") || has(seen, "Tab  /  Retroceso")) return "old keys shown:\n" + seen;
        return std::string("ok");
    });
}

// Each table row's action, then the text that must follow it on its line.
std::string rows_show(const std::string& seen, const char* const (*rows)[2], size_t count) {
    // Returns "ok" or a text about the first row that fails. The position only moves forward, so
    // the rows must be listed in the order in which the tab shows them.
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        at = seen.find(rows[i][0], at);
        if (at == std::string::npos) return std::string("no row ") + rows[i][0] + " in:\n" + seen;
        at += std::strlen(rows[i][0]);
        const size_t end = seen.find('\n', at);
        // On the last line there is no newline to find, and the rest of the text is taken.
        const std::string rest = seen.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!has(rest, rows[i][1])) return std::string("row ") + rows[i][0] + " shows '" + rest + "'";
    }
    return "ok";
}

TEST_F(BmrLauncherWindow, TheControlsTabShowsThePadButtonsInputIniBinds) {
    struct Case {
        const char* name;
        const char* ini;  // null: no input.ini
        const char* rows[9][2];
    };
    // The edited file covers the special forms: two buttons on one action (cross) are joined by a
    // comma, and the left stick is moved to the right one. Only "up" of the directions is rebound,
    // so the movement row names up and down separately, with down still at its default.
    const Case cases[] = {
        {"edited",
         "[controller]\nenabled = true\n\n[mapping]\nsquare = b\ncircle = x\ncross = a, rightshoulder\n"
         "triangle = y\nr1 = righttrigger\nl1 = lefttrigger\nselect = guide\nstart = back\n"
         "ls_up = righty-\nls_down = righty+\nls_left = rightx-\nls_right = rightx+\nup = y\n",
         {{"Mover a Kestrel / Agacharse al detenerse",
           "Stick Derecho / Arriba: Bot\xC3\xB3n Y (Xbox) / Tri\xC3\xA1ngulo (PS); Abajo: Cruceta Abajo"},
          {"Disparar (SOCOM / FA-MAS / Stinger)", "Bot\xC3\xB3n B (Xbox) / C\xC3\xADrculo (PS)"},
          {"Golpear (Combo pu\xC3\xB1" "etazo / patada)", "Bot\xC3\xB3n X (Xbox) / Cuadrado (PS)"},
          {"Agacharse / Arrastrarse", "Bot\xC3\xB3n A (Xbox) / Cruz (PS), Gatillo RB / R1"},
          {"Vista en 1\xC2\xAA Persona (Scope / Stinger)", "Bot\xC3\xB3n Y (Xbox) / Tri\xC3\xA1ngulo (PS)"},
          {"Men\xC3\xBA de Armas r\xC3\xA1pido", "Gatillo RT / R2"},
          {"Men\xC3\xBA de Equipo (Raciones, Cigarrillos)", "Gatillo LT / L2"},
          {"Radio C\xC3\xB3" "dec: llamar a Ostrava (140.85)", "Bot\xC3\xB3n Gu\xC3\xAD" "a / PS"},
          {"Pausa / Men\xC3\xBA de Opciones", "Bot\xC3\xB3n View / Back / Select"}}},
        {"switched off", "[controller]\nenabled = false\n",
         {{"Mover a Kestrel / Agacharse al detenerse", "Sin asignar"},
          {"Disparar (SOCOM / FA-MAS / Stinger)", "Sin asignar"},
          {"Golpear (Combo pu\xC3\xB1" "etazo / patada)", "Sin asignar"},
          {"Agacharse / Arrastrarse", "Sin asignar"},
          {"Vista en 1\xC2\xAA Persona (Scope / Stinger)", "Sin asignar"},
          {"Men\xC3\xBA de Armas r\xC3\xA1pido", "Sin asignar"},
          {"Men\xC3\xBA de Equipo (Raciones, Cigarrillos)", "Sin asignar"},
          {"Radio C\xC3\xB3" "dec: llamar a Ostrava (140.85)", "Sin asignar"},
          {"Pausa / Men\xC3\xBA de Opciones", "Sin asignar"}}},
        {"no file: the defaults", nullptr,
         {{"Mover a Kestrel / Agacharse al detenerse", "Stick Izquierdo / Cruceta (D-Pad)"},
          {"Disparar (SOCOM / FA-MAS / Stinger)", "Bot\xC3\xB3n X (Xbox) / Cuadrado (PS)"},
          {"Golpear (Combo pu\xC3\xB1" "etazo / patada)", "Bot\xC3\xB3n B (Xbox) / C\xC3\xADrculo (PS)"},
          {"Agacharse / Arrastrarse", "Bot\xC3\xB3n A (Xbox) / Cruz (PS)"},
          {"Vista en 1\xC2\xAA Persona (Scope / Stinger)", "Bot\xC3\xB3n Y (Xbox) / Tri\xC3\xA1ngulo (PS)"},
          {"Men\xC3\xBA de Armas r\xC3\xA1pido", "Gatillo RB / R1"},
          {"Men\xC3\xBA de Equipo (Raciones, Cigarrillos)", "Gatillo LB / L1"},
          {"Radio C\xC3\xB3" "dec: llamar a Ostrava (140.85)", "Bot\xC3\xB3n View / Back / Select"},
          {"Pausa / Men\xC3\xBA de Opciones", "Bot\xC3\xB3n Start / Menu"}}},
    };
    program_dir = dir;
    tab = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's file must be gone, or the case without a file would read it.
        // Removing a file that does not exist is no error.
        fs::remove(dir / "input.ini");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the launcher reads it.
        if (c.ini) std::ofstream(dir / "input.ini") << c.ini;
        Script script;
        std::string seen;
        look_then_escape(script, seen);
        Browse browse;
        run(script, browse, nullptr, [&](int, const VivovaLauncherCSettings&, const char*) {
            const std::string rows = rows_show(seen, c.rows, 9);
            if (rows != "ok") return rows;
            // Showing the table writes no input.ini of its own.
            if (!c.ini && fs::exists(dir / "input.ini")) return std::string("input.ini was written");
            return std::string("ok");
        });
    }
}

// A child window of this frame whose name holds `part`.
ImGuiWindow* frame_window(const char* part) {
    // ImGui keeps windows of earlier frames in this list, so only active ones count. A child
    // window's full name also holds its parent's name, hence the search for a part. Returns null
    // if there is none.
    for (ImGuiWindow* win : GImGui->Windows)
        if (win->Active && std::strstr(win->Name, part)) return win;
    return nullptr;
}

// The loaded font of `file` at `size` pixels, or null.
ImFont* loaded_font(const char* file, float size) {
    // The size is compared with a small tolerance because it is a product with the scale F. Fonts
    // without config data are passed over.
    for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
        if (font->ConfigData && std::strstr(font->ConfigData->Name, file) && std::fabs(font->FontSize - size) < 0.01f)
            return font;
    return nullptr;
}

TEST_F(BmrLauncherWindow, TheTitleIsDrawnInLatoBoldAndTheCreditLineFitsTheBanner) {
    // The fonts as the build links them beside the programs.
    fs::create_directory_symlink(fs::path(KELVANE_TOOL_DIR) / "assets", dir / "assets");
    Script script;
    script.steps.push_back({2, [&](int w, int h) {
                                const float f = bmr_ui_scale(h);
                                // The title is 38F pixels high, so the font must have been loaded
                                // at that size for the current scale.
                                ImFont* title = loaded_font("LatoLatin-Bold.ttf", 38.0f * f);
                                if (!title) {
                                    script.seen = "no Lato Bold at 38F";
                                } else {
                                    // The title's first glyph, by where it sits in the atlas.
                                    const ImFontGlyph* g = title->FindGlyphNoFallback('B');
                                    ImGuiWindow* panel = frame_window("RightPanel");
                                    bool drawn = false;
                                    // A missing panel gives an empty list, so drawn stays false.
                                    // The texture coordinates can be compared exactly, since a
                                    // glyph's corner vertex takes U0 and V0 straight from the
                                    // atlas.
                                    for (const ImDrawVert& v : panel ? panel->DrawList->VtxBuffer : ImVector<ImDrawVert>())
                                        drawn = drawn || (g && v.uv.x == g->U0 && v.uv.y == g->V0);
                                    if (!drawn) script.seen = "the title is not drawn in Lato Bold";
                                }
                                // The credit line: the banner's orange vertices.
                                ImGuiWindow* banner = frame_window("LeftBanner");
                                // The bounds start the wrong way round, so x1 < x0 afterwards
                                // means that no orange vertex was found.
                                float x0 = 1e9f, x1 = -1e9f;
                                // ImGui packs colours with red in the lowest byte: 0xff0076ff is
                                // red 255, green 118, blue 0, the same orange as the start button.
                                for (const ImDrawVert& v : banner ? banner->DrawList->VtxBuffer : ImVector<ImDrawVert>())
                                    if (v.col == 0xff0076ffu) x0 = std::min(x0, v.pos.x), x1 = std::max(x1, v.pos.x);
                                const float b = bmr_banner_width(f, float(w));
                                char line[160];
                                std::snprintf(line, sizeof line, "credit line %.1f..%.1f in a banner of %.1f (F %.3f)",
                                              x0, x1, b, f);
                                // Two limits hold: the text ends at least 28F before the banner's
                                // edge, and its width at F 1 is at most 380 - 56 = 324, which
                                // leaves 28 on both sides of a 380-wide banner.
                                if (x1 < x0) script.seen += "; no credit line";
                                // Its right margin as wide as its left one, also in the narrowest banner (380F).
                                else if (x1 > b - 28.0f * f || (x1 - x0) / f > 380.0f - 56.0f)
                                    script.seen += std::string("; ") + line;
                                push_key(SDL_SCANCODE_ESCAPE);
                            }});
    Browse browse;
    run(script, browse, nullptr, [&](int code, const VivovaLauncherCSettings&, const char*) {
        return code == 1 ? std::string("ok") : "code " + std::to_string(code);
    });
}

// An image with this SYSTEM.CNF (none: a file with no file system).
std::string disc_line_for(const fs::path& image, const char* cnf) {
    if (cnf) {
        // The text is passed as a pointer range without its terminating zero, so SYSTEM.CNF holds
        // just the given line.
        kelvane_test::write_cooked_image(image.string(),
                                         kelvane_test::build_iso_sectors({{"SYSTEM.CNF", {cnf, cnf + std::strlen(cnf)}}},
                                                                         "HOMEBREW_VOL", 8));
    } else {
        // 40000 bytes reach past sector 16 (bytes 32768 to 34815), where an ISO 9660 volume
        // descriptor would be. The reader finds data there, but no descriptor.
        std::ofstream(image) << std::string(40000, 'x');
    }
    return image.string();
}

TEST_F(BmrLauncherWindow, OnlyTheGamesDiscIsVerified) {
    struct Case {
        const char* cnf;
        const char* want;
        bool green;
    };
    // The name comes from the boot line when that holds a serial: SLES_064.82 is shown as
    // SLES-06482. HELLO.EXE has none, so the volume name appears. For the image without a file
    // system only the text after the name is checked.
    const Case cases[] = {
        {"BOOT = cdrom:\\SLES_064.82;1\r\n", "[OK] Disco verificado: SLES-06482", true},
        {"BOOT = cdrom:\\SLUS_012.34;1\r\n", "SLUS-01234: no es un disco de Brightmoor", false},
        {"BOOT = cdrom:\\HELLO.EXE;1\r\n", "HOMEBREW_VOL: no es un disco de Brightmoor", false},
        {nullptr, ": no es un disco de Brightmoor", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each case its own image, d0.iso to d3.iso.
        const std::string image = disc_line_for(dir / ("d" + std::to_string(n++) + ".iso"), c.cnf);
        Script script;
        std::string seen;
        look_then_escape(script, seen);
        Browse browse;
        run(script, browse, image.c_str(), [&](int, const VivovaLauncherCSettings&, const char*) {
            if (!has(seen, c.want)) return std::string("no '") + c.want + "' in:\n" + seen;
            // The serial alone is not enough: a refused disc may be named, but must not carry the
            // mark of a verified one.
            if (!c.green && has(seen, "[OK]")) return "verified:\n" + seen;
            // The top line says the same as the disc line.
            if (has(seen, "Listo:") != c.green) return "the top line does not follow the check:\n" + seen;
            if (!c.green && !has(seen, "no es un disco de Brightmoor. Elige el disco del juego con Examinar."))
                return "no warning on the top line:\n" + seen;
            return std::string("ok");
        });
    }
}

// No program folder is handed over here, so there is no file to read and the built-in keys must be
// listed.
TEST_F(BmrLauncherWindow, TheControlsTabShowsTheDefaultKeysWithoutAFile) {
    tab = 2;
    Script script;
    std::string seen;
    look_then_escape(script, seen);
    Browse browse;
    run(script, browse, nullptr, [&](int, const VivovaLauncherCSettings&, const char*) {
        for (const char* keys : {"Flechas", "Right Shift", "Return"})
            if (!has(seen, keys)) return std::string("no ") + keys + " in:\n" + seen;
        if (has(seen, "Espacio")) return "old keys shown:\n" + seen;
        return std::string("ok");
    });
}

TEST_F(BmrLauncherWindow, EscapeQuitsAndStillSavesWithTheDiscChooserShown) {
    Script script;
    // With no disc in the fresh folder the button must be blue. Its colour is read before Escape
    // is pushed, as the window may be gone by the next step.
    script.steps.push_back({2, [&](int w, int h) {
                                int x = 0, y = 0;
                                start_button_probe(w, h, &x, &y);
                                const Rgb c = pixel(x, y, h);
                                if (!near(c, k_choose_blue)) script.seen = "start button " + text(c);
                                push_key(SDL_SCANCODE_ESCAPE);
                            }});
    Browse browse;
    run(script, browse, nullptr, [&](int code, const VivovaLauncherCSettings& r, const char* out) {
        if (code != 1) return "code " + std::to_string(code);
        if (browse.calls != 0) return std::string("the dialog opened");
        const std::string ini = slurp("config.ini");
        // The position must be 0, so these lines have to open the file. The empty Disc key shows
        // that no path was made up.
        if (ini.find("[General]\nSkipLauncher = 0\nDisc = \n") != 0) return "config.ini: " + ini;
        if (ini.find("Volume = 100\n") == std::string::npos) return "volume: " + ini;
        // Quitting writes the corrected values back to the caller's record as well as to the file.
        // VSync and Fullscreen were valid and stay at 1.
        if (r.WindowScale != 3 || r.Volume != 100 || r.DisplayAspect != 1 || r.VSync != 1 || r.Fullscreen != 1)
            return std::string("record not written");
        // No game was started, so the caller's path buffer must be left as it was.
        if (std::string(out) != "untouched") return std::string("out_disc: ") + out;
        return std::string("ok");
    });
}

TEST_F(BmrLauncherWindow, ReturnWithAnExistingDiscStartsWithItsFullPath) {
    fs::create_directories(dir / "disc");
    // No disc is configured in this run, so the launcher has to find this one in the disc folder
    // by itself. The content is just "FILE": starting asks only that the file exists.
    std::ofstream(dir / "disc" / "Brightmoor (Spain) (Disc 1).cue") << "FILE";
    Script script;
    script.steps.push_back({2, [&](int w, int h) {
                                int x = 0, y = 0;
                                start_button_probe(w, h, &x, &y);
                                const Rgb c = pixel(x, y, h);
                                if (!near(c, k_start_orange)) script.seen = "start button " + text(c);
                                push_key(SDL_SCANCODE_RETURN);
                            }});
    Browse browse;
    run(script, browse, nullptr, [&](int code, const VivovaLauncherCSettings&, const char* out) {
        // The path must be absolute, both in the buffer and in the saved Disc key, though the
        // launcher works in the folder above it.
        const std::string want = (dir / "disc" / "Brightmoor (Spain) (Disc 1).cue").string();
        if (code != 0) return "code " + std::to_string(code);
        if (std::string(out) != want) return std::string("out_disc: ") + out;
        if (browse.calls != 0) return std::string("the dialog opened");
        if (slurp("config.ini").find("Disc = " + want + "\n") == std::string::npos) return std::string("Disc key");
        return std::string("ok");
    });
}

// The Enter that closed the file dialog reaches the window (SDL reports a key
// still held at focus return as pressed): it neither opens the dialog again
// nor starts the game.
TEST_F(BmrLauncherWindow, TheEnterThatClosedTheDialogNeverReachesTheLauncher) {
    // The empty answer is a cancel, the other one picks an existing disc by a relative name.
    for (const char* answer : {"", "picked.cue"}) {
        SCOPED_TRACE(answer);
        std::ofstream(dir / "picked.cue") << "FILE \"x.bin\" BINARY\n";
        Script script;
        // The configured disc does not exist, so this Enter opens the dialog. The fake dialog then
        // pushes the second Enter, which must have no effect; if it got through after a cancel,
        // the call count would be 2.
        script.steps.push_back({1, [](int, int) { push_key(SDL_SCANCODE_RETURN); }});
        script.steps.push_back({6, [](int, int) { push_key(SDL_SCANCODE_ESCAPE); }});
        Browse browse;
        browse.answer = answer;
        browse.closed_with_return = true;
        run(script, browse, "gone/none.cue", [&](int code, const VivovaLauncherCSettings&, const char*) {
            if (browse.calls != 1) return "dialog calls " + std::to_string(browse.calls);
            // A picked disc starts (Enter asked for it); a cancel leaves the window to Escape.
            if (answer[0] && code != 0) return "picked, code " + std::to_string(code);
            // Escape comes at frame 6, so a window that waited for it has drawn at least 7 frames.
            // The upper limit tells this from the forced quit after frame 400.
            if (!answer[0] && (code != 1 || script.frames < 7 || script.frames > 100))
                return "cancelled, code " + std::to_string(code) + " at frame " + std::to_string(script.frames);
            return std::string("ok");
        });
    }
}

TEST_F(BmrLauncherWindow, ReturnWithoutADiscAsksTheDialogAndACancelKeepsTheWindow) {
    Script script;
    // The keypad's Enter must act like the main one.
    script.steps.push_back({1, [](int, int) { push_key(SDL_SCANCODE_KP_ENTER); }});
    script.steps.push_back({4, [](int, int) { push_key(SDL_SCANCODE_ESCAPE); }});
    Browse browse;
    run(script, browse, "gone/Brightmoor (Disc 2).cue", [&](int code, const VivovaLauncherCSettings&, const char*) {
        if (code != 1) return "code " + std::to_string(code);
        if (browse.calls != 1) return "dialog calls " + std::to_string(browse.calls);
        // The dialog gets the configured path as its starting point even though that file does not
        // exist.
        if (browse.start != "gone/Brightmoor (Disc 2).cue") return "dialog started at " + browse.start;
        // Escape is pushed at frame 4, so fewer than 5 frames mean that the cancel itself ended
        // the run.
        if (script.frames < 5) return std::string("the window closed at the cancel");
        return std::string("ok");
    });
}

TEST_F(BmrLauncherWindow, APickedDiscThatExistsStartsAndAMissingOneDoesNot) {
    std::ofstream(dir / "picked.chd") << "x";
    struct Case {
        std::string answer;
        int want_code;
    };
    // Both answers come back from the dialog as a choice; whether the file exists decides if the
    // game starts.
    const Case cases[] = {{(dir / "picked.chd").string(), 0}, {(dir / "missing.chd").string(), 1}};
    for (const Case& c : cases) {
        Script script;
        script.steps.push_back({1, [](int, int) { push_key(SDL_SCANCODE_RETURN); }});
        // Ends the run with the missing file, whose window stays open. With the existing file the
        // run is over before this frame.
        script.steps.push_back({3, [](int, int) { push_quit(); }});
        Browse browse;
        browse.answer = c.answer;
        run(script, browse, nullptr, [&](int code, const VivovaLauncherCSettings&, const char* out) {
            if (code != c.want_code) return "code " + std::to_string(code) + " for " + c.answer;
            if (c.want_code == 0 && std::string(out) != c.answer) return std::string("out_disc: ") + out;
            return std::string("ok");
        });
    }
}

TEST_F(BmrLauncherWindow, F11AndAltEnterToggleTheWindowBetweenFullscreenAndWindowed) {
    Script script;
    // The fullscreen bit is also part of SDL's desktop fullscreen flag, so testing it covers both
    // kinds.
    const auto flags = [] { return SDL_GetWindowFlags(SDL_GL_GetCurrentWindow()); };
    // run() asks for fullscreen, so the first toggle has to lead to a window. The steps lie two
    // frames apart, so that each switch has taken effect before the next step looks.
    script.steps.push_back({1, [&](int, int) {
                                if (!(flags() & SDL_WINDOW_FULLSCREEN)) script.seen = "not fullscreen at start";
                                push_key(SDL_SCANCODE_F11);
                            }});
    script.steps.push_back({3, [&](int, int h) {
                                int ww = 0, wh = 0;
                                SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &ww, &wh);
                                (void)h;
                                if (flags() & SDL_WINDOW_FULLSCREEN) script.seen = "F11 left it fullscreen";
                                // The same key without Alt would be the start key; the check for
                                // code 1 makes sure that it did not start anything.
                                push_key(SDL_SCANCODE_RETURN, KMOD_LALT);
                                char size[64];
                                std::snprintf(size, sizeof size, "%dx%d", ww, wh);
                                // The size is always added, behind any complaint. A run without
                                // complaints leaves exactly the size, such as "1280x720" at F 1.
                                script.seen += script.seen.empty() ? "" : "; ";
                                script.seen += size;
                            }});
    script.steps.push_back({5, [&](int, int) {
                                if (!(flags() & SDL_WINDOW_FULLSCREEN)) script.seen += "; Alt+Enter stayed windowed";
                                push_key(SDL_SCANCODE_ESCAPE);
                            }});
    Browse browse;
    std::string seen;
    run(script, browse, nullptr, [&](int code, const VivovaLauncherCSettings&, const char*) {
        if (code != 1) return "code " + std::to_string(code);
        // 1280F x 720F with F from the 1024-line screen.
        const float f = bmr_ui_scale(1024);
        char want[64];
        std::snprintf(want, sizeof want, "%dx%d", int(1280.0f * f), int(720.0f * f));
        if (script.seen != want) return script.seen + " (want " + want + ")";
        // The size is what was expected, but text left here would make run() report a failure.
        script.seen.clear();
        return std::string("ok");
    });
}

TEST_F(BmrLauncherWindow, ThePosterFillsTheBannerFromAPngOrThroughSdlFromABmp) {
    struct Case {
        const char* file;
        Rgb colour;
    };
    // Each place gets its own colour, so a poster taken from the wrong file would be noticed.
    const Case cases[] = {{"assets/img/poster.png", {220, 20, 30}}, {"launcher_assets/img/poster.bmp", {20, 200, 40}}};
    for (const Case& c : cases) {
        // Both folders are removed, so the second run cannot find the first one's poster.
        fs::remove_all(dir / "assets");
        fs::remove_all(dir / "launcher_assets");
        const fs::path file = dir / c.file;
        fs::create_directories(file.parent_path());
        std::vector<uint8_t> rgb(size_t(64) * 64 * 3);
        for (size_t i = 0; i < rgb.size(); i += 3)
            rgb[i] = uint8_t(c.colour.r), rgb[i + 1] = uint8_t(c.colour.g), rgb[i + 2] = uint8_t(c.colour.b);
        if (file.extension() == ".png") {
            ASSERT_EQ(png_write_rgb_file(file.c_str(), rgb.data(), 64, 64), 1);
        } else {
            // The surface uses the pixel memory of rgb without copying it, so rgb must live until
            // the surface is freed. A row is 64 * 3 = 192 bytes.
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), 64, 64, 24, 64 * 3, SDL_PIXELFORMAT_RGB24);
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(SDL_SaveBMP(s, file.c_str()), 0);
            SDL_FreeSurface(s);
        }
        Script script;
        script.steps.push_back({2, [&](int, int h) {
                                    // The point (100, 100) lies inside the banner, so it must show
                                    // the poster's colour.
                                    const Rgb got = pixel(100, 100, h);
                                    if (!near(got, c.colour)) script.seen = std::string(c.file) + " " + text(got);
                                    push_key(SDL_SCANCODE_ESCAPE);
                                }});
        Browse browse;
        run(script, browse, nullptr, [&](int code, const VivovaLauncherCSettings&, const char*) {
            return code == 1 ? std::string("ok") : "code " + std::to_string(code);
        });
    }
}

TEST_F(BmrLauncherWindow, NoWindowReturns2AndSavesNothing) {
    // Calls the window function directly, because run() would treat the expected code 2 as a skip.
    kelvane_test::expect_x_child_ok(kelvane_test::in_x_child([&] {
        fs::current_path(dir);
        bmr_launcher_set_save_files_for_test("config.ini", "game.toml");
        // The dummy driver has no OpenGL: both windows fail.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        char out[16] = "untouched";
        VivovaLauncherCSettings r{};
        r.Volume = 40;
        const int code = vivova_launcher_run_window(nullptr, &r, nullptr, nullptr, nullptr, out, sizeof out);
        if (code != 2) return "code " + std::to_string(code);
        // 40 is a valid volume, so a change here could only come from a save or a correction, and
        // neither may happen without a window.
        if (fs::exists("config.ini") || std::string(out) != "untouched" || r.Volume != 40)
            return std::string("something was saved");
        return std::string("ok");
    }));
}

}  // namespace

namespace {

// The video tab: the chosen options are the lit ones (F11 moves the lit
// fullscreen choice with the window), the banner follows the choices and no
// effect is claimed that nothing switches.
TEST_F(BmrLauncherWindow, TheLitOptionsAndTheBannerFollowTheChoices) {
    tab = 1;
    Script script;
    std::string first, second;
    // The text is taken before F11 is pushed, so it shows the state at the start. Three frames
    // later the second step sees the window after the switch.
    script.steps.push_back({2, [&](int, int) {
                                first = frame_text();
                                push_key(SDL_SCANCODE_F11);
                            }});
    script.steps.push_back({5, [&](int, int) {
                                second = frame_text();
                                push_key(SDL_SCANCODE_ESCAPE);
                            }});
    Browse browse;
    run(script, browse, nullptr, [&](int code, const VivovaLauncherCSettings&, const char*) {
        if (code != 1) return "code " + std::to_string(code);
        // Both texts are held by reference, which works because the strings live in the test body.
        // The aspect of -1 from run() has to show as 16:9 in the banner line.
        const struct {
            const std::string& text;
            const char* part;
            bool want;
        } checks[] = {
            {first, "Completa ] (lit)", true},
            {first, "Ventana ] (lit)", false},
            {first, "On (60 Hz) ] (lit)", true},
            {first, "PC Native Edition | 1080p / 16:9 / 60 Hz", true},
            {first, "Activos", false},
            {first, "Los fija game.toml: [video] antialiasing_mode, bloom", true},
            {first, "DESACTIVADO (Pol\xC3\xADgonos originales PS1)", true},
            {second, "Ventana ] (lit)", true},
            {second, "Completa ] (lit)", false},
        };
        std::string wrong;
        // Collects every mismatch rather than stopping at the first, and both texts are added to
        // the message.
        for (const auto& c : checks)
            if (has(c.text, c.part) != c.want) wrong += std::string(c.want ? "no '" : "'") + c.part + "'; ";
        return wrong.empty() ? std::string("ok") : wrong + "\nfirst:\n" + first + "\nsecond:\n" + second;
    });
}

// A preset card is lit only while its choices are in force.
TEST(BmrLauncherState, TheBannerLineAndTheLitPresetFollowTheChoices) {
    BmrLauncherState s{};
    bmr_launcher_state_init(&s, nullptr, nullptr);
    for (int i = 0; i < 4; ++i) {
        bmr_apply_preset(&s, i);
        // After preset i, only card i may be lit, so all 16 pairs are checked and no two presets
        // may share the same choices.
        for (int j = 0; j < 4; ++j) EXPECT_EQ(bmr_preset_in_force(s, j), i == j) << i << " " << j;
    }
    bmr_apply_preset(&s, 0);
    EXPECT_EQ(bmr_banner_line(s), "PC Native Edition | 4K UHD / PGXP / 16:9 / VSync Off");
    // One changed choice is enough to put the card out. VSync on also changes the banner from
    // "VSync Off" to "60 Hz", and with PGXP off that word disappears from the line.
    s.vsync = true;
    EXPECT_FALSE(bmr_preset_in_force(s, 0));
    s.pgxp = false;
    s.aspect = BMR_ASPECT_4_3;
    s.resolution = BMR_RES_1440P;
    EXPECT_EQ(bmr_banner_line(s), "PC Native Edition | 1440p QHD / 4:3 / 60 Hz");
}

}  // namespace
