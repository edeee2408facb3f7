// Headless runner: boots the machine as the front end does, side-loads a PS-X
// EXE, runs a number of video frames and writes the picture and VRAM as PNG.
//
//   psx-run --exe FILE.EXE [--bios FILE] [--frames N] [--png OUT.png]
//           [--vram-png OUT.png] [--pal] [--idle-skip] [--cycle-scale N] [--debug-port N]
//           [--state-dir DIR] [--save-slot N --save-frame F] [--load-slot N] [--memcard-dir DIR]
//           [--renderer software|opengl [--scale N]] [--captures FILE]
//   psx-run --disc IMAGE [--bios FILE] ...   boots the disc from the reset vector
//   psx-run --drive empty [--bios FILE] ...  boots from the reset vector, no disc
//   psx-run --debug-commands                 prints the debug server's command reference
//
// Without --bios the boot ROM beside psx-run (kelvane-bootrom.bin) runs: it
// installs its small kernel, then enters the side-loaded program or boots the disc.
//
// Exit codes: 0 run completed, 1 the guest stopped (fatal halt or an early end),
// 2 bad arguments or files, 128 + the signal's number when SIGINT, SIGTERM or
// SIGHUP stopped the run (130, 143, 129): the pictures are written from the
// frame reached and the last line says where it stopped.
//
// With --renderer opengl the GPU draws through OpenGL in a hidden window (an X
// display is needed; Xvfb will do); when GL cannot start, the run goes on with
// the software rasteriser and says so in one line.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "debug/crash/crash_report.h"
#include "debug/crash/freeze_watchdog.h"
#include "debug/debug_server.h"
#include "debug/rings/event_ring.h"
#include "debug/recorders/frame_trace.h"
#include "debug/recorders/parity_trace.h"
#include "debug/recorders/recorders.h"
#include "debug/rings/latency_ring.h"
#include "debug/rings/present_image_ring.h"
#include "debug/rings/video_telemetry.h"
#include "debug/server/debug_command_reference.h"
#include "runtime/host/png_writer.h"
#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/command_line.h"
#include "frontend/frontend_power_on.h"
#include "frontend/host/host_gl_hidden.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/present/present_compose.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/diag/fatal_notice.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/patches/pgxp.h"
#include "runtime/state/netplay.h"
#include "runtime/state/rewind.h"
#include "runtime/state/savestate.h"
#include "runtime/state/savestate_owner.h"
#include "runtime/state/selfcheck.h"
#include "runtime/host/file_open.h"

namespace {

// The process's CPU time so far in microseconds: user or system.
uint64_t cpu_us(bool system) {
    rusage ru{};
    if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
    const timeval& t = system ? ru.ru_stime : ru.ru_utime;
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_usec);
}

constexpr uint64_t k_default_frames = 60;
constexpr uint64_t k_max_frames = 1000000;
constexpr uint64_t k_max_gl_scale = 16;

const char k_usage[] =
    "usage: psx-run --exe FILE.EXE [--bios FILE] [--frames N] [--png OUT.png] [--vram-png OUT.png] [--pal]\n"
    "               [--idle-skip] [--cycle-scale N] [--debug-port N]\n"
    "       psx-run --disc IMAGE (CUE/BIN, ISO or CHD) [--bios FILE] [--frames N] [--png OUT.png] ...\n"
    "       psx-run --drive empty [--bios FILE] [--frames N] ...\n"
    "       psx-run --debug-commands (the debug server's command reference, as Markdown)\n"
    "  --idle-skip       skip guest loops that only wait (as PSX_IDLE_SKIP=1)\n"
    "  --cycle-scale N   guest CPU runs N times faster (1..64); devices keep their timing\n"
    "  --debug-port N    serve the debug server on 127.0.0.1:N while the guest runs\n"
    "  --state-dir DIR   folder of the save-state slots (default: the working folder)\n"
    "  --memcard-dir DIR memory cards card1.mcd and card2.mcd in DIR (made formatted when missing);\n"
    "                    without it both slots stay empty\n"
    "  --save-slot N     save slot N (0..11) at the first safe point after frame --save-frame F\n"
    "  --load-slot N     load slot N at the first safe point, then run --frames more frames\n"
    "  --renderer NAME   software (default) or opengl (hidden window; falls back to software)\n"
    "  --scale N         OpenGL internal scale 1..16 (default 1)\n"
    "  --captures FILE   write overlay captures of RAM code to FILE (history in FILE.d), and a last one at exit\n"
    "  --drive STATE     the CD-ROM drive at power-on: empty (no disc; boots from the reset vector),\n"
    "                    open (lid open, never closed) or silent (takes commands, never answers)\n";

