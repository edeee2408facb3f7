// BIOS search, matching and choice; disc roster selection and disc checks.
#include "frontend/disc_bios.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/frontend_state.h"
#include "frontend/launch_paths.h"
#include "mods/session/mod_runtime.h"
#include "runtime/cdrom/image/cue_sheet.h"
#include "runtime/cdrom/identify/disc_identify.h"
#include "runtime/config/bios_config.h"
#include "runtime/config/host_paths.h"
#include "runtime/config/retail_bios.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/overlay/bios_module.h"
#include "runtime/host/file_open.h"

namespace fs = std::filesystem;

// When true and a bundled image is registered, a missing or rejected BIOS choice falls back to
// that image. When false, the user is prompted instead, or the launch ends.
bool g_openbios_allowed = true;
std::string g_lnch_expected_serial;

namespace {

std::string upper(std::string s) {
    // The cast matters: toupper has undefined behaviour for a negative char, which bytes of
    // non-ASCII names can be.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Follows symbolic links and reads a lookup error as absent, so callers need no exception
// handling.
bool path_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

fs::path made_absolute(const fs::path& p) {
    std::error_code ec;
    const fs::path a = Kelvane::host_absolute(p, ec);
    // If no absolute form can be made, the path is passed on as it was given, so the result is not
    // empty for a non-empty input.
    return ec ? p : a;
}

// The first regular file in `folder` whose name matches the token.
fs::path matching_file_in(const fs::path& folder, const std::string& token) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};
    fs::directory_iterator it(folder, ec), end;
    // Directory order is unspecified, so with two matching files either may be returned. An
    // iteration error ends the search, while an entry whose type cannot be read is just passed
    // over thanks to its own error code.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_regular_file(e2) && Kelvane::bios_name_matches(it->path(), token)) return it->path();
    }
    return {};
}

// Gives false as long as g_bios_exe_dir is empty, so resolve_bios_for_runtime fills that in before
// it asks.
bool modules_buildable(void) { return !g_bios_exe_dir.empty() && psx_bios_module_supported(g_bios_exe_dir.c_str()); }

// A backend's name for the user; the interpreted backend takes any image of its size.
std::string backend_label(const PsxBiosBackend* b) {
    const std::string label = b->image->image_id ? b->image->image_id : "";
    const unsigned kib = unsigned(b->image->size / 1024);
    // A CRC of 0 marks the backend that is not tied to one image. The same test decides the order
    // of attempts in validate_bios_for_launch.
    if (b->image->crc32 == 0) return label + " (any " + std::to_string(kib) + " KB image)";
    return label + " (" + std::to_string(kib) + " KB)";
}

constexpr uint64_t k_psx_bios_image_bytes = 524288;

// Every image the build takes goes through the interpreted backend.
bool only_interpreted(void) {
    // `any` keeps an empty registry, or one holding just bundled images, from passing. A single
    // backend tied to a CRC, or of another size, makes the answer false, because the prompt must
    // then name the exact images.
    bool any = false;
    const uint32_t count = psx_bios_registry_seeded_count();
    for (uint32_t i = 0; i < count; ++i) {
        const PsxBiosBackend* b = psx_bios_registry[i];
        if (!b || !b->image || b->image->bundled) continue;
        if (b->image->crc32 != 0 || b->image->size != k_psx_bios_image_bytes) return false;
        any = true;
    }
    return any && !modules_buildable();
}

// 524288 as "524,288".
std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: for 524288 that is at i = 3,
        // with 6 - 3 = 3 left, giving 524,288.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

namespace Kelvane {

// The token is what follows the last dash of the stem, in upper case: `SCPH-1001.bin` gives
// `1001`. Without a dash the whole stem is the token.
std::string bios_model_token(const fs::path& path) {
    std::string stem = path.stem().string();
    const size_t dash = stem.rfind('-');
    if (dash != std::string::npos) stem = stem.substr(dash + 1);
    return upper(stem);
}

bool bios_name_matches(const fs::path& path, const std::string& token) {
    // A stem that ends in a dash yields an empty token, which would otherwise match other files
    // named that way.
    if (token.empty()) return false;
    std::string ext = path.extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".bin" && ext != ".rom") return false;
    // The comparison is exact, so the token must already be in upper case, as bios_model_token
    // returns it.
    return bios_model_token(path) == token;
}

