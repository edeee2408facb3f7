// The disc set: one slot per host disc, the user's pick per slot, and the
// slots filled from the selected disc's own name ("Disc 1" -> "Disc 2").
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_internal.h"

namespace {

// Resolves which file stands behind a disc slot and keeps the loaded image in step with the picked
// slot. A path in disc_paths overrides the host's own path, and disc_effective_path makes that
// choice for the readiness, selection and autofill code. Changing the pick, or the path of the
// selected slot, ends in launcher_model_set_rom, which judges the image afresh. Autofill takes the
// first slot that opens as its pattern and derives the names for the unready slots from it.
bool in_slots(const LauncherModel* m, int slot) { return m && m->discs && slot >= 0 && slot < m->disc_count; }

// A host number of 0 or less counts as not given, so slot 0 becomes disc 1. The slot must already
// have passed in_slots.
int32_t number_of(const LauncherModel* m, int slot) {
    const int32_t n = m->discs[slot].number;
    return n > 0 ? n : slot + 1;
}

// The word must be lower case, since just the source side is folded. A source that ends early
// stops at its terminator, which equals no letter of the word.
bool ieq_prefix(const char* s, const char* word) {
    for (; *word; ++s, ++word)
        if (std::tolower(static_cast<unsigned char>(*s)) != *word) return false;
    return true;
}

// Every word + separator + S not followed by a digit becomes word + separator
// + T; the word keeps the source's letter case.
bool rewrite(const std::string& src, const char* word, const char* sep, int s, int t, std::string* out) {
    const std::string from = std::to_string(s), to = std::to_string(t);
    const size_t wl = std::strlen(word), sl = std::strlen(sep);
    std::string result;
    bool replaced = false;
    size_t i = 0;
    while (i < src.size()) {
        const char* p = src.c_str() + i;
        if (ieq_prefix(p, word) && std::strncmp(p + wl, sep, sl) == 0 &&
            src.compare(i + wl + sl, from.size(), from) == 0) {
            const size_t end = i + wl + sl + from.size();
            // A digit here means a longer number: with s = 1 and t = 2, "Disc 10" is copied
            // unchanged, while "Disc 1/Game (Disc 1).cue" becomes "Disc 2/Game (Disc 2).cue",
            // folder included.
            if (end >= src.size() || !std::isdigit(static_cast<unsigned char>(src[end]))) {
                result.append(src, i, wl + sl);
                result += to;
                i = end;
                replaced = true;
                continue;
            }
        }
        result += src[i++];
    }
    // 511 characters and the terminator fill the 512-byte path buffers used below, so a longer
    // result is refused rather than cut.
    if (!replaced || result.size() > 511) return false;
    *out = result;
    return true;
}

}  // namespace

namespace lm {
const char* disc_effective_path(const LauncherModel* m, int slot) {
    if (!in_slots(m, slot)) return "";
    if (m->disc_paths[slot][0]) return m->disc_paths[slot];
    return text(m->discs[slot].path);
}
}  // namespace lm

extern "C" int32_t launcher_model_disc_count(const LauncherModel* m) { return m ? m->disc_count : 0; }

extern "C" int32_t launcher_model_disc_selected(const LauncherModel* m) {
    if (!m || m->disc_count <= 0) return -1;
    // The stored pick may lie outside the table until match_disc_slot repairs it, so callers get
    // the nearest slot.
    return lm::clamp(m->selected_disc, 0, m->disc_count - 1);
}

extern "C" int32_t launcher_model_disc_number(const LauncherModel* m, int slot) {
    return in_slots(m, slot) ? number_of(m, slot) : 0;
}

extern "C" const char* launcher_model_disc_label(LauncherModel* m, int slot) {
    if (!in_slots(m, slot)) return "";
    if (!lm::empty(m->discs[slot].label)) return m->discs[slot].label;
    std::snprintf(m->disc_labels[slot], sizeof m->disc_labels[slot], "Disc %d", number_of(m, slot));
    return m->disc_labels[slot];
}

extern "C" const char* launcher_model_disc_path(const LauncherModel* m, int slot) {
    return lm::disc_effective_path(m, slot);
}

extern "C" const char* launcher_model_disc_suggested_name(const LauncherModel* m, int slot) {
    if (!in_slots(m, slot) || lm::empty(m->discs[slot].path)) return "";
    return lm::file_part(m->discs[slot].path);
}

extern "C" int launcher_model_disc_ready(const LauncherModel* m, int slot) {
    return lm::file_opens(lm::disc_effective_path(m, slot)) ? 1 : 0;
}

extern "C" int32_t launcher_model_discs_ready_count(const LauncherModel* m) {
    if (!m) return 0;
    int32_t n = 0;
    for (int i = 0; i < m->disc_count; ++i) n += launcher_model_disc_ready(m, i);
    return n;
}

extern "C" void launcher_model_select_disc(LauncherModel* m, int slot) {
    if (!m || m->disc_count <= 0 || slot < 0 || slot >= m->disc_count || slot == m->selected_disc) return;
    m->selected_disc = slot;
    char path[512];
    // The effective path may point into disc_paths, which launcher_model_set_rom can write to; the
    // local copy does not change with it.
    lm::copy(path, lm::disc_effective_path(m, slot));
    launcher_model_set_rom(m, path);
}

// An empty path removes the override, and the slot falls back to the host's path.
extern "C" void launcher_model_set_disc_path(LauncherModel* m, int slot, const char* path) {
    if (!m || slot < 0 || slot >= m->disc_count) return;
    lm::copy(m->disc_paths[slot], path);
    if (slot == m->selected_disc) {
        char effective[512];
        lm::copy(effective, lm::disc_effective_path(m, slot));
        launcher_model_set_rom(m, effective);
    }
}

extern "C" int32_t launcher_model_autofill_sibling_discs(LauncherModel* m) {
    if (!m || m->disc_count < 2) return 0;
    int source = -1;
    for (int i = 0; i < m->disc_count && source < 0; ++i)
        if (launcher_model_disc_ready(m, i)) source = i;
    if (source < 0) return 0;
    // A copy, because launcher_model_set_disc_path below changes the model's path buffers while
    // the loop still needs the pattern.
    const std::string src = lm::disc_effective_path(m, source);
    const int s = number_of(m, source);
    static const struct {
        const char* word;
        const char* sep;
    } k_forms[] = {{"disc", " "}, {"disc", ""}, {"cd", " "}, {"cd", ""}};
    int32_t filled = 0;
    for (int slot = 0; slot < m->disc_count; ++slot) {
        if (slot == source || launcher_model_disc_ready(m, slot)) continue;
        const int t = number_of(m, slot);
        // Equal numbers would only reproduce the source's own name and put one file in two slots.
        if (t == s) continue;
        for (const auto& form : k_forms) {
            std::string candidate;
            // A form that is absent from the name or leads to no existing file gives way to the
            // next one; the first that opens wins.
            if (!rewrite(src, form.word, form.sep, s, t, &candidate) || !lm::file_opens(candidate.c_str())) continue;
            launcher_model_set_disc_path(m, slot, candidate.c_str());
            ++filled;
            break;
        }
    }
    return filled;
}
