// Image selection and identity: fingerprints judged against the build's and
// the host's catalogue, the verdict in words, and the host's disc check.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_internal.h"
#include "launcher/services/checksums.h"

using lm::copy;

namespace {

// Takes a chosen image from path to verdict. launcher_model_set_rom clears what was known of the
// previous image, has judge_file measure and read the new one, then matches it to a disc slot and,
// for disc-based profiles, runs the disc check. For other profiles lm_identify_rom hashes the
// contents and compares them with the build's fingerprints and the host's known dumps. The verdict
// number and message it leaves in the model feed the headline and the report. Both texts are put
// together with lm_appendf, which needs a terminated string to start from.
const char* noun(const LauncherModel* m) { return lm::empty(m->media_noun) ? "ROM" : m->media_noun; }

// Two empty digests do not count as equal, so a blank catalogue field cannot match an image that
// was not hashed.
bool hex_eq_ci(const char* a, const char* b) {
    if (lm::empty(a) || lm::empty(b)) return false;
    return lps_streq_ci(a, b) != 0;
}

// Writes two lower-case digits per byte, high half first, so 0xA5 gives "a5". The output needs 2 *
// n + 1 bytes, which is 65 for SHA-256.
void digest_hex(const uint8_t* d, size_t n, char* out) {
    static const char k_hex[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = k_hex[d[i] >> 4];
        out[2 * i + 1] = k_hex[d[i] & 15];
    }
    out[2 * n] = '\0';
}

// Every digest the entry gives must agree with the image, and blank ones are passed over. An entry
// with no digest at all matches nothing; otherwise it would match any file. The image's digest
// texts must be filled in first.
bool dump_matches(const LauncherModel* m, const VivovaLauncherCKnownDump& d) {
    const bool any = !lm::empty(d.sha256) || !lm::empty(d.sha1) || !lm::empty(d.crc32);
    if (!any) return false;
    if (!lm::empty(d.sha256) && !hex_eq_ci(d.sha256, m->image_sha256)) return false;
    if (!lm::empty(d.sha1) && !hex_eq_ci(d.sha1, m->image_sha1)) return false;
    if (!lm::empty(d.crc32) && !hex_eq_ci(d.crc32, m->image_crc32)) return false;
    return true;
}

bool any_dump_accepted(const LauncherModel* m) {
    for (int32_t i = 0; i < m->known_dump_count; ++i)
        if (m->known_dumps[i].accepted) return true;
    return false;
}

// "PK" 3,4 / 5,6 / 7,8, 7-Zip, RAR and gzip signatures at the file's start.
const char* archive_kind(const uint8_t* d, size_t n) {
    if (n >= 4 && d[0] == 'P' && d[1] == 'K' &&
        ((d[2] == 3 && d[3] == 4) || (d[2] == 5 && d[3] == 6) || (d[2] == 7 && d[3] == 8)))
        return "ZIP";
    static const uint8_t k_7z[] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
    if (n >= 6 && std::memcmp(d, k_7z, 6) == 0) return "7-Zip";
    if (n >= 6 && std::memcmp(d, "Rar!\x1A\x07", 6) == 0) return "RAR";
    if (n >= 2 && d[0] == 0x1F && d[1] == 0x8B) return "gzip";
    return nullptr;
}

// Lower-cased (A to Z) file name without folders and its last extension.
void stem_of(const char* path, char out[128]) {
    copy(out, 128, lm::file_part(path));
    char* dot = std::strrchr(out, '.');
    if (dot) *dot = '\0';
    for (char* p = out; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

// Finds the slot the image belongs to and moves the pick there. An exact path wins over an equal
// stem, so two slots with the same file name in different folders stay apart. If neither matches,
// the path becomes the override of the currently selected slot. A null path just repairs the pick
// and refreshes the saved setting.
void match_disc_slot(LauncherModel* m, const char* path) {
    if (m->disc_count == 0) {
        m->selected_disc = -1;
        return;
    }
    // The index is used on disc_paths and discs below, so it must be in range before anything
    // else.
    if (m->selected_disc < 0 || m->selected_disc >= m->disc_count) m->selected_disc = 0;
    if (path && path[0]) {
        int found = -1;
        for (int i = 0; i < m->disc_count && found < 0; ++i)
            if (std::strcmp(lm::disc_effective_path(m, i), path) == 0) found = i;
        if (found < 0) {
            char want[128], have[128];
            stem_of(path, want);
            for (int i = 0; i < m->disc_count && found < 0; ++i) {
                stem_of(lm::disc_effective_path(m, i), have);
                if (std::strcmp(have, want) == 0) found = i;
            }
        }
        if (found >= 0)
            m->selected_disc = found;
        else if (m->image_selected)
            copy(m->disc_paths[m->selected_disc], path);
    }
    // The setting holds the disc's number, not the slot index: slot 1 without a host number is
    // saved as 2.
    const int32_t number = m->discs[m->selected_disc].number;
    m->settings.selected_disc = number > 0 ? number : m->selected_disc + 1;
}

void clear_disc_identity(LauncherModel* m) {
    m->disc_serial[0] = m->disc_version[0] = '\0';
    m->disc_identified = false;
    m->disc_verdict = m->disc_match = m->disc_examined = 0;
    m->disc_identity_text[0] = m->disc_message[0] = '\0';
}

// Asks the host's check first and the profile's check second; the first one that returns success
// ends the search. Old results are cleared up front, so a failed check leaves no identity from an
// earlier disc.
void identify_disc(LauncherModel* m) {
    clear_disc_identity(m);
    if (m->disc_verify && m->image_selected) {
        VivovaLauncherCDiscVerify r{};
        if (m->disc_verify(m->image_path, &r)) {
            if (r.regional_pick) {
                m->mods_blocked = true;
                m->exit_action = 2;
            }
            copy(m->disc_serial, r.serial);
            copy(m->disc_version, r.region);
            m->disc_identified = r.iso_found != 0;
            m->disc_verdict = r.verdict;
            m->disc_match = r.reserved0;
            m->disc_examined = r.checked;
            copy(m->disc_identity_text, r.title);
            copy(m->disc_message, r.message);
            return;
        }
    }
    VivovaLauncherCDiscVerify own{};
    if (m->profile && m->profile->verify_disc && m->profile->verify_disc(m, &own)) return;
    // A host check that ran and said no is an answer: the default identity
    // stands only for a host that gives no check.
    if (m->disc_verify || !m->image_selected) return;
    copy(m->disc_serial, "SCUS-97158");
    copy(m->disc_version, lm::empty(m->region) ? "NTSC-U" : m->region);
    m->disc_identified = true;
    m->disc_verdict = 1;
}

void judge_file(LauncherModel* m, bool disc_based) {
    FILE* f = lm::open_file(m->image_path);
    bool opened = f != nullptr;
    if (f) {
        // Stays -1 when the seek fails, and the size test below then skips the reading.
        long long size = -1;
        if (std::fseek(f, 0, SEEK_END) == 0) size = ftello(f);
        // The seek left the position at the end; reading has to start from the first byte.
        std::rewind(f);
        // One Mbit is 131072 bytes, so a 524288-byte file shows as "0.50 MB (4 Mbit)".
        if (size > 0) {
            // Whole 64-bit sizes: files of 512 MiB and more show their true figure.
            std::snprintf(m->image_size_text, sizeof m->image_size_text, "%.2f MB (%lld Mbit)",
                          static_cast<double>(size) / 1048576.0, size / 131072);
            // Disc images are not loaded into memory or hashed here; identify_disc handles them by
            // path.
            if (!disc_based) {
                std::vector<uint8_t> data;
                bool read = false;
                try {
                    // The allocation can throw for a very large file. Catching it here turns that
                    // into the unreadable verdict instead of letting an exception leave through
                    // the C interface.
                    data.resize(static_cast<size_t>(size));
                    read = std::fread(data.data(), 1, data.size(), f) == data.size();
                } catch (const std::exception&) {
                    read = false;
                }
                if (read) {
                    lm_identify_rom(m, data.data(), data.size());
                } else {
                    m->verdict = 6;
                    copy(m->verdict_message, "This file could not be read.");
                }
            }
        }
        std::fclose(f);
    }
    // lm_identify_rom sets a nonzero verdict for the data it is given, so 0 here means no contents
    // were judged.
    if (!disc_based && m->verdict == 0) {
        m->verdict = 6;
        copy(m->verdict_message, opened ? "This file is empty."
                                        : "This file could not be opened. It may have been moved or deleted.");
    }
}

}  // namespace

// The one entry point for changing the image; null or an empty path unloads it. A locked image
// accepts just its own path again, which repeats the checks on the same file.
extern "C" void launcher_model_set_rom(LauncherModel* m, const char* path) {
    if (!m) return;
    if (m->image_locked && (!path || std::strcmp(path, m->image_path) != 0)) return;
    m->job_message[0] = '\0';
    if (!path) {
        m->image_selected = false;
        m->image_path[0] = '\0';
    } else {
        char keep[512];
        copy(keep, path);  // the path may be image_path itself
        // Read before image_path is written, because path may point to that very buffer.
        m->image_selected = path[0] != '\0';
        copy(m->image_path, keep);
    }
    m->image_sha1[0] = '\0';
    // A patched copy belongs to the previous image; if it stayed,
    // launcher_model_effective_rom_path would keep returning it.
    m->patched_rom_path[0] = '\0';
    copy(m->image_name, m->image_selected ? lm::file_part(m->image_path) : "(none)");
    m->image_size_text[0] = '\0';
    m->crc_match = m->sha256_match = m->sha1_match = false;
    // judge_file relies on this 0 to notice that nothing was identified.
    m->verdict = 0;
    m->image_sha256[0] = m->image_crc32[0] = m->identified_as[0] = m->verdict_message[0] = '\0';
    const bool disc_based = m->profile && m->profile->disc_based;
    // Nothing chosen is no unreadable file: it keeps "No ROM loaded".
    if (m->image_selected) judge_file(m, disc_based);
    if (!m->image_size_text[0]) copy(m->image_size_text, "--");
    match_disc_slot(m, m->image_selected ? m->image_path : nullptr);
    if (disc_based) identify_disc(m);
    // Must follow judge_file, which is where crc_match gets its value for the new image.
    m->msu1_patch_pending = m->msu1_offered && !lm::empty(m->msu1_patch_path) && m->image_selected &&
                            m->crc_match && !m->msu1_patch_done;
    if (m->bios_used && m->bios_verify_ex) launcher_model_refresh_bios_status(m);
}

// Hashes the contents without a leading header, then decides in a fixed order: the build's own
// fingerprints, an accepted dump, an archive, nothing to compare with, and last an unknown or a
// wrong dump. Returns the verdict it stores, or 0 for null arguments.
extern "C" int lm_identify_rom(LauncherModel* m, const uint8_t* data, size_t size) {
    if (!m || !data) return 0;
    size_t skip = 0;
    // A size 512 bytes over a whole KiB is taken as a header before the contents: 524800 bytes are
    // hashed as 524288.
    if (size % 1024 == 512) skip = 512;
    // The NES signature overrides the size rule, and at least 17 bytes are required so that one
    // byte is left to hash.
    if (size >= 17 && data[0] == 'N' && data[1] == 'E' && data[2] == 'S' && data[3] == 0x1A) skip = 16;
    const uint8_t* region = data + skip;
    const size_t region_size = size - skip;

    const uint32_t crc = tesselui_crc32_compute(region, region_size);
    uint8_t sha256[32], sha1[20];
    tesselui_sha256_compute(region, region_size, sha256);
    tesselui_sha1_compute(region, region_size, sha1);
    digest_hex(sha256, 32, m->image_sha256);
    std::snprintf(m->image_crc32, sizeof m->image_crc32, "%08X", crc);
    char sha1_text[41];
    tesselui_sha1_hex(sha1, sha1_text);
    copy(m->image_sha1, sha1_text);

    m->crc_match = m->has_built_from_crc32 && crc == m->built_from_crc32;
    m->sha256_match = false;
    // One hit in the list is enough. These fingerprints are raw 32-byte values, whereas the SHA-1
    // list below holds hex text.
    for (int32_t i = 0; i < m->built_from_sha256_count; ++i)
        m->sha256_match = m->sha256_match || std::memcmp(m->built_from_sha256[i], sha256, 32) == 0;
    m->sha1_match = false;
    for (int32_t i = 0; i < m->built_from_sha1_count; ++i)
        m->sha1_match = m->sha1_match || hex_eq_ci(m->built_from_sha1[i], m->image_sha1);

    const VivovaLauncherCKnownDump* taken = nullptr;
    for (int32_t i = 0; i < m->known_dump_count; ++i) {
        const VivovaLauncherCKnownDump& d = m->known_dumps[i];
        if (!dump_matches(m, d)) continue;
        // The first match stands unless a later one is accepted and it is not. With a rejected
        // entry at 0 and an accepted one at 2 matching the same file, entry 2 is taken.
        if (!taken || (d.accepted && !taken->accepted)) taken = &d;
    }
    if (taken && !lm::empty(taken->name)) copy(m->identified_as, taken->name);

    const bool has_crc = m->has_built_from_crc32, has_256 = m->built_from_sha256_count > 0,
               has_sha1 = m->built_from_sha1_count > 0;
    const bool any_build = has_crc || has_256 || has_sha1;
    // Each kind of fingerprint the build gives has to match, so a right CRC32 with a wrong SHA-256
    // does not verify the image.
    if (any_build && (!has_crc || m->crc_match) && (!has_256 || m->sha256_match) && (!has_sha1 || m->sha1_match))
        return m->verdict = 1;
    if (taken && taken->accepted) return m->verdict = 1;
    // A file the catalogue knows is described by its entry, even when it is an archive.
    if (!taken) {
        // Looks at the whole file, not the stripped region, because the signature stands at the
        // very start.
        if (const char* kind = archive_kind(data, size)) {
            std::snprintf(m->verdict_message, sizeof m->verdict_message,
                          "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.",
                          kind, noun(m), noun(m));
            return m->verdict = 5;
        }
    }
    // With neither a build fingerprint nor an accepted dump there is nothing to call the file
    // wrong against, so it is just not verified.
    if (!any_build && !any_dump_accepted(m)) return m->verdict = 2;

    char need[640];
    lm_rom_requirement(m, need);
    const char* title = lm::empty(m->title) ? "This game" : m->title;
    char* msg = m->verdict_message;
    const size_t cap = sizeof m->verdict_message;
    msg[0] = '\0';
    if (!taken) {
        m->verdict = 4;
        char named[256] = {};
        // The host's function sees the contents without the header. Byte 255 is terminated before
        // the text is tested, whatever the function wrote, and an empty answer falls back to the
        // general sentence.
        if (m->identify_unmatched && m->identify_unmatched(m->identify_user, region, region_size, named, 256) &&
            (named[255] = '\0', named[0]))
            lm_appendf(msg, cap, "This file matches no known dump. %s %s needs %s.", named, title, need);
        else
            lm_appendf(msg, cap,
                       "This file matches no known dump: it may be another revision or region, a hack, a translation "
                       "or a bad dump. %s needs %s.",
                       title, need);
    } else {
        m->verdict = 3;
        lm_appendf(msg, cap, "This is %s. %s needs %s.", lm::empty(taken->name) ? "a different ROM" : taken->name,
                   title, need);
        if (!lm::empty(taken->note)) lm_appendf(msg, cap, " %s", taken->note);
    }
    // Reached for verdicts 3 and 4, the two that explain a mismatch.
    if (!lm::empty(m->identify_note)) lm_appendf(msg, cap, " %s", m->identify_note);
    return m->verdict;
}

// Appends formatted text and returns the length of the whole string, not of the added part. Text
// that does not fit is cut: with capacity 8 and "abcde" present, two more characters fit and the
// result is 7. A full buffer is left as it is.
extern "C" int lm_appendf(char* buffer, size_t capacity, const char* format, ...) {
    if (!buffer || capacity == 0) return 0;
    const size_t len = strnlen(buffer, capacity - 1);
    if (len + 1 >= capacity) return static_cast<int>(len);
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer + len, capacity - len, format, ap);
    va_end(ap);
    return static_cast<int>(std::strlen(buffer));
}

// Names what the user has to supply: the accepted dumps joined by " or ", each with the first
// digest given in the order SHA-256, SHA-1, CRC32. The build's own fingerprint is used only when
// no dump is accepted. A result of 0 means there is nothing to name, and the report then leaves
// out its "Required" line.
extern "C" int lm_rom_requirement(const LauncherModel* m, char buffer[640]) {
    if (!buffer) return 0;
    buffer[0] = '\0';
    if (!m) return 0;
    bool any = false;
    for (int32_t i = 0; i < m->known_dump_count; ++i) {
        const VivovaLauncherCKnownDump& d = m->known_dumps[i];
        if (!d.accepted) continue;
        if (any) lm_appendf(buffer, 640, " or ");
        lm_appendf(buffer, 640, "%s", lm::empty(d.name) ? "the supported ROM" : d.name);
        if (!lm::empty(d.sha256)) lm_appendf(buffer, 640, " (SHA-256 %s)", d.sha256);
        else if (!lm::empty(d.sha1)) lm_appendf(buffer, 640, " (SHA-1 %s)", d.sha1);
        else if (!lm::empty(d.crc32)) lm_appendf(buffer, 640, " (CRC32 %s)", d.crc32);
        any = true;
    }
    if (any) return static_cast<int>(std::strlen(buffer));
    if (m->built_from_sha256_count > 0) {
        char hex[65];
        digest_hex(m->built_from_sha256[0], 32, hex);
        lm_appendf(buffer, 640, "the ROM it was built from (SHA-256 %s)", hex);
    } else if (m->built_from_sha1_count > 0 && m->built_from_sha1[0]) {
        lm_appendf(buffer, 640, "the ROM it was built from (SHA-1 %s)", m->built_from_sha1[0]);
    } else if (m->has_built_from_crc32) {
        lm_appendf(buffer, 640, "the ROM it was built from (CRC32 %08X)", m->built_from_crc32);
    }
    return static_cast<int>(std::strlen(buffer));
}

extern "C" const char* launcher_model_rom_path(const LauncherModel* m) { return m ? m->image_path : ""; }

// Gives the patched copy when there is one, otherwise the chosen image.
extern "C" const char* launcher_model_effective_rom_path(const LauncherModel* m) {
    if (!m) return "";
    return m->patched_rom_path[0] ? m->patched_rom_path : m->image_path;
}

extern "C" bool launcher_model_rom_verified(const LauncherModel* m) {
    return m && m->image_selected && m->verdict == 1;
}

// The same condition under which lm_identify_rom can go beyond verdict 2.
extern "C" bool launcher_model_rom_has_fingerprint(const LauncherModel* m) {
    if (!m) return false;
    return m->has_built_from_crc32 || m->built_from_sha256_count > 0 || m->built_from_sha1_count > 0 ||
           any_dump_accepted(m);
}

// Returns snprintf's count, which is the full length of the text even when the buffer was too
// small to hold it.
extern "C" int launcher_model_rom_headline(const LauncherModel* m, char* buffer, size_t size) {
    if (!m || !buffer || size == 0) return 0;
    const char* n = noun(m);
    switch (m->verdict) {
        case 1: return std::snprintf(buffer, size, "%s verified", n);
        case 2: return std::snprintf(buffer, size, "%s not verified", n);
        case 3: return std::snprintf(buffer, size, "Wrong %s", n);
        case 4: return std::snprintf(buffer, size, "%s not recognized", n);
        case 5: return std::snprintf(buffer, size, "Archive, not a %s", n);
        case 6: return std::snprintf(buffer, size, "%s unreadable", n);
        default:
            return m->image_selected ? std::snprintf(buffer, size, "%s not recognized", n)
                                     : std::snprintf(buffer, size, "No %s loaded", n);
    }
}

extern "C" int launcher_model_rom_report(const LauncherModel* m, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    // lm_appendf adds after existing text, so the buffer has to start as an empty string.
    buffer[0] = '\0';
    if (!m) return 0;
    char headline[128];
    launcher_model_rom_headline(m, headline, sizeof headline);
    lm_appendf(buffer, size, "%s: %s\n", lm::text(m->title), headline);
    lm_appendf(buffer, size, "File: %s\n", m->image_selected ? m->image_path : "(none)");
    // The three digests are filled together by lm_identify_rom, so one test covers them all.
    if (m->image_sha256[0]) {
        lm_appendf(buffer, size, "SHA-256: %s\n", m->image_sha256);
        lm_appendf(buffer, size, "SHA-1: %s\n", m->image_sha1);
        lm_appendf(buffer, size, "CRC32: %s\n", m->image_crc32);
    }
    if (m->identified_as[0]) lm_appendf(buffer, size, "Identified as: %s\n", m->identified_as);
    char need[640];
    if (lm_rom_requirement(m, need) > 0) lm_appendf(buffer, size, "Required: %s\n", need);
    if (m->verdict_message[0]) lm_appendf(buffer, size, "%s\n", m->verdict_message);
    return static_cast<int>(std::strlen(buffer));
}
