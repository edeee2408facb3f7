// The regional edition router.
#include "frontend/regional.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "frontend/host/host_hooks.h"
#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/identify/disc_identify.h"
#include "runtime/cdrom/image/cue_sheet.h"
#include "runtime/config/game_config.h"
#include "runtime/host/file_write.h"

namespace fs = std::filesystem;

namespace Kelvane {
namespace regional {

namespace {

// Process-wide state: load fills it from the catalogue, then startup and picked add the disc
// choice. Both treat an empty profiles list as a plain build with nothing to route.
struct RouterState {
    fs::path self;
    fs::path root;
    std::vector<Profile> profiles;
    bool disc_selection_locked = false;
    std::string selected_disc;
    // Points into profiles, so the list must not be reloaded or reset between picked, which sets
    // this, and handoff, which uses it.
    const Profile* pending = nullptr;
    std::string pending_disc;
    std::vector<std::string> launch_flags;
};
RouterState s_router;

// Equal text answers without touching the disk, so it also works for paths that do not exist.
// Otherwise the file system decides, which recognises one file reached through a link; an error
// counts as different.
bool same_file(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Resolves links and dots in the part of the path that exists and keeps the rest, so a backend
// that is not there still gets a comparable path. On an error the path comes back unchanged.
fs::path canonical_or_self(const fs::path& p) {
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p : c;
}

// An absolute path keeps its meaning when it is recorded or passed to another process with a
// different working folder. Dots are removed by text alone, without following links:
// /games/a/../b.cue becomes /games/b.cue.
std::string normal_disc(const std::string& disc) {
    std::error_code ec;
    const fs::path a = fs::absolute(fs::path(disc), ec);
    return (ec ? fs::path(disc) : a).lexically_normal().string();
}

// High nibble first and in lower case, so byte 0xA5 gives "a5"; identify compares the result
// character by character with the profile's sha256.
std::string hex_digest(const uint8_t digest[32]) {
    static const char k_hex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) {
        s += k_hex[digest[i] >> 4];
        s += k_hex[digest[i] & 15];
    }
    return s;
}

}  // namespace

const std::vector<Profile>& profiles() { return s_router.profiles; }
fs::path self() { return s_router.self; }
fs::path root() { return s_router.root; }
bool disc_selection_locked() { return s_router.disc_selection_locked; }
std::string selected_disc() { return s_router.selected_disc; }

void reset_for_test() { s_router = RouterState{}; }

fs::path inside(const fs::path& relative) {
    const std::string raw = relative.string();
    // Drive-letter and double-separator forms are tested by hand because is_absolute does not
    // recognise C:/x on this platform.
    const bool drive_rooted = raw.size() >= 3 && raw[1] == ':' && (raw[2] == '/' || raw[2] == '\\');
    const bool network = raw.size() >= 2 && (raw[0] == '/' || raw[0] == '\\') && (raw[1] == '/' || raw[1] == '\\');
    // A leading separator roots the path on this platform as well.
    if (raw.empty() || drive_rooted || network || relative.is_absolute())
        throw std::runtime_error("Profile backend must be relative");
    // Resolving before comparing shows where links and dots really lead. With root /pkg,
    // bin/../../x resolves to /x, whose relative form ../x begins with "..", so it is refused.
    const fs::path joined = canonical_or_self(s_router.root / relative);
    const fs::path rel = joined.lexically_relative(s_router.root);
    if (rel.empty() || *rel.begin() == "..") throw std::runtime_error("Profile backend escapes package");
    return joined;
}

// Empties the list first and fills it last, so a refusal thrown on the way leaves no profiles,
// even though self, root and the lock flag may already be set.
void load(const char* argv0) {
    s_router.profiles.clear();
    std::error_code ec;
    if (argv0 && *argv0) s_router.self = canonical_or_self(fs::absolute(fs::path(argv0), ec));
    char exe[4096];
    // The kernel's own link to the executable overrides argv[0] when it can be read. readlink adds
    // no terminator, hence the byte kept back for it.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        s_router.self = canonical_or_self(fs::path(exe));
    }
    fs::path folder = s_router.self.parent_path();
    fs::path found;
    // Looks in the executable's folder and then in up to three parents. The file system root is
    // its own parent, which ends the climb early.
    for (int i = 0; i < 4 && !folder.empty(); ++i) {
        if (fs::is_regular_file(folder / "regional-launch.toml", ec)) {
            found = folder;
            break;
        }
        const fs::path parent = folder.parent_path();
        if (parent == folder) break;
        folder = parent;
    }
    if (found.empty()) return;
    // Must be set before the profiles are read, since inside joins and checks each backend against
    // it.
    s_router.root = canonical_or_self(found);
    const TomlDoc doc = parse_config_toml(s_router.root / "regional-launch.toml");
    s_router.disc_selection_locked =
        doc.is_table() && doc.contains("disc_selection_locked") && doc.at("disc_selection_locked").is_boolean()
            ? doc.at("disc_selection_locked").as_boolean()
            : false;
    const TomlArray list = toml_find<TomlArray>(doc, "profile");
    std::vector<Profile> loaded;
    for (const TomlValue& entry : list) {
        if (!entry.is_table()) entry.fail("regional profile is not a table");
        Profile p;
        p.id = toml_find<std::string>(entry, "id");
        p.sha256 = toml_find<std::string>(entry, "sha256");
        const std::string backend = toml_find<std::string>(entry, "backend");
        const int64_t size = toml_find<int64_t>(entry, "size");
        // A negative size is stored as 0 here, but the signed value is tested below, so zero and
        // negative sizes are both refused.
        p.size = size < 0 ? 0 : uint64_t(size);
        p.backend = inside(fs::path(backend));
        if (p.id.empty() || p.sha256.size() != 64 || size <= 0) throw std::runtime_error("Invalid regional identity");
        // Two profiles may share neither a serial nor an executable: identify takes the first
        // match, and the backend decides which edition is running.
        for (const Profile& q : loaded)
            if (q.id == p.id || same_file(q.backend, p.backend)) throw std::runtime_error("Duplicate regional profile");
        loaded.push_back(p);
    }
    bool declared = false;
    // This executable has to be one of the listed backends; otherwise no disc could ever count as
    // its own and every match would be handed to another process.
    for (const Profile& p : loaded) declared = declared || same_file(p.backend, s_router.self);
    if (!declared) throw std::runtime_error("Executable not declared in regional catalog");
    s_router.profiles = std::move(loaded);
}

// Tests run from cheap to costly: serial, then file size, and the whole file is hashed only when
// both agree. The returned pointer refers to the router's list and lasts as long as that list is
// unchanged.
const Profile* identify(const std::string& disc, bool backend_must_exist) {
    const DiscPathResolution resolution = resolve_disc_path(fs::path(disc));
    const DiscIdentity id = identify_disc(disc, "", 0, false, false, nullptr);
    if (!id.image_opened || !id.iso9660) return nullptr;
    // A cue sheet whose payload is WAVE or MP3 audio cannot be mounted.
    if (resolution.is_cue && parse_cue_sheet(resolution.mount_path).has_non_binary_file()) return nullptr;
    // Size and digest describe the data-track file, so for a cue sheet the resolved track is
    // measured and not the sheet itself.
    const fs::path data = resolution.data_path.empty() ? fs::path(disc) : resolution.data_path;
    for (const Profile& p : s_router.profiles) {
        if (p.id != id.boot_serial) continue;
        std::error_code ec;
        const uint64_t size = fs::file_size(data, ec);
        if (ec || size != p.size) continue;
        uint8_t digest[32];
        // An unreadable file ends the search, while a digest that differs moves on to the next
        // profile.
        if (psx_sha256_file(data.c_str(), digest) != 0) return nullptr;
        if (hex_digest(digest) != p.sha256) continue;
        if (backend_must_exist && !fs::is_regular_file(p.backend, ec)) continue;
        return &p;
    }
    return nullptr;
}

void remember(const Profile& profile, const std::string& disc) {
    const toml::table table{{"profile", profile.id}, {"disc", disc}};
    std::ostringstream text;
    text << table;
    const std::string bytes = text.str();
    std::string why;
    if (psx::atomic_write_file(s_router.root / "europe-selection.toml", bytes.data(), bytes.size(), &why)) return;
    // Finding the prefix at position 0 separates a failed final replace from a failure before it.
    throw std::runtime_error(why.rfind("atomic replace failed", 0) == 0 ? "Cannot commit regional selection"
                                                                        : "Cannot save regional selection");
}

std::string quote_windows_arg(const std::string& arg) { return win_quoted(arg.c_str()); }

int spawn(const Profile& profile, const std::string& disc) {
    std::vector<std::string> args = {profile.backend.string(), "--disc", disc};
    args.insert(args.end(), s_router.launch_flags.begin(), s_router.launch_flags.end());
    std::vector<char*> argv;
    // argv borrows the strings' own buffers, so args must be complete before this loop and stay
    // unchanged until the process is started.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, profile.backend.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 1;
    // Recorded after a successful start, so when posix_spawn reports an error the earlier
    // selection stays in place.
    remember(profile, disc);
    return 0;
}

// Follows a picked call that returned 1. Exceptions from spawn, including a failed record, are
// printed and become 1.
int handoff() {
    if (!s_router.pending) return 1;
    try {
        return spawn(*s_router.pending, s_router.pending_disc);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regional handoff: %s\n", e.what());
        return 1;
    }
}

int picked(const std::string& disc) {
    if (s_router.profiles.empty()) return 0;
    try {
        const std::string d = normal_disc(disc);
        const Profile* p = identify(d, true);
        if (!p) return -1;
        if (same_file(p->backend, s_router.self)) {
            remember(*p, d);
            return 0;
        }
        // Nothing is started or recorded yet; handoff does both later from these two fields.
        s_router.pending = p;
        s_router.pending_disc = d;
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regional selection: %s\n", e.what());
        return -1;
    }
}

// Loads the catalogue, reads the flags, finds the disc and then either goes on in this process,
// starts the matching edition or answers a probe. Any exception that gets this far is printed and
// gives exit code 1.
int startup(int argc, char** argv) {
    try {
        load(argc > 0 ? argv[0] : nullptr);
        if (s_router.profiles.empty()) return -1;
        std::string disc;
        bool select_only = false, probe = false, exec_probe = false, ui_route_probe = false;
        bool disc_named = false;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--disc" && i + 1 < argc) {
                disc = argv[++i];
                disc_named = true;
            } else if (a == "--regional-select-only") {
                select_only = true;
            } else if (a == "--regional-probe") {
                probe = true;
            } else if (a == "--regional-exec-probe") {
                exec_probe = true;
                // Passed on as well, so an edition started from here prints its name and exits
                // instead of running the game.
                s_router.launch_flags.push_back(a);
            } else if (a == "--regional-ui-route-probe") {
                ui_route_probe = exec_probe = true;
                // The other edition receives the plain exec probe, which makes it report itself
                // and not try the launcher route again.
                s_router.launch_flags.push_back("--regional-exec-probe");
            } else if (a == "--game" && i + 1 < argc) {
                // The option and its value are both dropped, so a started edition does not receive
                // them.
                ++i;
            } else {
                s_router.launch_flags.push_back(a);
            }
        }
        // An unknown disc is an error when the user named one or asked for a probe. When it came
        // from the saved record, start-up simply goes on.
        const int unidentified = (disc_named || probe || select_only) ? 1 : -1;
        if (disc.empty()) {
            const fs::path record = s_router.root / "europe-selection.toml";
            std::error_code ec;
            if (fs::exists(record, ec)) {
                try {
                    disc = toml_find<std::string>(parse_config_toml(record), "disc");
                } catch (const std::exception&) {
                    std::fprintf(stderr, "Ignoring unreadable European selection record\n");
                    disc.clear();
                }
            }
        }
        if (disc.empty()) return (probe || select_only) ? 1 : -1;
        disc = normal_disc(disc);
        const Profile* p = identify(disc, true);
        if (!p) {
            std::fprintf(stderr, "Unsupported European disc or missing backend\n");
            return unidentified;
        }
        if (probe || select_only) {
            if (select_only) remember(*p, disc);
            std::printf("regional profile=%s backend=%s\n", p->id.c_str(), p->backend.filename().c_str());
            return 0;
        }
        if (same_file(p->backend, s_router.self)) {
            if (exec_probe) {
                std::printf("regional entered=%s\n", p->id.c_str());
                return 0;
            }
            // Set before the record is written; if that write fails, the rethrow below still ends
            // start-up with 1.
            s_router.selected_disc = disc;
            // A package folder that cannot take the remembered choice ends
            // start-up even for a disc of this edition; say why first.
            try {
                remember(*p, disc);
            } catch (const std::exception&) {
                std::fprintf(stderr,
                             "regional launcher: the package folder %s cannot be written, so the choice of %s "
                             "cannot be remembered\n",
                             s_router.root.c_str(), p->id.c_str());
                throw;
            }
            return -1;
        }
        // Takes the launcher's path, picked and then handoff, in place of a direct spawn. The disc
        // belongs to another edition here, so picked is expected to answer 1.
        if (ui_route_probe) return picked(disc) == 1 ? handoff() : 1;
        return spawn(*p, disc);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regional launcher: %s\n", e.what());
        return 1;
    }
}

}  // namespace regional
}  // namespace Kelvane
