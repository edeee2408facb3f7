// ROM patching: prepare before PLAY, and the one-off MSU-1 patch.
#include "launcher/model/model_rom_patch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/model/model_internal.h"
#include "launcher/services/checksums.h"
#include "launcher/services/rom_patch.h"
#include "runtime/host/file_write.h"

using lm::copy;

namespace {

// The last dot of the final path component, null without one.
const char* last_dot(const char* path) { return std::strrchr(lm::file_part(path), '.'); }

// `out` needs 41 chars: the 20-byte digest becomes 40 hex digits plus the terminator.
void sha1_text(const uint8_t* data, size_t size, char out[41]) {
    uint8_t digest[20];
    tesselui_sha1_compute(data, size, digest);
    tesselui_sha1_hex(digest, out);
}

// Returns 0 so that a blocked prepare can report and leave in one statement. Once the patched
// buffer exists, prepare drops this return value and goes on to its final free.
int refuse(LauncherModel* m, const char* why) {
    copy(m->patch_status, why);
    return 0;
}

// Both buffers or neither.
bool read_pair(const char* a, const char* b, uint8_t** da, size_t* na, uint8_t** db, size_t* nb) {
    // On true the caller owns both blocks and must free each one. On false it has nothing to free.
    if (!lm_read_whole_file(a, da, na)) return false;
    if (lm_read_whole_file(b, db, nb)) return true;
    // The first file is already loaded when the second fails, so it is released here and its
    // pointer nulled; the caller just returns and would otherwise leak it.
    std::free(*da);
    *da = nullptr;
    return false;
}

}  // namespace

