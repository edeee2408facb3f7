// The stock disc under a plan: overlay range checks and the derived disc that
// an outside VCDIFF decoder builds into the mods folder's cache.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "mods/netplay/mod_netplay.h"
#include "mods/packages/mod_values.h"
#include "mods/session/mod_live.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/image/cue_sheet.h"
#include "runtime/cdrom/image/iso_reader.h"
#include "runtime/host/env.h"

namespace fs = std::filesystem;

namespace Kelvane {
namespace {

// Checks the stock disc against a plan's overlays and builds the plan's derived disc. The overlay
// check hashes ranges of the session's disc, read from its image file or through the CHD reader. A
// derived disc starts from a digest-checked patch; a decoder process writes a temporary file,
// which passes size and digest checks before it is renamed into the cache. Failures return false
// and leave their text in the shared session state, where the session disc and the mods root must
// already be set.
constexpr const char* k_debian_decoder = "/usr/bin/xdelta3";
// The longest CD holds 99 minutes of 75 raw sectors a second.
constexpr uint64_t k_max_derived_disc_bytes = uint64_t(99 * 60 * 75) * 2352;
// Decoding a whole disc takes seconds; these only stop a decoder that never ends.
constexpr unsigned k_decoder_cpu_seconds = 300;
// Ten minutes of real time also ends a decoder that blocks or sleeps and so never uses up its CPU
// limit.
constexpr unsigned k_decoder_wall_ms = 600000;
unsigned s_decoder_cpu_seconds = k_decoder_cpu_seconds;
unsigned s_decoder_wall_ms = k_decoder_wall_ms;

bool s_decoder_env_read = false;
std::string s_decoder_env;

const std::string& decoder_env() {
    if (!s_decoder_env_read) {
        const char* v = env_text_fresh("KELVANE_XDELTA3");
        s_decoder_env = v ? v : "";
        s_decoder_env_read = true;
    }
    return s_decoder_env;
}

// Returns false in every case, so a check can record its text and leave in one statement; a later
// failure overwrites the text.
bool fail(const std::string& text) {
    mod_runtime_state().last_error = text;
    return false;
}

bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Stock bytes of one overlay's range, hashed chunk by chunk.
bool hash_stock_range(const ModResolution::Overlay& o, std::string& digest) {
    RuntimeMods& s = mod_runtime_state();
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    uint64_t offset = o.offset;
    uint64_t remaining = o.payload.size();
    const bool raw_target = o.target == ModPatchTarget::disc_raw;
    if (path_has_extension_ci(s.session_disc, ".chd")) {
        PS1::ISOReader reader;
        if (!reader.Open(s.session_disc.string())) return fail("cannot open stock CHD range: " + s.session_disc.string());
        // Offsets count in the target's own unit. Raw offset 5000 falls in sector 2 at byte 296,
        // so the first piece is at most 2056 bytes and the next starts at byte 0 of sector 3.
        const uint64_t unit = raw_target ? 2352 : 2048;
        uint8_t sector[2352];
        while (remaining > 0) {
            const uint64_t lba = offset / unit, position = offset % unit;
            if (lba >= reader.GetSectorCount()) return fail("overlay expected range exceeds stock CHD");
            const bool read = raw_target ? reader.ReadRawSector(uint32_t(lba), sector)
                                         : reader.ReadSector(uint32_t(lba), sector);
            if (!read) return fail("cannot decode stock CHD overlay range");
            const uint64_t n = std::min(unit - position, remaining);
            psx_sha256_update(&ctx, sector + position, n);
            offset += n;
            remaining -= n;
        }
    } else {
        const fs::path image = raw_image_path();
        if (image.empty()) return false;
        std::ifstream in(image, std::ios::binary);
        if (!in) return fail("cannot open stock image range: " + image.string());
        in.seekg(0, std::ios::end);
        const std::streamoff end = in.tellg();
        if (!in || end < 0) return fail("cannot size stock image: " + image.string());
        const uint64_t size = uint64_t(end);
        bool raw_image = false;
        // Only user-data offsets depend on the sector layout; the others index the image file
        // directly.
        if (o.target == ModPatchTarget::disc_user &&
            !PS1::ISOReader::FirstFileIsRaw(s.session_disc.string(), &raw_image))
            return fail("cannot determine stock image sector geometry: " + s.session_disc.string());
        uint8_t chunk[2048];
        while (remaining > 0) {
            uint64_t position = offset, n = remaining;
            if (o.target == ModPatchTarget::disc_user && raw_image) {
                // Sector framing breaks up user data in a raw image, so a piece stops at the end
                // of its 2048 data bytes. Offset 5000 is byte 904 of sector 2: at most 1144 bytes
                // are read, from file position 4704 + 904 + 24 = 5632. The 24 bytes are the sync,
                // header and subheader of a Mode 2 sector.
                n = std::min<uint64_t>(2048 - offset % 2048, remaining);
                position = (offset / 2048) * 2352 + offset % 2048 + 24;
            }
            n = std::min<uint64_t>(n, sizeof chunk);
            // Testing position first keeps size - position from wrapping below zero.
            if (position > size || n > size - position) return fail("overlay expected range exceeds stock image");
            in.seekg(std::streamoff(position));
            if (!in || !in.read(reinterpret_cast<char*>(chunk), std::streamsize(n)))
                return fail("cannot read stock image overlay range");
            psx_sha256_update(&ctx, chunk, n);
            offset += n;
            remaining -= n;
        }
    }
    uint8_t out[32];
    psx_sha256_final(&ctx, out);
    digest = sha256_hex(out);
    return true;
}

// A digest check of the patch or the output: only a hashing failure against
// an empty expected digest reports the hashing message.
bool digest_matches(const fs::path& file, const std::string& expected, const std::string& mismatch) {
    std::string digest, why;
    const bool hashed = sha256_file(file, digest, &why);
    if (hashed && digest == expected) return true;
    return fail(!hashed && expected.empty() ? why : mismatch);
}

}  // namespace

// Answers the session disc itself or, for a CUE, the file named by its first usable FILE entry.
// That file is not opened here and may not exist. An empty path means failure, with last_error
// set.
fs::path raw_image_path() {
    RuntimeMods& s = mod_runtime_state();
    if (!path_has_extension_ci(s.session_disc, ".cue")) return s.session_disc;
    std::ifstream in(s.session_disc, std::ios::binary);
    if (!in) {
        fail("cannot open disc CUE: " + s.session_disc.string());
        return {};
    }
    std::string line;
    while (std::getline(in, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line.size() - i < 5) continue;
        std::string keyword = line.substr(i, 4);
        for (char& c : keyword) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (keyword != "FILE") continue;
        i = line.find_first_not_of(" \t", i + 4);
        if (i == std::string::npos) continue;
        std::string name;
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            if (close == std::string::npos) continue;
            name = line.substr(i + 1, close - i - 1);
        } else {
            const size_t stop = line.find_first_of(" \t", i);
            name = line.substr(i, stop == std::string::npos ? std::string::npos : stop - i);
        }
        // A relative name is taken from the CUE's own folder, not the working directory; an
        // absolute name replaces that folder.
        return (s.session_disc.parent_path() / name).lexically_normal();
    }
    fail("disc CUE has no source file: " + s.session_disc.string());
    return {};
}

