// BIOS modules: identity of a retail dump, the module cache path, the
// toolchain probe, the builder run with its progress lines, the load checks
// and registration, and the acquire sequence that ties them together.
#include "runtime/overlay/bios_module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/cdrom/hash.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/irq.h"
#include "runtime/diag/hooks.h"
#include "runtime/host/host_process.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/overlay/overlay_worker_command.h"
#include "runtime/overlay/shard_cache.h"
#include "runtime/overlay/shard_callbacks.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/host/file_open.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t k_probe_path_max = 1099;
// Path buffers in this file are sized one byte larger, for the NUL. A cache path of 1,399
// characters is accepted and one of 1,400 is refused.
constexpr size_t k_cache_path_max = 1399;
constexpr size_t k_mkdirs_limit = 1200;
constexpr size_t k_command_max = 6142;
constexpr uint64_t k_identity_max = 8388608;
// Goes both into the cache folder name (as f0) and into the builder's --flavor option, so the path
// looked up and the module built agree.
constexpr int k_flavor = 0;
constexpr size_t k_read_chunk = 511;
constexpr size_t k_line_max = 1023;
constexpr size_t k_progress_text_max = 199;

PsxBiosModuleProgressFn s_progress = nullptr;
void* s_progress_context = nullptr;
// Holds the latest note only. A longer message is cut to 511 characters, and the log line is
// printed from this buffer, so it shows the same cut text.
char s_last[512];

void note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into s_last first and prints from there, so the last message and the log cannot differ.
// Arguments must not point into s_last, which is being overwritten.
void note(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(s_last, sizeof s_last, fmt, ap);
    va_end(ap);
    std::printf("psx_bios_module: %s\n", s_last);
    std::fflush(stdout);
}

void progress(float fraction, const char* text) {
    if (s_progress) s_progress(s_progress_context, fraction, text);
}

// The reason into the caller's buffer, cut to fit; always null.
const PsxBiosBackend* fail(char* err, size_t err_size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Returns a null backend so that a caller can write "return fail(...)". The module loader also
// calls it as a plain statement, to record the reason before it closes the library. A null or
// zero-sized buffer drops the text but not the failure.
const PsxBiosBackend* fail(char* err, size_t err_size, const char* fmt, ...) {
    if (err && err_size) {
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(err, err_size, fmt, ap);
        va_end(ap);
    }
    return nullptr;
}

// True for a regular file only: a null path, a folder or a failed stat all count as absent.
// Symbolic links are followed.
bool file_exists(const char* path) {
    struct stat st{};
    return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The destination's size is not passed in, so every caller must supply room for 1,100 bytes. A
// value that is too long leaves the destination untouched.
bool put_path(char* out, const std::string& value) {
    if (value.size() > k_probe_path_max) return false;
    std::memcpy(out, value.c_str(), value.size() + 1);
    return true;
}

// Size and CRC-32 of the whole file, for files of 1 byte to 8 MiB.
bool read_identity(const char* path, uint64_t* size, uint32_t* crc) {
    // The outputs are written only once the whole file has been read, so after a false return they
    // still hold what the caller put there. The size limit is checked before the buffer is
    // allocated, which keeps a huge file from being pulled into memory.
    if (!path) return false;
    FILE* f = psx::open_input_file(path);
    if (!f) return false;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long n = std::ftell(f);
        if (n > 0 && uint64_t(n) <= k_identity_max && std::fseek(f, 0, SEEK_SET) == 0) {
            std::string bytes(size_t(n), '\0');
            if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) {
                *size = uint64_t(n);
                *crc = crc32_compute(bytes.data(), bytes.size());
                ok = true;
            }
        }
    }
    std::fclose(f);
    return ok;
}

const PsxBiosKnownImage* known_image(uint32_t crc32, uint64_t size) {
    // The size is compared first because a CRC alone could match a file of another length. The
    // result points into the static table, so callers can keep it and must not free it.
    if (size != k_psx_bios_known_image_size) return nullptr;
    for (const PsxBiosKnownImage& k : k_psx_bios_known_images)
        if (k.crc32 == crc32) return &k;
    return nullptr;
}

