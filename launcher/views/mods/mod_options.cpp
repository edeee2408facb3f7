/*
 * Draws the editors for one mod option and the blocks around them: validation lines, the author
 * line with its links, and the pickers for a feature's files. An editor takes the option as read
 * this frame and, only on a commit, writes the new value as text into value_buffer and returns
 * true; draw_mod_feature_option then passes that text to the provider. Half-typed text and numbers
 * outlive a frame in file-level state keyed by ImGui id, so the caller must push a distinct id for
 * each option. File picks finish in a callback, which stores the path, sets mods_message and may
 * open the next picker.
 */
#include "launcher/views/mods/mod_options.h"

#include <imgui.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "launcher/model/launcher_model.h"
#include "launcher/services/mod_list.h"
#include "launcher/views/files/launcher_links.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/frame/imgui_compat.h"
#include "launcher/views/mods/mod_features.h"
#include "launcher/views/widgets/cta_widgets.h"
#include "launcher/views/widgets/widgets.h"
#include "ui/launcher_theme.h"

namespace {

// Null for a null model and for a model without a provider, so callers test a single pointer for
// both cases.
const VivovaLauncherCModProvider* provider_of(const LauncherModel* m) {
    return m ? static_cast<const VivovaLauncherCModProvider*>(m->mod_provider) : nullptr;
}

const char* tr(const char* text) { return launcher_i18n_text(text); }

// Cuts text that is too long and still terminates it; null text becomes empty, and a zero size
// leaves the buffer untouched.
void copy_cut(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    std::snprintf(out, size, "%s", text ? text : "");
}

// Text editors: one field is edited at a time.
char s_edit[128];
// Id of the text field being edited, or 0 when there is none. It stops that field from being
// refilled from its option.
ImGuiID s_owner = 0;

// The number an integer field holds between commits, with the provider text it belongs to. A
// different provider text reloads the field. The fresh flag forces the first load, since an empty
// provider text would equal the default text and the range would never be applied.
struct IntegerEdit {
    int64_t value = 0;
    std::string text;
    bool fresh = true;
};
// Entries are created on first use of an id and stay until mod_options_reset.
std::unordered_map<ImGuiID, IntegerEdit>& integer_edits() {
    static std::unordered_map<ImGuiID, IntegerEdit> edits;
    return edits;
}

constexpr float kEditorX = 260.0f;
constexpr float kEditorWidth = 230.0f;

// Leaves the cursor on the label's line at the shared column, so the widget drawn next lines up
// with the other editors.
void editor_label(const VivovaLauncherCModOption& o) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(o.label);
    ImGui::SameLine(kEditorX);
}

}  // namespace

// With the range 2 to 10, "7" gives 7, "12" gives 10, "7x" gives 2, and empty text reads 0 and is
// raised to 2. The lower bound is applied last, so min wins if the range is reversed.
int64_t mod_integer_parse(const char* text, int64_t min, int64_t max) {
    int64_t v = 0;
    if (text && text[0]) {
        // strtoll sets errno only on failure; a stale ERANGE would turn a good number into min.
        errno = 0;
        char* end = nullptr;
        const long long r = std::strtoll(text, &end, 10);
        // Text without digits leaves end at its first character, which is not the terminator here,
        // so it also gives min.
        v = (errno == ERANGE || !end || *end != '\0') ? min : int64_t(r);
    }
    if (v > max) v = max;
    if (v < min) v = min;
    return v;
}

// Zero and negative steps become 1, which also keeps the modulo in mod_integer_commit from
// dividing by zero.
int64_t mod_integer_step(int64_t step) { return step < 2 ? 1 : step; }

// With min -5, max 10 and step 4 the grid is -5, -1, 3, 7. A value of 2 lies 7 above min, 7 % 4 is
// 3, and 2 - 3 gives -1. The remainder is never larger than the distance, so the result cannot
// fall below min.
int64_t mod_integer_commit(int64_t value, int64_t min, int64_t max, int64_t step) {
    if (value > max) value = max;
    if (value < min) value = min;
    // value >= min, so the distance fits an unsigned 64-bit number even for
    // INT64_MIN..INT64_MAX; the signed difference would overflow.
    const uint64_t distance = uint64_t(value) - uint64_t(min);
    const uint64_t off = distance % uint64_t(mod_integer_step(step));
    return int64_t(uint64_t(value) - off);
}