// Finds a BIOS stored under a different name with the same model token: `bios/SCPH-1001.rom` can
// lead to `bios/ps-1001.bin`. If nothing matches, the input comes back unchanged, and callers
// compare the two paths to tell a substitution from a miss.
fs::path resolve_bios_rom(const fs::path& path) {
    if (path.empty()) return path;
    std::error_code ec;
    // An existing file is taken as it is. A folder of that name does not count and the search goes
    // on.
    if (fs::exists(path, ec) && !fs::is_directory(path, ec)) return path;
    const std::string token = bios_model_token(path);
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    fs::path found = matching_file_in(parent, token);
    // The `bios` subfolder is tried second, so a match right beside the requested path wins.
    if (found.empty()) found = matching_file_in(parent / "bios", token);
    if (found.empty()) return path;
    return path.parent_path().empty() ? found.filename() : found;
}

}  // namespace Kelvane

// Tries the nearest meaning first: the path as given, a file with the same model token, then the
// folders from the executable upward. When all fail, the argument itself comes back, so the caller
// must still check that it exists and can name it in a message.
fs::path resolve_bios_path(const char* bios_arg, const char* argv0) {
    if (!bios_arg || !*bios_arg) return {};
    const fs::path arg(bios_arg);
    if (path_exists(arg)) return made_absolute(arg);
    const fs::path rom = Kelvane::resolve_bios_rom(arg);
    if (rom != arg) return made_absolute(rom);
    // The remaining steps append the argument to other folders, which makes no sense for an
    // absolute path.
    if (Kelvane::host_path_is_absolute(arg)) return arg;
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    const fs::path up = find_upward(exe_dir, arg);
    // find_upward gives the folder under which the argument was found, so the argument has to be
    // appended again.
    if (!up.empty()) return up / arg;
    // Climbs from the executable's folder once more, this time by model token. Starting from an
    // absolute path lets parent_path reach the root, where the parent equals the folder itself and
    // the loop ends.
    for (fs::path f = made_absolute(exe_dir); !f.empty();) {
        const fs::path candidate = f / arg;
        const fs::path r = Kelvane::resolve_bios_rom(candidate);
        if (r != candidate && path_exists(r)) return r;
        const fs::path parent = f.parent_path();
        if (parent.empty() || parent == f) break;
        f = parent;
    }
    const fs::path in_v4 = find_upward(exe_dir, fs::path("kelvane-v4") / arg);
    if (!in_v4.empty()) return in_v4 / "kelvane-v4" / arg;
    return arg;
}

// Walks from the executable's folder to the root and returns the first acceptable file, so the
// nearest folder wins, and within it the order of the folder and name tables. The result is empty
// when the root is passed without a match.
fs::path discover_retail_bios_near(const char* argv0) {
    // With no backend registered there is nothing to match a file against, so the size and CRC are
    // compared with the expected retail image directly.
    const bool registry_empty = psx_bios_registry_seeded_count() == 0;
    std::error_code ec;
    fs::path folder = made_absolute(exe_dir_from_argv(argv0));
    for (;;) {
        for (const char* sub : k_retail_bios_folders) {
            for (const char* name : k_retail_bios_names) {
                // An empty subfolder name stands for the folder itself.
                const fs::path p = (*sub ? folder / sub : folder) / name;
                if (!fs::is_regular_file(p, ec)) continue;
                uint32_t crc = 0;
                uint64_t size = 0;
                const PsxBiosBackend* b = bios_backend_for_file(p.c_str(), &crc, &size);
                bool accepted;
                if (registry_empty) accepted = size == k_retail_bios_size && crc == k_retail_bios_expected_crc32;
                else if (b) accepted = b->image->bundled == 0;
                else accepted = modules_buildable() && psx_bios_module_known_id(crc, size) != nullptr;
                if (!accepted) continue;
                // Resolves links so the caller gets the real location; if that fails, the plain
                // absolute path serves.
                const fs::path canon = fs::canonical(p, ec);
                return ec ? made_absolute(p) : canon;
            }
        }
        const fs::path parent = folder.parent_path();
        if (parent.empty() || parent == folder) return {};
        folder = parent;
    }
}

