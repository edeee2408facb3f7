// The in-game menu drawn with Dear ImGui into the caller's frame: dimmed
// game, a themed window with the section list and the rows, footer, status
// line, Resume button and the toast. Clicks and hovering change the model.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/launcher_theme.h"
#include "ui/vivova_runtime_ui.h"
#include "ui/vivova_runtime_ui_model.h"

namespace {

// Once per frame, render_imgui picks the theme by platform name, turns the display size into panel
// metrics and hands both down by reference in one Frame. While the menu is closed it draws just
// the toast; otherwise it dims the background and opens the window, where the section list and
// rows read the model and write clicks and hovers straight back. Selection is set before the model
// is asked to act, because adjusting works on the selected row. The footer is measured before the
// body so that its height can be reserved. Pushes and pops of ImGui styles, colours and ids must
// balance on each path out.
constexpr float k_normal_panel_w = 780.0f, k_normal_panel_h = 680.0f, k_normal_inset = 48.0f;
// Panel width, not display width, decides the columns: with the inset of 48, a display 688 wide
// gives a panel of 640 and is the narrowest that shows two.
constexpr float k_normal_two_columns = 640.0f, k_normal_section_w = 190.0f;
constexpr float k_large_two_columns = 900.0f;
// Size in bytes that value_text assumes for its buffer; the caller's array must be at least this
// long.
constexpr uint64_t k_value_text = 128;
// A mask tested against layout_flags, not a bit number.
constexpr uint32_t k_layout_large = 1;

ImVec4 colour(const LauncherTheme& t, int index, float alpha_scale = 1.0f) {
    const float* c = t.colours[index];
    return ImVec4(c[0], c[1], c[2], c[3] * alpha_scale);
}

// Draw-list text takes a packed colour and ignores the alpha that BeginDisabled applies, so
// callers dim through alpha_scale themselves.
ImU32 packed(const LauncherTheme& t, int index, float alpha_scale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(colour(t, index, alpha_scale));
}

// The model's fields a frame changes, as the renderer's own helpers use them.
void select_row(VivovaRuntimeUi* ui, uint64_t row) {
    ui->selected_row = row;
    // Rows are highlighted only while in_page is set, so choosing a row also has to move the focus
    // off the section list.
    ui->in_page = 1;
}

// The value column: the model's value text in the renderer's own words.
void value_text(VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item, char* text) {
    // Text and action items are settled first because they have no number to fetch; the kinds
    // below share the one read of the current value.
    if (item->kind == VIVOVA_UI_TEXT) {
        vivova_runtime_ui_current_text(ui, item, text, k_value_text);
        if (!text[0]) std::snprintf(text, k_value_text, "(not set)");
        return;
    }
    if (item->kind == VIVOVA_UI_ACTION) {
        std::snprintf(text, k_value_text, "OPEN");
        return;
    }
    int32_t v = 0;
    if (!vivova_runtime_ui_current_value(ui, item, &v)) {
        std::snprintf(text, k_value_text, "Unavailable");
        return;
    }
    if (item->kind == VIVOVA_UI_TOGGLE) {
        std::snprintf(text, k_value_text, "%s", v ? "On" : "Off");
        return;
    }
    if (item->kind == VIVOVA_UI_CHOICE && item->choice_labels) {
        const char* label = nullptr;
        // With a value table the label is found by matching the value, and a matching entry whose
        // label is null is passed over. Without one the value counts from min: min 2 and value 4
        // pick label 2. The subtraction is done in 64 bits so that extreme int32 values cannot
        // overflow.
        if (item->choice_values) {
            for (uint64_t i = 0; i < item->choice_count && !label; ++i)
                if (item->choice_values[i] == v) label = item->choice_labels[i];
        } else if (v >= item->min && uint64_t(int64_t(v) - item->min) < item->choice_count) {
            label = item->choice_labels[int64_t(v) - item->min];
        }
        // A value outside the table or range leaves label null and reads as unavailable instead of
        // indexing past the labels.
        std::snprintf(text, k_value_text, "%s", label ? label : "Unavailable");
        return;
    }
    // This one key is stored in hundredths, so 125 shows as 1.25x. Other ranges, and a choice
    // without labels, fall through to the plain number.
    if (item->key && !std::strcmp(item->key, "input.gyro_sensitivity")) {
        std::snprintf(text, k_value_text, "%.2fx", double(v) / 100.0);
        return;
    }
    std::snprintf(text, k_value_text, "%d", int(v));
}

// What the drawing helpers share for one frame. The pointer m aims into this object's own layout,
// so a copied Frame would still read the metrics of the one it was copied from; pass it by
// reference.
struct Frame {
    LauncherTheme theme;
    Kelvane::VivovaUiImguiLayout layout;
    bool large;
    const float* m;  // the layout's metrics
};

// In a single column a click enters the page, while hovering merely moves the highlight. In two
// columns both switch the page shown on the right, and nothing happens for the page already
// current.
void draw_sections(VivovaRuntimeUi* ui, const Frame& f, bool single_column) {
    for (uint64_t p = 0; p < ui->page_count; ++p) {
        // ImGui derives a widget's id from its label, so the index keeps two pages of the same
        // name apart.
        ImGui::PushID(int(p));
        const bool clicked = ImGui::Selectable(ui->page_names[p], ui->current_page == p, 0, ImVec2(0.0f, f.m[6]));
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        if (single_column) {
            if (clicked) {
                vivova_runtime_ui_enter_section(ui, p);
            } else if (hovered && ui->current_page != p) {
                ui->current_page = p;
            }
        } else if ((clicked || hovered) && ui->current_page != p) {
            // Previews the page on the right; the focus stays where it was.
            const uint32_t in_page = ui->in_page;
            vivova_runtime_ui_enter_section(ui, p);
            ui->in_page = in_page;
        }
    }
}

// Text entry over the row: Enter commits, Escape or another active widget
// abandons the edit.
void draw_text_edit(VivovaRuntimeUi* ui, const Frame& f, const VivovaRuntimeUiItem* item, ImVec2 row_min,
                    ImVec2 row_max, float row_h) {
    const float* m = f.m;
    const float frame_h = ImGui::GetFrameHeight();
    const float w = f.large ? std::clamp(0.42f * (row_max.x - row_min.x), 240.0f, 520.0f) : 200.0f;
    const float h = f.large ? std::max(0.72f * row_h, frame_h) : frame_h;
    // The field is placed on top of a row that is already laid out. The cursor is put back at the
    // end so that the next row starts where it would have without the field.
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(row_max.x - m[2] - w, row_min.y + (row_h - h) * 0.5f));
    // Read apart from the field's own key handling, so that Escape is seen in this function
    // whatever InputText does with it.
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    // Has to come directly before the field, since it gives focus to the next widget. It is
    // skipped while something is active so that it does not take focus from the user's click.
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(w);
    // A frame is as tall as the font plus twice this padding, so the field fills h: a height of 60
    // with a 34 pixel font needs 13 above and below.
    const float pad_y = std::max(0.0f, (h - ImGui::GetFontSize()) * 0.5f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, pad_y));
    // Typing edits the model's buffer in place; the host sees the text only once it is committed.
    const bool entered = ImGui::InputText("##edit", ui->text_buffer, sizeof ui->text_buffer,
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    ImGui::PopStyleVar();
    const bool active = ImGui::IsItemActive();
    // Escape wins over Enter in the same frame. If no widget is active, as before the requested
    // focus arrives, none of the branches applies and the edit goes on.
    if (escape) {
        ui->text_entry = 0;
    } else if (entered) {
        vivova_runtime_ui_commit_text(ui, item, ui->text_buffer);
        ui->text_entry = 0;
    } else if (ImGui::IsAnyItemActive() && !active) {
        ui->text_entry = 0;
    }
    ImGui::SetCursorScreenPos(cursor);
}

