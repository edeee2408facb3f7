/*
 * Runs Dear ImGui without a renderer and reads back what each frame drew. A frame's draw lists are
 * split into quads, quads whose texture corners match a glyph in the font atlas get its character,
 * and neighbouring glyphs are joined into runs of text. The runs are cached right after rendering,
 * so text queries answer for the last frame drawn through the harness, while quads and lists are
 * read from ImGui on each call.
 */
#include "tests/launcher/views/support/view_harness.h"

#include <cmath>
#include <map>
#include <utility>

#include "launcher/views/frame/views_internal.h"

namespace view_test {

namespace {

struct GlyphRef {
    const ImFontGlyph* glyph;
    const ImFont* font;
};

using UvKey = std::pair<long, long>;

// Rounds texture coordinates to whole steps of 1/1048576 so that they compare exactly as map keys;
// 0.5 becomes 524288.
UvKey uv_key(float u, float v) { return {std::lround(u * 1048576.0f), std::lround(v * 1048576.0f)}; }

std::map<UvKey, GlyphRef> glyph_map() {
    std::map<UvKey, GlyphRef> map;
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // When two glyphs share a top-left corner, emplace keeps the one from the earlier font.
    // Invisible glyphs such as the blank draw no quad and are left out.
    for (const ImFont* font : atlas->Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) map.emplace(uv_key(g.U0, g.V0), GlyphRef{&g, font});
    return map;
}

// Appends one code point as one to four bytes; U+2026 takes the three-byte branch and gives E2 80
// A6.
void utf8(std::string& out, unsigned c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Quads with their glyph, and where the pen stood for each glyph.
struct Placed {
    Quad quad;
    const ImFontGlyph* glyph;
    const ImFont* font;
    float scale;
};

std::vector<Placed> placed_quads(const ImDrawList* list) {
    std::vector<Placed> out;
    if (!list) return out;
    const auto map = glyph_map();
    const ImDrawIdx* idx = list->IdxBuffer.Data;
    const ImDrawVert* vtx = list->VtxBuffer.Data;
    const int n = list->IdxBuffer.Size;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        const int end = int(cmd.IdxOffset + cmd.ElemCount);
        for (int i = int(cmd.IdxOffset); i + 5 < end && i + 5 < n;) {
            const unsigned a = idx[i] + cmd.VtxOffset;
            // A quad is two triangles over four consecutive vertices, indexed a, a+1, a+2, a, a+2,
            // a+3. Anything else is passed over one triangle at a time, so a quad following other
            // shapes is still found.
            const bool rect = idx[i + 1] + cmd.VtxOffset == a + 1 && idx[i + 2] + cmd.VtxOffset == a + 2 &&
                              idx[i + 3] + cmd.VtxOffset == a && idx[i + 4] + cmd.VtxOffset == a + 2 &&
                              idx[i + 5] + cmd.VtxOffset == a + 3 && a + 3 < unsigned(list->VtxBuffer.Size);
            if (!rect) {
                i += 3;
                continue;
            }
            const ImDrawVert* v = vtx + a;
            const bool aligned = v[0].pos.y == v[1].pos.y && v[2].pos.y == v[3].pos.y && v[0].pos.x == v[3].pos.x &&
                                 v[1].pos.x == v[2].pos.x;
            if (!aligned) {
                i += 3;
                continue;
            }
            Placed p{};
            p.quad.min = ImVec2(std::fmin(v[0].pos.x, v[2].pos.x), std::fmin(v[0].pos.y, v[2].pos.y));
            p.quad.max = ImVec2(std::fmax(v[0].pos.x, v[2].pos.x), std::fmax(v[0].pos.y, v[2].pos.y));
            for (int k = 0; k < 4; ++k) p.quad.colour[k] = v[k].col;
            const auto it = map.find(uv_key(v[0].uv.x, v[0].uv.y));
            // The bottom-right corner must match as well, since a shape may share just the
            // top-left coordinate with a glyph.
            if (it != map.end() && uv_key(v[2].uv.x, v[2].uv.y) == uv_key(it->second.glyph->U1, it->second.glyph->V1)) {
                const ImFontGlyph* g = it->second.glyph;
                p.quad.glyph = true;
                p.quad.codepoint = g->Codepoint;
                p.glyph = g;
                p.font = it->second.font;
                // Drawn width over the glyph's own width: a glyph 8 wide drawn 12 wide gives 1.5.
                // A glyph without width falls back to 1.
                p.scale = g->X1 > g->X0 ? (p.quad.max.x - p.quad.min.x) / (g->X1 - g->X0) : 1.0f;
            }
            out.push_back(p);
            i += 6;
        }
    }
    return out;
}

}  // namespace

ViewHarness::ViewHarness(float w, float h, const char* theme_name, bool asset_fonts) {
    theme = launcher_theme_by_name(theme_name);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(w, h);
    io.DeltaTime = 1.0f / 60.0f;
    // The global points at this object's member, so the harness must outlive every use of it; the
    // destructor clears it.
    g_th = &theme;
    if (asset_fonts) {
        views_set_asset_base_for_test(KELVANE_TOOL_DIR);
        views_resolve_font_paths();
        views_set_asset_base_for_test(nullptr);
    } else {
        g_font_paths = {};
    }
    // With the identity map a key's slot in KeysDown equals its enum value.
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    views_reset_font_build();
    views_build_fonts_and_style(theme, 1.0f, false);
    // One-point lines come out as plain quads the reader can see.
    ImGui::GetStyle().AntiAliasedLines = false;
    ImGui::GetStyle().AntiAliasedFill = false;
}

ViewHarness::~ViewHarness() {
    // The context takes its fonts with it, so the emoji font pointer is cleared and the font build
    // reset for the next harness.
    ImGui::DestroyContext();
    g_th = nullptr;
    g_emoji_font = nullptr;
    g_font_paths = {};
    views_reset_font_build();
}

void ViewHarness::frame(const std::function<void()>& body) {
    ImGui::NewFrame();
    body();
    ImGui::Render();
    // Must follow Render, which completes the draw data that the reader walks.
    read_texts();
}

// Takes three frames: the first lets the item under the mouse become hovered, the next two see the
// press and the release.
void ViewHarness::click(float x, float y, const std::function<void()>& body) {
    mouse_at(x, y);
    frame(body);
    mouse_button(0, true);
    frame(body);
    mouse_button(0, false);
    frame(body);
}

void ViewHarness::press(ImGuiKey k, const std::function<void()>& body) {
    key(k, true);
    frame(body);
    key(k, false);
    frame(body);
}

std::vector<Quad> ViewHarness::quads(const ImDrawList* list) const {
    std::vector<Quad> out;
    for (const Placed& p : placed_quads(list)) out.push_back(p.quad);
    return out;
}

std::vector<const ImDrawList*> ViewHarness::lists() const {
    std::vector<const ImDrawList*> out;
    out.push_back(ImGui::GetBackgroundDrawList());
    if (const ImDrawData* d = ImGui::GetDrawData())
        for (int i = 0; i < d->CmdListsCount; ++i)
            if (d->CmdLists[i] != ImGui::GetBackgroundDrawList() && d->CmdLists[i] != ImGui::GetForegroundDrawList())
                out.push_back(d->CmdLists[i]);
    out.push_back(ImGui::GetForegroundDrawList());
    return out;
}

std::vector<TextRun> ViewHarness::texts(const ImDrawList* list) const {
    std::vector<TextRun> runs;
    TextRun cur{};
    float pen_end = 0.0f, line_y = 0.0f, space = 0.0f;
    bool open = false;
    for (const Placed& p : placed_quads(list)) {
        if (!p.quad.glyph) continue;
        const ImFontGlyph* g = p.glyph;
        // Undoes the glyph's own offset to get the pen position and line top, which compare evenly
        // between tall and short letters.
        const float pen = p.quad.min.x - g->X0 * p.scale;
        const float top = p.quad.min.y - g->Y0 * p.scale;
        const float size = p.font->FontSize * p.scale;
        // A glyph continues the run when its line top is within half a font size, its colour
        // (alpha included) is equal and its pen is near the last end. At size 16 with the last end
        // at 100, pens from 96 up to but not including 148 qualify; a wider gap starts a new run.
        const bool same_line = open && std::fabs(top - line_y) < size * 0.5f && p.quad.colour[0] == cur.colour &&
                               pen >= pen_end - size * 0.25f && pen < pen_end + size * 3.0f;
        if (!same_line) {
            if (open) runs.push_back(cur);
            cur = TextRun{};
            cur.colour = p.quad.colour[0];
            cur.min = p.quad.min;
            cur.max = p.quad.max;
            line_y = top;
            open = true;
        } else if (space > 0.0f && pen - pen_end > space * 0.5f) {
            // The pen end already includes the last glyph's advance, so what remains is blanks: a
            // gap of 8 with a blank 4 wide gives two. Gaps up to half a blank add nothing.
            const int blanks = std::max(1, int(std::lround((pen - pen_end) / space)));
            cur.text.append(size_t(blanks), ' ');
        }
        utf8(cur.text, p.quad.codepoint);
        cur.min = ImVec2(std::fmin(cur.min.x, p.quad.min.x), std::fmin(cur.min.y, p.quad.min.y));
        cur.max = ImVec2(std::fmax(cur.max.x, p.quad.max.x), std::fmax(cur.max.y, p.quad.max.y));
        const ImFontGlyph* blank = p.font->FindGlyphNoFallback(' ');
        // A font without a blank glyph gives 0, which turns the gap filling off for the next
        // glyph.
        space = blank ? blank->AdvanceX * p.scale : 0.0f;
        pen_end = pen + g->AdvanceX * p.scale;
    }
    // The last run has no following glyph to close it.
    if (open) runs.push_back(cur);
    return runs;
}

std::vector<TextRun> ViewHarness::texts() const { return cached_; }

void ViewHarness::read_texts() {
    cached_.clear();
    for (const ImDrawList* l : lists())
        for (TextRun& r : texts(l)) cached_.push_back(std::move(r));
}

// The pointer leads into the cache, so it is valid only until the next frame refills it.
const TextRun* ViewHarness::find_text(const std::string& part) const {
    for (const TextRun& r : cached_)
        if (r.text.find(part) != std::string::npos) return &r;
    return nullptr;
}

std::string ViewHarness::all_text() const {
    std::string s;
    for (const TextRun& r : cached_) {
        if (!s.empty()) s += '\n';
        s += r.text;
    }
    return s;
}

}  // namespace view_test