// The drive as the machine is switched on.
enum class DriveState { Normal, Empty, Open, Silent };

struct RunArgs {
    const char* exe = nullptr;
    const char* disc = nullptr;
    const char* bios = nullptr;
    const char* png = nullptr;
    const char* vram_png = nullptr;
    uint64_t frames = k_default_frames;
    bool frames_set = false;
    bool pal = false;
    bool help = false;
    bool debug_commands = false;
    bool idle_skip = false;
    uint64_t cycle_scale = 0;  // 0: not given
    int debug_port = 0;        // 0: no debug server
    const char* state_dir = nullptr;
    const char* memcard_dir = nullptr;
    const char* captures = nullptr;
    int save_slot = -1;
    uint64_t save_frame = 0;
    bool save_frame_set = false;
    int load_slot = -1;
    bool opengl = false;
    bool renderer_set = false;
    uint64_t scale = 0;  // 0: not given
    DriveState drive = DriveState::Normal;
    bool drive_set = false;
};

[[noreturn]] void fail_usage(const char* fmt, const char* arg) {
    std::fprintf(stderr, "psx-run: ");
    std::fprintf(stderr, fmt, arg);
    std::fprintf(stderr, "\n");
    std::exit(2);
}

bool parse_frames(const char* text, uint64_t* out) {
    if (!text || !*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + uint64_t(*p - '0');
        if (v > k_max_frames) return false;
    }
    *out = v;
    return true;
}