// Places the two buttons from the right edge inwards. With a width of 38 and a gap of 6, minus
// starts 82 pixels and plus 38 pixels left of the inset edge.
void draw_steppers(VivovaRuntimeUi* ui, const Frame& f, uint64_t row, ImVec2 row_min, ImVec2 row_max, float row_h,
                   float button_w, float gap) {
    const float frame_h = ImGui::GetFrameHeight();
    const float h = f.large ? std::max(0.72f * row_h, frame_h) : frame_h;
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const float right = row_max.x - f.m[1];
    const float y = row_min.y + (row_h - h) * 0.5f;
    ImGui::SetCursorScreenPos(ImVec2(right - 2.0f * button_w - gap, y));
    if (ImGui::Button("-", ImVec2(button_w, h))) {
        // The adjustment acts on the selected row, so the button's row must be selected first.
        select_row(ui, row);
        vivova_runtime_ui_adjust_current(ui, -1, 1, 0);
    }
    ImGui::SetCursorScreenPos(ImVec2(right - button_w, y));
    if (ImGui::Button("+", ImVec2(button_w, h))) {
        select_row(ui, row);
        vivova_runtime_ui_adjust_current(ui, 1, 1, 0);
    }
    ImGui::SetCursorScreenPos(cursor);
}

void draw_items(VivovaRuntimeUi* ui, const Frame& f, bool large) {
    const float* m = f.m;
    // Taken once for the whole loop, which holds as long as the view stays the same; entering a
    // folder therefore returns at once.
    const uint64_t n = vivova_runtime_ui_page_entry_count(ui);
    for (uint64_t r = 0; r < n; ++r) {
        char name[VIVOVA_UI_FOLDER_PATH];
        const VivovaRuntimeUiItem* item = vivova_runtime_ui_page_entry(ui, r, name, sizeof name);
        const bool selected = ui->in_page && ui->selected_row == r;
        // Every setting row uses the same widget label, so the row index is what makes the ids
        // unique. Both the folder path and the setting path pop it again.
        ImGui::PushID(int(r));
        if (!item) {
            // The extra 8 bytes leave room for the two spaces and the arrow after a name that
            // fills its buffer.
            char label[VIVOVA_UI_FOLDER_PATH + 8];
            std::snprintf(label, sizeof label, "%s  >", name);
            const bool clicked = ImGui::Selectable(label, selected, 0, ImVec2(0.0f, m[6]));
            const bool hovered = ImGui::IsItemHovered();
            // Popped before the click is handled, because entering a folder leaves the function
            // early and would otherwise leave the id on the stack.
            ImGui::PopID();
            if (clicked) {
                select_row(ui, r);
                // The rows below belong to the view just left.
                if (vivova_runtime_ui_enter_folder(ui, r)) return;
            } else if (hovered) {
                select_row(ui, r);
            }
            continue;
        }

        char value[k_value_text];
        // Read before the click is handled, so a value changed in this frame is shown from the
        // next one.
        value_text(ui, item, value);
        const bool enabled = vivova_runtime_ui_item_enabled(ui, item) != 0;
        const bool has_help = item->help && item->help[0];
        const float row_h = m[6] + (has_help ? m[1] : 0.0f);
        const float button_w = large ? std::max(0.9f * row_h, 76.0f) : 38.0f;
        const float gap = large ? 12.0f : 6.0f;
        // Any kind outside the four named ones counts as a range, so an unknown kind gets steppers
        // and a number as well.
        const bool range = item->kind != VIVOVA_UI_TOGGLE && item->kind != VIVOVA_UI_CHOICE &&
                           item->kind != VIVOVA_UI_ACTION && item->kind != VIVOVA_UI_TEXT;
        // Shifts the value text left of the two buttons; with the normal sizes that is 6 + 76 plus
        // the right inset.
        const float reserve = range ? gap + 2.0f * button_w + m[1] : 0.0f;
        // The selectable covers the whole row, and without the overlap flag it would keep the
        // mouse from the buttons or text field drawn over it.
        const bool overlap = range || item->kind == VIVOVA_UI_TEXT;

        // Inside the disabled block the selectable reports neither click nor hover, so the mouse
        // cannot select or change such a row.
        if (!enabled) ImGui::BeginDisabled(true);
        // ImGui 1.86 names the overlap flag ImGuiSelectableFlags_AllowItemOverlap.
        const bool clicked = ImGui::Selectable(
            "##setting", selected, overlap ? ImGuiSelectableFlags_AllowItemOverlap : 0, ImVec2(0.0f, row_h));
        const bool hovered = ImGui::IsItemHovered();
        const ImVec2 row_min = ImGui::GetItemRectMin(), row_max = ImGui::GetItemRectMax();
        if (clicked) {
            select_row(ui, r);
            // A click on a range row just selects it, as the change comes from the steppers; for
            // the other kinds the click counts as a confirm press.
            if (!range) vivova_runtime_ui_adjust_current(ui, 1, 1, 0);
        } else if (hovered) {
            select_row(ui, r);
        }

        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImU32 label_colour =
            enabled ? packed(f.theme, LAUNCHER_COLOUR_TEXT) : packed(f.theme, LAUNCHER_COLOUR_MUTED, 0.65f);
        draw->AddText(ImVec2(row_min.x + m[2], row_min.y + m[1]), label_colour, item->label ? item->label : "");
        // Evaluated again because the click or hover above may have just moved the selection to
        // this row.
        const bool now_selected = ui->in_page && ui->selected_row == r;
        // The input field takes the place of the value text, so the two are never drawn over each
        // other.
        const bool editing = item->kind == VIVOVA_UI_TEXT && now_selected && ui->text_entry && enabled;
        if (!editing) {
            const float value_w = ImGui::CalcTextSize(value).x;
            const ImU32 value_colour = now_selected && enabled ? packed(f.theme, LAUNCHER_COLOUR_HIGHLIGHT)
                                                               : packed(f.theme, LAUNCHER_COLOUR_MUTED);
            draw->AddText(ImVec2(row_max.x - m[2] - reserve - value_w, row_min.y + m[1]), value_colour, value);
        }
        if (has_help)
            draw->AddText(ImVec2(row_min.x + m[2], row_min.y + m[1] + ImGui::GetTextLineHeight() + 2.0f),
                          packed(f.theme, LAUNCHER_COLOUR_MUTED), item->help);
        if (editing) draw_text_edit(ui, f, item, row_min, row_max, row_h);
        if (range && enabled) draw_steppers(ui, f, r, row_min, row_max, row_h, button_w, gap);
        if (!enabled) ImGui::EndDisabled();
        ImGui::PopID();
    }
}