extern "C" {

// Choosing a patch also switches patching on, and an empty stored path switches it off. The
// results of an earlier prepare belong to the previous patch, so they are dropped along with the
// status text.
void launcher_model_set_rom_patch(LauncherModel* m, const char* path) {
    if (!m || !m->rom_patch_offered) return;
    copy(m->settings.rom_patch_path, path);
    m->settings.rom_patch_enabled = m->settings.rom_patch_path[0] ? 1 : 0;
    m->patched_rom_path[0] = m->patched_sha1[0] = m->patch_status[0] = '\0';
}

// Unlike set and toggle, this works even when the game offers no patching, so leftover settings
// can still be erased.
void launcher_model_clear_rom_patch(LauncherModel* m) {
    if (!m) return;
    VivovaLauncherCSettings& s = m->settings;
    s.rom_patch_enabled = 0;
    s.rom_patch_path[0] = s.rom_patch_base_path[0] = s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = '\0';
    m->patched_rom_path[0] = m->patched_sha1[0] = m->patch_status[0] = '\0';
}

void launcher_model_toggle_rom_patch(LauncherModel* m) {
    if (!m || !m->rom_patch_offered) return;
    VivovaLauncherCSettings& s = m->settings;
    // Patching cannot be on without a patch file: the flag is forced to 0 whatever it was, and the
    // status tells the user why.
    if (!s.rom_patch_path[0]) {
        s.rom_patch_enabled = 0;
        copy(m->patch_status, "Select a patch file first.");
        return;
    }
    s.rom_patch_enabled = s.rom_patch_enabled ? 0 : 1;
    // Flipping in either direction forgets the prepared file, so the next prepare has to establish
    // it again.
    m->patched_rom_path[0] = m->patched_sha1[0] = '\0';
}

int launcher_model_prepare_rom_patch(LauncherModel* m) {
    if (!m) return 0;
    VivovaLauncherCSettings& s = m->settings;
    // With patching off, the plain image is what launches: it is recorded as the base path, and
    // the hashes of an earlier patched ROM are cleared so they cannot be taken for this one.
    if (!m->rom_patch_offered || !s.rom_patch_enabled) {
        m->patched_rom_path[0] = m->patched_sha1[0] = '\0';
        copy(s.rom_patch_base_path, m->image_path);
        s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = '\0';
        return 1;
    }
    // The image's SHA-1 is required as well as the verdict because it becomes part of the cache
    // file name below.
    if (!m->image_selected || m->verdict != 1 || !m->image_sha1[0])
        return refuse(m, "The source ROM must verify before applying a patch.");
    if (!s.rom_patch_path[0] || lm::empty(m->rom_patch_cache_dir))
        return refuse(m, "Patch file or cache directory is unavailable.");

    uint8_t *source = nullptr, *patch = nullptr, *patched = nullptr;
    size_t source_size = 0, patch_size = 0, patched_size = 0;
    if (!read_pair(m->image_path, s.rom_patch_path, &source, &source_size, &patch, &patch_size))
        return refuse(m, "Could not read the source ROM or patch file.");
    // The source is finished with whether or not the patch applied, but the patch bytes are kept
    // until they have been hashed for the cache name.
    const bool applied = rom_patch_apply(source, source_size, patch, patch_size, &patched, &patched_size);
    std::free(source);
    if (!applied) {
        std::free(patch);
        return refuse(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
    }
    char patch_sha1[41], result_sha1[41];
    sha1_text(patch, patch_size, patch_sha1);
    std::free(patch);
    sha1_text(patched, patched_size, result_sha1);

    // Stays 0 through every refusing branch below; only a published file sets it to 1. All
    // branches fall through to the one free of `patched`.
    int result = 0;
    const char* expected = m->rom_patch_expected_sha1;
    char crc[9];
    // Eight digits with leading zeros, so 0x1a2b is stored as "00001a2b"; `crc` holds those and
    // the terminator.
    std::snprintf(crc, sizeof crc, "%08x", tesselui_crc32_compute(patched, patched_size));
    const char* dir = m->rom_patch_cache_dir;
    const size_t dir_len = std::strlen(dir);
    // `dir_len` is at least 1 here, because an empty cache directory was refused above.
    const bool slash = dir[dir_len - 1] == '/' || dir[dir_len - 1] == '\\';
    // The name joins both input hashes, as in "cache/<image sha1>-<patch sha1>.sfc", so changing
    // either the ROM or the patch gives a different file, while the same pair replaces its own.
    const std::string name =
        std::string(dir) + (slash ? "" : "/") + m->image_sha1 + "-" + patch_sha1 + lm_path_extension(m->image_path);
    std::string error;
    // Checked before the write, so a result with the wrong hash never reaches the cache. A game
    // without an expected hash skips this test.
    if (!lm::empty(expected) && !lps_streq_ci(expected, result_sha1)) {
        refuse(m, "This executable was built for a different patch release.");
    } else if (name.size() >= 512 || name.size() + 4 >= 520) {
        refuse(m, "The patched-ROM cache path is too long.");
    } else if (!psx::atomic_write_file(name, patched, patched_size, &error)) {
        // The replace is one rename over the old file: a failure at either
        // step leaves the cache as it was and no temporary behind.
        refuse(m, error.rfind("atomic replace failed", 0) == 0 ? "Could not publish the patched-ROM cache."
                                                                : "Could not write the patched-ROM cache.");
    } else {
        // The model and settings take the new path and hashes only after the file is in place, so
        // they never name a file that failed to be written.
        copy(m->patched_rom_path, name.c_str());
        copy(m->patched_sha1, result_sha1);
        copy(s.rom_patch_sha1, result_sha1);
        // Written only with the file it describes.
        copy(s.rom_patch_crc32, crc);
        copy(s.rom_patch_base_path, m->image_path);
        copy(m->patch_status, "Patch prepared and checksum-verified.");
        result = 1;
    }
    std::free(patched);
    return result;
}

void launcher_model_apply_msu1_patch(LauncherModel* m) {
    // The failure exits below leave both the pending and done flags alone, so a later call can try
    // again.
    if (!m || !m->msu1_patch_pending || !m->image_selected || lm::empty(m->msu1_patch_path)) return;
    uint8_t *image = nullptr, *patch = nullptr, *patched = nullptr;
    size_t image_size = 0, patch_size = 0, patched_size = 0;
    if (!read_pair(m->image_path, m->msu1_patch_path, &image, &image_size, &patch, &patch_size)) return;
    const bool applied = ips_apply(image, image_size, patch, patch_size, &patched, &patched_size);
    std::free(image);
    std::free(patch);
    if (!applied) {
        std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->msu1_patch_path);
        return;
    }
    char target[600];
    // When the target name does not fit, the write is skipped and the message below names the
    // image instead, since `target` is then empty.
    const bool named = lm_msu1_target_path(m->image_path, target) != 0;
    // Written whole or not at all: a torn copy would be selected as the game.
    const bool written = named && psx::atomic_write_file(target, patched, patched_size);
    std::free(patched);
    if (!written) {
        std::fprintf(stderr, "launcher: cannot write %s\n", named ? target : m->image_path);
        return;
    }
    std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", target);
    // Set before the ROM is switched, so whatever selecting the new image triggers already sees
    // the patch as done.
    m->msu1_patch_done = true;
    launcher_model_set_rom(m, target);
}

// Declining counts as done too, and the image stays as it is.
void launcher_model_skip_msu1_patch(LauncherModel* m) {
    if (!m || !m->msu1_patch_pending) return;
    m->msu1_patch_pending = false;
    m->msu1_patch_done = true;
}

int lm_read_whole_file(const char* path, uint8_t** out_data, size_t* out_size) {
    if (!out_data || !out_size) return 0;
    FILE* f = lm::open_file(path);
    if (!f) return 0;
    long long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = ftello(f);
    uint8_t* data = nullptr;
    // An empty file still allocates one byte, because malloc(0) may return null and would look
    // like a failure. A failed seek or tell leaves `size` at -1 and is rejected here.
    bool ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0 &&
              static_cast<unsigned long long>(size) < SIZE_MAX &&
              (data = static_cast<uint8_t*>(std::malloc(size ? static_cast<size_t>(size) : 1))) != nullptr;
    // A short read, for instance from a file that shrank after it was measured, fails the whole
    // call rather than returning partial data.
    if (ok) ok = std::fread(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    std::fclose(f);
    if (!ok) {
        std::free(data);
        return 0;
    }
    *out_data = data;
    *out_size = static_cast<size_t>(size);
    return 1;
}

const char* lm_path_extension(const char* path) {
    const char* dot = path ? last_dot(path) : nullptr;
    // The length includes the dot, so at most 12 characters pass, which also bounds what the
    // extension adds to the cache name.
    return (dot && std::strlen(dot) < 13) ? dot : ".rom";
}

int lm_msu1_target_path(const char* path, char out[600]) {
    if (!out) return 0;
    out[0] = '\0';
    if (!path) return 0;
    const char* name = lm::file_part(path);
    const char* dot = last_dot(path);
    const char* ext = dot ? dot : "";
    // For "roms/game.sfc" the folder part is 5 characters and the base 4, giving
    // "roms/game.msu1.sfc". Without a dot the base runs to the end: "roms/game" becomes
    // "roms/game.msu1".
    const int dir_len = static_cast<int>(name - path);
    const int base_len = static_cast<int>((dot ? dot : name + std::strlen(name)) - name);
    const int n = std::snprintf(out, 600, "%.*s%.*s.msu1%s", dir_len, path, base_len, name, ext);
    // snprintf returns the length it needed, so 600 or more means the text was cut; it is erased
    // so that no caller writes to a truncated path.
    if (n < 0 || n >= 600) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

}  // extern "C"