RunArgs parse_args(int argc, char** argv) {
    RunArgs a;
    for (int i = 1; i < argc; ++i) {
        const char* opt = argv[i];
        if (std::strcmp(opt, "--pal") == 0) {
            if (a.pal) fail_usage("%s given twice", opt);
            a.pal = true;
            continue;
        }
        if (std::strcmp(opt, "--idle-skip") == 0) {
            if (a.idle_skip) fail_usage("%s given twice", opt);
            a.idle_skip = true;
            continue;
        }
        if (std::strcmp(opt, "--cycle-scale") == 0) {
            if (a.cycle_scale) fail_usage("%s given twice", opt);
            if (i + 1 >= argc || argv[i + 1][0] == '\0') fail_usage("%s needs a value", opt);
            const char* value = argv[++i];
            if (!parse_frames(value, &a.cycle_scale) || a.cycle_scale < 1 || a.cycle_scale > PSX_GCS_MAX_SCALE)
                fail_usage("--cycle-scale wants a whole number 1..64, got '%s'", value);
            continue;
        }
        if (std::strcmp(opt, "--renderer") == 0) {
            if (a.renderer_set) fail_usage("%s given twice", opt);
            if (i + 1 >= argc) fail_usage("%s needs a value", opt);
            const char* value = argv[++i];
            if (std::strcmp(value, "opengl") == 0) a.opengl = true;
            else if (std::strcmp(value, "software") != 0)
                fail_usage("--renderer is software or opengl, got '%s'", value);
            a.renderer_set = true;
            continue;
        }
        if (std::strcmp(opt, "--drive") == 0) {
            if (a.drive_set) fail_usage("%s given twice", opt);
            if (i + 1 >= argc) fail_usage("%s needs a value", opt);
            const char* value = argv[++i];
            if (std::strcmp(value, "empty") == 0) a.drive = DriveState::Empty;
            else if (std::strcmp(value, "open") == 0) a.drive = DriveState::Open;
            else if (std::strcmp(value, "silent") == 0) a.drive = DriveState::Silent;
            else fail_usage("--drive is empty, open or silent, got '%s'", value);
            a.drive_set = true;
            continue;
        }
        if (std::strcmp(opt, "--scale") == 0) {
            if (a.scale) fail_usage("%s given twice", opt);
            if (i + 1 >= argc || argv[i + 1][0] == '\0') fail_usage("%s needs a value", opt);
            const char* value = argv[++i];
            if (!parse_frames(value, &a.scale) || a.scale < 1 || a.scale > k_max_gl_scale)
                fail_usage("--scale wants a whole number 1..16, got '%s'", value);
            continue;
        }
        if (std::strcmp(opt, "--help") == 0 || std::strcmp(opt, "-h") == 0) {
            a.help = true;
            continue;
        }
        if (std::strcmp(opt, "--debug-commands") == 0) {
            a.debug_commands = true;
            continue;
        }
        if (std::strcmp(opt, "--save-slot") == 0 || std::strcmp(opt, "--load-slot") == 0 ||
            std::strcmp(opt, "--save-frame") == 0) {
            uint64_t v = 0;
            const bool frame = opt[2] == 's' && opt[7] == 'f';
            if (i + 1 >= argc || !parse_frames(argv[i + 1], &v) || (!frame && v > 11))
                fail_usage(frame ? "--save-frame wants a frame number, got '%s'" : "a slot is 0..11, got '%s'",
                           i + 1 < argc ? argv[i + 1] : "");
            int* target = opt[2] == 'l' ? &a.load_slot : frame ? nullptr : &a.save_slot;
            if ((target && *target >= 0) || (frame && a.save_frame_set)) fail_usage("%s given twice", opt);
            if (target) *target = int(v);
            else {
                a.save_frame = v;
                a.save_frame_set = true;
            }
            ++i;
            continue;
        }
        const char** slot = nullptr;
        if (std::strcmp(opt, "--exe") == 0) slot = &a.exe;
        else if (std::strcmp(opt, "--state-dir") == 0) slot = &a.state_dir;
        else if (std::strcmp(opt, "--memcard-dir") == 0) slot = &a.memcard_dir;
        else if (std::strcmp(opt, "--captures") == 0) slot = &a.captures;
        else if (std::strcmp(opt, "--disc") == 0) slot = &a.disc;
        else if (std::strcmp(opt, "--bios") == 0) slot = &a.bios;
        else if (std::strcmp(opt, "--png") == 0) slot = &a.png;
        else if (std::strcmp(opt, "--vram-png") == 0) slot = &a.vram_png;
        else if (std::strcmp(opt, "--debug-port") == 0) {
            uint64_t port = 0;
            if (i + 1 >= argc || !parse_frames(argv[i + 1], &port) || port < 1 || port > 65535)
                fail_usage("--debug-port wants a port 1..65535, got '%s'", i + 1 < argc ? argv[i + 1] : "");
            if (a.debug_port) fail_usage("%s given twice", opt);
            a.debug_port = int(port);
            ++i;
            continue;
        }
        else if (std::strcmp(opt, "--frames") != 0) fail_usage("unknown argument '%s' (try --help)", opt);
        if (i + 1 >= argc || argv[i + 1][0] == '\0') fail_usage("%s needs a value", opt);
        const char* value = argv[++i];
        if (!slot) {
            if (a.frames_set) fail_usage("%s given twice", opt);
            if (!parse_frames(value, &a.frames))
                fail_usage("--frames wants a whole number 0..1000000, got '%s'", value);
            a.frames_set = true;
            continue;
        }
        if (*slot) fail_usage("%s given twice", opt);
        *slot = value;
    }
    if (a.scale && !a.opengl) fail_usage("%s", "--scale goes with --renderer opengl");
    if ((a.save_slot >= 0) != a.save_frame_set) fail_usage("%s", "--save-slot and --save-frame go together");
    if (a.drive == DriveState::Empty && a.disc) fail_usage("%s", "--drive empty has no disc; drop --disc");
    if (!a.help && !a.debug_commands && !a.exe && !a.disc && a.drive != DriveState::Empty)
        fail_usage("%s", "--exe FILE.EXE is required unless --disc IMAGE is given (try --help)");
    return a;
}

// An output path must be writable before minutes of guest time are spent.
void check_writable(const char* path, const char* what) {
    if (!path) return;
    const bool existed = access(path, F_OK) == 0;
    std::FILE* f = std::fopen(path, "ab");
    if (!f) {
        const std::string msg = std::string(what) + " " + path + ": " + std::strerror(errno);
        fail_usage("cannot write %s", msg.c_str());
    }
    std::fclose(f);
    if (!existed) std::remove(path);
}

void check_bios_file(const char* path) {
    std::FILE* f = psx::open_input_file(path);
    if (!f) {
        const std::string msg = std::string(path) + ": " + psx::open_input_error(errno);
        fail_usage("cannot open BIOS %s", msg.c_str());
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    if (size != long(PSX_BIOS_BYTES)) {
        const std::string msg = std::string(path) + " is " + std::to_string(size) + " bytes, not 524288";
        fail_usage("BIOS %s", msg.c_str());
    }
}

// A blank ROM in a private temporary file, for runs without a BIOS image.
std::string write_blank_bios() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/psx-run-bios-XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) fail_usage("cannot create a blank BIOS image: %s", std::strerror(errno));
    std::vector<uint8_t> zeros(PSX_BIOS_BYTES, 0);
    size_t done = 0;
    while (done < zeros.size()) {
        const ssize_t n = write(fd, zeros.data() + done, zeros.size() - done);
        if (n <= 0) {
            close(fd);
            unlink(name.data());
            fail_usage("cannot write a blank BIOS image: %s", std::strerror(errno));
        }
        done += size_t(n);
    }
    close(fd);
    return std::string(name.data());
}