std::string bios_accepted_images(void) {
    std::string text;
    const uint32_t count = psx_bios_registry_seeded_count();
    for (uint32_t i = 0; i < count; ++i) {
        const PsxBiosBackend* b = psx_bios_registry[i];
        // Bundled images are left out because the list tells users which files of their own they
        // may supply.
        if (!b || !b->image || b->image->bundled) continue;
        if (!text.empty()) text += ", ";
        text += backend_label(b);
    }
    if (modules_buildable()) {
        for (const PsxBiosKnownImage& r : k_psx_bios_known_images) {
            // Registered backends were added first, so a known image whose label is already in the
            // text is not listed again as one to be built.
            if (text.find(r.label) != std::string::npos) continue;
            if (!text.empty()) text += ", ";
            text += std::string(r.label) + " (" + std::to_string(k_psx_bios_known_image_size / 1024) +
                    " KB, built on first use)";
        }
    }
    // Reached when the registry offers nothing but bundled images and no module can be built.
    if (text.empty()) text = "(this build ships its own BIOS)";
    return text;
}

static bool looks_like_disc_image(const fs::path& path) {
    std::FILE* f = psx::open_input_file(path.c_str(), psx::InputFile::regular_or_block_device);
    if (!f) return false;
    // Enough for a cue sheet's first lines and the volume descriptor of a
    // 2048- or a 2352-byte-sector image.
    std::vector<uint8_t> head(16 * 2352 + 64);
    // Shrinks the buffer to what was really read. The bounds test in `at` then makes each probe of
    // a short file fail instead of reading past its end.
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    auto at = [&](size_t offset, const char* text) {
        const size_t n = std::strlen(text);
        return head.size() >= offset + n && std::memcmp(head.data() + offset, text, n) == 0;
    };
    if (at(0, "MComprHD")) return true;
    // The volume descriptor is in sector 16, with `CD001` after one type byte. With 2048-byte
    // sectors that is offset 32769. Raw 2352-byte sectors put 24 bytes (Mode 2) or 16 bytes (Mode
    // 1) before the data, giving 37657 and 37649, both inside the 37696 bytes read.
    if (at(16 * 2048 + 1, "CD001") || at(16 * 2352 + 24 + 1, "CD001") || at(16 * 2352 + 16 + 1, "CD001")) return true;
    std::string text(head.begin(), head.begin() + std::min<size_t>(head.size(), 4096));
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Both words are required, since either could turn up alone in an unrelated file. The
    // upper-casing above lets lower-case cue sheets match too.
    return text.find("FILE \"") != std::string::npos && text.find("TRACK ") != std::string::npos;
}