void draw_toast(VivovaRuntimeUi* ui, const Frame& f) {
    if (!vivova_runtime_ui_toast_visible(ui)) return;
    const float* m = f.m;
    const ImGuiIO& io = ImGui::GetIO();
    // The pivot of 0.5 and 0 pins the middle of the top edge, which keeps the toast centred
    // whatever width the automatic sizing gives it.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, m[3]), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    // Replaces the alpha of the background colour pushed below; border and text keep theirs.
    ImGui::SetNextWindowBgAlpha(ui->opacity * 0.92f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, m[5]);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m[3], m[2]));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, colour(f.theme, LAUNCHER_COLOUR_PANEL));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(f.theme, LAUNCHER_COLOUR_HIGHLIGHT, 0.85f));
    ImGui::PushStyleColor(ImGuiCol_Text, colour(f.theme, LAUNCHER_COLOUR_TEXT));
    // Without inputs, focus and navigation the toast cannot take clicks or keys meant for the menu
    // or the game under it.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("##vivova-runtime-ui-toast", nullptr, flags)) {
        if (ui->toast_title[0]) {
            ImGui::PushStyleColor(ImGuiCol_Text, colour(f.theme, LAUNCHER_COLOUR_HIGHLIGHT));
            ImGui::TextUnformatted(ui->toast_title);
            ImGui::PopStyleColor();
        }
        if (ui->toast_title[0] && ui->toast_body[0]) ImGui::Separator();
        if (ui->toast_body[0]) ImGui::TextUnformatted(ui->toast_body);
    }
    // ImGui wants End after Begin even when Begin returns false, so it stands outside the
    // condition.
    ImGui::End();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
}