bool verify_stock_overlay_ranges(const ModResolution& plan) {
    for (const ModResolution::Overlay& o : plan.overlays) {
        if (o.expected_sha256.empty()) continue;
        std::string digest;
        if (!hash_stock_range(o, digest)) return false;
        if (digest != o.expected_sha256) return fail(o.package + "/" + o.feature + ": stock overlay range checksum failed");
    }
    return true;
}

bool valid_cached_disc(const fs::path& path, const ModResolution::DerivedDisc& disc) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const uintmax_t size = fs::file_size(path, ec);
    return !ec && size == disc.output_size;
}

// Tries the environment's path, then xdelta3 beside the mods folder, then the Debian location. If
// neither of the last two exists it answers the path beside the mods folder, which the caller's
// error then shows to the user. The environment's path is returned untested.
fs::path xdelta_decoder_path() {
    const std::string& env = decoder_env();
    if (!env.empty()) return env;
    const fs::path beside = mod_runtime_state().manager.root.parent_path() / "xdelta3";
    if (regular_file(beside) || !regular_file(k_debian_decoder)) return beside;
    return k_debian_decoder;
}

// True with `effective` empty means the plan has no derived disc; on false it is empty too, and
// last_error holds the reason.
bool prepare_derived_disc(const ModResolution& plan, fs::path& effective) {
    effective.clear();
    if (plan.derived_discs.empty()) return true;
    RuntimeMods& s = mod_runtime_state();
    const ModResolution::DerivedDisc& d = plan.derived_discs.front();
    // Refused before any hashing or decoding, because output_size later sets how much the decoder
    // may write. The ceiling is 445500 sectors, 1047816000 bytes.
    if (d.output_size > k_max_derived_disc_bytes)
        return fail(d.package + ": derived disc output_size is larger than any CD image");
    // Comes before the cache lookup, so a changed patch fails even when the image is already
    // cached.
    if (!digest_matches(d.patch, d.patch_sha256, d.package + ": derived-disc patch checksum failed")) return false;
    const fs::path cache = s.manager.root / "cache";
    const fs::path image = cache / (plan.fingerprint + ".bin");
    if (valid_cached_disc(image, d)) {
        effective = image;
        return true;
    }
    std::error_code ec;
    fs::create_directories(cache, ec);
    if (ec) return fail("cannot create derived-disc cache: " + ec.message());
    const fs::path decoder = xdelta_decoder_path();
    if (!regular_file(decoder))
        return fail("this mod needs the trusted xdelta3 decoder, but it is missing: " + decoder.string());
    const fs::path source = raw_image_path();
    if (source.empty()) return false;
    // The process id keeps two running instances off the same file, and staying in the cache
    // folder keeps the rename on one file system.
    const fs::path temp = cache / (plan.fingerprint + ".tmp." + std::to_string(::getpid()));
    fs::remove(temp, ec);
    std::printf("kelvane: building derived disc for %s...\n", d.package.c_str());
    std::fflush(stdout);
    // Does not touch last_error, so the text recorded just before it survives the clean-up.
    auto discard = [&] {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    };
    if (!run_xdelta_decode(decoder, source, d.patch, temp, d.output_size)) return discard();
    if (!valid_cached_disc(temp, d)) {
        fail(d.package + ": derived disc has the wrong output size");
        return discard();
    }
    if (!digest_matches(temp, d.output_sha256, d.package + ": derived disc checksum failed")) return discard();
    // Only a checked file gets the final name, so a run that dies midway leaves no partial image
    // for the next lookup. If the rename fails, whatever holds the name is removed and the rename
    // is tried once more.
    fs::rename(temp, image, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(image, ignored);
        ec.clear();
        fs::rename(temp, image, ec);
        if (ec) {
            fail("cannot publish derived-disc cache: " + ec.message());
            return discard();
        }
    }
    std::printf("kelvane: cached derived disc %s\n", image.string().c_str());
    effective = image;
    return true;
}