// More than a check: it returns true only after a backend has been activated, so the caller can
// start with the path at once. Backends are tried from the most exact to the most general, and the
// reason for a refusal is looked for only when none of them fits.
bool validate_bios_for_launch(const fs::path& path) {
    uint32_t crc = 0;
    uint64_t size = 0;
    // The CRC and size are used below even when no backend is returned, both to recognise a known
    // image and to word the refusal.
    const PsxBiosBackend* b = bios_backend_for_file(path.c_str(), &crc, &size);
    // A backend compiled from exactly this image needs nothing more.
    if (b && b->image->crc32 != 0) return psx_bios_activate(b) != 0;
    // A known retail image would take the interpreted backend, which accepts
    // every image, so the native module is tried first when one can be built.
    if (const char* label = psx_bios_module_known_id(crc, size)) {
        const std::string l = label;
        if (!modules_buildable()) {
            if (b) {
                // The choice and the launch both validate the same file.
                static std::string s_told;
                if (s_told != path.string()) {
                    s_told = path.string();
                    std::printf("kelvane: BIOS modules are not available in this build; the interpreted BIOS runs "
                                "%s (%s)\n",
                                l.c_str(), path.c_str());
                    std::fflush(stdout);
                }
                return psx_bios_activate(b) != 0;
            }
        } else {
            // The notice is shown before the build because the acquire call below does not return
            // until the work is done. A cached module needs no such wait.
            if (!psx_bios_module_is_cached(path.c_str(), g_bios_exe_dir.c_str()))
                launcher_information("Preparing your BIOS",
                                     l + " is not part of this build, so it will be compiled from your own image now. "
                                         "This happens once and can take a minute; the game starts when it "
                                         "finishes.");
            // Starts out zeroed so the messages below print a valid string even if no error text
            // is written.
            char err[256] = {};
            const PsxBiosBackend* built =
                psx_bios_module_acquire(path.c_str(), g_bios_exe_dir.c_str(), 1, err, sizeof err);
            if (built) return psx_bios_activate(built) != 0;
            // A failed build does not end the launch if the interpreted backend also takes this
            // image.
            if (b) {
                std::fprintf(stderr, "kelvane: the BIOS module for %s could not be built (%s); the interpreted BIOS "
                                     "runs it\n",
                             l.c_str(), err);
                return psx_bios_activate(b) != 0;
            }
            // Neither a module nor an interpreter can run the image. The false result lets
            // resolve_bios_for_runtime choose between the bundled BIOS, another prompt and giving
            // up.
            launcher_warning("BIOS Not Prepared", std::string("Could not build a backend for this BIOS: ") + err +
                                                      "\n\nSee the log beside the executable. Clear the BIOS field "
                                                      "to play on the bundled OpenBIOS.");
            return false;
        }
    }
    // Reached with an image that is not a known retail one but that the interpreted backend
    // accepts.
    if (b) return psx_bios_activate(b) != 0;
    // Tested before the size, so a disc given in the wrong place gets a hint about --disc instead
    // of a complaint about its byte count.
    if (looks_like_disc_image(path)) {
        launcher_warning("Not a BIOS", path.filename().string() + " looks like a disc image; give it with --disc");
        return false;
    }
    if (size != k_psx_bios_image_bytes) {
        // The wrong size is the whole story: no build's code could run it.
        const std::string what = size == 0 ? "That file could not be read, or is empty."
                                           : "That file (" + grouped(size) + " bytes) is the wrong size for a BIOS.";
        launcher_warning("BIOS Mismatch", what + "\n\nA PlayStation BIOS image is a dump of the console's 512 KB ROM: "
                                                 "exactly " + grouped(k_psx_bios_image_bytes) + " bytes.");
        return false;
    }
    char text[512];
    // snprintf cuts the message at 511 characters, so a long list of accepted images loses its end
    // but cannot overrun the buffer.
    std::snprintf(text, sizeof text,
                  "That BIOS (%llu bytes, CRC32 %08X) is not an image this build was compiled from.\n\nThis build "
                  "accepts: %s\n\nThe compiled-in code would execute against mismatched data and crash.",
                  (unsigned long long)size, crc, bios_accepted_images().c_str());
    launcher_warning("BIOS Mismatch", text);
    return false;
}

// Builds the text shown before the file window and, if `title` is not null, that window's title.
// The step counting appears only when the disc is still unknown, because then a second prompt
// follows. An empty `problem` or `boot_rom` leaves its paragraph out.
std::string bios_prompt_text(const std::string& game, const std::string& problem, bool disc_known,
                             const fs::path& boot_rom, std::string* title) {
    const std::string accepted = bios_accepted_images();
    std::string text = game + " requires a PlayStation BIOS.\n\n";
    // The disc is asked for first: only a prompt before it counts steps.
    if (!disc_known) text += "Step 1 of 2 \xE2\x80\x94 PlayStation BIOS\n\n";
    if (!problem.empty()) text += problem + "\n\n";
    text += "In the next window, select your PlayStation BIOS dump. ";
    if (only_interpreted())
        text += "This build runs the BIOS through its interpreter, so any " + grouped(k_psx_bios_image_bytes) +
                "-byte image works. ";
    else
        text += "This build requires the exact image it was compiled from: " + accepted + ". ";
    text += "Usually named " EXPECTED_BIOS_FILE_NAME
            " and exactly 512 KB. Dump from your own console or otherwise legally obtain it.";
    if (!boot_rom.empty())
        text += "\n\nOr choose the project's own boot ROM beside this program: " + boot_rom.string() +
                " (the window opens on it).";
    if (!disc_known) text += "\n\n(This is NOT the game disc \xE2\x80\x94 that is asked for next.)";
    // The text above says which images work; the title stays plain.
    if (title)
        *title = disc_known ? game + " \xE2\x80\x94 select PlayStation BIOS"
                            : game + " \xE2\x80\x94 Step 1 of 2: select PlayStation BIOS";
    return text;
}