// "< Back", the page title and a separator over the rows.
void draw_page_header(VivovaRuntimeUi* ui, const Frame& f, bool leaves_page) {
    // Back climbs one folder at a time and leaves the page from its top level. With two columns
    // the section list stays visible, so leaves_page is false and the button appears only inside a
    // folder.
    if (ui->folder_depth > 0 || leaves_page) {
        if (ImGui::SmallButton("< Back")) {
            if (ui->folder_depth > 0)
                vivova_runtime_ui_leave_folder(ui);
            else
                vivova_runtime_ui_leave_section(ui);
        }
    }
    // Built after the button, so a step back already shows in this frame's title.
    char title[256];
    vivova_runtime_ui_page_title(ui, title, sizeof title);
    ImGui::PushStyleColor(ImGuiCol_Text, colour(f.theme, LAUNCHER_COLOUR_HIGHLIGHT));
    ImGui::TextUnformatted(title);
    ImGui::PopStyleColor();
    ImGui::Separator();
}

// What the footer line holds: the longest hint that leaves room for the
// status and Resume, and the status on a line of its own above when even no
// hint leaves room for it.
struct FooterPlan {
    std::string hint;
    bool status_line = false;
};

// Tries the hints from longest to shortest, first together with the status. With 500 of room, a
// gap of 8 and a status of 120, a hint of 420 needs 548 and fails, while one of 260 needs 388 and
// is taken. Call it with the cursor at the start of a line and the window's font scale set, since
// both enter the measurement.
FooterPlan plan_footer(const VivovaRuntimeUi* ui, const Frame& f, float resume_w) {
    const VivovaRuntimeUiDesc& d = ui->desc;
    std::vector<std::string> hints;
    if (f.large) {
        hints.push_back("Tap a section or setting");
    } else {
        const char* select = d.confirm_hint ? d.confirm_hint : "Select";
        const char* back = d.back_hint ? d.back_hint : "Back";
        char text[256];
        std::snprintf(text, sizeof text, "%s  Select    %s  Back    D-pad / Arrows  Navigate", select, back);
        hints.push_back(text);
        std::snprintf(text, sizeof text, "%s  Select    %s  Back", select, back);
        hints.push_back(text);
    }
    // The empty hint comes last, so the status can still share the line with Resume when no
    // wording fits beside it.
    hints.push_back(std::string());
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const float room = ImGui::GetWindowContentRegionMax().x - resume_w - gap - ImGui::GetCursorPosX();
    const float status_w = ui->status_ticks ? ImGui::CalcTextSize(ui->status_text).x : 0.0f;
    const auto width = [&](const std::string& hint, bool with_status) {
        float w = hint.empty() ? 0.0f : ImGui::CalcTextSize(hint.c_str()).x;
        if (with_status && ui->status_ticks) w += (hint.empty() ? 0.0f : gap) + status_w;
        return w;
    };
    FooterPlan plan;
    for (const std::string& hint : hints)
        if (width(hint, true) <= room) {
            plan.hint = hint;
            return plan;
        }
    // Reached when not even the empty hint fits with the status. The status moves to its own line
    // and the hints are tried again without it; if none fits, the hint stays empty.
    plan.status_line = ui->status_ticks != 0;
    for (const std::string& hint : hints)
        if (width(hint, false) <= room) {
            plan.hint = hint;
            break;
        }
    return plan;
}

