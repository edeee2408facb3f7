// Turns the path a user or a configuration names into the file to mount: a
// broken cue falls back to a raw image beside it, and a raw image that a cue in
// its folder describes is replaced by that cue so CD audio stays available.
#include <system_error>

#include "runtime/cdrom/image/cue_sheet.h"
#include "runtime/config/host_paths.h"

namespace fs = std::filesystem;

namespace Kelvane {

// A path that cannot be made absolute is returned unchanged.
static fs::path absolute_or_self(const fs::path& p) {
    if (host_path_is_absolute(p)) return p;
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return ec ? p : a;
}

static bool exists_not_dir(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !fs::is_directory(p, ec);
}

// Asks the file system first, so two spellings of or links to one file compare equal; when either
// path is missing or the query fails, only the normalised text is compared.
static bool same_file_path(const fs::path& a, const fs::path& b) {
    std::error_code ec1, ec2, ec3;
    if (fs::exists(a, ec1) && fs::exists(b, ec2)) {
        bool eq = fs::equivalent(a, b, ec3);
        if (!ec3) return eq;
    }
    return a.lexically_normal() == b.lexically_normal();
}

// Only a usable sheet can own the file: a cue with one missing or non-BINARY file must not replace
// the chosen image.
static bool find_owning_cue(const fs::path& cue, const fs::path& file) {
    CueSheet sheet = parse_cue_sheet(cue);
    if (!sheet.usable()) return false;
    for (const auto& f : sheet.files)
        if (same_file_path(f.path, file)) return true;
    return false;
}

static std::string quoted(const fs::path& p) {
    std::string s(1, '"');
    s += p.filename().string();
    s += '"';
    return s;
}

static bool is_raw_ext(const fs::path& p) {
    return path_has_extension_ci(p, ".bin") || path_has_extension_ci(p, ".img") || path_has_extension_ci(p, ".iso") ||
           path_has_extension_ci(p, ".car");
}

// Tries in turn the data track's file, another BINARY file the cue names that exists, the cue's
// own name with a raw extension, and last a folder scan. Returns an empty path when nothing fits.
static fs::path cue_fallback(const CueSheet& sheet, const fs::path& requested) {
    const uint64_t di = sheet.data_file_index();
    if (di < sheet.files.size() && sheet.files[di].binary && sheet.files[di].exists) return sheet.files[di].path;
    for (const auto& f : sheet.files)
        if (f.binary && f.exists) return f.path;
    for (const char* ext : {".bin", ".img", ".iso", ".car"}) {
        fs::path c = requested;
        c.replace_extension(ext);
        if (exists_not_dir(c)) return c;
    }
    std::error_code ec;
    const fs::path dir = requested.parent_path();
    const std::string stem = requested.stem().string();
    // The stem must match exactly but the extension in any case, which finds GAME.BIN where the
    // lower-case try above missed it.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& e = it->path();
        if (e.stem().string() == stem && is_raw_ext(e)) return e;
    }
    return {};
}

DiscPathResolution resolve_disc_path(const fs::path& chosen) {
    DiscPathResolution r;
    r.requested = absolute_or_self(chosen);
    r.mount_path = r.data_path = r.requested;
    // A CHD holds its own track layout, so no cue is looked for.
    if (chosen.empty() || path_has_extension_ci(r.requested, ".chd")) return r;

    if (path_has_extension_ci(r.requested, ".cue")) {
        CueSheet sheet = parse_cue_sheet(r.requested);
        if (sheet.usable()) {
            r.is_cue = true;
            // The cue itself stays the file to mount, while data_path names the file of the first
            // data track.
            const uint64_t di = sheet.data_file_index();
            r.data_path = di < sheet.files.size() ? sheet.files[di].path : r.requested;
            return r;
        }
        fs::path fb = cue_fallback(sheet, r.requested);
        const std::string name = quoted(r.requested);
        if (!fb.empty()) {
            r.mount_path = r.data_path = absolute_or_self(fb);
            r.fell_back = true;
            r.message = "The cue sheet " + name + " does not resolve to a usable BINARY payload; falling back to " +
                        quoted(r.mount_path) + ". CD audio tracks described by the cue will not be available.";
        } else if (!sheet.opened) {
            r.message = "The cue sheet " + name + " could not be read.";
        } else if (sheet.has_non_binary_file()) {
            r.message = "The cue sheet " + name +
                        " references a non-BINARY track payload (WAVE/MP3), which has no fixed sector geometry and "
                        "cannot be mounted.";
        } else if (!sheet.files.empty()) {
            // Here every listed file is BINARY and none exists, since one that did would have been
            // the fallback, so the message names them all.
            std::string missing;
            for (const auto& f : sheet.files) {
                if (f.exists) continue;
                if (!missing.empty()) missing += ", ";
                missing += "\"" + f.name + "\"";
            }
            r.message = "The cue sheet " + name + " references files that are not next to it: " + missing + ".";
        } else {
            r.message = "The cue sheet " + name + " names no FILE.";
        }
        return r;
    }

    if (!is_raw_ext(r.requested)) return r;

    // The cue of the same name is tried first, so the other cues in the folder are parsed only
    // when it does not own the image.
    fs::path first = r.requested;
    first.replace_extension(".cue");
    fs::path owner;
    if (exists_not_dir(first) && find_owning_cue(first, r.requested)) {
        owner = first;
    } else {
        std::error_code ec;
        for (fs::directory_iterator it(r.requested.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& e = it->path();
            // The same-named cue has already failed the test above, so it is not parsed again.
            if (!path_has_extension_ci(e, ".cue") || same_file_path(e, first)) continue;
            if (find_owning_cue(e, r.requested)) {
                owner = e;
                break;
            }
        }
    }
    if (owner.empty()) return r;
    // find_owning_cue answers only yes or no, so the owner is parsed once more for its tracks.
    CueSheet sheet = parse_cue_sheet(owner);
    r.mount_path = absolute_or_self(owner);
    const uint64_t di = sheet.data_file_index();
    // This may differ from the chosen file: picking the audio image of track 2 still gives the
    // file of data track 1.
    r.data_path = di < sheet.files.size() ? sheet.files[di].path : r.requested;
    r.is_cue = r.owning_cue_used = true;
    // With a single track the swap brings no further tracks, so it happens without a message.
    if (sheet.tracks.size() > 1)
        r.message = "Mounting " + quoted(r.mount_path) + " instead of " + quoted(r.requested) + " so the disc's " +
                    std::to_string(sheet.tracks.size()) + " tracks (including CD audio) are available.";
    return r;
}

}  // namespace Kelvane
