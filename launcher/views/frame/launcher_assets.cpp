// The files the views draw with: the one lookup of shipped files, the view
// images of a run, the fonts with their merged glyph ranges and the colour
// emoji sprites in the atlas, and the ImGui style made from the theme.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/services/emoji.h"
#include "launcher/views/frame/imgui_compat.h"
#include "launcher/views/frame/views_internal.h"

// Finds shipped files through asset() and turns them into the textures, font atlas and style the
// views draw with. Textures are loaded and freed as one set in g_view_textures. For text,
// views_resolve_font_paths has to fill g_font_paths before views_build_fonts_and_style reads it,
// or the build falls back to ImGui's default font. The build records its scale and clears the
// dirty flag, and views_fonts_due compares against both to tell when another build is needed.
ViewTextures g_view_textures;

ImFont* g_emoji_font = nullptr;
int32_t g_emoji_px = 0;
uint64_t g_emoji_sprite_bytes = 0;
bool g_emoji_atlas_dirty = false;
ViewFontPaths g_font_paths;

namespace {

constexpr uint64_t kSpriteBudget = 8388607;  // 8 MiB less one byte

std::string s_base_override;
bool s_base_overridden = false;
// Display scale of the last build; 0 stands for no build yet, so a real scale then counts as due.
float s_built_scale = 0.0f;
bool s_backend_line_printed = false;

void slashes(std::string& s) {
    for (char& c : s)
        if (c == '\\') c = '/';
}

// SDL_GetBasePath hands over an allocated string, or null on failure, so it is copied and freed
// here. A null gives an empty base, which leaves relative paths to the working directory.
std::string base_folder() {
    if (s_base_overridden) return s_base_override;
    char* base = SDL_GetBasePath();
    std::string s = base ? base : "";
    SDL_free(base);
    return s;
}

LauncherTexture* load_image(LauncherTexture* t, const char* file) {
    *t = {};
    return launcher_texture_load(t, asset((std::string("assets/img/") + file).c_str()).c_str());
}

// The pad picture may come without alpha: anything but a 32-bit TGA header
// (also a short or missing file) is keyed on its top-left colour.
void load_pad(LauncherTexture* t, const char* file) {
    *t = {};
    const std::string path = asset((std::string("assets/img/") + file).c_str());
    unsigned char header[18];
    bool alpha = false;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // Byte 16 of the 18-byte TGA header holds the bits per pixel.
        alpha = std::fread(header, 1, sizeof header, f) == sizeof header && header[16] == 32;
        std::fclose(f);
    }
    if (alpha)
        launcher_texture_load(t, path.c_str());
    else
        launcher_texture_load_colorkey(t, path.c_str(), 24);
}

// A font file that opens and starts like TrueType or OpenType; ImGui stops
// the process on one that does not parse, so nothing else reaches it.
void* read_font(const std::string& path, int* size) {
    if (path.empty()) return nullptr;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    void* data = nullptr;
    // The lower bound covers the tag bytes read below and also rejects the -1 of a failed ftell;
    // the upper bound keeps the size within an int.
    if (n >= 12 && n < (1L << 30)) {
        // The atlas takes this buffer over and releases it with ImGui's own allocator, so it must
        // come from MemAlloc rather than malloc or new.
        data = ImGui::MemAlloc(size_t(n));
        const unsigned char* b = static_cast<const unsigned char*>(data);
        const bool read = std::fread(data, 1, size_t(n), f) == size_t(n);
        const bool tagged = read && ((b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) || !std::memcmp(b, "OTTO", 4) ||
                                     !std::memcmp(b, "true", 4) || !std::memcmp(b, "ttcf", 4));
        if (!tagged) {
            ImGui::MemFree(data);
            data = nullptr;
        }
    }
    std::fclose(f);
    if (data) *size = int(n);
    return data;
}

// Returns null and adds nothing when read_font refuses the file, so a missing merge font only
// costs its glyphs. On success the atlas owns the data and frees it when it is cleared.
ImFont* add_font(const std::string& path, float pixels, ImFontConfig cfg, const ImWchar* ranges) {
    int size = 0;
    void* data = read_font(path, &size);
    if (!data) return nullptr;
    cfg.FontDataOwnedByAtlas = true;
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(data, size, pixels, &cfg, ranges);
}