// Lays out header, body and footer inside the window that render_imgui has begun. The font scale
// comes first because the text and frame heights measured afterwards depend on it.
void draw_window(VivovaRuntimeUi* ui, const Frame& f) {
    const float* m = f.m;
    const VivovaRuntimeUiDesc& d = ui->desc;
    if (f.large) {
        const ImGuiIO& io = ImGui::GetIO();
        const float shortest = std::min(io.DisplaySize.x, io.DisplaySize.y);
        const ImFont* font = ImGui::GetFont();
        // The size before any window scale, so that the factor does not build up from frame to
        // frame.
        const float base = font->FontSize * font->Scale * io.FontGlobalScale;
        // On a shortest side of 1080 this asks for 38.88 pixels; a 13 pixel font is then scaled by
        // about 2.99. The scale is held between 1 and 4, so a font that is already large is never
        // shrunk.
        const float want = std::clamp(0.036f * shortest, 34.0f, 48.0f);
        ImGui::SetWindowFontScale(base > 0.0f ? std::clamp(want / base, 1.0f, 4.0f) : 1.0f);
    }
    // Header.
    ImGui::PushStyleColor(ImGuiCol_Text, colour(f.theme, LAUNCHER_COLOUR_HIGHLIGHT));
    ImGui::TextUnformatted(d.title ? d.title : "Settings");
    ImGui::PopStyleColor();
    if (d.subtitle && d.subtitle[0]) {
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - ImGui::CalcTextSize(d.subtitle).x);
        ImGui::TextDisabled("%s", d.subtitle);
    }
    ImGui::Separator();

    const float button_h = std::max(0.82f * m[6], ImGui::GetFrameHeight());
    float resume_w = 2.0f * m[3] + ImGui::CalcTextSize("Resume").x;
    if (f.large) resume_w = std::max(resume_w, 320.0f);
    // Planned before the body is drawn, because a separate status line makes the footer taller and
    // the body shorter.
    const FooterPlan plan = plan_footer(ui, f, resume_w);
    float footer = f.large ? 2.0f * m[1] + button_h : ImGui::GetTextLineHeightWithSpacing() + m[3] + 2.0f;
    if (plan.status_line) footer += ImGui::GetTextLineHeightWithSpacing();
    // Kept positive because BeginChild reads a height of zero as all the remaining space and a
    // negative one as that space less the amount, which would push the footer out.
    const float body_h = std::max(1.0f, ImGui::GetContentRegionAvail().y - footer);
    // ImGui 1.86 has no child flags: a bordered child is BeginChild(id, size, true).
    if (f.layout.two_columns) {
        ImGui::BeginChild("##sections", ImVec2(f.layout.section_w, body_h), true);
        // Drawn before the rows, so a page picked here already fills the right column in the same
        // frame.
        draw_sections(ui, f, false);
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::BeginChild("##items", ImVec2(0.0f, body_h), true);
        draw_page_header(ui, f, false);
        draw_items(ui, f, f.large);
        ImGui::EndChild();
    } else {
        ImGui::BeginChild("##content", ImVec2(0.0f, body_h), true);
        if (ui->in_page) {
            draw_page_header(ui, f, true);
            draw_items(ui, f, f.large);
        } else {
            draw_sections(ui, f, true);
        }
        ImGui::EndChild();
    }

    // Footer: hints, status and Resume.
    ImGui::Separator();
    const auto status = [&] {
        ImGui::PushStyleColor(ImGuiCol_Text, colour(f.theme, LAUNCHER_COLOUR_HIGHLIGHT));
        ImGui::TextUnformatted(ui->status_text);
        ImGui::PopStyleColor();
    };
    if (plan.status_line) status();
    if (!plan.hint.empty()) ImGui::TextDisabled("%s", plan.hint.c_str());
    if (ui->status_ticks) {
        if (!plan.status_line) {
            if (!plan.hint.empty()) ImGui::SameLine();
            status();
        }
        // Counted down after drawing, so the status is shown at least once however long the frame
        // took. It runs once per call, so the menu must be rendered once per frame for the timing
        // to hold.
        Kelvane::vivova_ui_status_countdown(ui, ImGui::GetIO().DeltaTime);
    }
    // Resume joins the line when a hint or status is on it. Otherwise the cursor is already on a
    // fresh line and only needs moving to the right.
    if (!plan.hint.empty() || (ui->status_ticks && !plan.status_line)) {
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - resume_w);
    } else {
        ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - resume_w);
    }
    // Closing changes the model at once, but the window is finished normally and is gone from the
    // next frame. A height of 0 lets ImGui use its usual frame height.
    if (ImGui::Button("Resume", ImVec2(resume_w, f.large ? button_h : 0.0f))) vivova_runtime_ui_close(ui);
}

}  // namespace