// Every folder of the path; errors are ignored (the build reports them).
void mkdirs(const char* path) {
    const size_t n = std::strlen(path);
    if (n >= k_mkdirs_limit) return;
    std::string prefix(path);
    // Starting at 1 skips a leading slash, and the last component has no separator after it, so it
    // is never made a folder. For "/a/b/x.dll" this creates "/a" and then "/a/b", parents first.
    for (size_t i = 1; i < n; ++i) {
        if (path[i] != '/' && path[i] != '\\') continue;
        ::mkdir(prefix.substr(0, i).c_str(), 0777);
    }
}

// Output of the builder cut into lines: a line feed ends one, and a line
// reaching 1,023 characters is cut there.
struct LineCutter {
    std::string line;
};

// Echoes the raw output to the log, then feeds it to the line cutter. A chunk can end in mid-line,
// so the unfinished part stays in the cutter that `user` points to until a later chunk completes
// it.
void on_builder_output(const char* data, size_t length, void* user) {
    std::fwrite(data, 1, length, stdout);
    std::fflush(stdout);
    LineCutter& cut = *static_cast<LineCutter*>(user);
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == '\n') {
            bios_module_report_line(cut.line.c_str());
            cut.line.clear();
            continue;
        }
        cut.line += data[i];
        // A line of 1,500 characters is reported as 1,023 and then 477. When a line is exactly
        // 1,023 long, its line feed then reports an empty line, which bios_module_report_line
        // ignores.
        if (cut.line.size() >= k_line_max) {
            bios_module_report_line(cut.line.c_str());
            cut.line.clear();
        }
    }
}

// The builder's exit code; -1 when it could not be started.
int run_command(const std::vector<std::string>& argv) {
    HostProcessRequest r;
    r.argv = argv;
    r.below_normal = true;
    LineCutter cut;
    int code = -1;
    if (!host_process_run_output(r, k_read_chunk, on_builder_output, &cut, code)) return -1;
    // Output that ends without a line feed is still waiting in the cutter here, and without this
    // the builder's last line would never reach the progress callback.
    if (!cut.line.empty()) bios_module_report_line(cut.line.c_str());
    return code;
}

// Code without a translated body: the dirty-RAM dispatcher first, then the
// bus interpreter for what it leaves (ROM, the kernel's low RAM), as the
// built-in backend's own fallbacks do.
int run_untranslated(CPUState* cpu, uint32_t pc, uint32_t stop_pc) {
    // A nonzero result means the dispatcher ran the code, so the interpreter must not run it
    // again. Only a zero result goes on to the bus interpreter, with the same start and stop
    // addresses.
    if (dirty_ram_dispatch(cpu, pc, stop_pc)) return 1;
    return interp_exec_bus(cpu, pc, stop_pc);
}

// Null means success. Any other result is `why` itself, filled with the reason, so it stays valid
// only as long as the caller's buffer.
const char* build_module(const BiosToolchainProbe& probe, const char* bios_path, const char* stem,
                         const char* module_path, char* why, size_t why_size) {
    std::vector<std::string> argv;
    std::string display;
    if (!bios_module_build_command(probe, bios_path, stem, module_path, argv, display)) {
        std::snprintf(why, why_size, "build command too long");
        return why;
    }
    note("building %s backend from %s with %s (one-time; this can take a while)", stem, bios_path,
         probe.gcc_usable ? "gcc" : "tcc");
    // 0.02 lies below the first fraction the builder's own lines can give (0.05), so the bar moves
    // forward once output arrives.
    progress(0.02f, "Starting the BIOS build\xE2\x80\xA6");
    std::printf("psx_bios_module: %s\n", display.c_str());
    std::fflush(stdout);
    const int code = run_command(argv);
    if (code != 0) {
        std::snprintf(why, why_size, "bios_module_build.py exited %d (see log above)", code);
        return why;
    }
    // An exit code of 0 is not enough on its own: the module must also be at the path that the
    // caller is about to load.
    if (!file_exists(module_path)) {
        std::snprintf(why, why_size, "builder reported success but wrote no module");
        return why;
    }
    return nullptr;
}

}  // namespace