int64_t mod_integer_add(int64_t value, int64_t delta) {
    int64_t r = 0;
    // A sum overflows only when both numbers have the same sign, so the sign of delta tells which
    // end was passed.
    if (__builtin_add_overflow(value, delta, &r)) return delta > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

void mod_options_reset(void) {
    s_edit[0] = '\0';
    s_owner = 0;
    integer_edits().clear();
}

// Commits only when the field is left after a change; leaving it unchanged returns false and keeps
// value_buffer as it was.
bool draw_mod_text_option(const VivovaLauncherCModOption& o, char* value_buffer, size_t size) {
    editor_label(o);
    ImGui::SetNextItemWidth(kEditorWidth);
    const ImGuiID id = ImGui::GetID("##text");
    // While this field is being edited the refill must stop, or the buffer would go back to the
    // provider's text as the user types.
    if (s_owner != id) copy_cut(s_edit, sizeof s_edit, o.value);
    ImGui::InputText("##text", s_edit, sizeof s_edit);
    // Activation is known only after drawing, so ownership first matters in the next frame's
    // refill check.
    if (ImGui::IsItemActivated()) s_owner = id;
    bool committed = false;
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        copy_cut(value_buffer, size < 128 ? size : 128, s_edit);
        committed = true;
    }
    // Released after the commit has read s_edit. The id is compared because another text field,
    // drawn earlier in this frame, may already have taken ownership.
    if (ImGui::IsItemDeactivated() && s_owner == id) s_owner = 0;
    return committed;
}

// Edits the cached number, so typing survives frames in which the provider still reports the old
// text. With the range 0 to 100 and step 5, typing 43 and leaving commits "40"; pressing + then
// commits "45".
bool draw_mod_integer_option(const VivovaLauncherCModOption& o, char* value_buffer, size_t size) {
    editor_label(o);
    const int64_t parsed = mod_integer_parse(o.value, o.min, o.max);
    const ImGuiID id = ImGui::GetID("##integer");
    IntegerEdit& e = integer_edits()[id];
    if (e.fresh || e.text != o.value) {
        e.fresh = false;
        e.value = parsed;
        e.text = o.value;
    }
    const int64_t step = mod_integer_step(o.step);
    const float button = ImGui::GetFrameHeight();
    const float gap = ImGui::GetStyle().ItemInnerSpacing.x;
    // The field gives up the room of two square buttons and two gaps, so the row keeps the common
    // width: height 20 and gap 4 leave 230 - 48 = 182.
    ImGui::SetNextItemWidth(kEditorWidth - 2.0f * (button + gap));
    const bool typed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &e.value);
    // These queries describe the last item drawn, so they have to be read before the buttons are
    // drawn.
    const bool active = ImGui::IsItemActive();
    const bool left_after_edit = ImGui::IsItemDeactivatedAfterEdit();
    ImGui::SameLine(0.0f, gap);
    bool stepped = false;
    if (ImGui::Button("-", ImVec2(button, button))) {
        // The step is at least 1 here, so negating it cannot overflow.
        e.value = mod_integer_add(e.value, -step);
        stepped = true;
    }
    ImGui::SameLine(0.0f, gap);
    if (ImGui::Button("+", ImVec2(button, button))) {
        e.value = mod_integer_add(e.value, step);
        stepped = true;
    }
    // A change reported while the field is active is still being typed and waits; committing it
    // would clamp and snap the number after each key.
    const bool commit = left_after_edit || stepped || (typed && !active);
    if (!commit) return false;
    e.value = mod_integer_commit(e.value, o.min, o.max, o.step);
    char text[128];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(e.value));
    copy_cut(value_buffer, size < 128 ? size : 128, text);
    // If the provider then reports this same text, the field keeps its number; if it refuses or
    // rewrites the value, the texts differ and the next frame reloads the provider's.
    e.text = text;
    return true;
}