namespace Kelvane {

// Computes the panel geometry from plain numbers without touching ImGui. On a width or height of
// zero or less it returns false and leaves the output as it was.
bool vivova_ui_imgui_layout(float width, float height, bool large, const float theme_metrics[11],
                            VivovaUiImguiLayout* out) {
    if (width <= 0.0f || height <= 0.0f) return false;
    VivovaUiImguiLayout l{};
    std::memcpy(l.metrics, theme_metrics, sizeof l.metrics);
    const float shortest = std::min(width, height);
    if (!large) {
        // A width of 800 gives a panel of 752 with two columns; a width of 680 gives 632, which
        // falls to a single column.
        l.panel_w = std::min(width - k_normal_inset, k_normal_panel_w);
        l.panel_h = std::min(height - k_normal_inset, k_normal_panel_h);
        l.two_columns = l.panel_w >= k_normal_two_columns;
        l.section_w = k_normal_section_w;
    } else {
        // Metric 6 is the row height, and the large layout scales metrics 1 to 6 by whatever
        // brings it to this target. With a shortest side of 1080 the target is 91.8, raised to 92;
        // a theme value of 46 then doubles all six. The theme's metric 6 must not be zero, since
        // it is the divisor.
        const float target = std::clamp(0.085f * shortest, 92.0f, 124.0f);
        const float scale = target / theme_metrics[6];
        for (int i = 1; i <= 6; ++i) l.metrics[i] = theme_metrics[i] * scale;
        // Covers both sides together: 1080 gives 27 a side and 54 in all, so a width of 1920
        // leaves a panel of 1866.
        const float margin = 2.0f * std::max(0.025f * shortest, 20.0f);
        l.panel_w = std::min(width - margin, width);
        l.panel_h = std::min(height - margin, height);
        l.two_columns = l.panel_w >= k_large_two_columns;
        l.section_w = std::clamp(0.2f * l.panel_w, 280.0f, 520.0f);
        // Stays zero in the normal layout, which tells the renderer to keep the host's scrollbar
        // style.
        l.scrollbar = std::max(1.5f * l.metrics[3], 30.0f);
    }
    l.row_h = l.metrics[6];
    *out = l;
    return true;
}

// Turns elapsed time into ticks of a sixtieth of a second and carries the fraction, so the status
// lasts equally long at any frame rate. At 144 frames a second a frame is about 0.417 ticks: two
// frames only add to the carry, the third reaches 1.25, takes one tick off and keeps 0.25.
void vivova_ui_status_countdown(VivovaRuntimeUi* ui, float seconds) {
    const float ticks = seconds * 60.0f;
    // Written as a negated comparison so that a NaN frame time is turned away along with zero and
    // negative ones.
    if (!ui || !ui->status_ticks || !(ticks > 0.0f)) return;
    const float e = ticks + ui->status_carry;
    // Ending here at or past the last tick keeps the unsigned subtraction below from wrapping. The
    // carry is cleared so that the next status starts with its full time.
    if (e >= float(ui->status_ticks)) {
        ui->status_ticks = 0;
        ui->status_carry = 0.0f;
        return;
    }
    const float whole = std::floor(e);
    ui->status_ticks -= uint32_t(whole);
    ui->status_carry = e - whole;
}

}  // namespace Kelvane