extern "C" {

void psx_bios_module_set_progress(PsxBiosModuleProgressFn fn, void* context) {
    // The context is handed back unchanged with each call, so it must outlive the registration. A
    // null function turns progress reports off.
    s_progress = fn;
    s_progress_context = context;
}

// Points at the shared buffer, which the next note overwrites; copy the text to keep it. It is an
// empty string until the first note.
const char* psx_bios_module_last_message(void) { return s_last; }

// Answers whether a module could be built here, without looking at any BIOS file. The probe's
// paths are thrown away, and psx_bios_module_acquire probes again when it builds.
int psx_bios_module_supported(const char* exe_dir) {
    if (!psx_bios_bundled()) return 0;
    BiosToolchainProbe probe;
    return bios_module_probe_toolchain(exe_dir, &probe);
}

const char* psx_bios_module_known_id(uint32_t crc32, uint64_t size) {
    const PsxBiosKnownImage* k = known_image(crc32, size);
    return k ? k->label : nullptr;
}

int psx_bios_module_cache_path(const char* exe_dir, const char* stem, uint32_t crc32, char* buf, size_t buf_size) {
    if (!exe_dir || !stem || !buf || buf_size == 0) return 0;
    // The ABI number and codegen hash are part of the folder name, so a host with other values
    // looks in another folder and does not find modules built for this one. The CRC is padded to
    // eight digits: 0x1A2B ends the name in "_00001A2B.dll".
    const int n = std::snprintf(buf, buf_size, "%s/cache/bios/%s/bm%d_%08x_f%d/%s_%08X.dll", exe_dir, kOverlayArch,
                                PSX_BIOS_MODULE_ABI, PSX_BIOS_MODULE_CODEGEN_HASH, k_flavor, stem, crc32);
    // snprintf returns the length the full path would have had, so a cut path is detected here and
    // gives 0. The buffer may then hold the cut text and must not be used.
    return n >= 1 && size_t(n) <= k_cache_path_max && size_t(n) < buf_size ? 1 : 0;
}

void psx_bios_module_fill_callbacks(PsxBiosModuleCallbacks* r) {
    if (!r) return;
    *r = PsxBiosModuleCallbacks{};
    // The record was cleared just above, so a field added to the structure but not set here
    // reaches the module as null or zero.
    r->size = PSX_BIOS_MODULE_CALLBACKS_SIZE;
    r->arith_overflow = psx_arith_overflow;
    r->break_trap = psx_break;
    r->unaligned_access = psx_unaligned_access;
    r->rfe_escape_check = psx_rfe_escape_check;
    // This slot gets the local wrapper, not the host function of the same name, so code the
    // dirty-RAM dispatcher declines still runs through the bus interpreter.
    r->dirty_ram_dispatch = run_untranslated;
    r->dirty_ram_is_dirty = dirty_ram_is_dirty;
    r->dirty_ram_text_native_ok = dirty_ram_text_native_ok;
    r->kernel_bless_dispatchable = psx_kernel_bless_dispatchable;
    r->game_address_in_text = psx_game_address_in_text;
    r->fntrace_is_game_started = fntrace_is_game_started;
    r->fntrace_record = fntrace_record;
    r->debug_server_trace_dispatch = debug_server_trace_dispatch;
    r->debug_server_log_probe = debug_server_log_probe;
    r->segment_miss_record_kind = psx_segment_miss_record_kind;
    // From here most entries are addresses of host variables, not copies of their values. The
    // module therefore shares live state such as the dispatch depth and the frame count with the
    // host.
    r->bios_hle_hook = &g_psx_bios_hle_hook;
    r->dispatch_depth = &g_psx_dispatch_depth;
    r->dispatch_static_hits = &g_dispatch_static_hits;
    r->debug_current_func_addr = &g_debug_current_func_addr;
    r->bail_flattened = &g_psx_bail_flattened;
    r->ram_mask = &g_psx_ram_mask;
    r->frame_count = &g_frame_count;
    r->mod_guest_functions = &g_psx_mod_guest_functions;
    r->mod_dispatch_guest_function = psx_mod_dispatch_guest_function;
}

// Checks only that a file is at the expected path and does not open it as a library. A module
// reported as cached can still be rejected when psx_bios_module_acquire loads it.
int psx_bios_module_is_cached(const char* bios_path, const char* exe_dir) {
    uint64_t size = 0;
    uint32_t crc = 0;
    if (!read_identity(bios_path, &size, &crc)) return 0;
    const PsxBiosKnownImage* k = known_image(crc, size);
    char path[k_cache_path_max + 1];
    if (!k || !psx_bios_module_cache_path(exe_dir, k->stem, crc, path, sizeof path)) return 0;
    return file_exists(path) ? 1 : 0;
}

const PsxBiosBackend* psx_bios_module_load(const char* module_path, char* err, size_t err_size) {
    if (!file_exists(module_path)) return fail(err, err_size, "module file missing");
    errno = 0;
    // RTLD_NOW makes an unresolved function fail here instead of in the middle of emulation.
    // RTLD_LOCAL keeps the exports private, since every module uses the same four names.
    void* lib = ::dlopen(module_path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return fail(err, err_size, "LoadLibrary failed (%lu)", (unsigned long)errno);
    const auto abi = reinterpret_cast<PsxBiosModuleAbiFn>(::dlsym(lib, "psx_bios_module_abi"));
    const auto hash = reinterpret_cast<PsxBiosModuleCodegenHashFn>(::dlsym(lib, "psx_bios_module_codegen_hash"));
    const auto init = reinterpret_cast<PsxBiosModuleInitFn>(::dlsym(lib, "psx_bios_module_init"));
    const auto backend_of = reinterpret_cast<PsxBiosModuleBackendFn>(::dlsym(lib, "psx_bios_module_backend"));
    const PsxBiosBackend* backend = nullptr;
    // The checks run in a fixed order: exports before any call, then the ABI tag and codegen hash
    // before init receives the callback tables. A module built to another layout is thus turned
    // away before it can read them.
    if (!abi || !hash || !init || !backend_of) {
        fail(err, err_size, "not a BIOS module (exports missing)");
    } else if (const int tag = abi(); tag != PSX_BIOS_MODULE_ABI) {
        fail(err, err_size, "ABI tag %08x != host %08x", unsigned(tag), unsigned(PSX_BIOS_MODULE_ABI));
    } else if (const uint32_t h = hash(); h != PSX_BIOS_MODULE_CODEGEN_HASH) {
        fail(err, err_size, "codegen hash %08x != host %08x", h, PSX_BIOS_MODULE_CODEGEN_HASH);
    } else {
        PsxBiosModuleCallbacks record;
        psx_bios_module_fill_callbacks(&record);
        // Init comes before the descriptor is requested, and registration comes last, after every
        // other check has passed. A module that fails any step is therefore never left in the
        // registry when its library is closed below.
        if (!init(overlay_loader_callbacks(), &record)) {
            fail(err, err_size, "module init refused the callback tables");
        } else {
            const PsxBiosBackend* b = backend_of();
            if (!b || !b->image || !b->dispatch || !b->dispatch_call)
                fail(err, err_size, "module descriptor incomplete");
            else if (!psx_bios_register(b))
                fail(err, err_size, "backend registry full");
            else
                backend = b;
        }
    }
    // Only a failed load closes the library. After success it stays open for the life of the
    // process, because the registered descriptor and its code live inside it.
    if (!backend) {
        ::dlclose(lib);
        return nullptr;
    }
    note("loaded %s (%s, CRC %08X)", module_path, backend->image->image_id ? backend->image->image_id : "?",
         backend->image->crc32);
    return backend;
}

// Tries the cheapest source first: a seeded backend, then a cached module, then a new build if
// `build` is nonzero. Null means failure, with the reason in `err`; on success `err` is left as it
// was.
const PsxBiosBackend* psx_bios_module_acquire(const char* bios_path, const char* exe_dir, int build, char* err,
                                              size_t err_size) {
    if (!psx_bios_bundled()) return fail(err, err_size, "no bundled backend (setup host)");
    uint64_t size = 0;
    uint32_t crc = 0;
    if (!read_identity(bios_path, &size, &crc)) return fail(err, err_size, "cannot read the BIOS file");
    const PsxBiosKnownImage* k = known_image(crc, size);
    if (!k) return fail(err, err_size, "no shipped profile matches this image (size/CRC)");
    const uint32_t count = psx_bios_registry_seeded_count();
    for (uint32_t i = 0; i < count; ++i) {
        const PsxBiosBackend* b = psx_bios_registry[i];
        // The size is compared as well as the CRC, as in known_image. A match returns at once, so
        // no module file is opened or built for an image that already has a backend.
        if (b && b->image && b->image->crc32 == crc && b->image->size == k_psx_bios_known_image_size) return b;
    }
    char path[k_cache_path_max + 1];
    if (!psx_bios_module_cache_path(exe_dir, k->stem, crc, path, sizeof path))
        return fail(err, err_size, "cache path too long");
    char why[512];
    if (file_exists(path)) {
        if (const PsxBiosBackend* b = psx_bios_module_load(path, why, sizeof why)) return b;
        note("cached module %s rejected: %s (rebuilding)", path, why);
        std::error_code ec;
        // Removing the rejected file keeps build_module from taking it for the new output if the
        // builder writes nothing. This happens even when `build` is zero, and the call then ends
        // with "not built yet". The error_code form keeps a failed removal from throwing.
        fs::remove(path, ec);
    }
    if (!build) return fail(err, err_size, "not built yet");
    BiosToolchainProbe probe;
    if (!bios_module_probe_toolchain(exe_dir, &probe))
        return fail(err, err_size, "no overlay toolchain beside the executable (or no compiler)");
    mkdirs(path);
    // The reason goes through "%s" because it may contain a percent sign, which must not be read
    // as a format.
    if (const char* reason = build_module(probe, bios_path, k->stem, path, why, sizeof why))
        return fail(err, err_size, "%s", reason);
    // The new module passes through the same checks as a cached one, so a builder with a different
    // ABI or codegen hash is caught here. There is no second build attempt.
    if (const PsxBiosBackend* b = psx_bios_module_load(path, why, sizeof why)) return b;
    return fail(err, err_size, "freshly built module rejected: %s", why);
}

}  // extern "C"

int bios_module_probe_toolchain(const char* exe_dir, BiosToolchainProbe* out) {
    if (!out) return 0;
    *out = BiosToolchainProbe{};
    if (!exe_dir || !*exe_dir) return 0;
    const std::string toolchain = std::string(exe_dir) + "/overlay_toolchain";
    if (!put_path(out->toolchain, toolchain) ||
        !put_path(out->python, Kelvane::overlay_toolchain_python(toolchain).string()) ||
        !put_path(out->script, toolchain + "/bios_module_build.py") ||
        !put_path(out->codegen, toolchain + "/kelvane-bios") || !put_path(out->tcc, toolchain + "/tcc/tcc"))
        return 0;
    // Python, the script and the code generator are all required. The bundled tcc is optional,
    // because gcc can take its place.
    if (!file_exists(out->python) || !file_exists(out->script) || !file_exists(out->codegen)) return 0;
    out->tcc_present = file_exists(out->tcc) ? 1 : 0;
    const std::string named = Kelvane::overlay_toolchain_named_compiler(toolchain);
    // A named compiler that is missing, or whose path is too long, leaves `compiler` empty, and
    // the search goes on below as if none had been named.
    if (!named.empty() && file_exists(named.c_str())) put_path(out->compiler, named);
    if (out->compiler[0]) {
        out->gcc_usable = 1;
        return 1;
    }
    // Without a named compiler, gcc counts as usable if the autocompiler finds a toolchain.
    // Failing that, the bundled tcc alone is enough for success.
    out->gcc_usable = autocompile_toolchain_available();
    return out->gcc_usable || out->tcc_present ? 1 : 0;
}

int bios_module_build_command(const BiosToolchainProbe& p, const char* bios_path, const char* stem,
                              const char* module_path, std::vector<std::string>& argv, std::string& display) {
    argv = {p.python, p.script, "--dump", bios_path, "--toolchain", p.toolchain, "--stem", stem, "--out",
            module_path, "--flavor", std::to_string(k_flavor), "--arch-abi", kOverlayArch, "--compiler",
            p.gcc_usable ? "gcc" : "tcc"};
    // Exactly one case adds nothing: gcc is usable but no compiler was named, so the builder is
    // told only "gcc" and gets no path.
    if (!p.gcc_usable) argv.insert(argv.end(), {"--tcc", p.tcc});
    else if (p.compiler[0]) argv.insert(argv.end(), {"--gcc", p.compiler});
    using Kelvane::quote_command_arg;
    // The quoted line is for the log only: the builder gets the vector, so a
    // quote or "$(...)" in a path stays part of that path.
    display = quote_command_arg(p.python) + " " + quote_command_arg(p.script) + " --dump " +
              quote_command_arg(bios_path) + " --toolchain " + quote_command_arg(p.toolchain) + " --stem " + stem +
              " --out " + quote_command_arg(module_path) + " --flavor " + std::to_string(k_flavor) + " --arch-abi " +
              kOverlayArch + " --compiler " + (p.gcc_usable ? "gcc" : "tcc");
    if (!p.gcc_usable) display += " --tcc " + quote_command_arg(p.tcc);
    else if (p.compiler[0]) display += " --gcc " + quote_command_arg(p.compiler);
    // The limit is measured on the quoted line, not on the vector. Both outputs are already filled
    // when this returns 0, so the caller must check the result before running anything.
    return display.size() <= k_command_max ? 1 : 0;
}

void bios_module_report_line(const char* line) {
    if (!line) return;
    while (*line == ' ' || *line == '\t') ++line;
    std::string text(line);
    // A line of a CR-LF writer is empty once its CR is gone.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    // Blank lines and lines containing this opcode text are dropped before any matching, so they
    // never replace the message on screen.
    if (text.empty() || text.find("opcode 0x2F") != std::string::npos || !s_progress) return;
    static const struct {
        const char* prefix;
        float fraction;
        const char* text;  // null: the line itself
    } k_steps[] = {
        {"dump:", 0.05f, nullptr},
        {"emit:", 0.15f, "Translating your BIOS image\xE2\x80\xA6"},
        {"compile:", 0.3f, "Compiling the BIOS backend (this is the long step)\xE2\x80\xA6"},
        {"self-check:", 0.9f, "Checking the built backend\xE2\x80\xA6"},
        {"PSX_BIOS_MODULE_PUBLISHED", 1.0f, "BIOS backend ready."},
    };
    // A negative fraction marks a line that matches no step: its own text is shown without a known
    // position. "compile: x" gives 0.3 and the fixed text, "dump: x" gives 0.05 and the line
    // itself, and "hello" gives -1 and "hello".
    float fraction = -1.0f;
    const char* fixed = nullptr;
    for (const auto& s : k_steps) {
        if (text.compare(0, std::strlen(s.prefix), s.prefix) != 0) continue;
        fraction = s.fraction;
        fixed = s.text;
        break;
    }
    if (fixed) {
        progress(fraction, fixed);
        return;
    }
    // Only the builder's own text needs this cut, since the fixed messages have already returned.
    // A 250-character line is passed on as its first 199.
    if (text.size() > k_progress_text_max) text.resize(k_progress_text_max);
    progress(fraction, text.c_str());
}

// Clears only this file's own state. Backends already registered, and the libraries behind them,
// stay loaded.
void bios_module_reset_for_test(void) {
    s_progress = nullptr;
    s_progress_context = nullptr;
    s_last[0] = '\0';
}