// Settles which BIOS runs and activates it. The order is the named or remembered file, then the
// bundled image if allowed, otherwise a prompt. An empty result means there is no usable BIOS and
// the launch cannot go on.
fs::path resolve_bios_for_runtime(const char* bios_arg, const char* argv0, bool explicit_choice, bool disc_known) {
    const PsxBiosBackend* bundled = psx_bios_bundled();
    const bool openbios = g_openbios_allowed;
    // Has to be set before the next lines, since modules_buildable reads it.
    g_bios_exe_dir = exe_dir_from_argv(argv0).string();
    // True when there is no selectable backend and no way to build one. If the bundled image is
    // present and allowed, the user's file is then not even looked at.
    const bool builtin_only = !psx_bios_has_selectable() && !modules_buildable();

    if (psx_bios_registry_seeded_count() == 0) {
        launcher_warning("Setup host \xE2\x80\x94 finish Generate & rebuild",
                         "This executable is the first-run setup host (no game/BIOS code linked).\n\nUse Generate & "
                         "rebuild in the launcher. After that succeeds, open this same shortcut again \xE2\x80\x94 it "
                         "starts the game from build-release/ (where bios/, mods/, and settings live).\n\nOr run "
                         "build-release/<game>.exe directly.");
        return {};
    }

    fs::path candidate;
    if (!(openbios && bundled && builtin_only)) {
        if (!bios_arg || !*bios_arg || !explicit_choice) {
            // Without an explicit choice `bios_arg` is ignored here and only the remembered path
            // counts. If that file has gone it is dropped without a message, as the user did not
            // name it this time.
            const fs::path cached = read_cached_path(argv0, "bios.cfg");
            if (!cached.empty() && path_exists(cached)) candidate = cached;
        } else {
            candidate = resolve_bios_path(bios_arg, argv0);
        }
    }

    // A path the user named that cannot be used is said with its reason.
    std::string problem;
    std::error_code ec;
    if (explicit_choice && bios_arg && *bios_arg && !(openbios && bundled && builtin_only)) {
        // resolve_bios_path hands back its argument when it finds nothing, so a non-empty
        // candidate may still not exist.
        if (candidate.empty() || !path_exists(candidate)) {
            problem = "The BIOS file you named, " + (candidate.empty() ? std::string(bios_arg) : candidate.string()) +
                      ", does not exist.";
            candidate.clear();
        } else if (fs::is_directory(candidate, ec)) {
            problem = "The BIOS path you named, " + candidate.string() + ", is a folder, not a file.";
            // Clearing the candidate keeps it out of the validation below, so control moves on to
            // the bundled image or the prompt.
            candidate.clear();
        } else if (FILE* f = psx::open_input_file(candidate.c_str())) {
            std::fclose(f);
        } else {
            problem = "The BIOS file you named, " + candidate.string() + ", cannot be read (" +
                      psx::open_input_error(errno) + ").";
            candidate.clear();
        }
    }

    bool use_builtin = false;
    if (!candidate.empty() && path_exists(candidate)) {
        // Successful validation has already activated the backend, so the path can be returned
        // directly.
        if (validate_bios_for_launch(candidate)) return candidate;
        // The file exists but was rejected. With no bundled image to fall back on, the launch ends
        // here and does not go on to the prompt.
        if (!openbios || !bundled) return {};
        use_builtin = true;
    }

    if (!use_builtin && !(openbios && bundled)) {
        std::string title;
        const fs::path boot_rom = made_absolute(exe_dir_from_argv(argv0) / BOOT_ROM_FILE_NAME);
        const bool rom_here = fs::is_regular_file(boot_rom, ec);
        launcher_information((g_picker_game_name + " \xE2\x80\x94 PlayStation BIOS needed").c_str(),
                             bios_prompt_text(g_picker_game_name, problem, disc_known,
                                              rom_here ? boot_rom : fs::path(), &title));
        // Repeats until a file passes or the user cancels, which returns an empty path. After a
        // rejected pick the file window opens again without the introductory text.
        for (;;) {
            std::string picked;
            if (!pick_runtime_file(title.c_str(), PickFilter::Bios, picked, "--bios",
                                   rom_here ? boot_rom.c_str() : nullptr))
                return {};
            if (!validate_bios_for_launch(picked)) continue;
            // Written only after validation, so a rejected pick is not remembered. The next start
            // without an explicit choice reads this entry.
            write_cached_path(argv0, "bios.cfg", picked);
            return picked;
        }
    }

    const fs::path builtin = g_bundled_bios_rel.empty() ? fs::path() : resolve_bios_path(g_bundled_bios_rel.c_str(), argv0);
    // The file must match the bundled backend itself, not merely some backend that would accept
    // it. Activation stands last in the chain so that it happens only once every check has passed.
    if (!builtin.empty() && path_exists(builtin) && bundled && bios_backend_for_file(builtin.c_str(), nullptr, nullptr) == bundled &&
        psx_bios_activate(bundled))
        return builtin;
    launcher_warning("Bundled BIOS Missing",
                     std::string("This build ships its own BIOS (") +
                         (bundled && bundled->image->image_id ? bundled->image->image_id : "") +
                         "), but the bundled image is missing or does not match.\n\nExpected next to the executable:\n" +
                         (g_bundled_bios_rel.empty() ? std::string("(default path)") : g_bundled_bios_rel) +
                         "\n\nReinstall or rebuild.");
    return {};
}