// The boot ROM beside this executable.
std::string default_boot_rom() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::string();
    self[n] = '\0';
    std::string dir(self);
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    const std::string path = dir + "/" BOOT_ROM_FILE_NAME;
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

// Reset to the boot file's entry, reported once when game start is seen.
// The run's two last lines.
void print_run_totals(uint64_t frames, uint64_t host_us, uint64_t user_us, uint64_t sys_us, uint64_t insns) {
    const double mips = host_us ? double(insns) / double(host_us) : 0.0;
    // Beside the wall time, which a loaded host stretches: the process's own CPU time over the same run.
    std::printf("cpu_ms=%llu user_ms=%llu sys_ms=%llu\n", (unsigned long long)((user_us + sys_us) / 1000),
                (unsigned long long)(user_us / 1000), (unsigned long long)(sys_us / 1000));
    std::printf("frames=%llu cycles=%llu host_ms=%llu guest_mips=%.2f\n", (unsigned long long)frames,
                (unsigned long long)psx_get_cycle_count(), (unsigned long long)(host_us / 1000), mips);
    std::fflush(stdout);
}

// Where the run stood, for a quit that ends it from inside a frame.
struct RunStart {
    std::chrono::steady_clock::time_point t0;
    uint64_t user_us = 0, sys_us = 0, insns = 0, frames_asked = 0;
    uint64_t frames_done = 0;
};
RunStart s_run_start;

void say_quit_totals() {
    const RunStart& r = s_run_start;
    const uint64_t host_us = uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - r.t0).count());
    std::printf("psx-run: quit by the debug server after %llu of %llu frames\n", (unsigned long long)r.frames_done,
                (unsigned long long)r.frames_asked);
    print_run_totals(r.frames_done, host_us, cpu_us(false) - r.user_us, cpu_us(true) - r.sys_us,
                     boot_guest_instructions() - r.insns);
}

struct EntryWatch {
    std::chrono::steady_clock::time_point t0;
    uint32_t entry = 0;
    bool reported = false;
    bool debug_port = false;
    int save_slot = -1;
    uint64_t save_frame = 0;
    uint64_t frames_counted = 0;  // the frame counter after the last frame's record
};

void report_entry(uint64_t, void* user) {
    auto* w = static_cast<EntryWatch*>(user);
    if (w->reported || !fntrace_is_game_started()) return;
    w->reported = true;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - w->t0);
    std::printf("boot: reached the EXE entry 0x%08X by cycle %llu, host %llu ms after reset\n", w->entry,
                (unsigned long long)psx_get_cycle_count(), (unsigned long long)ms.count());
}

bool write_png(const char* path, int w, int h, const uint8_t* rgb) {
    return png_write_rgb_file(path, rgb, w, h) != 0;
}

// The hidden window while the GPU draws through OpenGL.
void* s_gl_window = nullptr;

// Brings OpenGL up on the VRAM the machine already has; false leaves the
// software rasteriser in place.
bool start_opengl(int scale) {
    char why[256] = {};
    s_gl_window = host_gl_hidden_window_open(64, 64, why, sizeof why);
    if (s_gl_window) {
        uint16_t* vram = gpu_get_vram();
        gl_renderer_bind_vram(vram);
        gl_renderer_request_scale(scale);
        if (gl_renderer_init_context(s_gl_window)) {
            gr_set_backend(1);
            if (gr_backend() == 1) {
                gr_init(vram);
                host_present_state()->gl_active = 1;  // frames present through GL (with a debug port)
                return true;
            }
            std::snprintf(why, sizeof why, "the OpenGL backend did not take over");
            gl_renderer_shutdown();
        } else {
            std::snprintf(why, sizeof why, "the GL context or its programs did not start");
        }
        host_gl_hidden_window_close(s_gl_window);
        s_gl_window = nullptr;
    }
    std::fprintf(stderr, "psx-run: OpenGL unavailable (%s); drawing with software\n", why);
    return false;
}