void render_sprites(int px) {
    g_emoji_px = px;
    g_emoji_sprite_bytes = 0;
    for (EmojiSprite& s : g_emoji_sprites) {
        // The total is tested before a sprite is rendered, so it can end above the budget by one
        // sprite: at exactly 8388607 bytes another is still rendered, at 8388608 the rest are
        // dropped.
        if (g_emoji_sprite_bytes > kSpriteBudget) {
            s.ready = false;
            // Swapping with an empty vector gives the memory back, which clear() would not do.
            std::vector<uint8_t>().swap(s.pixels);
            continue;
        }
        g_emoji_sprite_bytes += emoji_sprite_render(s, px);
    }
}

// Needs a built atlas, because the rectangles have no position before packing. The pixels written
// here are the atlas's own RGBA copy, the same one the OpenGL backend reads when it creates the
// font texture, so the copy has to come before that upload.
void copy_sprites_into_atlas() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    bool any = false;
    for (const EmojiSprite& s : g_emoji_sprites) any = any || (s.ready && s.atlas_rect >= 0);
    if (!any) return;
    unsigned char* pixels = nullptr;
    int aw = 0, ah = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &aw, &ah);
    if (!pixels) return;
    for (const EmojiSprite& s : g_emoji_sprites) {
        if (!s.ready || s.atlas_rect < 0) continue;
        const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(s.atlas_rect);
        if (!r || !r->IsPacked()) continue;
        // Columns and rows are cut to the packed rectangle so that a sprite cannot spill over
        // neighbouring glyphs. The target offset counts 4 bytes per pixel: in an atlas 512 wide,
        // row 1 of a rectangle at X 10, Y 2 starts at (3 * 512 + 10) * 4 = 6184.
        const int cols = s.width < r->Width ? s.width : r->Width;
        for (int row = 0; row < s.height && row < r->Height; ++row)
            std::memcpy(pixels + (size_t(r->Y + row) * size_t(aw) + r->X) * 4,
                        s.pixels.data() + size_t(row) * size_t(s.width) * 4, size_t(cols) * 4);
    }
}

ImVec4 colour(const LauncherTheme& t, int i) {
    return ImVec4(t.colours[i][0], t.colours[i][1], t.colours[i][2], t.colours[i][3]);
}

// Starts from a fresh dark style and replaces the current one whole, so colours not set here keep
// the dark defaults and earlier changes to the style are lost. The theme is read by index: metrics
// 1 to 5 and colours up to 15 have to be filled.
void apply_style(const LauncherTheme& t) {
    ImGuiStyle st;
    ImGui::StyleColorsDark(&st);
    const float* m = t.metrics;
    st.WindowPadding = ImVec2(m[3], m[3]);
    st.FramePadding = ImVec2(m[2], m[1]);
    st.ItemSpacing = ImVec2(m[2], m[1]);
    st.WindowRounding = st.ChildRounding = m[5];
    st.FrameRounding = st.GrabRounding = m[4];
    st.ChildBorderSize = st.FrameBorderSize = 1.0f;
    ImVec4* c = st.Colors;
    c[ImGuiCol_Text] = colour(t, 11);
    c[ImGuiCol_TextDisabled] = colour(t, 12);
    c[ImGuiCol_WindowBg] = colour(t, 0);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = colour(t, 2);
    c[ImGuiCol_Border] = c[ImGuiCol_Separator] = c[ImGuiCol_ScrollbarGrab] = colour(t, 6);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = colour(t, 4);
    for (ImGuiCol i : {ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_ButtonHovered, ImGuiCol_Header,
                       ImGuiCol_HeaderHovered, ImGuiCol_ScrollbarGrabHovered})
        c[i] = colour(t, 5);
    c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = c[ImGuiCol_CheckMark] = colour(t, 7);
    // ImGuiStyle has no slot for this colour, so it is set apart from st.
    vcompat::text_link_colour() = colour(t, 10);
    c[vcompat::kColNavCursor] = colour(t, 15);
    ImGui::GetStyle() = st;
}

}  // namespace

