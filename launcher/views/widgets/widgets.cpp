/*
 * Draws the launcher's shared pieces: the input source list, headings, shortened text, table rows,
 * state marks and cover pictures. The source list is rebuilt on each draw from the model's
 * settings, the connected pads and, for one profile, the known pads; a click writes the choice
 * back to the model and may then refresh the binds. Most other pieces paint straight to the draw
 * list and then submit a Dummy or a button, because painting alone takes up no layout space.
 */
#include "launcher/views/widgets/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_binds.h"
#include "launcher/views/frame/views_internal.h"
#include "runtime/host/text_util.h"
#include "ui/launcher_theme.h"

namespace {

constexpr const char kEllipsis[] = "\xE2\x80\xA6";  // U+2026
// Three bytes, without the terminator that sizeof counts.
constexpr size_t kEllipsisLen = sizeof kEllipsis - 1;

// Without a theme it falls back to ImGui's text colour, so callers can pass g_th unchecked.
ImU32 colour(const LauncherTheme* th, int index) {
    if (!th) return ImGui::GetColorU32(ImGuiCol_Text);
    const float* c = th->colours[index];
    return ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], c[3]));
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the UTF-8 sequence that starts with `c` (1 for a stray byte).
size_t sequence_length(unsigned char c) {
    // Bytes from 0xF8 up start no valid sequence; they fail this test and get 1 from the next
    // line.
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

bool empty(const char* s) { return !s || !s[0]; }

// Two empty GUIDs do not match, so a pad without one is not taken for a slot that has none set.
bool same_guid(const char* a, const char* b) { return !empty(a) && !empty(b) && std::strcmp(a, b) == 0; }

// Returns either the given pointer or a literal; build_rows compares pointers to see whether the
// name was replaced.
const char* shown_pad_name(const char* name) {
    return empty(name) || std::strcmp(name, "Gamepad") == 0 ? "Controller" : name;
}

bool is_profile(const LauncherModel* m, const char* id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// Holds copies of the strings, so a row stays usable while the model changes.
struct SourceRow {
    char guid[40];
    char name[64];
    uint32_t id;
    bool connected;
};

using Kelvane::copy_text;

// Gives the first of at most eight pads with this GUID, or null when it is not plugged in.
const LauncherPadInfo* connected_pad(const char* guid) {
    const int n = std::clamp(g_pad_count, 0, 8);
    for (int i = 0; i < n; ++i)
        if (same_guid(g_pads[i].guid, guid)) return &g_pads[i];
    return nullptr;
}

// At most 32 rows with distinct GUIDs, in the order they were added.
struct SourceRows {
    SourceRow rows[32];
    int count = 0;

    bool listed(const char* guid) const {
        for (int i = 0; i < count; ++i)
            if (same_guid(rows[i].guid, guid)) return true;
        return false;
    }
    // Null when the list is full or the GUID is empty or already listed, so the first pass to add
    // a pad decides its row. A new row has only its GUID set.
    SourceRow* add(const char* guid) {
        if (count >= 32 || empty(guid) || listed(guid)) return nullptr;
        SourceRow& r = rows[count++];
        r = SourceRow{};
        copy_text(r.guid, sizeof r.guid, guid);
        return &r;
    }
};

void after_keyboard_or_none(LauncherModel* m) {
    if (is_profile(m, "psx")) launcher_binds_refresh(m);
}

void nes_pads(LauncherModel* m, int p, int source, const char* own_guid) {
    const int n = std::clamp(g_pad_count, 0, 8);
    const int32_t index = m->settings.pad_instance_plus_one[p];
    for (int i = 0; i < n; ++i) {
        const LauncherPadInfo& pad = g_pads[i];
        // The stored number is the instance id plus one, so 0 means none was stored and the GUID
        // decides. Instance 3 is stored as 4. Going by instance tells apart two pads that share a
        // GUID.
        const bool selected =
            source == 2 && (index ? index == static_cast<int32_t>(pad.instance_id) + 1 : same_guid(own_guid, pad.guid));
        // Pads may share a name, and ImGui makes the item's ID from its label.
        ImGui::PushID(i);
        if (ImGui::Selectable(pad.name, selected))
            launcher_model_set_source(m, p, 2, static_cast<int32_t>(pad.instance_id), pad.name, pad.guid);
        ImGui::PopID();
    }
    if (n == 0) ImGui::Selectable(launcher_i18n_text("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
}

// Fills the list in three passes: pads the psx binds know, the player's own pad, then the
// connected ones. The order matters, as a GUID added earlier is skipped later, which keeps the
// known name in front of the one the device reports.
void build_rows(LauncherModel* m, int p, int source, const char* own_guid, SourceRows& list) {
    if (is_profile(m, "psx")) {
        const int known = launcher_binds_psx_known_count();
        for (int i = 0; i < known; ++i) {
            char guid[40] = {}, name[64] = {};
            if (!launcher_binds_psx_known_at(i, guid, sizeof guid, name, sizeof name)) continue;
            SourceRow* r = list.add(guid);
            if (!r) continue;
            copy_text(r->name, sizeof r->name, name);
            if (const LauncherPadInfo* pad = connected_pad(guid)) {
                r->id = pad->instance_id;
                r->connected = true;
                // The device's name replaces the stored one unless the user chose that name or the
                // device reports just the generic "Gamepad".
                if (!launcher_binds_psx_name_is_custom(guid) && !empty(pad->name) &&
                    std::strcmp(pad->name, "Gamepad") != 0)
                    copy_text(r->name, sizeof r->name, pad->name);
            }
        }
    }
    // Keeps the selected pad in the list after it is unplugged, so the current choice stays
    // visible.
    if (source == 2 && !empty(own_guid)) {
        if (SourceRow* r = list.add(own_guid)) {
            copy_text(r->name, sizeof r->name, m->pad_names[p]);
            if (const LauncherPadInfo* pad = connected_pad(own_guid)) {
                r->id = pad->instance_id;
                r->connected = true;
            } else {
                // An unplugged pad has no live entry to read, so the id last kept in the model is
                // used.
                r->id = static_cast<uint32_t>(m->pad_instance_ids[p]);
            }
        }
    }
    const int n = std::clamp(g_pad_count, 0, 8);
    for (int i = 0; i < n; ++i) {
        if (SourceRow* r = list.add(g_pads[i].guid)) {
            copy_text(r->name, sizeof r->name, g_pads[i].name);
            r->id = g_pads[i].instance_id;
            r->connected = true;
        }
    }
    for (int i = 0; i < list.count; ++i) {
        const char* shown = shown_pad_name(list.rows[i].name);
        // Copied only when replaced, since otherwise source and destination would be the same
        // buffer.
        if (shown != list.rows[i].name) copy_text(list.rows[i].name, sizeof list.rows[i].name, shown);
    }
}

// Another visible player already uses this pad.
bool held_by_other(LauncherModel* m, int p, const char* guid) {
    // Slots beyond the visible players are ignored, so a pad left set on a hidden one stays
    // available.
    const int32_t visible = launcher_model_visible_player_count(m);
    for (int q = 0; q < visible && q < 8; ++q) {
        if (q == p) continue;
        if (*lm_settings_source(&m->settings, q) == 2 && same_guid(lm_settings_guid(&m->settings, q), guid))
            return true;
    }
    return false;
}

void choose_row(LauncherModel* m, int p, const SourceRow& r) {
    // The source goes into the model before the binds calls, which receive only the model and the
    // player and so depend on it.
    launcher_model_set_source(m, p, 2, static_cast<int32_t>(r.id), r.name, r.guid);
    if (is_profile(m, "psx")) {
        launcher_binds_apply_psx_pad_profile(m, p);
        launcher_binds_refresh(m);
    } else if (is_profile(m, "n64")) {
        launcher_binds_refresh(m);
    } else if (is_profile(m, "snes")) {
        // This call is given the player counted from 1, while the psx one takes the index from 0.
        launcher_binds_apply_snes_pad_profile(m, p + 1);
        launcher_binds_refresh(m);
    }
}

}  // namespace

// Draws the selectable entries of one player's source list, for a caller that has already opened
// the popup or window. In the model, source 0 is none, 1 the keyboard and 2 a pad. A player
// outside 0 to 7 is clamped to the nearest.
void draw_source_selectables(LauncherModel* m, int player) {
    if (!m) return;
    const int p = std::clamp(player, 0, 7);
    const int source = *lm_settings_source(&m->settings, p);
    const char* own_guid = lm_settings_guid(&m->settings, p);

    if (ImGui::Selectable(launcher_i18n_text("None"), source == 0)) {
        launcher_model_set_source(m, p, 0, 0, nullptr, nullptr);
        after_keyboard_or_none(m);
    }
    // Only the first player can be offered the mouse; the others get the single keyboard entry.
    if (p != 0 || !m->mouse_offered) {
        if (ImGui::Selectable(launcher_i18n_text("Keyboard"), source == 1)) {
            launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
            after_keyboard_or_none(m);
        }
    } else {
        // Both entries below have source 1, so this flag decides which of them is marked.
        const bool mouse = m->settings.mouse_pointer != 0;
        if (ImGui::Selectable(launcher_i18n_text("Keyboard + Mouse"), source == 1 && mouse))
            launcher_model_set_mouse_source(m, 1);
        if (ImGui::Selectable(launcher_i18n_text("Keyboard"), source == 1 && !mouse))
            launcher_model_set_mouse_source(m, 0);
    }

    // This profile lists connected pads alone, straight from g_pads, without disconnected rows or
    // the check for pads held by others.
    if (is_profile(m, "nes")) {
        nes_pads(m, p, source, own_guid);
        return;
    }
    SourceRows list;
    build_rows(m, p, source, own_guid, list);
    for (int i = 0; i < list.count; ++i) {
        const SourceRow& r = list.rows[i];
        char label[96];
        if (r.connected)
            copy_text(label, sizeof label, r.name);
        else
            std::snprintf(label, sizeof label, "%s %s", r.name, launcher_i18n_text("(disconnected)"));
        // A pad in use by another visible player is shown but cannot be picked.
        const bool disabled = held_by_other(m, p, r.guid);
        ImGui::PushID(i);
        if (ImGui::Selectable(label, source == 2 && same_guid(own_guid, r.guid),
                              disabled ? ImGuiSelectableFlags_Disabled : 0) &&
            !disabled)
            choose_row(m, p, r);
        ImGui::PopID();
    }
    if (list.count == 0)
        ImGui::Selectable(launcher_i18n_text("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
}

void eyebrow_tracked(const char* text) {
    const char* s = text ? text : "";
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    const ImU32 accent = colour(g_th, TH_ACCENT);
    dl->AddRectFilled(ImVec2(at.x, at.y + 0.12f * line), ImVec2(at.x + 3.0f, at.y + 0.9f * line), accent, 1.5f);
    // Letter by letter, each a little apart; a character's bytes stay together.
    float x = at.x + 10.0f;
    for (const char* c = s; *c;) {
        size_t n = sequence_length(static_cast<unsigned char>(*c));
        // Stops at the terminator when a sequence is cut short, so neither the drawing nor the
        // step goes past the end of the text.
        n = strnlen(c, n);
        dl->AddText(ImVec2(x, at.y), accent, c, c + n);
        // A letter 10 wide moves the next one on by 12.2.
        x += ImGui::CalcTextSize(c, c + n).x + 2.2f;
        c += n;
    }
    // Reserves the bar and the letters as one item, so the layout continues below them.
    ImGui::Dummy(ImVec2(x - at.x, line));
    ImGui::Spacing();
}

// Shortens from the left, keeping the end of the text, and returns `out`, which is terminated
// whenever it has any size. It measures with the current font, so call it with the font the text
// will be drawn in.
char* elide_left(const char* text, float max_width, char* out, size_t out_size) {
    if (!out || out_size == 0) return out;
    out[0] = '\0';
    const char* s = text ? text : "";
    const size_t len = std::strlen(s);
    if (len < out_size && ImGui::CalcTextSize(s, s + len).x <= max_width) {
        std::memcpy(out, s, len + 1);
        return out;
    }
    // Candidates are "…" and a shorter and shorter tail, each starting on a
    // character and small enough for `out`.
    if (len >= 2 && out_size > kEllipsisLen) {
        const size_t room = out_size - 1 - kEllipsisLen;
        // Skips tails that cannot fit the buffer. With out_size 16, room is 12, so a 20-byte text
        // starts at 8: 3 bytes of ellipsis, 12 of tail and the terminator fill it exactly. Shorter
        // texts start at 1, so at least one byte gives way to the ellipsis.
        size_t start = len > room ? len - room : 1;
        for (size_t i = std::max<size_t>(start, 1); i < len; ++i) {
            if (is_continuation(static_cast<unsigned char>(s[i]))) continue;
            std::memcpy(out, kEllipsis, kEllipsisLen);
            // The extra byte is the terminator of s, which ends the candidate.
            std::memcpy(out + kEllipsisLen, s + i, len - i + 1);
            // Tails only get shorter, so the first that fits is the longest.
            if (ImGui::CalcTextSize(out).x <= max_width) return out;
        }
    }
    // With no tail narrow enough, the ellipsis stands alone, even if it is wider than max_width; a
    // buffer too small for it gets an empty string.
    if (out_size > kEllipsisLen)
        std::memcpy(out, kEllipsis, kEllipsisLen + 1);
    else
        out[0] = '\0';
    return out;
}

// Drawn from lines measured in fractions of the text height, so the mark scales with the font and
// needs no glyph in it. It takes up a square one line high.
void state_mark(bool ok, const LauncherTheme& theme) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float l = ImGui::GetTextLineHeight();
    const float x = at.x, m = at.y + l / 2;
    if (ok) {
        const ImU32 c = colour(&theme, TH_SUCCESS);
        dl->AddLine(ImVec2(x + 0.16f * l, m), ImVec2(x + 0.40f * l, m + 0.26f * l), c, 2.0f);
        dl->AddLine(ImVec2(x + 0.40f * l, m + 0.26f * l), ImVec2(x + 0.84f * l, m - 0.26f * l), c, 2.0f);
    } else {
        const ImU32 c = colour(&theme, TH_WARNING);
        dl->AddLine(ImVec2(x + 0.22f * l, m - 0.24f * l), ImVec2(x + 0.78f * l, m + 0.24f * l), c, 2.0f);
        dl->AddLine(ImVec2(x + 0.78f * l, m - 0.24f * l), ImVec2(x + 0.22f * l, m + 0.24f * l), c, 2.0f);
    }
    ImGui::Dummy(ImVec2(l, l));
}

// Must be called inside an open table of at least three columns. The label is translated, while
// the value is shown as given.
void kv_row(const char* label, const char* value, const LauncherTheme& theme, bool show_mark, bool ok) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    const float* dim = theme.colours[TH_DIM];
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(dim[0], dim[1], dim[2], dim[3]));
    ImGui::TextUnformatted(launcher_i18n_text(label));
    ImGui::PopStyleColor();
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value ? value : "");
    ImGui::TableSetColumnIndex(2);
    if (show_mark) state_mark(ok, theme);
}

void hero_boxart_centered(const LauncherTexture& texture, float max_height, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const LauncherTheme* th = g_th;
    if (texture.id && texture.width > 0 && texture.height > 0) {
        float h = max_height;
        float w = h * static_cast<float>(texture.width) / static_cast<float>(texture.height);
        // Starts from the full height and shrinks if that is too wide: a 600 x 300 picture with
        // max_height 200 and width 300 goes from 400 x 200 to 300 x 150.
        if (w > width) {
            w = width;
            h = w * static_cast<float>(texture.height) / static_cast<float>(texture.width);
        }
        const ImVec2 p0(at.x + (width - w) / 2, at.y), p1(p0.x + w, p0.y + h);
        dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture.id)), p0, p1, ImVec2(0, 0),
                            ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
        dl->AddRect(p0, p1, colour(th, TH_BORDER), 4.0f, 0, 1.0f);
        // The Dummy sits exactly over the picture, so the last item's rectangle is the picture's
        // own.
        ImGui::SetCursorScreenPos(p0);
        ImGui::Dummy(ImVec2(w, h));
        return;
    }
    const float cw = std::min(width, 0.72f * max_height), ch = max_height;
    const ImVec2 c0(at.x + (width - cw) / 2, at.y), c1(c0.x + cw, c0.y + ch);
    dl->AddRectFilled(c0, c1, colour(th, TH_PANEL), 6.0f);
    dl->AddRect(c0, c1, colour(th, TH_BORDER), 6.0f, 0, 1.0f);
    const float b = 0.52f * cw, bh = 1.04f * b;
    const ImVec2 b0((c0.x + c1.x - b) / 2, (c0.y + c1.y - bh) / 2), b1(b0.x + b, b0.y + bh);
    dl->AddRectFilled(b0, b1, colour(th, TH_ACCENT_DEEP), 0.1f * b);
    // Three tabs, spaced evenly about the middle, with half their height above the block's top
    // edge.
    for (const float from : {0.2f, 0.44f, 0.68f}) {
        const ImVec2 k0(b0.x + from * b, b0.y - 0.05f * bh);
        dl->AddRectFilled(k0, ImVec2(k0.x + 0.12f * b, k0.y + 0.1f * bh), colour(th, TH_ACCENT_STRONG), 0.03f * b);
    }
    dl->AddRectFilled(ImVec2(b0.x + 0.16f * b, b0.y + 0.3f * bh), ImVec2(b1.x - 0.16f * b, b1.y - 0.16f * bh),
                      colour(th, TH_INSET), 0.04f * b);
    ImGui::SetCursorScreenPos(c0);
    ImGui::Dummy(ImVec2(cw, ch));
}