// Runs the decoder as a child process and turns its end into one result. True means exit code 0
// and no overrun; output that is too short passes here, so prepare_derived_disc checks the size
// and digest itself.
bool run_xdelta_decode(const fs::path& decoder, const fs::path& source, const fs::path& patch,
                       const fs::path& output, uint64_t output_size) {
    // An argument vector, no shell: no path can turn into another command.
    const std::string program = decoder.string(), src = source.string(), pat = patch.string(), out = output.string();
    // -d decodes against the -s source, -f overwrites an existing output and -n turns off
    // xdelta3's own checksums; the caller's SHA-256 check covers the result.
    const char* argv[] = {program.c_str(), "-f", "-n", "-d", "-s", src.c_str(), pat.c_str(), out.c_str(), nullptr};
    // A small delta can decode to any size: the child may write one byte more
    // than declared (so the overrun shows), and no more, nor run for ever.
    const rlimit fsize{rlim_t(output_size + 1), rlim_t(output_size + 1)};
    // Passing the soft limit raises SIGXCPU and the hard one, a second later, SIGKILL; both are
    // reported below as running out of time.
    const rlimit cpu{rlim_t(s_decoder_cpu_seconds), rlim_t(s_decoder_cpu_seconds + 1)};
    const rlimit no_core{0, 0};
    // Blocked signals stay blocked across an exec, so the child takes this empty mask to let the
    // limit signals through.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    const long max_fd = ::sysconf(_SC_OPEN_MAX);
    const int last_fd = max_fd > 0 && max_fd < 65536 ? int(max_fd) : 1024;
    // The child reports a failed exec through this pipe; a successful one closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail("cannot start trusted xdelta3 decoder (system error " + std::to_string(errno) + ")");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here: the parent has threads.
        ::signal(SIGXFSZ, SIG_DFL);
        ::signal(SIGXCPU, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
        int err = 0;
        // Set in the child alone, so this process keeps its own limits. If one cannot be set, the
        // exec is skipped and the error goes back through the pipe.
        if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0 || ::setrlimit(RLIMIT_CPU, &cpu) != 0 ||
            ::setrlimit(RLIMIT_CORE, &no_core) != 0)
            err = errno;
        // Only the standard descriptors pass to the decoder; the report pipe
        // moves to 3 and closes itself at the exec.
        int reporter = report[1];
        // With the pipe at 3, one close_range from 4 up drops the other inherited descriptors.
        // dup2 does not carry over the close-on-exec flag, so it is set again.
        if (reporter != 3 && ::dup2(reporter, 3) == 3) reporter = 3;
        ::fcntl(reporter, F_SETFD, FD_CLOEXEC);
        if (::close_range(unsigned(reporter) + 1, ~0u, 0) != 0)
            for (int fd = reporter + 1; fd < last_fd; ++fd) ::close(fd);
        if (err == 0) {
            ::execve(program.c_str(), const_cast<char* const*>(argv), environ);
            err = errno;
        }
        [[maybe_unused]] const ssize_t w = ::write(reporter, &err, sizeof err);
        ::_exit(127);
    }
    // Saved at once because close may change errno.
    const int fork_error = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return fail("cannot start trusted xdelta3 decoder (system error " + std::to_string(fork_error) + ")");
    }
    // The parent's write end had to be closed first, or the read would never see the end of the
    // pipe. It gets 0 bytes after a successful exec and the error number after a failed one.
    int exec_error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);

    // Wait, beating the starvation watchdog, until the child ends or its time is up.
    const auto start = std::chrono::steady_clock::now();
    auto beat = start;
    int status = 0;
    bool timed_out = false;
    for (;;) {
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid) break;
        if (waited < 0 && errno != EINTR) {
            // The exit status is lost; -1 leaves the code at 1 below, so the decode counts as
            // failed.
            status = -1;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - start >= std::chrono::milliseconds(s_decoder_wall_ms)) {
            timed_out = true;
            ::kill(pid, SIGKILL);
            // Reaps the killed child, so that no zombie stays and nothing still writes the output.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        if (now - beat >= std::chrono::seconds(1)) {
            beat = now;
            if (void (*hook)(void) = mod_runtime_disc_read_hook()) hook();
        }
        ::usleep(2000);
    }
    // Comes first because a failed exec exits with 127, which would otherwise pass for the
    // decoder's own exit code.
    if (got == sizeof exec_error && exec_error != 0)
        return fail("cannot start trusted xdelta3 decoder (system error " + std::to_string(exec_error) + ")");
    std::error_code ec;
    // With 1000 bytes declared the child may reach 1001, so a larger size proves the overrun even
    // if the decoder handled the signal and exited by itself.
    const uintmax_t written = fs::file_size(output, ec);
    if ((!ec && written > output_size) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ))
        return fail("trusted xdelta3 decoder wrote more than the declared output size of " +
                    std::to_string(output_size) + " bytes");
    if (timed_out || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)))
        return fail("trusted xdelta3 decoder ran out of time");
    // Stays 1 when another signal ended the decoder, since that gives no exit code.
    unsigned code = 1;
    if (status != -1 && WIFEXITED(status)) code = unsigned(WEXITSTATUS(status));
    if (code == 0) return true;
    return fail("trusted xdelta3 decoder failed with exit code " + std::to_string(code));
}