// Reads the choices anew on each call. A value that matches no choice is shown as its raw text in
// the closed combo.
bool draw_mod_choice_option(const VivovaLauncherCModOption& o, const ModChoiceReader& read, char* value_buffer,
                            size_t size) {
    editor_label(o);
    std::vector<VivovaLauncherCModChoice> choices;
    for (int i = 0; i < o.choice_count; ++i) {
        VivovaLauncherCModChoice c{};
        // Unreadable choices are dropped, so a position in this vector can differ from the
        // provider's index; the code below compares values instead.
        if (read && read(i, c)) choices.push_back(c);
    }
    const char* preview = o.value;
    for (const auto& c : choices)
        if (!std::strcmp(c.value, o.value)) {
            preview = c.label[0] ? c.label : c.value;
            break;
        }
    bool changed = false;
    ImGui::SetNextItemWidth(kEditorWidth);
    if (ImGui::BeginCombo("##choice", preview)) {
        for (size_t i = 0; i < choices.size(); ++i) {
            const bool current = !std::strcmp(choices[i].value, o.value);
            // Two choices may carry the same label, which alone would give them the same ImGui id.
            ImGui::PushID(int(i));
            // Clicking the current choice also counts as a change and reports its value again.
            if (ImGui::Selectable(choices[i].label, current)) {
                copy_cut(value_buffer, size, choices[i].value);
                changed = true;
            }
            if (current) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

// Any text other than "true", such as "1" or "TRUE", shows unchecked, and the first click then
// writes "true".
bool draw_mod_bool_option(const VivovaLauncherCModOption& o, char* value_buffer, size_t size) {
    bool on = !std::strcmp(o.value, "true");
    if (!ImGui::Checkbox(o.label, &on)) return false;
    copy_cut(value_buffer, size, on ? "true" : "false");
    return true;
}

void mod_option_tooltip(const VivovaLauncherCModOption& o) {
    // Disabled items do not normally count as hovered; the flag lets the description of a disabled
    // option still be read.
    if (!o.description[0] || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(420.0f);
    ImGui::TextUnformatted(o.description);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

bool draw_mod_option_editor(const VivovaLauncherCModOption& o, const ModChoiceReader& read, char* value_buffer,
                            size_t size) {
    bool changed = false;
    switch (o.type) {
        case 0: changed = draw_mod_bool_option(o, value_buffer, size); break;
        case 1: changed = draw_mod_choice_option(o, read, value_buffer, size); break;
        case 3: changed = draw_mod_text_option(o, value_buffer, size); break;
        default: changed = draw_mod_integer_option(o, value_buffer, size); break;
    }
    mod_option_tooltip(o);
    return changed;
}

void draw_mod_feature_option(LauncherModel* m, const VivovaLauncherCModFeature& f, const VivovaLauncherCModOption& o) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    if (!p) return;
    // The editors use fixed ids such as ##text and ##integer. Without the option's id on the
    // stack, two options would share one edit state.
    ImGui::PushID(o.id);
    char buffer[128];
    copy_cut(buffer, sizeof buffer, o.value);
    const bool disabled = o.disabled != 0;
    if (disabled) ImGui::BeginDisabled();
    const bool changed = draw_mod_option_editor(
        o,
        [&](int i, VivovaLauncherCModChoice& c) {
            return p->feature_choice_get && p->feature_choice_get(p->user_data, f.package_id, f.id, o.id, i, &c) != 0;
        },
        buffer, sizeof buffer);
    if (disabled) ImGui::EndDisabled();
    if (changed && !disabled) {
        // A provider without feature_set_option is treated like a refusal.
        if (!p->feature_set_option || !p->feature_set_option(p->user_data, f.package_id, f.id, o.id, buffer))
            mod_note_error(m);
        // Runs after a refused change too.
        if (mod_bios_check_applies(m)) launcher_model_refresh_bios_status(m);
    }
    ImGui::PopID();
}

void draw_mod_feature_diagnostics(LauncherModel* m, const LauncherTheme& th, const VivovaLauncherCModFeature& f) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    if (f.diagnostic[0]) {
        ImGui::Spacing();
        ImGui::PushStyleColor(ImGuiCol_Text, th_colour(th, f.has_diagnostics ? TH_WARNING : TH_DIM));
        ImGui::TextWrapped("%s", f.diagnostic);
        ImGui::PopStyleColor();
    }
    // The feature's own text above needs no provider; only the list below does.
    if (!p || !p->diagnostic_count || !p->diagnostic_get) return;
    const int n = p->diagnostic_count(p->user_data, f.package_id, f.id);
    if (n <= 0) return;
    ImGui::Spacing();
    ImGui::TextColored(th_colour(th, TH_ACCENT_STRONG), "%s", tr("Validation"));
    ImGui::Separator();
    for (int i = 0; i < n; ++i) {
        VivovaLauncherCModDiagnostic d{};
        if (!p->diagnostic_get(p->user_data, f.package_id, f.id, i, &d)) continue;
        ImGui::PushID(i);
        ImGui::PushStyleColor(ImGuiCol_Text, th_colour(th, d.severity == 2 ? TH_WARNING : TH_DIM));
        ImGui::TextWrapped("%s", d.message);
        ImGui::PopStyleColor();
        if (d.resource[0]) ImGui::TextColored(th_colour(th, TH_DIM), "Resource: %s", d.resource);
        // Feature "a" of package "b" prints "a / b"; without a feature id only "b" is printed.
        if (d.package_id[0])
            ImGui::TextColored(th_colour(th, TH_DIM), "Also involved: %s%s%s", d.feature_id,
                               d.feature_id[0] ? " / " : "", d.package_id);
        ImGui::PopID();
    }
}

// Without a model the refusal text is dropped.
void mod_web_link(LauncherModel* m, const char* label, const char* url) {
    if (!vcompat::text_link(label)) return;
    std::string error;
    if (!launcher_open_link(url, LAUNCHER_LINK_WEB, "Only http and https links are opened.", error) && m)
        copy_cut(m->mods_message, sizeof m->mods_message, error.c_str());
}

// Each round takes the earliest match of any label and goes on behind it, so spans never overlap
// and a repeated name is linked each time. For "Ann & Bob" with links Bob (0) and Ann (1) the
// result is (0, 1), (6, 0).
std::vector<std::pair<size_t, int>> mod_author_link_spans(const char* author, const VivovaLauncherCModAuthorLink* links,
                                                          int link_count) {
    std::vector<std::pair<size_t, int>> spans;
    if (!author || !links) return spans;
    const size_t len = std::strlen(author);
    size_t p = 0;
    while (p < len) {
        size_t best = std::string::npos;
        int best_link = -1;
        for (int i = 0; i < link_count; ++i) {
            // An empty label would match at every position without moving forward, and the loop
            // would never end.
            if (!links[i].name[0] || !links[i].url[0]) continue;
            const char* hit = std::strstr(author + p, links[i].name);
            // On a tie the lower link index stays, because only a strictly smaller offset replaces
            // it.
            if (hit && size_t(hit - author) < best) {
                best = size_t(hit - author);
                best_link = i;
            }
        }
        if (best_link < 0) break;
        spans.emplace_back(best, best_link);
        p = best + std::strlen(links[best_link].name);
    }
    return spans;
}

// Draws plain and linked pieces in turn; p marks the first character not drawn yet.
void draw_linkified_mod_author(const char* author, const VivovaLauncherCModAuthorLink* links, int link_count,
                               const LauncherTheme& th, LauncherModel* m) {
    if (!author || !author[0]) return;
    const ImVec4 dim = th_colour(th, TH_DIM);
    ImGui::TextColored(dim, "%s", tr("by: "));
    ImGui::SameLine(0.0f, 0.0f);
    const char* end = author + std::strlen(author);
    const char* p = author;
    for (const auto& [offset, index] : mod_author_link_spans(author, links, link_count)) {
        const char* at = author + offset;
        if (at > p) {
            ImGui::PushStyleColor(ImGuiCol_Text, dim);
            ImGui::TextUnformatted(p, at);
            ImGui::PopStyleColor();
            ImGui::SameLine(0.0f, 0.0f);
        }
        // The same label can occur twice in the text, but its offset is unique.
        ImGui::PushID(int(offset));
        mod_web_link(m, links[index].name, links[index].url);
        ImGui::PopID();
        p = at + std::strlen(links[index].name);
        // The line is continued only if text follows; otherwise the caller's next widget would
        // land on it.
        if (p < end) ImGui::SameLine(0.0f, 0.0f);
    }
    if (p < end) {
        ImGui::PushStyleColor(ImGuiCol_Text, dim);
        ImGui::TextUnformatted(p, end);
        ImGui::PopStyleColor();
    }
}

// "*.bin,,*.cue" gives two patterns; in "*.bin, *.cue" the second keeps its leading space.
std::vector<std::string> mod_resource_patterns(const char* file_patterns) {
    std::vector<std::string> out;
    if (!file_patterns) return out;
    const char* s = file_patterns;
    while (true) {
        const char* comma = std::strchr(s, ',');
        const size_t n = comma ? size_t(comma - s) : std::strlen(s);
        if (n) out.emplace_back(s, n);
        if (!comma) break;
        s = comma + 1;
    }
    return out;
}

bool mod_resource_is_folder(const VivovaLauncherCModResource& r) {
    return !std::strcmp(r.format, "directory") || !std::strcmp(r.format, "folder");
}

void pick_mod_feature_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                               const VivovaLauncherCModResource& r, ModResourceDone done) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    // On this early return done is not called.
    if (!p || !p->feature_resource_set_path) return;
    // The picker may answer frames later: the callable keeps copies only.
    PickCallback on_pick = [m, p, package = std::string(package_id ? package_id : ""),
                            feature = std::string(feature_id ? feature_id : ""), id = std::string(r.id),
                            label = std::string(r.label), done = std::move(done)](const char* path) {
        // The model and the provider are captured as plain pointers and must still exist when the
        // picker answers. A null path leaves the provider alone but still reaches done with ok
        // false.
        bool ok = false;
        if (path) {
            if (p->feature_resource_set_path(p->user_data, package.c_str(), feature.c_str(), id.c_str(), path)) {
                std::snprintf(m->mods_message, sizeof m->mods_message, "%s verified. Changes apply on PLAY.",
                              label.c_str());
                ok = true;
            } else {
                mod_note_error(m);
            }
        }
        // Called last, so done may replace the message set above or open another picker.
        if (done) done(path, ok);
    };
    if (mod_resource_is_folder(r))
        ui_pick_folder(m, r.label, std::move(on_pick));
    else
        ui_pick_file(m, r.label, mod_resource_patterns(r.file_patterns),
                     r.file_description[0] ? r.file_description : nullptr, std::move(on_pick));
}

// Opens at most one picker per call; the callback continues the chain from the next index. If
// resources 0 and 2 are required and unset and 1 is optional, it asks for 0, then after an
// accepted pick skips 1 and asks for 2. Both ids must be non-null once a picker is needed, as they
// are copied into strings.
void prompt_missing_mod_resources(LauncherModel* m, const char* package_id, const char* feature_id, int start) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    if (!p || !p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path) return;
    const int n = p->feature_resource_count(p->user_data, package_id, feature_id);
    if (start >= n) return;
    for (int i = start < 0 ? 0 : start; i < n; ++i) {
        VivovaLauncherCModResource r{};
        if (!p->feature_resource_get(p->user_data, package_id, feature_id, i, &r)) continue;
        if (!r.required || r.path[0]) continue;
        pick_mod_feature_resource(
            m, package_id, feature_id, r,
            [m, package = std::string(package_id), feature = std::string(feature_id), i,
             label = std::string(r.label)](const char* path, bool ok) {
                // A cancel ends the chain with a reminder. A refused path ends it too, but adds no
                // message, so the one from pick_mod_feature_resource stays.
                if (ok) {
                    prompt_missing_mod_resources(m, package.c_str(), feature.c_str(), i + 1);
                } else if (!path) {
                    std::snprintf(m->mods_message, sizeof m->mods_message,
                                  "%s not selected. Select it under Files before PLAY.", label.c_str());
                }
            });
        return;
    }
}