void stop_opengl() {
    if (!s_gl_window) return;
    host_present_state()->gl_active = 0;
    gl_renderer_shutdown();
    gr_set_backend(0);
    host_gl_hidden_window_close(s_gl_window);
    s_gl_window = nullptr;
}

// The displayed area as the GL surface holds it, at the internal scale, each
// pixel brought back to 15 bits as VRAM packing does and shown through the same
// colour mapping as the software picture. False when GL cannot read it (24-bit
// display, an area across the VRAM edge): the caller reads VRAM instead.
bool capture_display_gl(std::vector<uint8_t>* rgb, int* width, int* height) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    if (info.width <= 0 || info.height <= 0 || info.disabled || info.is_24bit) return false;
    const int w = info.width < 640 ? info.width : 640;
    const int h = info.height < 512 ? info.height : 512;
    if (info.x < 0 || info.y < 0 || info.x + w > 1024 || info.y + h > 512) return false;
    const int s = gl_renderer_out_scale();
    std::vector<uint32_t> argb(size_t(w) * size_t(h) * size_t(s) * size_t(s));
    int ow = 0, oh = 0;
    if (!gl_read_display_argb(info.x, info.y, w, h, argb.data(), w * s * 4, int(argb.size()), &ow, &oh)) return false;
    // One pixel at a time through the display mapping, from a scratch VRAM.
    static std::vector<uint16_t> one(size_t(1024) * 512);
    GpuDisplayInfo at0 = info;
    at0.x = at0.y = 0;
    rgb->assign(size_t(ow) * size_t(oh) * 3, 0);
    for (size_t i = 0; i < size_t(ow) * size_t(oh); ++i) {
        const uint32_t c = argb[i];
        one[0] = uint16_t(((c >> 19) & 31) | (((c >> 11) & 31) << 5) | (((c >> 3) & 31) << 10));
        gpu_display_pixel_rgb_in(one.data(), &at0, 0, 0, &(*rgb)[3 * i], &(*rgb)[3 * i + 1], &(*rgb)[3 * i + 2]);
    }
    *width = ow;
    *height = oh;
    return true;
}

// The displayed picture goes into the present image ring, as the presenter's will.
void push_thumbnail() {
    if (!present_image_ring_accepting()) return;
    if (s_gl_window) ensure_cpu();
    if (present_image_ring_push_display(uint32_t(g_frame_count))) return;
    static std::vector<uint8_t> rgb(size_t(BOOT_DISPLAY_MAX_PIXELS) * 3);
    static std::vector<uint32_t> argb = std::vector<uint32_t>(BOOT_DISPLAY_MAX_PIXELS);
    int w = 0, h = 0;
    if (!boot_capture_display(rgb.data(), rgb.size(), &w, &h) || w <= 0 || h <= 0) return;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        argb[i] = (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    present_image_ring_push_argb(uint32_t(g_frame_count), argb.data(), w, h, w);
}

uint64_t monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}
uint64_t monotonic_ms() { return monotonic_us() / 1000u; }

// One frame-trace record per frame with the stage a headless run has: the
// guest's simulation time since the previous frame.
void trace_frame(uint64_t frame) {
    static uint64_t last_us = 0;
    const uint64_t now = monotonic_us();
    if (psx_frame_trace_open()) {
        psx_frame_trace_ids(frame, psx_get_cycle_count());
        const uint64_t us = last_us ? now - last_us : 0;
        psx_frame_trace_add(FRAME_STAGE_GUEST_SIM, us > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(us));
        psx_frame_trace_commit();
    }
    last_us = now;
}

// The front end polls the debug server once per presented frame as well.
// Once per frame: the debug server is polled and the EXE entry reported.
void on_frame(uint64_t frame, void* user) {
    auto* w = static_cast<EntryWatch*>(user);
    s_run_start.frames_done = frame;
    trace_frame(frame);
    psx_rewind_note_frame();  // as the host frame counts them
    // Stamped as the presenter will: the frame, its pacing and its (headless) swap.
    latency_ring_frame_begin();
    latency_ring_mark(LATENCY_PACED);
    latency_ring_mark(LATENCY_SWAP_BEGIN);
    psx_video_telemetry_present(1);
    latency_ring_mark(LATENCY_SWAP_END);
    if (w->debug_port) {
        // A GL run with a debug port presents each frame into its hidden
        // window, as the front end does, so the present rings fill.
        if (s_gl_window) present_choose_path_and_present(nullptr);
        push_thumbnail();
        // The frame into the history (and its display ring), as the front end
        // records each presented one: once, so not when the VBlank presenter
        // already counted this frame.
        const uint64_t before = g_frame_count;
        if (before == w->frames_counted) {
            debug_server_record_frame();
            if (g_frame_count == before) debug_server_record_display(uint32_t(frame));
        }
        w->frames_counted = g_frame_count;
        debug_server_poll();
    }
    if (w->entry) report_entry(frame, user);
    if (w->save_slot >= 0 && frame == w->save_frame) savestate_request_save(w->save_slot);
    psx_selfcheck_headless_frame();
}

