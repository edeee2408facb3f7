// Installing a toolchain pack archive into the shared cache, downloading the
// current release, and the update check. Archives are read with our own ZIP
// reader (no outside extractor): names that would leave the staging folder
// and link entries are refused, and only folders and regular files are made.
// A download is installed only after its published SHA-256 matches.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <vector>

#include "runtime/cdrom/hash.h"
#include "runtime/host/host_process.h"
#include "runtime/host/text_util.h"
#include "runtime/host/zip_reader.h"
#include "runtime/overlay/setup_host/setup_host.h"
#include "runtime/overlay/setup_host/setup_paths.h"

namespace fs = std::filesystem;
using namespace setup_paths;

namespace {

// Both install routes meet in host_install_toolchain_from_zip: a caller hands it an archive, or
// the download routine fetches one into a private temporary folder, checks it and passes it on.
// The pack is unpacked in a staging folder inside the cache base, moved to a folder named after
// its version, linked as `latest` and activated, and only then are other packs pruned. The update
// check installs nothing; it finds the newest release tag and compares it with the installed
// version. The base folder, the release address and the temporary folder each come from a small
// helper that returns an empty string when there is none, and callers test for that before going
// on.
const char k_asset[] = "cmake-clang-v1-linux-x64.zip";

// The error code is dropped on purpose of use: a missing path counts as removed, and a failed
// deletion shows up only in the step that needs the place empty. A symbolic link is deleted
// itself; its target is left alone.
void remove_tree(const std::string& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}
// `root` is written only on success, so the caller's string keeps its old value when no pack is
// found. The length limit comes from the fixed buffer, which is why the callers check their paths
// against k_setup_path_max.
bool unwraps(const std::string& dir, std::string* root = nullptr) {
    char r[k_setup_path_max];
    if (!unwrap_toolchain_pack_root(dir.c_str(), r, sizeof r)) return false;
    if (root) *root = r;
    return true;
}

std::string shared_base() {
    std::vector<std::string> bases;
    if (collect_toolchain_cache_bases(bases) == 0) return {};
    // A base whose path contains "tolvern" wins over an earlier one in the list; the first base is
    // the fallback, which exists because a zero count has already returned.
    for (const std::string& b : bases)
        if (b.find("tolvern") != std::string::npos) return b;
    return bases[0];
}

std::string temp_folder() {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. A path over 510 characters gives an empty string, which
    // both callers take as having no temporary folder.
    std::string tmp = t && *t ? t : "/tmp";
    return tmp.size() > 510 ? std::string() : tmp;
}

bool write_entry(const std::string& path, const std::vector<uint8_t>& bytes, uint32_t mode) {
    // Only the execute bits of the archived mode matter: 0755 or 0711 gives 0755, while 0640 or
    // 0666 gives 0644. Set-user-ID and group-write bits are therefore not carried over.
    const mode_t perms = (mode & 0111) ? 0755 : 0644;
    // O_NOFOLLOW makes the open fail if the final name is a symbolic link. O_TRUNC lets a later
    // entry of the same name replace the earlier one completely.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, perms);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // A write may store fewer bytes than asked, so the loop advances by what was taken. An
        // interrupted call is repeated, and a result of 0 counts as failure, which keeps the loop
        // from spinning.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    // The mode given to open is reduced by the umask and ignored for a file that already exists,
    // so it is set again here. With umask 077, 0755 would otherwise end up as 0700. The call
    // stands left of `&& ok` so that it runs even after a failed write.
    ok = ::fchmod(fd, perms) == 0 && ok;
    // The descriptor is closed on success and failure alike, and a close error counts, since some
    // file systems report a delayed write error only there.
    return ::close(fd) == 0 && ok;
}

// Extracts every entry under `staging`; "" or the reason it cannot.
std::string extract_zip(const std::string& zip, const std::string& staging) {
    std::vector<uint8_t> archive;
    std::string why;
    if (!Kelvane::read_file(zip, archive, &why)) return why;
    std::vector<Kelvane::ZipEntry> entries;
    if (!Kelvane::read_zip_directory(archive, entries, why)) return why;
    std::vector<uint8_t> bytes;
    for (const Kelvane::ZipEntry& e : entries) {
        // The mask 0170000 selects the file type bits of a Unix mode, and 0120000 is a symbolic
        // link. One such entry fails the whole archive; entries already written stay until the
        // caller removes the staging folder.
        if ((e.unix_mode & 0170000) == 0120000) return "link entries are not supported: " + e.name;
        const fs::path target = fs::path(staging) / Kelvane::archive_name_path(e.name).lexically_normal();
        std::error_code ec;
        if (e.is_directory) {
            fs::create_directories(target, ec);
            if (ec) return "cannot create " + target.string();
            continue;
        }
        if (!Kelvane::extract_zip_entry(archive, e, bytes, why)) return why;
        // An archive may list a file without listing its folders, so the parents are made here as
        // well as for directory entries.
        fs::create_directories(target.parent_path(), ec);
        if (ec || !write_entry(target.string(), bytes, e.unix_mode)) return "cannot write " + target.string();
    }
    return {};
}

// The pack's version as a folder name; "offline" when none or "latest".
std::string version_tag(const std::string& pack_root) {
    char version[64];
    std::string tag;
    if (read_pack_version(pack_root.c_str(), version, sizeof version)) tag = version;
    // A slash or space becomes an underscore, so "1.2/rc 1" gives "1.2_rc_1" and the version adds
    // no extra folder level.
    for (char& c : tag)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
    if (tag.size() > 79) tag.resize(79);
    // A folder called "latest" would collide with the link of that name: the installer deletes
    // `latest` after moving the pack into place, and would delete the new pack with it.
    return tag.empty() || tag == "latest" ? "offline" : tag;
}

// This is the test that lets the pruning step delete a folder: either the manifest or bin/cmake is
// enough.
bool holds_pack(const std::string& dir) {
    return is_file(join(dir, "tolvern-toolchain.json")) || is_file(join(dir, "bin/cmake"));
}

// The release's base address ("https://host/owner/repo"), a setting with no
// built-in value.
std::string release_url() {
    const char* v = env("TOLVERN_TOOLCHAIN_RELEASE_URL");
    // Trailing slashes are stripped because callers append paths that begin with one. An unset
    // variable yields an empty string, which they treat as not configured.
    std::string url = v ? v : "";
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

// Returns 1 once the pack is in the cache and activated, otherwise the result of `fail` with the
// reason in `err`. Error exits between the start of extraction and the move into place remove the
// staging folder first, so an archive without a usable pack leaves the installed versions
// untouched.
int host_install_toolchain_from_zip(const char* zip, SetupProgressFn progress, void* user, char* err,
                                    size_t err_size) {
    const std::string base = shared_base();
    if (base.empty()) return fail(err, err_size, "Cannot resolve shared toolchain directory.");
    mkdir_p(base.c_str());
    const std::string staging = join(base, ".staging-host");
    if (staging.size() >= k_setup_path_max) return fail(err, err_size, "Staging path too long.");
    report(progress, user, 0.45f, "Extracting portable cmake/clang\xE2\x80\xA6");
    if (!zip || !is_file(zip)) return fail(err, err_size, std::string("Toolchain zip not found: ") + (zip ? zip : ""));
    if (!mkdir_p(base.c_str())) return fail(err, err_size, "Bad extract destination.");
    // Files left by an interrupted install would otherwise mix with the new pack.
    remove_tree(staging);
    mkdir_p(staging.c_str());
    if (const std::string why = extract_zip(zip, staging); !why.empty()) {
        remove_tree(staging);
        return fail(err, err_size, "Failed to extract toolchain zip: " + why + ".");
    }
    std::string candidate;
    // The pack may lie directly in the staging folder or one level down, as in "pack/bin/cmake".
    // `candidate` only decides whether the archive is refused; the root that gets moved comes from
    // `unwraps` below.
    if (pack_root_has_cmake_direct(staging.c_str())) candidate = staging;
    std::error_code ec;
    for (auto it = fs::directory_iterator(staging, ec); candidate.empty() && !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        char bin[k_setup_path_max];
        if (!name.empty() && name[0] != '.' && is_dir(it->path().string()) &&
            resolve_toolchain_bin_under(it->path().c_str(), bin, sizeof bin))
            candidate = it->path().string();
    }
    if (candidate.empty()) {
        remove_tree(staging);
        return fail(err, err_size, "Toolchain zip missing bin/cmake.");
    }
    std::string pack_root;
    if (!unwraps(staging, &pack_root)) {
        remove_tree(staging);
        return fail(err, err_size, "Extracted toolchain but cmake was not found.");
    }
    const std::string destination = join(base, version_tag(pack_root));
    if (destination.size() >= k_setup_path_max) {
        remove_tree(staging);
        return fail(err, err_size, "Install path too long.");
    }
    report(progress, user, 0.7f, "Installing into shared toolchain cache\xE2\x80\xA6");
    // A rename onto a folder that is not empty fails, so an earlier install of the same version
    // has to go first.
    remove_tree(destination);
    mkdir_p(base.c_str());
    fs::rename(pack_root, destination, ec);
    // If the rename is refused, the pack is copied into a newly made folder instead and the staged
    // one removed. `ec` keeps the rename's error, so the copy reports into its own variable.
    if (ec) {
        mkdir_p(destination.c_str());
        std::error_code cp;
        fs::copy(pack_root, destination, fs::copy_options::recursive | fs::copy_options::overwrite_existing, cp);
        remove_tree(pack_root);
    }
    remove_tree(staging);
    // The pack is looked up again at its final place. The root found there, and not the
    // destination folder as such, is what the link, the stamp and the activation use.
    if (!unwraps(destination)) return fail(err, err_size, "Installed toolchain missing bin/cmake.");
    std::string installed_root;
    unwraps(destination, &installed_root);
    const std::string latest = join(base, "latest");
    // When `latest` is a symbolic link, this deletes the link and leaves the pack behind it in
    // place.
    remove_tree(latest);
    // Where no link can be made, `latest` becomes a full copy of the pack.
    if (!junction_dir(latest.c_str(), installed_root.c_str())) {
        mkdir_p(latest.c_str());
        std::error_code cp;
        fs::copy(installed_root, latest, fs::copy_options::recursive | fs::copy_options::overwrite_existing, cp);
    }
    report(progress, user, 0.85f, "Activating toolchain\xE2\x80\xA6");
    if (g_setup.project_root[0]) {
        const std::string project_tc = join(g_setup.project_root, "toolchain");
        // A project folder that already holds a pack of its own is kept; a link is tried only when
        // none is found there.
        if (!unwraps(project_tc)) junction_dir(project_tc.c_str(), installed_root.c_str());
    }
    write_project_toolchain_stamp(join(installed_root, "bin").c_str());
    // `latest` is the second try, useful where it is a separate copy. Both failing returns before
    // the pruning below, so the older packs survive a new one that will not run.
    if (!activate_installed_pack_root(installed_root.c_str()) && !activate_installed_pack_root(latest.c_str()))
        return fail(err, err_size,
                    "Extracted toolchain but cmake is missing or will not run (bin/cmake --version failed).");
    report(progress, user, 0.92f, "Removing older toolchain installs\xE2\x80\xA6");
    const std::string again = shared_base();
    if (is_dir(again) && path_is_under_dir(installed_root.c_str(), again.c_str())) {
        for (auto it = fs::directory_iterator(again, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const std::string path = it->path().string();
            if (name.empty() || name[0] == '.' || lower(name) == "latest") continue;
            // Both directions are tested. With the installed root at base/1.2/pack, the entry
            // base/1.2 contains it and is kept, while base/1.1 goes on to the pack test.
            if (path_is_under_dir(installed_root.c_str(), path.c_str()) ||
                path_is_under_dir(path.c_str(), installed_root.c_str()))
                continue;
            // The base may be any folder a variable names: only old packs go.
            if (is_dir(path) && holds_pack(path)) remove_tree(path);
        }
    }
    return 1;
}

// The order is fixed: fetch the archive, fetch its digest, compare, install, and delete the
// temporary folder last because the installer reads the archive from it. Once that folder exists,
// each exit removes it.
int host_download_and_install_toolchain(SetupProgressFn progress, void* user, char* err, size_t err_size) {
    const std::string tmp = temp_folder();
    if (tmp.empty()) return fail(err, err_size, "GetTempPath failed.");
    const std::string url = release_url();
    if (url.empty())
        return fail(err, err_size, "No toolchain release is configured; set TOLVERN_TOOLCHAIN_RELEASE_URL.");
    // A folder of our own, not a name another user could have put in place.
    std::string folder = join(tmp, "kelvane-tc-" + std::to_string(::getpid()) + "-XXXXXX");
    // mkdtemp replaces the six X characters in place and creates the folder for this user only, so
    // `folder` holds the real name only after the call.
    if (folder.size() >= k_setup_path_max || !::mkdtemp(folder.data())) return fail(err, err_size, "Temp path too long.");
    const std::string archive = join(folder, k_asset);
    report(progress, user, 0.1f, "Downloading portable cmake/clang\xE2\x80\xA6");
    const std::string curl = host_process_find_on_path("curl");
    const std::string asset_url = url + "/releases/latest/download/" + k_asset;
    int code = 1;
    // An empty curl path stops the chain before anything runs. The -f option turns an HTTP error
    // into a nonzero exit, so an error page is not taken for the archive.
    if (curl.empty() || !run_argv_wait({curl, "-fsSL", "--retry", "3", "--retry-delay", "2", "-o", archive, asset_url},
                                       &code, true) ||
        code != 0 || !is_file(archive)) {
        remove_tree(folder);
        return fail(err, err_size,
                    "Toolchain download failed (curl exit " + std::to_string(curl.empty() ? 1 : code) +
                        "). Check network / curl.");
    }
    // The release publishes the asset's SHA-256 beside it; without it nothing is installed.
    const std::string digest_file = archive + ".sha256";
    std::string published;
    if (run_argv_wait({curl, "-fsSL", "--retry", "3", "--retry-delay", "2", "-o", digest_file, asset_url + ".sha256"},
                      &code, true) &&
        code == 0) {
        std::FILE* f = std::fopen(digest_file.c_str(), "rb");
        // A SHA-256 in hex is 32 x 2 = 64 characters, so a file name after the digest is ignored.
        // The length read is kept, so a shorter file gives a shorter string, which the format
        // check refuses.
        char text[65] = {};
        if (f) {
            const size_t n = std::fread(text, 1, 64, f);
            std::fclose(f);
            published.assign(text, n);
        }
    }
    // A digest published in capitals is folded first, because the check accepts lowercase only.
    for (char& c : published) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!Kelvane::valid_lowercase_sha256(published)) {
        remove_tree(folder);
        return fail(err, err_size, "Toolchain download could not be verified: the release publishes no SHA-256.");
    }
    uint8_t digest[32];
    // An archive that cannot be hashed is refused in the same way as one whose digest differs.
    if (psx_sha256_file(archive.c_str(), digest) != 0 || Kelvane::sha256_hex(digest) != published) {
        remove_tree(folder);
        return fail(err, err_size, "Toolchain download failed verification: its SHA-256 does not match the release.");
    }
    const int installed = host_install_toolchain_from_zip(archive.c_str(), progress, user, err, err_size);
    remove_tree(folder);
    return installed;
}

// Returns 1 only when the release tag compares higher than the installed version; 0 covers both
// being up to date and any failure on the way. Both output strings are cleared first, so an empty
// one means that version was not found.
int host_toolchain_update_available(char* installed, size_t installed_size, char* latest, size_t latest_size) {
    if (installed && installed_size) installed[0] = 0;
    if (latest && latest_size) latest[0] = 0;
    // Only the first character counts: "1" or "yes" skips the check, while an empty value or one
    // starting with "0" does not.
    if (const char* skip = env("TOLVERN_TOOLCHAIN_SKIP_UPDATE"); skip && skip[0] && skip[0] != '0') return 0;
    if (!g_setup.project_root[0]) return 0;
    migrate_legacy_kelvane_toolchain();
    if (installed && installed_size) {
        activate_toolchain_path();
        char bin[k_setup_path_max];
        // `bin` is filled only when no active path is set, and is read only in that case. The
        // version is read from the parent of the bin folder, the pack's root.
        if (g_setup.toolchain_bin[0] || resolve_toolchain_bin(bin, sizeof bin)) {
            const std::string b = g_setup.toolchain_bin[0] ? std::string(g_setup.toolchain_bin) : std::string(bin);
            read_pack_version(parent_of(b).c_str(), installed, installed_size);
        }
    }
    // The installed version is already filled in here, so a caller can ask for that alone without
    // any network request.
    if (!latest || latest_size <= 1) return 0;
    const std::string url = release_url();
    const std::string curl = host_process_find_on_path("curl");
    if (url.empty() || curl.empty()) return 0;
    const std::string tmp = temp_folder();
    if (tmp.empty()) return 0;
    std::string folder = join(tmp, "kelvane-tc-latest-XXXXXX");
    if (!::mkdtemp(folder.data())) return 0;
    const std::string file = join(folder, "kelvane-tc-latest-" + std::to_string(::getpid()) + ".json");
    const char* api = env("TOLVERN_TOOLCHAIN_RELEASE_API");
    std::string text;
    int code = 1;
    if (api && *api &&
        run_argv_wait({curl, "-fsSL", "--connect-timeout", "5", "--max-time", "15", "-A", "kelvane-codegen", "-H",
                       "Accept: application/vnd.github+json", "-o", file, std::string(api) + "/releases/latest"},
                      &code, true) &&
        code == 0 && is_file(file)) {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        if (f) {
            // At most 8191 bytes of the reply are kept, so the tag must lie within them. The
            // second resize cuts the string to what was read.
            text.resize(8191);
            text.resize(std::fread(text.data(), 1, text.size(), f));
            std::fclose(f);
        }
    } else {
        // Reached when no API address is set or its request fails. curl follows the redirects of
        // the latest-release page and prints the final address, which carries the tag.
        capture_argv_first_line({curl, "-fsSIL", "--connect-timeout", "5", "--max-time", "15", "-A", "kelvane-codegen",
                                 "-o", "/dev/null", "-w", "%{url_effective}", url + "/releases/latest"},
                                text);
    }
    remove_tree(folder);
    std::string tag;
    if (const size_t key = text.find("\"tag_name\""); key != std::string::npos) {
        // The quoted key is 10 characters long. In `"tag_name": "v1.4"` with the key at 0, the
        // opening quote is found at 12 and the closing one at 17, and the 4 characters between
        // them are the tag.
        const size_t open = text.find('"', key + 10);
        const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close != std::string::npos) tag = text.substr(open + 1, close - open - 1);
    } else if (const size_t at = text.find("/releases/tag/"); at != std::string::npos) {
        // "/releases/tag/" is 14 characters long; the tag runs from there to the first delimiter,
        // so "v1.4?x=1" gives "v1.4".
        tag = text.substr(at + 14);
        // The length 8 is needed because the set starts with a zero byte, which would otherwise
        // end the literal at once and leave no delimiters.
        const size_t end = tag.find_first_of(std::string("\0\n\r \"#'?", 8));
        if (end != std::string::npos) tag.resize(end);
    } else {
        return 0;
    }
    // The tag is cut to leave room for the terminator, and the cut form is also what gets
    // compared.
    if (tag.size() >= latest_size) tag.resize(latest_size - 1);
    std::snprintf(latest, latest_size, "%s", tag.c_str());
    // Without a known installed version there is nothing to compare, so the answer is 0 although
    // `latest` has been filled in.
    if (!installed || !installed[0] || tag.empty()) return 0;
    return setup_version_compare(tag.c_str(), installed) > 0 ? 1 : 0;
}

int host_install_toolchain_zip(const char* zip, char* err, size_t err_size, SetupProgressFn progress, void* user) {
    return host_install_toolchain_from_zip(zip, progress, user, err, err_size);
}

// The first argument is ignored; the rest are passed on in the order the download routine takes.
int host_download_toolchain(int, char* err, size_t err_size, SetupProgressFn progress, void* user) {
    return host_download_and_install_toolchain(progress, user, err, err_size);
}