fs::path normalize_disc_path_for_launch(const fs::path& path) {
    return Kelvane::resolve_disc_path(path).mount_path;
}

namespace {

// Discs of one set often share a file name in folders of their own, so the
// path decides before the name does.
fs::path same_file_key(const std::string& path) {
    // weakly_canonical resolves links and dots in the part that exists, so a missing file still
    // gets a comparable key. If it fails, the absolute path is tidied by its text alone.
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    return ec ? fs::absolute(fs::path(path), ec).lexically_normal() : p;
}

// Compares resolved paths, so two spellings of one file are equal. Returns a zero-based index, the
// first one if an entry is repeated, or -1.
int roster_index_by_path(const std::vector<std::string>& roster, const std::string& path) {
    const fs::path key = same_file_key(path);
    for (size_t i = 0; i < roster.size(); ++i)
        if (same_file_key(roster[i]) == key) return int(i);
    return -1;
}

}  // namespace

std::string resolve_selected_disc(const std::vector<std::string>& roster, int disc_number, const std::string& current) {
    // disc_number counts from 1. With fewer than two discs, or a number outside the roster, there
    // is nothing to switch and the current path stays.
    if (roster.size() < 2 || disc_number < 1 || size_t(disc_number) > roster.size()) return current;
    const std::string& entry = roster[size_t(disc_number) - 1];
    if (current.empty()) return entry;
    // Another roster disc is never the user's own copy of this one.
    const int by_path = roster_index_by_path(roster, current);
    // With a roster of `a/disc.cue` and `b/disc.cue`, disc number 2 and current `a/disc.cue`,
    // by_path is 0 and not 1, so `b/disc.cue` is returned. Comparing names alone would have kept
    // the wrong disc.
    if (by_path >= 0) return by_path == disc_number - 1 ? current : entry;
    // The current file lies outside the roster. It is kept if its stem equals the entry's,
    // ignoring case, which lets a user's own copy in another folder stand in for that disc.
    return upper(fs::path(current).stem().string()) == upper(fs::path(entry).stem().string()) ? current : entry;
}

int roster_index_for_disc(const std::vector<std::string>& roster, const std::string& path) {
    if (path.empty()) return -1;
    const int by_path = roster_index_by_path(roster, path);
    if (by_path >= 0) return by_path;
    // The name decides only after no path matched, so a copy kept elsewhere still finds its place
    // in the roster.
    const std::string stem = upper(fs::path(path).stem().string());
    for (size_t i = 0; i < roster.size(); ++i)
        if (upper(fs::path(roster[i]).stem().string()) == stem) return int(i);
    return -1;
}