// Absolute paths come back with only their slashes turned, so "C:\a\b.ttf" gives "C:/a/b.ttf".
// Others are joined to the base: "assets/x" under "/opt/app" gives "/opt/app/assets/x". A null or
// empty argument gives the base itself, with no slash added.
std::string asset(const char* relative) {
    std::string rel = relative ? relative : "";
    slashes(rel);
    const bool drive =
        rel.size() >= 3 && std::isalpha(static_cast<unsigned char>(rel[0])) && rel[1] == ':' && rel[2] == '/';
    if ((!rel.empty() && rel[0] == '/') || drive) return rel;
    std::string base = base_folder();
    slashes(base);
    if (!rel.empty() && !base.empty() && base.back() != '/') base += '/';
    return base + rel;
}

// A null or empty base removes the override. Font paths resolved earlier keep the old base until
// views_resolve_font_paths runs again.
void views_set_asset_base_for_test(const char* base) {
    s_base_overridden = base && base[0];
    s_base_override = s_base_overridden ? base : "";
}

// A null model or profile selects the default pictures. Slots are cleared before loading without a
// call to launcher_texture_free, so a repeat load belongs after views_free_textures.
void views_load_textures(const LauncherModel* m) {
    const LauncherSystemProfile* prof = m ? m->profile : nullptr;
    g_view_textures.boxart = {};
    const char* boxart = m && m->boxart_path && m->boxart_path[0] ? m->boxart_path : "assets/img/boxart.tga";
    launcher_texture_load(&g_view_textures.boxart, asset(boxart).c_str());
    load_pad(&g_view_textures.pad, prof && prof->pad_image ? prof->pad_image : "pad.tga");
    g_view_textures.pad_analog = g_view_textures.pad_digital = g_view_textures.brand = g_view_textures.wordmark = {};
    if (prof && prof->pad_image_analog) load_image(&g_view_textures.pad_analog, prof->pad_image_analog);
    if (prof && prof->pad_image_digital) load_image(&g_view_textures.pad_digital, prof->pad_image_digital);
    // A null brand_image means the default mark, while an empty string means no mark at all. The
    // wordmark has no default, so null and empty both leave it blank.
    const char* brand = prof && prof->brand_image ? prof->brand_image : "brand_mark.tga";
    if (brand[0]) load_image(&g_view_textures.brand, brand);
    if (prof && prof->wordmark_image && prof->wordmark_image[0])
        load_image(&g_view_textures.wordmark, prof->wordmark_image);
    static const char* const kCarts[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                          "cart_green.tga"};
    for (LauncherTexture& t : g_view_textures.cart) t = {};
    g_view_textures.tpak = {};
    // Without pak ports the cart and tpak slots stay cleared, as set just above.
    if (launcher_model_pak_ports(m) > 0) {
        for (int i = 0; i < 5; ++i) load_image(&g_view_textures.cart[i], kCarts[i]);
        load_image(&g_view_textures.tpak, "tpak_empty.tga");
    }
    load_image(&g_view_textures.verdict_ok, "verdict_ok.tga");
    load_image(&g_view_textures.verdict_warn, "verdict_warn.tga");
    load_image(&g_view_textures.verdict_bad, "verdict_bad.tga");
    load_image(&g_view_textures.verdict_none, "verdict_none.tga");
    load_image(&g_view_textures.memcard, "memcard.tga");
    if (!vivova_emoji_flags_load(asset("assets/img/flags.png").c_str()))
        std::fprintf(stderr, "[vez] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
}

// Slots that were never loaded are passed too, so launcher_texture_free has to accept a cleared
// texture.
void views_free_textures(void) {
    for (LauncherTexture* t : {&g_view_textures.boxart, &g_view_textures.pad, &g_view_textures.pad_analog,
                               &g_view_textures.pad_digital, &g_view_textures.brand, &g_view_textures.wordmark,
                               &g_view_textures.tpak, &g_view_textures.verdict_ok, &g_view_textures.verdict_warn,
                               &g_view_textures.verdict_bad, &g_view_textures.verdict_none, &g_view_textures.memcard})
        launcher_texture_free(t);
    for (LauncherTexture& t : g_view_textures.cart) launcher_texture_free(&t);
}

void views_resolve_font_paths(void) {
    g_font_paths.base = asset("assets/fonts/LatoLatin-Regular.ttf");
    g_font_paths.japanese = asset("assets/fonts/NotoSansJP-Subset.ttf");
    g_font_paths.symbols = asset("assets/fonts/NotoSansSymbols2-Regular.ttf");
    g_font_paths.emoji = asset("assets/fonts/OpenMoji-black-glyf.ttf");
}

// Exact float comparison works because the build stores the very value it was given.
bool views_fonts_due(float display_scale) { return display_scale != s_built_scale || g_emoji_atlas_dirty; }

// Leaves the atlas alone; it only makes the next views_fonts_due call answer true for a nonzero
// scale.
void views_reset_font_build(void) { s_built_scale = 0.0f; }

void views_build_fonts_and_style(const LauncherTheme& theme, float display_scale, bool gl_ready) {
    ImGuiIO& io = ImGui::GetIO();
    // Clearing invalidates the ImFont pointers handed out before, so this must run between ImGui
    // frames, and g_emoji_font is set anew below.
    io.Fonts->Clear();
    const float size = theme.metrics[7];
    const float density = display_scale > 0.0f ? display_scale : 1.0f;
    // With a size of 18 and a scale of 1.5 the glyphs are rasterised at 27 pixels, and
    // apply_density later sets the font scale to 1 / 1.5, so layout still sees 18.
    const float pixels = vcompat::font_pixels(size, density);
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 2;
    // The atlas keeps pointers to the range tables until Build, hence static. They are inclusive
    // pairs ended by a zero.
    static const ImWchar kBase[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
    static const ImWchar kSymbols[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                       0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
    ImFont* font = add_font(g_font_paths.base, pixels, cfg, kBase);
    // The merges below need a font to merge into, so the default font stands in when the base file
    // cannot be used.
    if (!font) {
        ImFontConfig def = cfg;
        def.SizePixels = pixels;
        font = io.Fonts->AddFontDefault(&def);
    }
    g_emoji_font = font;
    ImFontConfig merge = cfg;
    merge.MergeMode = true;
    add_font(g_font_paths.japanese, pixels, merge, io.Fonts->GetGlyphRangesJapanese());
    ImFontConfig snapped = merge;
    snapped.PixelSnapH = true;
    add_font(g_font_paths.symbols, pixels, snapped, kSymbols);
#if IM_UNICODE_CODEPOINT_MAX > 0xFFFF
    static const ImWchar kEmoji[] = {0x1F300, 0x1F5FF, 0x1F600, 0x1F64F, 0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF, 0};
    add_font(g_font_paths.emoji, pixels, snapped, kEmoji);
#endif
    // Debian's 16-bit ImWchar cannot name the emoji planes: that slot stays
    // out, and sprites need code points inside the first plane.

    const int px = int(std::lround(size));
    // Sprite size follows the theme size rounded to whole units, 17.6 giving 18, and not the
    // display scale; a change of scale alone reuses the rendered sprites.
    if (px != g_emoji_px) render_sprites(px);
    for (EmojiSprite& s : g_emoji_sprites) {
        // Indices from the cleared atlas mean nothing now, and -1 makes the copy step skip a
        // sprite that gets no new rectangle.
        s.atlas_rect = -1;
        // Without the code point limit a 16-bit ImWchar would cut 0x1F600 down to 0xF600 and place
        // the sprite on the wrong character.
        if (font && s.ready && s.codepoint <= IM_UNICODE_CODEPOINT_MAX)
            s.atlas_rect =
                io.Fonts->AddCustomRectFontGlyph(font, ImWchar(s.codepoint), s.width, s.height, float(s.width + 1),
                                                 ImVec2(0.0f, (size - float(s.height)) / 2.0f));
    }
    // Rectangles have to be registered before Build, which packs them, and sprite pixels can be
    // copied only after it.
    io.Fonts->Build();
    vcompat::apply_density(font, density);
    copy_sprites_into_atlas();
    g_emoji_atlas_dirty = false;
    if (!s_backend_line_printed) {
        s_backend_line_printed = true;
        std::fprintf(stderr, "[vez] color emoji backend: %s; flags: %s\n", vivova_emoji_backend_name(),
                     vivova_emoji_flags_available() ? "bundled sheet" : "provider");
    }
    // Creating the texture does not release the previous one, so that is destroyed first. Without
    // a GL context the atlas is still built, just not uploaded.
    if (gl_ready) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    apply_style(theme);
    // Stores the scale as passed rather than the corrected density, so that a scale of 0, built as
    // 1, is not reported as due again.
    s_built_scale = display_scale;
}