extern "C" void vivova_runtime_ui_render_imgui(VivovaRuntimeUi* ui) {
    if (!ui || !ImGui::GetCurrentContext()) return;
    Frame f{};
    f.theme = launcher_theme_by_name(ui->desc.platform);
    f.large = (ui->desc.layout_flags & k_layout_large) != 0;
    const ImGuiIO& io = ImGui::GetIO();
    if (!ui->open) {
        // The toast needs nothing but the metrics, and the normal layout copies them unscaled. The
        // size of 1 x 1 merely passes the positive-size check; the panel values it yields are not
        // used.
        Kelvane::vivova_ui_imgui_layout(1.0f, 1.0f, false, f.theme.metrics, &f.layout);
        f.m = f.layout.metrics;
        draw_toast(ui, f);
        return;
    }
    // Leaves before anything is pushed, so a display without area, such as a minimised window,
    // cannot unbalance ImGui's stacks.
    if (!Kelvane::vivova_ui_imgui_layout(io.DisplaySize.x, io.DisplaySize.y, f.large, f.theme.metrics, &f.layout))
        return;
    f.m = f.layout.metrics;
    const float* m = f.m;

    // Rounds to the nearest step of 255: a dim of 0.5 becomes an alpha of 128. The background list
    // lies behind all windows, so the menu itself is not darkened.
    const int dim = int(ui->dim * 255.0f + 0.5f);
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0.0f, 0.0f), io.DisplaySize, IM_COL32(0, 0, 0, dim));

    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(f.layout.panel_w, f.layout.panel_h), ImGuiCond_Always);
    // Counts the style variables pushed below and has to match them, because the pop at the end
    // uses it; the scrollbar pair adds two.
    int vars = 5;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, m[5]);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, m[4]);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, m[4]);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m[3], m[3]));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(m[1], m[1]));
    if (f.layout.scrollbar > 0.0f) {
        ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, f.layout.scrollbar);
        ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, f.layout.scrollbar);
        vars += 2;
    }
    const LauncherTheme& t = f.theme;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, colour(t, LAUNCHER_COLOUR_WINDOW, 0.98f * ui->opacity));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, colour(t, LAUNCHER_COLOUR_PANEL, 0.96f * ui->opacity));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(t, LAUNCHER_COLOUR_BORDER));
    ImGui::PushStyleColor(ImGuiCol_Text, colour(t, LAUNCHER_COLOUR_TEXT));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, colour(t, LAUNCHER_COLOUR_MUTED));
    ImGui::PushStyleColor(ImGuiCol_Header, colour(t, LAUNCHER_COLOUR_RAISED));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, colour(t, LAUNCHER_COLOUR_HOVERED));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, colour(t, LAUNCHER_COLOUR_PRESSED));
    ImGui::PushStyleColor(ImGuiCol_Button, colour(t, LAUNCHER_COLOUR_BUTTON));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(t, LAUNCHER_COLOUR_RAISED));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(t, LAUNCHER_COLOUR_PRESSED));
    // The outer window never scrolls, so header and footer stay in place while the child windows
    // scroll their own content.
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                             ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings;
    // The host feeds the model; ImGui navigates only inside a text field.
    if (!ui->text_entry) flags |= ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##vivova-runtime-ui", nullptr, flags)) draw_window(ui, f);
    ImGui::End();
    // Must equal the number of colours pushed above; a colour added there has to be counted here
    // too.
    ImGui::PopStyleColor(11);
    ImGui::PopStyleVar(vars);
    // Drawn after the menu's styles are popped, so the toast starts from the host's style as it
    // does while the menu is closed.
    draw_toast(ui, f);
}