std::string expected_serial_for_disc(const std::string& disc, const std::string& default_serial) {
    if (g_disc_serials.empty()) return default_serial;
    // The lookup uses the upper-case stem, so the keys of g_disc_serials must be in that form.
    // Once the table has entries, a disc missing from it gives an empty serial and not the
    // default, and validate_disc_image then skips the serial comparison.
    const auto it = g_disc_serials.find(upper(fs::path(disc).stem().string()));
    return it == g_disc_serials.end() ? std::string() : it->second;
}

DiscImageCheck validate_disc_image(const std::string& disc, const std::string& default_serial) {
    // A FIFO, a folder or a terminal in the disc's place: say so, as the BIOS
    // and card readers do, rather than that the image is missing.
    std::error_code ec;
    const fs::file_status status = fs::status(disc, ec);
    // Block devices pass, so a physical drive can be used. If the status cannot be read, the code
    // goes on and identify_disc supplies the message.
    if (!ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_block_file(status)) {
        DiscImageCheck refused;
        refused.message = "The disc image \"" + fs::path(disc).filename().string() + "\" is not a regular file.";
        return refused;
    }
    const std::string serial = expected_serial_for_disc(disc, default_serial);
    const Kelvane::DiscIdentity id = Kelvane::identify_disc(disc, serial, 0, false, false, nullptr);
    DiscImageCheck check;
    check.opened = id.image_opened;
    check.iso_found = id.iso9660;
    check.message = id.error;
    // With no expected serial there is nothing to compare, so the check counts as passed.
    check.serial_ok = serial.empty() ? true : id.expected_id_found;
    // Adds a message only when identification left none, so a more specific error is not
    // overwritten.
    if (check.opened && check.iso_found && !id.expected_id_found && !serial.empty() && check.message.empty())
        check.message = "The disc header is readable, but it does not contain the expected game ID " + upper(serial) +
                        " in the early disc metadata.";
    return check;
}

// Only an image that cannot be opened stops the launch. A missing ISO 9660 volume or a different
// serial produces a warning, and the result is still true.
bool validate_disc_for_launch(const std::string& disc, const std::string& default_serial) {
    const DiscImageCheck check = validate_disc_image(disc, default_serial);
    if (!check.opened) {
        std::error_code ec;
        // An image that exists but did not open gets a different title, so the user does not go
        // looking for a file that is there.
        const char* title = fs::exists(disc, ec) ? "Disc Image Not Usable" : "Disc Image Not Found";
        launcher_warning(title, check.message + "\n\nSelected path:\n" + disc);
        return false;
    }
    if (!check.iso_found || !check.serial_ok)
        launcher_warning("Disc Image Warning",
                         check.message + "\n\nThis may be the wrong game or a corrupt image. The runtime will try to "
                                         "run it anyway.");
    return true;
}

std::string region_label_from_serial(const std::string& serial) {
    // Three characters are the shortest prefix tested below, so anything shorter gives an empty
    // label.
    if (serial.size() < 3) return {};
    const std::string s = upper(serial);
    const std::string four = s.substr(0, 4);
    // `slus_012.34` is upper-cased, its first four letters are `SLUS`, and the label is `(USA)`.
    // `LSP` is compared on three letters, whatever follows it. A prefix that matches no line gives
    // an empty label.
    if (four == "SCUS" || four == "SLUS" || s.compare(0, 3, "LSP") == 0) return "(USA)";
    if (four == "SCES" || four == "SLES") return "(Europe)";
    if (four == "SCPS" || four == "SLPS" || four == "SLPM") return "(Japan)";
    return {};
}

std::string session_disc_path(const std::string& chosen) {
    const std::string effective = Kelvane::mod_runtime_effective_disc_path();
    // An empty path from the mod runtime means there is no replacement, so the chosen disc is
    // mounted itself. Otherwise the replacement is returned and the log names both paths.
    if (effective.empty()) return chosen;
    std::printf("kelvane: stock disc remains %s; mounting private mod cache %s\n", chosen.c_str(), effective.c_str());
    return effective;
}
