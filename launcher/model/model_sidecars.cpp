// The sidecar files that remember the chosen image, disc set and BIOS for the
// next start: reading the remembered path, and writing all three.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_internal.h"
#include "runtime/host/file_write.h"

using lm::copy;

namespace {

// Reads at most size - 1 characters, so a longer first line comes back cut, and strips every
// trailing LF or CR. An unreadable file, an empty file and an empty first line all answer false,
// so true means out holds at least one character.
bool read_first_line(const char* path, char* out, size_t size) {
    FILE* f = lm::open_file(path);
    if (!f) return false;
    const bool got = std::fgets(out, static_cast<int>(size), f) != nullptr;
    std::fclose(f);
    if (!got) return false;
    size_t n = std::strlen(out);
    while (n && (out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = '\0';
    return n > 0;
}

// Two things must hold: the sidecar has a first line, and the file that line names still opens.
// The buffer is written last, so a failed try leaves the caller's text as it was.
bool try_candidate(const char* folder, const char* name, char buffer[1024]) {
    char candidate[1024];
    if (!lm_cache_candidate_path(folder, name, candidate, sizeof candidate)) return false;
    char line[1024];
    if (!read_first_line(candidate, line, sizeof line) || !lm::file_opens(line)) return false;
    copy(buffer, 1024, line);
    return true;
}

// An empty string deletes its sidecar instead of writing it, so all three files end up matching
// the current choice.
void write_three(const char* folder, const std::string& image, const std::string& discs, const std::string& bios) {
    lm_write_sidecar_in_dir(folder, "rom.cfg", image.c_str());
    lm_write_sidecar_in_dir(folder, "disc.cfg", discs.c_str());
    lm_write_sidecar_in_dir(folder, "bios.cfg", bios.c_str());
}

}  // namespace

// A name that holds a slash or backslash, or has a colon second, counts as a path of its own and
// the folder is ignored. Otherwise "/opt/game" and "rom.cfg" give "/opt/game/rom.cfg".
extern "C" int lm_cache_candidate_path(const char* folder, const char* name, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return 0;
    buffer[0] = '\0';
    if (!name) return 0;
    const size_t len = std::strlen(name);
    const bool own = std::strchr(name, '/') || std::strchr(name, '\\') || (len >= 3 && name[1] == ':') ||
                     lm::empty(folder);
    const int n = own ? std::snprintf(buffer, capacity, "%s", name)
                      : std::snprintf(buffer, capacity, "%s/%s", folder, name);
    // snprintf returns the length it needed, so n >= capacity means the path was cut. A cut path
    // could name another file, so the buffer is emptied and the call fails, as it does for an
    // empty result.
    if (n < 1 || static_cast<size_t>(n) >= capacity) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

// The name as given is tried first, which for a bare name is the working directory, then the
// executable's folder.
extern "C" int lm_try_cached_rom_name(const char* name, char buffer[1024]) {
    if (lm::empty(name) || !buffer) return 0;
    if (try_candidate(nullptr, name, buffer)) return 1;
    const std::string exe = lm::exe_dir();
    return !exe.empty() && try_candidate(exe.c_str(), name, buffer) ? 1 : 0;
}

// Returns 1 only when buffer was filled from a sidecar. An initial path that opens gives 0,
// because nothing needs to be remembered then. The order is the host's own sidecar name, then
// rom.cfg, then disc.cfg.
extern "C" int lm_load_cached_rom_path(const VivovaLauncherCGameInfo* info, const char* initial_path,
                                       char buffer[1024]) {
    const char* name = info && !lm::empty(info->sidecar_name) ? info->sidecar_name : "rom.cfg";
    if (!lm::empty(initial_path) && lm::file_opens(initial_path)) return 0;
    if (lm_try_cached_rom_name(name, buffer)) return 1;
    const char* part = lm::file_part(name);
    // The file part is compared so that a sidecar already tried under the host's name is not read
    // again.
    if (!lps_streq_ci(part, "rom.cfg") && lm_try_cached_rom_name("rom.cfg", buffer)) return 1;
    if (lps_streq_ci(part, "disc.cfg")) return 0;
    return lm_try_cached_rom_name("disc.cfg", buffer);
}

extern "C" void lm_write_sidecar_in_dir(const char* folder, const char* name, const char* content) {
    if (lm::empty(name)) return;
    std::string path;
    if (lm::empty(folder)) {
        path = name;
    } else {
        path = folder;
        const char last = path.back();
        if (last != '/' && last != '\\') path += '/';
        path += name;
    }
    // An overlong path is dropped without a message, and an existing file there stays.
    if (path.size() > 1099) return;
    // No content means nothing to remember: removing the file keeps the next start from finding a
    // stale path. A file that is already absent is no error.
    if (lm::empty(content)) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return;
    }
    const std::string text = std::string(content) + "\n";
    std::string error;
    if (!psx::atomic_write_file(path, text.data(), text.size(), &error))
        std::fprintf(stderr, "[launcher] could not write %s (%s); the old file stays\n", path.c_str(), error.c_str());
}

extern "C" void lm_persist_setup_sidecars(LauncherModel* m) {
    if (!m) return;
    // A BIOS that is not in use is written as empty, which removes bios.cfg.
    const std::string bios = m->bios_used && m->settings.bios_path[0] ? m->settings.bios_path : "";
    const std::string image = m->image_path;
    // With fewer than two discs disc.cfg repeats the image. Otherwise it holds one path per line,
    // but falls back to the image when no disc opens or the joined text exceeds 4159 characters.
    std::string discs = image;
    if (m->disc_count >= 2) {
        std::string joined;
        bool any_opens = false;
        for (int i = 0; i < m->disc_count; ++i) {
            const char* p = lm::disc_effective_path(m, i);
            if (i) joined += '\n';
            joined += p;
            any_opens = any_opens || lm::file_opens(p);
        }
        if (any_opens && joined.size() <= 4159) discs = joined;
    }
    if (!m->host_persists_setup) {
        write_three(nullptr, image, discs, bios);
        const std::string exe = lm::exe_dir();
        if (!exe.empty()) write_three(exe.c_str(), image, discs, bios);
        const char* built = m->built_exe_path;
        const char* cut = nullptr;
        for (const char* p = built; *p; ++p)
            if (*p == '/' || *p == '\\') cut = p;
        // "/opt/g/app" is cut to "/opt/g". A built program directly under the root has a cut at 0
        // and is skipped.
        if (cut && cut - built >= 1 && cut - built <= 1023) write_three(std::string(built, cut).c_str(), image, discs, bios);
    }
    // The host callbacks run whether or not the files above were written. The array and the BIOS
    // text are local, so a callback must copy what it wants to keep.
    if (m->disc_count >= 2 && m->persist_setup_discs) {
        const char* paths[8];
        const int n = m->disc_count < 8 ? m->disc_count : 8;
        for (int i = 0; i < n; ++i) paths[i] = lm::disc_effective_path(m, i);
        m->persist_setup_discs(m->persist_user, paths, n, bios.c_str());
    } else if (m->persist_setup) {
        m->persist_setup(m->persist_user, image.c_str(), bios.c_str());
    }
}