// A stop signal ends the run at its next VBlank, so the pictures and the last
// lines come from the frame reached; a second one takes the crash report's soft
// exit at once.
struct sigaction s_soft_exit[3];
constexpr int k_stop_signals[3] = {SIGINT, SIGTERM, SIGHUP};

void on_stop_signal(int signo) {
    for (int i = 0; i < 3; ++i)
        if (k_stop_signals[i] == signo && boot_run_stop_signal() && s_soft_exit[i].sa_handler != SIG_DFL &&
            s_soft_exit[i].sa_handler != SIG_IGN) {
            s_soft_exit[i].sa_handler(signo);
            return;
        }
    psx_crash_trace_set_exit_origin(psx_signal_exit_origin(signo));
    boot_run_request_stop_by_signal(signo);
}

void install_stop_handlers() {
    struct sigaction sa{};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) sigaction(k_stop_signals[i], &sa, &s_soft_exit[i]);
}

// A signal before the run began, or a second one, takes the soft exit; its
// last line says so.
void say_stopped_at_once() {
    const int signo = psx_crash_trace_soft_signal();
    if (!signo) return;
    if (boot_run_stop_signal())
        std::printf("psx-run: stopped by %s at frame %llu; no pictures written\n", psx_signal_name(signo),
                    (unsigned long long)g_frame_count);
    else
        std::printf("psx-run: stopped by %s before the first frame; no pictures written\n", psx_signal_name(signo));
}

}  // namespace

