// The BIOS choice: the host's verdict on the chosen file, picks that are
// accepted, refused or staged until a job builds them in, and what the views
// ask before Play and in the setup wizard.
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/model/model_internal.h"
#include "launcher/model/model_setup.h"

using lm::copy;

namespace {

const char k_openbios[] = "Using OpenBIOS.";
const char k_verify_failed[] = "BIOS verification failed.";

// Verdicts 0 and 3 are the refusals. A model without a profile, or whose profile is not disc
// based, is never refused here.
bool disc_refused(const LauncherModel* m) {
    return m->profile && m->profile->disc_based && (m->disc_verdict == 0 || m->disc_verdict == 3);
}

// The size text "--" counts as no image, even when an image is selected and its path is set.
bool no_usable_image(const LauncherModel* m) {
    return !m->image_selected || !m->image_path[0] || std::strcmp(m->image_size_text, "--") == 0;
}

// The full form of a picked path; the text as given when it cannot be made or
// would not fit the 260-character buffer the choice is made in.
void full_path(const char* path, char (&out)[512]) {
    // A null or empty pick stays "", which the callers take as clearing the choice, so it must not
    // be resolved against the current directory.
    out[0] = '\0';
    if (lm::empty(path)) return;
    std::error_code ec;
    // The path is worked out from its text, so the file need not exist: "/games/../bios/./a.bin"
    // becomes "/bios/a.bin". A result of 259 characters is used; one of 260 falls back to the text
    // as picked.
    const std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
    copy(out, (!ec && !full.empty() && full.size() < 260) ? full.c_str() : path);
}

// Names are compared as the file system does: on a case-sensitive one two
// spellings are two files, while a link to the current file is no new pick.
bool same_file(const char* a, const char* b) {
    // Equal text settles it without touching the disk, so a current file that has since been
    // deleted still matches itself. An error from the file system counts as "different", and the
    // pick then goes on to be verified.
    if (std::strcmp(a, b) == 0) return true;
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

// 0 when no verifier is given; otherwise its result for `path` in `r`.
int verify(const LauncherModel* m, const char* path, VivovaLauncherCBiosVerify* r, bool* have) {
    *r = VivovaLauncherCBiosVerify{};
    *have = true;
    // `res` is also 0 when there is no verifier, so callers have to test `have` before they read 0
    // as a failed verification.
    int res = 0;
    if (m->bios_verify_ex)
        res = m->bios_verify_ex(m->bios_verify_user, path, m->image_selected ? m->image_path : "", r);
    else if (m->bios_verify)
        res = m->bios_verify(path, r);
    else
        *have = false;
    // The callback fills this buffer, and the message is later read as a C string; the last byte
    // is forced to zero so that reading stops inside it.
    r->message[sizeof r->message - 1] = '\0';
    return res;
}

// The flag is kept apart from the path because the previous choice may itself be "" (OpenBIOS),
// which still has to be restorable.
void forget_uncommitted(LauncherModel* m) {
    m->bios_has_previous = false;
    m->bios_previous_path[0] = '\0';
    m->bios_staged_path[0] = '\0';
}

// Accepting a file and clearing the choice share their tail.
void take_path(LauncherModel* m, const char* path) {
    copy(m->settings.bios_path, path);
    forget_uncommitted(m);
    launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

// The question of adding the switched BIOS arises.
bool regen_question(const LauncherModel* m) {
    return m->setup_supported && m->bios_used && m->settings.bios_path[0] && m->bios_needs_build;
}

}  // namespace

// Works the flags and the status text out afresh from settings.bios_path, so it has to run after
// each change of that path. It also wipes the message of a refused pick, but leaves the staged and
// previous paths alone.
extern "C" void launcher_model_refresh_bios_status(LauncherModel* m) {
    if (!m) return;
    m->bios_builtin = m->bios_unusable = m->bios_ok = m->bios_warning = m->bios_needs_build = false;
    m->bios_status[0] = '\0';
    if (!m->bios_used) {
        m->bios_ok = true;
        return;
    }
    const char* path = m->settings.bios_path;
    VivovaLauncherCBiosVerify r;
    bool have = false;
    const int res = verify(m, path, &r, &have);
    // Without a verifier the contents are not judged: no path means OpenBIOS, and a chosen file
    // only has to open.
    if (!have) {
        if (!path[0]) {
            m->bios_ok = true;
            copy(m->bios_status, k_openbios);
        } else if (lm::file_opens(path)) {
            m->bios_ok = true;
        } else {
            copy(m->bios_status, "BIOS file not found.");
        }
        return;
    }
    if (!res) {
        copy(m->bios_status, k_verify_failed);
        return;
    }
    // The bridge's record names its flags after this host's meaning:
    // crc_mismatch is the warning, action_needed "can be built in", alt_ok
    // "the game brings its own BIOS".
    m->bios_builtin = r.alt_ok != 0;
    m->bios_ok = r.ok != 0 || r.alt_ok != 0;
    m->bios_warning = r.crc_mismatch != 0;
    // With no path there is nothing to build in, so bios_needs_build stays false whatever the
    // verifier's action_needed says.
    if (path[0]) {
        m->bios_needs_build = r.action_needed != 0;
        copy(m->bios_status, r.message);
    } else if (r.message[0]) {
        copy(m->bios_status, r.message);
    } else if ((r.ok || r.alt_ok) && !m->bios_required_name) {
        copy(m->bios_status, k_openbios);
    }
}

extern "C" bool launcher_model_bios_applies(const LauncherModel* m) { return m && m->bios_used && !m->bios_builtin; }

extern "C" bool launcher_model_bios_missing(const LauncherModel* m) {
    return m && m->bios_used && !m->bios_builtin && !m->bios_ok;
}

// Takes the path without asking for a verdict first; the flags merely report on it afterwards.
// launcher_model_request_bios_path is the variant that can refuse or stage a pick.
extern "C" void launcher_model_set_bios_path(LauncherModel* m, const char* path) {
    if (!m) return;
    char full[512];
    full_path(path, full);
    take_path(m, full);
}

extern "C" void launcher_model_request_bios_path(LauncherModel* m, const char* path) {
    if (!m) return;
    char cand[512];
    full_path(path, cand);
    const char* current = m->settings.bios_path;
    if (!cand[0] && !current[0]) return;
    if (cand[0] && current[0] && same_file(cand, current)) return;

    VivovaLauncherCBiosVerify r;
    bool have = false;
    const int res = verify(m, cand, &r, &have);
    if (!have) {
        take_path(m, cand);
        return;
    }
    // A picked file whose verification fails is made to look like one that needs building: ok 0
    // and action_needed 1 pass the refusal test below, so it is staged with the failure text
    // rather than turned away.
    if (!res) {
        copy(r.message, k_verify_failed);
        r.ok = 0;
        r.action_needed = cand[0] ? 1 : 0;
    }
    // Going back to no file is accepted whatever the verifier said, and also drops a staged or
    // uncommitted pick.
    if (!cand[0]) {
        take_path(m, "");
        return;
    }
    // A refused pick leaves the current path and what is saved untouched; only the status text and
    // bios_unusable change, until the next refresh.
    if (!r.ok && !r.action_needed) {
        copy(m->bios_status, r.message[0] ? r.message : "That file is not a usable BIOS.");
        m->bios_unusable = true;
        return;
    }
    if (!r.action_needed) {
        take_path(m, cand);
        return;
    }
    copy(m->bios_staged_path, cand);
    copy(m->bios_status, r.message[0] ? r.message
                                      : "This retail BIOS is not compiled into the current build. Generate & "
                                        "rebuild to add it (or Use OpenBIOS).");
    // Outside the wizard the setting still holds the old path here; only
    // launcher_model_bios_confirm_accept moves the staged one in.
    if (!m->setup_open) {
        m->bios_confirm = true;
        return;
    }
    // Inside the wizard the switch happens at once; it is written only when a
    // job commits it.
    if (!m->bios_has_previous) copy(m->bios_previous_path, m->settings.bios_path);
    copy(m->settings.bios_path, cand);
    m->bios_has_previous = true;
    char status[256];
    // The refresh clears bios_status, so the text of the pick is held aside and put back if the
    // new verdict brings none.
    copy(status, m->bios_status);
    launcher_model_refresh_bios_status(m);
    if (!m->bios_status[0]) copy(m->bios_status, status);
}

extern "C" void launcher_model_bios_confirm_accept(LauncherModel* m) {
    if (!m || m->job_running) return;
    m->bios_confirm = false;
    // An uncommitted switch already in force keeps the path it would go back
    // to, as two picks inside the wizard do.
    if (!m->bios_has_previous) copy(m->bios_previous_path, m->settings.bios_path);
    copy(m->settings.bios_path, m->bios_staged_path);
    m->bios_has_previous = true;
    launcher_model_refresh_bios_status(m);
    lm_bios_kick_generate(m);
}

extern "C" void launcher_model_bios_confirm_cancel(LauncherModel* m) {
    if (!m) return;
    m->bios_confirm = false;
    m->bios_staged_path[0] = '\0';
    if (m->bios_return_to_setup) {
        m->bios_return_to_setup = false;
        m->setup_open = true;
    }
    // Replaces the staged file's message with the status of the path still in force.
    launcher_model_refresh_bios_status(m);
}

// take_path verifies the restored path again and saves it. Without an uncommitted switch this does
// nothing, so callers need not check first.
extern "C" void lm_bios_revert_uncommitted(LauncherModel* m) {
    if (!m || !m->bios_has_previous) return;
    char previous[512];
    copy(previous, m->bios_previous_path);
    take_path(m, previous);
}

// The new path is already in the settings; committing drops the way back and then saves.
extern "C" void lm_bios_commit_uncommitted(LauncherModel* m) {
    if (!m || !m->bios_has_previous) return;
    forget_uncommitted(m);
    lm_persist_setup_sidecars(m);
}

// Tries the routes in order: the BIOS prepare job, then the toolchain check, then the disc job,
// and last the wizard at step 1. The routes that start no job undo the uncommitted switch, except
// when the wizard reopens at step 0 for a missing toolchain.
extern "C" void lm_bios_kick_generate(LauncherModel* m) {
    if (!m || m->job_running) return;
    if (!m->setup_supported) {
        lm_bios_revert_uncommitted(m);
        m->bios_return_to_setup = false;
        return;
    }
    m->setup_open = m->bios_confirm = m->bios_play_prompt = false;
    // This route needs neither toolchain nor disc image, so it has to come before both checks.
    if (m->bios_prepare && m->settings.bios_path[0]) {
        launcher_model_begin_bios_prepare(m);
        return;
    }
    if (m->toolchain_supported) {
        // Asked again because the toolchain may have become ready since the last look; a "no" does
        // not clear a flag that is already set.
        if (m->toolchain_is_ready && m->toolchain_is_ready()) m->toolchain_ready = true;
        if (!m->toolchain_ready) {
            if (m->bios_return_to_setup || m->build_required) {
                m->setup_open = true;
                m->setup_step = 0;
                m->bios_return_to_setup = false;
            } else {
                m->bios_return_to_setup = false;
                lm_bios_revert_uncommitted(m);
            }
            return;
        }
    }
    if (m->image_selected && m->image_path[0] && (m->prepare_disc || m->generate)) {
        lm_persist_setup_sidecars(m);
        launcher_model_start_prepare_disc(m, m->image_path);
        return;
    }
    lm_bios_revert_uncommitted(m);
    m->bios_return_to_setup = false;
    m->setup_open = true;
    m->setup_step = 1;
}

extern "C" bool launcher_model_bios_blocks_play(const LauncherModel* m) {
    if (!m || !m->bios_used || m->job_running || !m->image_selected || std::strcmp(m->image_size_text, "--") == 0)
        return false;
    if (disc_refused(m) || !m->settings.bios_path[0]) return false;
    // A BIOS that needs building blocks Play. With a required name and no build needed, Play is
    // not held back here even if bios_ok is false; with neither, bios_ok decides.
    if (m->bios_required_name || m->bios_needs_build) return !m->bios_required_name || m->bios_needs_build;
    return !m->bios_ok;
}

extern "C" void launcher_model_bios_play_prompt(LauncherModel* m) {
    if (m) m->bios_play_prompt = true;
}

extern "C" void launcher_model_bios_play_use_openbios(LauncherModel* m) {
    if (!m) return;
    m->bios_play_prompt = false;
    launcher_model_request_bios_path(m, "");
}

extern "C" void launcher_model_bios_play_generate(LauncherModel* m) {
    if (!m || m->job_running) return;
    m->bios_play_prompt = false;
    lm_bios_kick_generate(m);
}

extern "C" void launcher_model_bios_play_cancel(LauncherModel* m) {
    if (m) m->bios_play_prompt = false;
}

extern "C" bool launcher_model_setup_media_confirm_only(const LauncherModel* m) {
    return m && m->setup_supported && !m->build_required && (m->prepare_disc || m->generate);
}

extern "C" bool launcher_model_setup_needs_bios_regen(const LauncherModel* m) { return m && regen_question(m); }

extern "C" bool launcher_model_bios_prepare_available(const LauncherModel* m) {
    return m && m->setup_supported && m->bios_prepare;
}

extern "C" const char* launcher_model_bios_prepare_title(const LauncherModel* m) {
    return m && !lm::empty(m->bios_prepare_title) ? m->bios_prepare_title : "Prepare this BIOS";
}

extern "C" const char* launcher_model_bios_prepare_note(const LauncherModel* m) {
    return m && !lm::empty(m->bios_prepare_note)
               ? m->bios_prepare_note
               : "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on "
                 "this machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.";
}

extern "C" const char* launcher_model_bios_prepare_button(const LauncherModel* m) {
    return m && !lm::empty(m->bios_prepare_button) ? m->bios_prepare_button : "Prepare BIOS";
}

// Null means either that nothing stands in the way or that the question does not arise, so
// launcher_model_can_start_bios_regen tests the question separately. The first reason that applies
// is the one shown.
extern "C" const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m) {
    if (!m || !regen_question(m)) return nullptr;
    if (m->job_running) return "Wait for the current job to finish";
    if (m->bios_prepare) return nullptr;  // no image is needed
    if (!m->prepare_disc && !m->generate) return "Generate is unavailable (project/SDK not found)";
    if (no_usable_image(m)) return "Select a disc image first";
    // For a set of three discs with two ready, the job stays blocked.
    if (m->disc_count > 1 && launcher_model_discs_ready_count(m) < m->disc_count)
        return "Locate every disc of the set first";
    if (disc_refused(m)) return "Disc image not accepted";
    return nullptr;
}

extern "C" bool launcher_model_can_start_bios_regen(const LauncherModel* m) {
    return m && regen_question(m) && !launcher_model_setup_bios_regen_blocker(m);
}

extern "C" void launcher_model_setup_start_bios_regen(LauncherModel* m) {
    if (!launcher_model_can_start_bios_regen(m)) return;
    // Must be set before the call below, which closes the wizard and reads this flag to decide
    // whether to reopen it.
    if (m->setup_open) m->bios_return_to_setup = true;
    lm_bios_kick_generate(m);
}