// Fits the picture into width x height without distorting it, centred across but aligned to the
// top, and returns true on a click. Only the picture itself can be clicked, not the empty space
// beside it.
bool cover_image_button(const LauncherTexture& texture, float width, float height, const char* id) {
    ImVec2 size(0, 0);
    if (width > 0 && height > 0 && texture.width > 0 && texture.height > 0) {
        // The smaller ratio satisfies both limits: 100 x 200 in a 150 x 150 space scales by 0.75
        // to 75 x 150, starting 37.5 in.
        const float scale = std::min(width / static_cast<float>(texture.width), height / static_cast<float>(texture.height));
        size = ImVec2(static_cast<float>(texture.width) * scale, static_cast<float>(texture.height) * scale);
    }
    // ImGui refuses a button of no size: nothing to show or click then.
    if (size.x < 1.0f || size.y < 1.0f) return false;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 p0(at.x + (width - size.x) / 2, at.y);
    ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture.id)), p0,
                                         ImVec2(p0.x + size.x, p0.y + size.y));
    ImGui::SetCursorScreenPos(p0);
    return ImGui::InvisibleButton(id ? id : "##cover", size);
}

// Leaves the colour pushed; the caller must match it with one PopStyleColor.
void push_text_colour(const LauncherTheme& th, int index) {
    const float* c = th.colours[index];
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(c[0], c[1], c[2], c[3]));
}

// Shows the text as given, so a caller that wants it translated does that first.
void text_coloured(const LauncherTheme& th, int index, const char* text) {
    push_text_colour(th, index);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}