int main(int argc, char** argv) {
    // As the front end: a reader that goes away gives EPIPE errors, not death.
    std::signal(SIGPIPE, SIG_IGN);
    // First, as the front end does: every stop leaves psx_last_run_report.json.
    psx_crash_trace_install_handlers();
    psx_exit_set_last_line(say_stopped_at_once);
    gl_renderer_register_backend();
    // Nothing is ever presented: the front end's services answer as headless
    // (a screenshot request, for one, is refused rather than left waiting).
    g_headless = true;
    const RunArgs args = parse_args(argc, argv);
    if (args.help) {
        std::fputs(k_usage, stdout);
        return 0;
    }
    if (args.debug_commands) {
        std::fputs(debug_command_reference().c_str(), stdout);
        return 0;
    }

    std::string err;
    std::optional<Kelvane::PS1Executable> exe;
    if (args.exe) {
        exe = Kelvane::PS1ExeParser::parse_file(args.exe, err);
        if (!exe) fail_usage("cannot load %s", (std::string(args.exe) + ": " + err).c_str());
    }
    std::string rom_path;
    if (args.bios) {
        check_bios_file(args.bios);
    } else {
        rom_path = default_boot_rom();
        if (rom_path.empty() && !args.exe)
            fail_usage("%s", "no boot ROM " BOOT_ROM_FILE_NAME " beside psx-run; give --bios FILE");
    }
    check_writable(args.png, "picture");
    check_writable(args.vram_png, "VRAM picture");

    // The switch is read once, on first use, so it must be in place before boot.
    if (args.idle_skip) setenv("PSX_IDLE_SKIP", "1", 1);

    const bool blank = !args.bios && rom_path.empty();
    std::string bios_path = args.bios ? std::string(args.bios) : blank ? write_blank_bios() : rom_path;
    BootMachineOptions options{bios_path.c_str(), args.pal ? 1 : 0, 1};
    char reason[256] = {};
    frontend_power_on_register();
    // The server starts after the power-on and the boot ROM's kernel have set
    // the drive and the interrupts up: its records keep those too.
    if (args.debug_port) {
        cdrom_diag_record(1);
        event_ring_record_on(1);
    }
    const int booted = boot_machine(&options, reason, sizeof reason);
    if (blank) unlink(bios_path.c_str());
    if (!booted) fail_usage("%s", reason);
    // After the power-on, which forgets any stop asked for before it.
    install_stop_handlers();
    // The boot ROM's kernel serves BREAK, address errors and reserved instructions:
    // a program's own handler may resume after them.
    if (!args.bios && !rom_path.empty()) psx_break_exceptions_set(1);

    if (args.idle_skip) {
        psx_idle_skip_set_host_writer(psx_host_write_word);
        psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
    }
    if (args.cycle_scale) psx_guest_cycle_scale_set(uint32_t(args.cycle_scale));
    // Precise geometry as a session without settings would have it, so its
    // switches (PSX_GEOMETRY_CORRECTION and the rest) reach a run too.
    psx_pgxp_session_arm(nullptr, nullptr, nullptr);
    // A netplay request is started as the front end would; without an engine the run goes on offline.
    char netplay_text[256];
    if (psx_netplay_startup_from_env(netplay_text, sizeof netplay_text))
        std::fprintf(stderr, "psx-run: %s\n", netplay_text);

    if (args.memcard_dir) memcard_init_slots(args.memcard_dir, nullptr);
    if (args.captures) {
        if (!overlay_capture_set_path(args.captures)) fail_usage("%s", "--captures names a path that is too long");
        overlay_capture_set_enabled(1);
    }
    CPUState cpu;
    boot_cpu_record_init(&cpu);
    EntryWatch watch;
    if (args.disc && !boot_insert_disc(args.disc, &watch.entry, reason, sizeof reason)) fail_usage("%s", reason);
    if (args.drive == DriveState::Open) cdrom_hold_lid_open();
    if (args.drive == DriveState::Silent) cdrom_set_unresponsive(1);
    if (exe) {
        if (!boot_sideload_exe(&cpu, *exe, reason, sizeof reason))
            fail_usage("cannot load %s", (std::string(args.exe) + ": " + reason).c_str());
        // The boot ROM installs its kernel first, then enters the program.
        if (!rom_path.empty() && !args.bios) {
            watch.entry = cpu.pc;
            fntrace_set_game_range(cpu.pc, 0);
            boot_rom_handover(&cpu);
        }
    }

    // Save states and the self-check know the game as the front end tells them.
    const uint32_t game_entry = watch.entry ? watch.entry : cpu.pc;
    savestate_configure(args.state_dir ? args.state_dir : "", memory_get_bios_checksum(), game_entry, "", 0);
    // Homebrew programs nearly all load at one address, so the slot names alone
    // do not tell two of them apart.
    savestate_set_owner(args.exe    ? boot_exe_identity(args.exe).c_str()
                        : args.disc ? boot_disc_identity(args.disc).c_str()
                                    : "");
    psx_selfcheck_init(&cpu, memory_get_bios_checksum(), game_entry);
    psx_rewind_configure(memory_get_bios_checksum(), game_entry);  // only with PSX_REWIND on
    watch.save_slot = args.save_slot;
    watch.save_frame = args.save_frame;
    if (args.load_slot >= 0 && !savestate_request_load(args.load_slot)) fail_usage("%s", "cannot queue the slot load");

    if (args.debug_port) {
        debug_server_init(args.debug_port);
        int listening = 0, port = 0, error = 0;
        debug_server_get_status(&listening, &port, &error);
        if (!listening) {
            // Asked for a server: a run without one is not what was asked for.
            std::fprintf(stderr, "psx-run: the debug server cannot listen on port %d: %s\n", int(args.debug_port),
                         error ? std::strerror(error) : "not started");
            return 2;
        }
        debug_server_set_cpu(&cpu);
    }
    if (freeze_heartbeat_env_switch() == 1) freeze_heartbeat_start("psx-runtime");
    psx_armed_traces_from_env();
    psx_frame_trace_configure_from_env();
    psx_frame_trace_set_clock(monotonic_ms);
    psx_frame_trace_reset();
    const bool gl = args.opengl && start_opengl(args.scale ? int(args.scale) : 1);
    psx_frame_trace_session(gl ? "opengl" : "software", args.pal ? 20000 : 16683);
    latency_ring_set_backend(gl ? "opengl" : "software");

    const uint64_t insns_before = boot_guest_instructions();
    const auto t0 = std::chrono::steady_clock::now();
    const uint64_t cpu0_user = cpu_us(false), cpu0_sys = cpu_us(true);
    BootRunResult run{};
    watch.t0 = t0;
    watch.debug_port = args.debug_port != 0;
    s_run_start.t0 = t0;
    s_run_start.user_us = cpu0_user;
    s_run_start.sys_us = cpu0_sys;
    s_run_start.insns = insns_before;
    s_run_start.frames_asked = args.frames;
    if (args.debug_port) debug_server_set_quit_words(say_quit_totals);
    boot_run_frames(&cpu, args.frames, on_frame, &watch, &run);
    if (args.captures) overlay_capture_finish_at_exit();
    if (args.debug_port) debug_server_shutdown();
    if (args.memcard_dir) memcard_flush_all();
    psx_rewind_shutdown();
    const auto t1 = std::chrono::steady_clock::now();
    const uint64_t host_us =
        uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count());
    const uint64_t user_us = cpu_us(false) - cpu0_user, sys_us = cpu_us(true) - cpu0_sys;
    const uint64_t insns = boot_guest_instructions() - insns_before;

    // A stop signal ends the run as asked for, whatever else fell short.
    const int stop_signal = boot_run_stop_signal();
    if (args.save_slot >= 0 && (savestate_take_save_failed() || !savestate_slot_exists(args.save_slot))) {
        std::fprintf(stderr, "psx-run: slot %d was not saved\n", args.save_slot);
        if (!stop_signal) return 1;
    }
    if (args.load_slot >= 0 && !savestate_take_load_completed()) {
        std::fprintf(stderr, "psx-run: slot %d was not loaded\n", args.load_slot);
        if (!stop_signal) return 1;
    }
    if (!run.completed && run.stopped && !stop_signal) {
        std::fprintf(stderr, "psx-run: standard output closed; stopped after %llu of %llu frames\n",
                     (unsigned long long)run.frames, (unsigned long long)args.frames);
        return 1;
    }
    if (!run.completed && !stop_signal) {
        std::fprintf(stderr, "psx-run: the guest program left the scheduler at PC=0x%08X after %llu of %llu frames\n",
                     run.final_pc, (unsigned long long)run.frames, (unsigned long long)args.frames);
        char line[160];
        if (interp_unsupported_line(run.final_pc, line, sizeof line)) std::fprintf(stderr, "psx-run: %s\n", line);
        return 1;
    }

    // The processor copy of VRAM catches up with what GL drew.
    if (gl) ensure_cpu();
    // What the stop line says of the pictures asked for.
    std::string pictures;
    const auto picture_note = [&](const char* path, const char* what) {
        pictures += (pictures.empty() ? "; " : ", ") + std::string(path) + " " + what;
    };
    if (args.png) {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        if (!gl || !capture_display_gl(&rgb, &w, &h)) {
            rgb.assign(size_t(BOOT_DISPLAY_MAX_PIXELS) * 3, 0);
            if (!boot_capture_display(rgb.data(), rgb.size(), &w, &h)) w = 0;
        }
        if (w <= 0) {
            std::fprintf(stderr, "psx-run: the GPU shows no display area; %s not written\n", args.png);
            if (!stop_signal) return 1;
            picture_note(args.png, "not written (no display area)");
        } else if (!write_png(args.png, w, h, rgb.data())) {
            std::fprintf(stderr, "psx-run: cannot write picture %s\n", args.png);
            if (!stop_signal) return 2;
            picture_note(args.png, "not written");
        } else {
            picture_note(args.png, "written");
        }
    }
    if (args.vram_png) {
        std::vector<uint8_t> rgb(size_t(BOOT_VRAM_WIDTH) * BOOT_VRAM_HEIGHT * 3);
        boot_capture_vram(rgb.data());
        if (!write_png(args.vram_png, BOOT_VRAM_WIDTH, BOOT_VRAM_HEIGHT, rgb.data())) {
            std::fprintf(stderr, "psx-run: cannot write VRAM picture %s\n", args.vram_png);
            if (!stop_signal) return 2;
            picture_note(args.vram_png, "not written");
        } else {
            picture_note(args.vram_png, "written");
        }
    }

    stop_opengl();
    if (args.idle_skip)
        std::printf("idle_skips=%llu idle_cycles=%llu\n", (unsigned long long)g_idle_skip_count,
                    (unsigned long long)g_idle_skip_cycles);
    if (args.save_slot >= 0 || args.load_slot >= 0)
        std::printf("ram_crc=%08X\n", crc32_compute(memory_get_ram_ptr(), memory_get_ram_bytes()));
    print_run_totals(run.frames, host_us, user_us, sys_us, insns);
    if (stop_signal) {
        std::printf("psx-run: stopped by %s at frame %llu of %llu%s\n", psx_signal_name(stop_signal),
                    (unsigned long long)run.frames, (unsigned long long)args.frames, pictures.c_str());
        std::fflush(stdout);
        return psx_signal_exit_code(stop_signal);
    }
    return 0;
}