void mod_runtime_set_decoder_limits_for_test(unsigned cpu_seconds, unsigned wall_ms) {
    s_decoder_cpu_seconds = cpu_seconds ? cpu_seconds : k_decoder_cpu_seconds;
    s_decoder_wall_ms = wall_ms ? wall_ms : k_decoder_wall_ms;
}

// Quotes one argument by the Windows command-line rules, where a backslash is special only when a
// quote follows.
std::string quote_windows_argument(const std::string& text) {
    if (text.find_first_of(" \t\n\v\"") == std::string::npos) return text;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // A run of backslashes is written once the next character is known: doubled plus one
        // before a quote, unchanged otherwise. One backslash and a quote become three backslashes
        // and a quote.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        out += c;
        backslashes = 0;
    }
    // Doubled because the closing quote follows; otherwise the last backslash would escape it.
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

// Also forgets the cached environment text, so the next decoder lookup reads the variable again.
void mod_runtime_reset_for_test() {
    s_decoder_env_read = false;
    mod_runtime_set_decoder_limits_for_test(0, 0);
    s_decoder_env.clear();
    reset_session_state();
    mod_netplay_reset_for_test();
    mod_hooks_reset_for_test();
    mod_live_reset_for_test();
    texture_install_status().clear();
}

}  // namespace Kelvane
