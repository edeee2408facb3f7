// Last-run report and the process-level stop paths: fatal halt, fatal signals,
// soft exits and normal exit. The text goes into static buffers, so a report can
// be written after heap corruption; only one thread ever writes the final report.
// A fatal signal may land inside malloc or the loader: its path formats by hand
// and calls only what is safe in a signal handler (open, read, write, rename).
#include "debug/crash/crash_report.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "debug/crash/freeze_watchdog.h"
#include "debug/debug_server.h"
#include "runtime/diag/hooks.h"
#include "runtime/diag/fatal_notice.h"
#include "debug/recorders/recorders.h"
#include "debug/rings/segment_miss.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/include/psx_contract.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/host/file_write.h"
#include "runtime/host/safe_format.h"
#include "runtime/state/netplay.h"

// Builds a JSON snapshot of the emulated machine and the host process, writes it to disk, and ends
// the process. A fatal halt, a fatal signal and an ordinary exit all meet at claim_stop: the
// winner calls psx_crash_trace_dump, and s_stop_done tells waiting threads that it has finished.
// The dump reloads the memory map, appends pieces to s_report through one shared position, and
// writes the file twice, before and after the native stack scan. Soft exits send a byte through a
// pipe to a helper thread. psx_crash_trace_install_handlers has to run first, because it records
// the program's text range and creates the pipe, the thread and the alternate stack.
std::atomic<const char*> g_psx_fatal_reason{nullptr};

namespace {

// The whole path, set before any stop can write: the signal handlers only read it.
char k_report_name[4096] = "psx_last_run_report.json";
constexpr size_t k_report_size = 8388608;

// Appends always start at an explicit position and leave a terminator there, so a later pass can
// rewind and overwrite the end of an earlier one.
char s_report[k_report_size];
char s_probe_frag[8192];
char s_xprobe_frag[49152];
char s_ce_frag[24576];
// Static because g_psx_fatal_reason may keep pointing here after the handler's own frame is gone.
char s_signal_reason[64];
// Length of the last pass that was completed, not of the text being built;
// psx_crash_trace_last_text hands it out.
size_t s_report_len = 0;

// Holds the pointer only, never a copy, so whatever is stored must live as long as the process.
std::atomic<const char*> s_exit_origin{"unknown"};
// The report buffers are in use.
std::atomic<int> s_report_busy{0};
// One-shot: the thread that writes the final report (fatal halt, fatal signal,
// soft exit or exit handler). 0 while nobody stops.
std::atomic<long> s_stop_owner{0};
// Set once the winner of claim_stop has finished, which lets other faulting threads stop waiting
// early.
std::atomic<int> s_stop_done{0};

// Asks the kernel directly. Thread ids are never 0, so 0 can stand for "no owner" in s_stop_owner.
long current_tid() { return long(syscall(SYS_gettid)); }

// Succeeds once per process. The owner is never cleared, so a second claim fails even on the
// owning thread; fatal_signal_handler then compares thread ids to tell its own nested fault from
// another thread's.
bool claim_stop() {
    long none = 0;
    return s_stop_owner.compare_exchange_strong(none, current_tid());
}

// ---- memory map of the process (no heap) -----------------------------------

// The loader's own lookups (dladdr, dl_iterate_phdr) take its lock, which the
// faulting thread may hold: modules are named from this map instead.
struct MapRange {
    uintptr_t lo, hi, offset;
    uint32_t name;  // into s_map_names; 0: no file
    uint8_t readable, executable;
};
constexpr size_t k_max_ranges = 16384;
// Rebuilt from scratch by each maps_load, so a MapRange pointer from maps_find is good only until
// the next load.
MapRange s_ranges[k_max_ranges];
size_t s_range_count = 0;
char s_maps_chunk[4096];
char s_maps_line[512];
char s_map_names[262144];
// Starts at 1 so that index 0 never names a real string and can mean "no file".
uint32_t s_map_names_len = 1;

// Moves p past the hex digits and leaves it on the first other character, which the caller checks
// as the separator. With no digits it returns 0 and p does not move.
uintptr_t hex_field(const char*& p) {
    uintptr_t v = 0;
    for (;; ++p) {
        const char c = *p;
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return v;
        v = v * 16 + uintptr_t(d);
    }
}

// Consecutive mappings of one file share a single stored name, and maps_module relies on that when
// it compares indexes instead of strings. When the name table is full the result is 0: the range
// is still recorded, only without a file.
uint32_t map_name(const char* path) {
    const size_t n = std::strlen(path);
    if (!n) return 0;
    const uint32_t last = s_range_count ? s_ranges[s_range_count - 1].name : 0;
    if (last && std::strcmp(s_map_names + last, path) == 0) return last;
    if (s_map_names_len + n + 1 > sizeof s_map_names) return 0;
    const uint32_t at = s_map_names_len;
    std::memcpy(s_map_names + at, path, n + 1);
    s_map_names_len += uint32_t(n + 1);
    return at;
}

// "lo-hi perms offset dev inode   path"
void maps_add_line(const char* line) {
    // Ranges beyond the table are dropped, so addresses inside them later count as unmapped.
    if (s_range_count >= k_max_ranges) return;
    const char* p = line;
    const uintptr_t lo = hex_field(p);
    if (*p != '-') return;
    const uintptr_t hi = hex_field(++p);
    if (*p != ' ') return;
    const char* perms = ++p;
    while (*p && *p != ' ') ++p;
    // The flags are read by position, as in "r-xp", so fewer than four characters would put
    // perms[2] on the wrong field.
    if (*p != ' ' || p - perms < 4) return;
    const uintptr_t offset = hex_field(++p);
    // Steps over the device and inode columns, which the report does not use.
    for (int field = 0; field < 2 && *p; ++field) {
        while (*p == ' ') ++p;
        while (*p && *p != ' ') ++p;
    }
    while (*p == ' ') ++p;
    // Only absolute paths count as files. Labels such as [stack] or [heap] get name 0, but their
    // ranges stay usable for the readability checks.
    const uint32_t name = *p == '/' ? map_name(p) : 0;
    s_ranges[s_range_count++] = {lo, hi, offset, name, uint8_t(perms[0] == 'r'), uint8_t(perms[2] == 'x')};
}

// Reads the map in 4096-byte chunks and assembles lines across chunk borders, since a read may end
// mid-line. If the open fails the table stays empty: maps_find then finds nothing, and both stack
// scans come out empty instead of touching unknown memory.
void maps_load() {
    s_range_count = 0;
    s_map_names_len = 1;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    size_t line_len = 0;
    for (;;) {
        const ssize_t n = read(fd, s_maps_chunk, sizeof s_maps_chunk);
        // A signal that interrupts the read is no end of file; without the retry the table would
        // be cut short.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = s_maps_chunk[i];
            if (c == '\n') {
                s_maps_line[line_len] = '\0';
                maps_add_line(s_maps_line);
                // An overlong line loses its tail, not its range: characters past 511 are dropped
                // up to the newline, and the addresses at the front are still parsed.
                line_len = 0;
            } else if (line_len + 1 < sizeof s_maps_line) {
                s_maps_line[line_len++] = c;
            }
        }
    }
    close(fd);
}

// The upper bound is exclusive, as in the kernel's listing, so an address equal to hi belongs to
// the next range, if there is one.
const MapRange* maps_find(uintptr_t address) {
    for (size_t i = 0; i < s_range_count; ++i)
        if (address >= s_ranges[i].lo && address < s_ranges[i].hi) return &s_ranges[i];
    return nullptr;
}

// The span must fit inside a single range; one that runs into a neighbouring range is refused even
// if that one is readable too.
bool readable(uintptr_t address, size_t bytes) {
    const MapRange* r = maps_find(address);
    return r && r->readable && address + bytes <= r->hi;
}

// The file mapped at address and its load base (where its offset 0 lies).
bool maps_module(uintptr_t address, const char** path, uintptr_t* base) {
    const MapRange* r = maps_find(address);
    if (!r || !r->name) return false;
    // Fallback when no mapping of the file with offset 0 is listed: a range at 0x7f0000001000 with
    // offset 0x1000 gives base 0x7f0000000000.
    uintptr_t lo = r->lo - r->offset;
    for (size_t i = 0; i < s_range_count; ++i)
        if (s_ranges[i].name == r->name && s_ranges[i].offset == 0) {
            lo = s_ranges[i].lo;
            break;
        }
    *path = s_map_names + r->name;
    *base = lo;
    return true;
}

// ---- program image -----------------------------------------------------------

struct ImageInfo {
    uintptr_t base, text_lo, text_hi;
};
// Found when the handlers are installed, never in a handler.
ImageInfo s_image{};

// Callback for dl_iterate_phdr. It takes the first executable load segment as the text range; if
// there is none, text_lo stays 0 and native_stack skips its scan.
int find_main_image(struct dl_phdr_info* info, size_t, void* data) {
    auto* out = static_cast<ImageInfo*>(data);
    // The first object listed is the program itself.
    out->base = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
            out->text_lo = info->dlpi_addr + ph.p_vaddr;
            out->text_hi = out->text_lo + ph.p_memsz;
            break;
        }
    }
    // A nonzero result ends the iteration, so later shared libraries cannot overwrite the
    // program's entry.
    return 1;
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// ---- text pieces ----------------------------------------------------------

void put_text(size_t* pos, const char* text) {
    const size_t n = std::strlen(text);
    if (*pos + n + 1 > k_report_size) return;
    std::memcpy(s_report + *pos, text, n + 1);
    *pos += n;
}

// Stack slots are read raw: sanitizer red zones lie on the way.
__attribute__((no_sanitize("address"))) uintptr_t raw_slot(uintptr_t address) {
    return *reinterpret_cast<const volatile uintptr_t*>(address);
}

// The bytes before a return address look like the end of a call instruction.
bool after_call(const uint8_t* p) {
    // Near call with a 32-bit displacement: one opcode byte and four more, five bytes in all.
    if (p[-5] == 0xE8) return true;
    if (p[-3] == 0xFF && ((p[-2] >= 0x10 && p[-2] <= 0x17) || (p[-2] >= 0xD0 && p[-2] <= 0xD7))) return true;
    // Indirect call through a RIP-relative slot: FF 15 and a 32-bit displacement, six bytes in
    // all.
    if (p[-6] == 0xFF && p[-5] == 0x15) return true;
    if (p[-4] == 0xFF && p[-3] >= 0x50 && p[-3] <= 0x57) return true;
    return false;
}

struct NativeRun {
    uint32_t rva, n;
};
// Only the first hist_n entries belong to the current scan; hist_n restarts at 0, so older
// contents need no clearing.
NativeRun s_hist[24];

// Scans the stack word by word for values that look like return addresses into the program's own
// text, so it needs no frame pointers or unwind tables. Stale values left in old frames can show
// up too. Equal neighbours are folded into runs: A A A B becomes A with n 3 and B with n 1, which
// keeps deep recursion short.
void native_stack(size_t* pos, uintptr_t start_sp) {
    const ImageInfo img = s_image;
    append_fmt(s_report, k_report_size, pos,
               "  \"native_stack\": {\"module_base\":\"0x%llX\",\"text_lo_rva\":\"0x%llX\",\"text_hi_rva\":\"0x%llX\","
               "\"frames\":[",
               (unsigned long long)img.base, (unsigned long long)(img.text_lo ? img.text_lo - img.base : 0),
               (unsigned long long)(img.text_hi ? img.text_hi - img.base : 0));
    uint64_t total = 0;
    uint32_t runs = 0, hist_n = 0;
    uint32_t run_rva = 0, run_n = 0;
    auto flush_run = [&]() {
        if (run_n == 0) return;
        // At most 256 runs are printed, while total_frames goes on counting the matches behind
        // them.
        if (runs < 256)
            append_fmt(s_report, k_report_size, pos, "%s{\"rva\":\"0x%X\",\"n\":%u}", runs ? "," : "", run_rva, run_n);
        if (runs < 256) ++runs;
        run_n = 0;
    };
    if (img.text_lo && start_sp) {
        // The limit comes from the mapping that holds the stack pointer, so the walk never leaves
        // that mapping. If the pointer lies in no known range, no frame is listed.
        const MapRange* stack = maps_find(start_sp & ~uintptr_t(7));
        uintptr_t p = start_sp & ~uintptr_t(7);
        while (stack && stack->readable && p + 8 <= stack->hi && total < 300000) {
            const uintptr_t v = raw_slot(p);
            p += 8;
            // The margin of 7 keeps the bytes that after_call reads before v inside the text
            // segment.
            if (v < img.text_lo + 7 || v >= img.text_hi) continue;
            if (!after_call(reinterpret_cast<const uint8_t*>(v))) continue;
            ++total;
            const uint32_t rva = uint32_t(v - img.base);
            if (run_n && rva == run_rva) {
                ++run_n;
            } else {
                flush_run();
                run_rva = rva;
                run_n = 1;
            }
            uint32_t h = 0;
            while (h < hist_n && s_hist[h].rva != rva) ++h;
            // The histogram keeps the first 24 distinct addresses met, not the 24 most frequent;
            // one that turns up after the table is full is not counted there.
            if (h < hist_n) ++s_hist[h].n;
            else if (hist_n < 24) s_hist[hist_n++] = {rva, 1};
        }
        flush_run();
    }
    append_fmt(s_report, k_report_size, pos, "],\"total_frames\":%llu,\"runs_emitted\":%u,\"histogram\":[",
               (unsigned long long)total, runs);
    for (uint32_t i = 0; i < hist_n; ++i)
        append_fmt(s_report, k_report_size, pos, "%s{\"rva\":\"0x%X\",\"n\":%u}", i ? "," : "", s_hist[i].rva,
                   s_hist[i].n);
    put_text(pos, "]},\n");
}

// Appends the "seh" member from the saved signal context. On processors other than x86-64 the
// registers stay 0 and access stays "?", so the module is printed as unknown and the stack scan is
// empty.
void seh_object(size_t* pos, const PsxCrashSignal* sig) {
    uintptr_t rip = 0, rsp = 0, regs[5] = {};
    bool access_known = false;
    const char* access = "?";
#if defined(__x86_64__)
    if (sig->ucontext) {
        const auto* uc = static_cast<const ucontext_t*>(sig->ucontext);
        const greg_t* g = uc->uc_mcontext.gregs;
        rip = uintptr_t(g[REG_RIP]);
        rsp = uintptr_t(g[REG_RSP]);
        regs[0] = uintptr_t(g[REG_RAX]);
        regs[1] = uintptr_t(g[REG_RCX]);
        regs[2] = uintptr_t(g[REG_RDX]);
        regs[3] = uintptr_t(g[REG_R8]);
        regs[4] = uintptr_t(g[REG_R9]);
        if (sig->signo == SIGSEGV || sig->signo == SIGBUS) {
            // Page-fault error code: bit 1 a write, bit 4 an instruction fetch.
            const unsigned long err = (unsigned long)g[REG_ERR];
            // The fetch bit is tested first. An error code of 6 has bit 1 set and gives "write";
            // 0x14 has bit 4 set and gives "execute"; 4 has neither and gives "read".
            access = (err & 0x10) ? "execute" : (err & 2) ? "write" : "read";
            access_known = true;
        }
    }
#endif
    // The fault address is reported only when the signal was a memory fault on a known context;
    // otherwise it reads 0.
    const uintptr_t fault = access_known && sig->info ? uintptr_t(sig->info->si_addr) : 0;
    const MapRange* stack = rsp ? maps_find(rsp) : nullptr;
    // The stack grows downwards, so stack_base is the high end of the mapping and stack_limit the
    // low end.
    append_fmt(s_report, k_report_size, pos,
               "  \"seh\": {\"code\":\"0x%08lX\",\"address\":\"%016llX\",\"access\":\"%s\",\"fault_addr\":\"0x%016llX\","
               "\"rip\":\"0x%llX\",\"rsp\":\"0x%llX\",\"stack_base\":\"0x%llX\",\"stack_limit\":\"0x%llX\","
               "\"thread_id\":%ld,\"registers\":{\"rax\":\"0x%llX\",\"rcx\":\"0x%llX\",\"rdx\":\"0x%llX\","
               "\"r8\":\"0x%llX\",\"r9\":\"0x%llX\"},",
               (unsigned long)sig->signo, (unsigned long long)rip, access, (unsigned long long)fault,
               (unsigned long long)rip, (unsigned long long)rsp, (unsigned long long)(stack ? stack->hi : 0),
               (unsigned long long)(stack ? stack->lo : 0), current_tid(), (unsigned long long)regs[0],
               (unsigned long long)regs[1], (unsigned long long)regs[2], (unsigned long long)regs[3],
               (unsigned long long)regs[4]);
    const char* file = nullptr;
    uintptr_t file_base = 0;
    char module[520];
    if (rip && maps_module(rip, &file, &file_base)) {
        crash_escape(file, module, sizeof module, 1);
        append_fmt(s_report, k_report_size, pos,
                   "\"module\":\"%s\",\"module_base\":\"%016llX\",\"module_offset\":\"0x%llX\",", module,
                   (unsigned long long)file_base, (unsigned long long)(rip - file_base));
    } else {
        append_fmt(s_report, k_report_size, pos,
                   "\"module\":\"?\",\"module_base\":\"0000000000000000\",\"module_offset\":\"0x0\",");
    }
    put_text(pos, "\n    \"stack_scan\": [");
    uint32_t listed = 0;
    // Looks at no more than 512 slots, which is 4096 bytes above rsp, and lists up to 24 hits.
    // Unlike native_stack it accepts an address in any executable file mapping, so calls made
    // through libraries show up here.
    for (uint32_t i = 0; rsp && i < 512 && listed < 24; ++i) {
        const uintptr_t slot = rsp + 8 * uintptr_t(i);
        // Checked slot by slot, because rsp may be the very thing that is broken; the first
        // unreadable slot ends the scan.
        if (!readable(slot, 8)) break;
        const uintptr_t v = raw_slot(slot);
        // Small integers are far more likely than code addresses down here, and skipping them
        // saves a search through the ranges.
        if (v < 0x10000) continue;
        const MapRange* r = maps_find(v);
        if (!r || !r->executable) continue;
        const char* path = nullptr;
        uintptr_t at = 0;
        if (!maps_module(v, &path, &at)) continue;
        char name[256];
        crash_escape(base_name(path), name, sizeof name, 1);
        append_fmt(s_report, k_report_size, pos, "%s\n      {\"module\":\"%s\",\"offset\":\"0x%llX\"}",
                   listed ? "," : "", name, (unsigned long long)(v - at));
        ++listed;
    }
    put_text(pos, "\n    ]\n  },\n");
}

void cpu_object(size_t* pos, const CPUState* cpu) {
    if (!cpu) {
        put_text(pos, "  \"cpu\": null,\n");
        return;
    }
    const uint32_t sr = cpu->cop0[12];
    append_fmt(s_report, k_report_size, pos,
               "  \"cpu\": {\"pc\":\"0x%08X\",\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"sr\":\"0x%08X\",\"cause\":\"0x%08X\","
               "\"epc\":\"0x%08X\",\"iec\":%u,\"im2\":%u,\"gpr\":[",
               cpu->pc, cpu->hi, cpu->lo, sr, cpu->cop0[13], cpu->cop0[14], sr & 1u, (sr >> 10) & 1u);
    for (int i = 0; i < 32; ++i) append_fmt(s_report, k_report_size, pos, "%s\"0x%08X\"", i ? "," : "", cpu->gpr[i]);
    put_text(pos, "]},\n");
}

// The J or JAL word 8 bytes before ra, when ra points after one.
bool jal_target(uint32_t ra, uint32_t* target) {
    if (ra < 8) return false;
    // A MIPS call returns past its delay slot, so the jump sits 8 bytes before ra. With ra
    // 0x80010008 the site is 0x80010000; a word of 0x0C004100 there has opcode 3 and gives the
    // target 0x80010400.
    const uint32_t site = (ra & ~3u) - 8;
    // Dropping the top three bits makes the cached, uncached and unmapped views of one address
    // equal: 0x80010000 and 0xA0010000 both become 0x00010000.
    const uint32_t phys = site & 0x1FFFFFFFu;
    uint32_t word = 0;
    if ((phys & 0xFFFFFC00u) == 0x1F800000u) {
        const uint8_t* sp = memory_get_scratchpad_ptr();
        if (!sp || (phys & 0x3FFu) > 0x3FCu) return false;
        std::memcpy(&word, sp + (phys & 0x3FFu), 4);
    } else if (phys < 0x800000u) {
        const uint8_t* ram = memory_get_ram_ptr();
        // The mask folds the mirrors of RAM onto the real array before the bounds check.
        const uint32_t off = phys & g_psx_ram_mask;
        if (!ram || off + 4 > g_psx_ram_size) return false;
        std::memcpy(&word, ram + off, 4);
    } else {
        return false;
    }
    const uint32_t op = word >> 26;
    if (op != 2 && op != 3) return false;
    *target = (site & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
    return true;
}

// Moves the window start back so that the peek shows what comes before the register's address too.
// ra 0x80010008 with 32 bytes back starts at 0x8000FFE8; a value smaller than the step stays where
// it is instead of wrapping round zero.
uint32_t peek_from(uint32_t reg, uint32_t back) {
    const uint32_t a = reg & ~3u;
    return a >= back ? a - back : a;
}

}  // namespace

extern "C" void append_fmt(char* buffer, size_t capacity, size_t* position, const char* format, ...) {
    if (!buffer || !position || *position >= capacity) return;
    va_list ap;
    va_start(ap, format);
    const size_t n = Kelvane::vformat_safe(buffer + *position, capacity - *position, format, ap);
    va_end(ap);
    // The position moves only when the whole piece fitted. Otherwise the terminator goes back to
    // the old end, so no half-written member stays in the text.
    if (n < capacity - *position) *position += n;
    else buffer[*position] = '\0';
}

// Makes text fit for a JSON string by escaping quotes and backslashes; control characters are
// dropped or turned into spaces. A null text counts as empty. Long input is cut to the buffer and
// always terminated, and the returned length does not count the terminator.
extern "C" size_t crash_escape(const char* text, char* out, size_t size, int drop_controls) {
    if (!out || size == 0) return 0;
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        const unsigned char c = *p;
        if (c < 0x20 && drop_controls) continue;
        if (c == '\\' || c == '"') {
            // Needs room for both characters and the terminator, so a cut never leaves a lone
            // backslash that would escape the closing quote.
            if (n + 3 > size) break;
            out[n++] = '\\';
            out[n++] = char(c);
        } else {
            if (n + 2 > size) break;
            out[n++] = c < 0x20 ? ' ' : char(c);
        }
    }
    out[n] = '\0';
    return n;
}

// Appends one memory window as hex and returns the new position. The length is cut at the end of
// the region, so address 0x1F8003F0 with length 64 yields 16 bytes. An address outside RAM and
// scratchpad still yields a valid object, with len 0 and no hex.
extern "C" size_t ram_peek_json(char* buffer, size_t capacity, size_t position, uint32_t address, uint32_t length) {
    const uint32_t phys = address & 0x1FFFFFFFu;
    const uint8_t* src = nullptr;
    uint32_t n = 0;
    if ((phys & 0xFFFFFC00u) == 0x1F800000u) {
        src = memory_get_scratchpad_ptr();
        const uint32_t off = phys & 0x3FFu;
        if (src) {
            src += off;
            n = length < 0x400u - off ? length : 0x400u - off;
        }
    } else if (phys < 0x800000u && memory_get_ram_ptr()) {
        const uint32_t off = phys & g_psx_ram_mask;
        if (off < g_psx_ram_size) {
            src = memory_get_ram_ptr() + off;
            n = length < g_psx_ram_size - off ? length : g_psx_ram_size - off;
        }
    }
    if (!src) n = 0;
    size_t pos = position;
    append_fmt(buffer, capacity, &pos, "{\"addr\":\"0x%08X\",\"len\":%u,\"hex\":\"", address, n);
    // Nothing was appended, so the header did not fit; digits without it would spoil the text.
    if (pos == position) return position;
    static const char k_hex[] = "0123456789abcdef";
    // The margin leaves room for two digits and the terminator written after the loop.
    for (uint32_t i = 0; i < n && pos + 3 < capacity; ++i) {
        buffer[pos++] = k_hex[src[i] >> 4];
        buffer[pos++] = k_hex[src[i] & 15];
    }
    buffer[pos] = '\0';
    append_fmt(buffer, capacity, &pos, "\"}");
    return pos;
}

// Writes straight into s_report, so it belongs inside a running dump. The name goes in unescaped,
// and comma is 0 only for the first member of an object.
extern "C" void append_ram_peek(size_t* pos, const char* name, uint32_t address, uint32_t length, int comma) {
    append_fmt(s_report, k_report_size, pos, "%s\"%s\":", comma ? "," : "", name);
    *pos = ram_peek_json(s_report, k_report_size, *pos, address, length);
}

extern "C" void psx_crash_trace_set_exit_origin(const char* origin) {
    // A null origin keeps the earlier one, so s_exit_origin can always be read as a string.
    if (origin) s_exit_origin.store(origin);
}

extern "C" const char* psx_crash_trace_exit_origin(void) { return s_exit_origin.load(); }

extern "C" int psx_crash_trace_set_folder(const char* folder) {
    // Built in a local buffer first, so a folder name that is too long cannot damage the path
    // already in use.
    char name[sizeof k_report_name];
    const char* base = folder && *folder ? folder : ".";
    const int n = std::snprintf(name, sizeof name, "%s/psx_last_run_report.json", base);
    if (n < 0 || size_t(n) >= sizeof name) return 0;  // too long: the report stays where it was
    std::memcpy(k_report_name, name, size_t(n) + 1);
    return 1;
}

// Writes a date such as 1970-01-01T00:00:00Z: 20 characters and the terminator, hence the minimum
// size of 21. On a small buffer or a year outside 0 to 9999 it returns 0 and leaves the buffer
// untouched.
extern "C" size_t crash_format_utc(int64_t seconds, char* out, size_t size) {
    if (!out || size < 21) return 0;
    // The civil date from the day count by arithmetic alone: the C library's
    // conversions take the time-zone lock, which a faulting thread may hold.
    int64_t days = seconds / 86400, rest = seconds % 86400;
    // Division rounds towards zero, so times before 1970 need a borrow: -1 becomes day -1 with
    // 86399 seconds, which is 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts days from 1 March of year 0. With years starting in March the leap day comes last,
    // and month lengths follow one formula.
    const int64_t z = days + 719468;
    // An era is 400 years or 146097 days, after which the calendar repeats. Day 0 gives z 719468,
    // era 4 and day 135080 of that era.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. For day 0 of the epoch, yoe is 369 and doy is 306, so mp is 10
    // and day is 1; mp - 9 makes it January, and the year is 369 + 1600 + 1 = 1970.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 0 || year > 9999) return 0;
    const int64_t fields[6] = {year, month, day, rest / 3600, rest / 60 % 60, rest % 60};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    const char seps[6] = {'-', '-', 'T', ':', ':', 'Z'};
    size_t n = 0;
    for (int f = 0; f < 6; ++f) {
        int64_t v = fields[f];
        // Digits are filled from the right, which pads short numbers with zeros to their fixed
        // width.
        for (int d = widths[f] - 1; d >= 0; --d, v /= 10) out[n + size_t(d)] = char('0' + v % 10);
        n += size_t(widths[f]);
        out[n++] = seps[f];
    }
    out[n] = '\0';
    return n;
}

// Returns the live buffer, not a copy; the next dump overwrites it. Before the first dump the text
// is empty and the length 0.
extern "C" const char* psx_crash_trace_last_text(size_t* length) {
    if (length) *length = s_report_len;
    return s_report;
}

namespace {

// A reader sees the old report or the new one, never a part; the writer
// allocates nothing, as a fatal signal may be what called it.
void write_report(size_t length) { psx::atomic_write_bytes(k_report_name, s_report, length); }

const char k_build[] = "kelvane dev build, " __DATE__ " " __TIME__;

}  // namespace

extern "C" void psx_crash_trace_dump(const char* reason, const void* exception) {
    int idle = 0;
    if (!s_report_busy.compare_exchange_strong(idle, 1)) return;
    const auto* sig = static_cast<const PsxCrashSignal*>(exception);
    maps_load();

    char when[32] = "";
    crash_format_utc(int64_t(time(nullptr)), when, sizeof when);
    char why[384];
    crash_escape(reason && *reason ? reason : "(unknown)", why, sizeof why, 1);
    char origin[128];
    crash_escape(s_exit_origin.load(), origin, sizeof origin, 0);
    // A static text the autocompiler sets once, so safe to read from a signal.
    const char* degraded_text = autocompile_degraded_reason();
    char degraded[640];
    crash_escape(degraded_text, degraded, sizeof degraded, 0);

    size_t pos = 0;
    s_report[0] = '\0';
    append_fmt(s_report, k_report_size, &pos,
               "{\n  \"reason\": \"%s\",\n  \"exit_origin\": \"%s\",\n  \"autocompile_degraded\": %d,\n"
               "  \"autocompile_degraded_reason\": \"%s\",\n  \"build\": \"%s\",\n  \"timestamp\": \"%s\",\n"
               "  \"frame\": %llu,\n  \"guest_instructions\": %llu,\n  \"dispatch_depth\": %d,\n"
               "  \"last_func_addr\": \"0x%08X\",\n  \"last_store_pc\": \"0x%08X\",\n",
               why, origin, degraded_text ? 1 : 0, degraded, k_build, when, (unsigned long long)g_frame_count,
               (unsigned long long)g_dirty_ram_insns_run, (int)g_psx_dispatch_depth, g_debug_current_func_addr,
               g_debug_last_store_pc);
    append_fmt(s_report, k_report_size, &pos,
               "  \"interp_unsupported\": {\"midblock_count\":%llu,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"reason\":\"%s\","
               "\"block_entry\":\"0x%08X\",\"entry_ra\":\"0x%08X\",\"entry_sp\":\"0x%08X\",\"insns_into_block\":%llu},\n",
               (unsigned long long)g_dirty_ram_unsupported_midblock, g_dirty_ram_last_unsupported_pc,
               g_dirty_ram_last_unsupported_insn,
               g_dirty_ram_last_unsupported_reason ? g_dirty_ram_last_unsupported_reason : "(none)",
               g_dirty_ram_last_unsupported_entry, g_dirty_ram_last_unsupported_entry_ra,
               g_dirty_ram_last_unsupported_entry_sp, (unsigned long long)g_dirty_ram_last_unsupported_insns);
    if (sig) seh_object(&pos, sig);

    const CPUState* cpu = debug_cpu_ptr;
    cpu_object(&pos, cpu);
    const uint32_t ra = cpu ? cpu->gpr[31] : 0, s0 = cpu ? cpu->gpr[16] : 0, pc = cpu ? cpu->pc : 0;
    put_text(&pos, "  \"ram_peeks\": {");
    append_ram_peek(&pos, "ra", peek_from(ra, 32), 64, 0);
    append_ram_peek(&pos, "s0", peek_from(s0, 16), 48, 1);
    uint32_t target = 0;
    if (cpu && jal_target(ra, &target)) append_ram_peek(&pos, "jal_target", target, 64, 1);
    else put_text(&pos, ",\"jal_target\":{\"addr\":\"0x00000000\",\"len\":0,\"hex\":\"\"}");
    append_ram_peek(&pos, "pc", peek_from(pc, 64), 128, 1);
    append_ram_peek(&pos, "overlay_80165000", 0x80165000u, 64, 1);
    append_ram_peek(&pos, "scratchpad", 0x1F800000u, 1024, 1);
    put_text(&pos, "},\n");

    const int resim = psx_netplay_is_resimulating();
    // No native overlay loader exists in this system: its counters read zero.
    append_fmt(s_report, k_report_size, &pos,
               "  \"overlay_loader\": {\"inprogress\":\"0x00000000\",\"load_freeze\":0,\"resimulating\":%d,"
               "\"loads_allowed\":%d,\"active\":0,\"valid_count\":0,\"registered\":0,\"regions_checked\":0,"
               "\"last_crc\":\"0x00000000\",\"last_file_found\":0,\"loads\":0,\"invalidations\":0,\"revalidations\":0,"
               "\"stale_blocked\":0,\"disp_native\":0,\"disp_interp\":0},\n",
               resim ? 1 : 0, resim ? 0 : 1);
    put_text(&pos, "  \"recursion_func\": \"0x00000000\",\n  \"recent_fn\": {\"total\":0,\"count\":0,\"addrs\":[]},\n");
    if (dirty_ram_re954_json(s_probe_frag, int(sizeof s_probe_frag)) > 0) put_text(&pos, s_probe_frag);
    if (dirty_ram_xprobe_json(s_xprobe_frag, int(sizeof s_xprobe_frag)) > 0) {
        put_text(&pos, "  \"xprobe\": ");
        put_text(&pos, s_xprobe_frag);
        put_text(&pos, ",\n");
    }
    ce_profile_json(s_ce_frag, sizeof s_ce_frag);
    put_text(&pos, "  \"ce_profile\": ");
    put_text(&pos, s_ce_frag[0] ? s_ce_frag : "null");
    put_text(&pos, ",\n");

    // A complete report reaches the disk before the native stack scan.
    const size_t mark = pos;
    size_t tail = pos;
    put_text(&tail, "  \"native_stack\": null\n}\n");
    s_report_len = tail;
    write_report(tail);

    uintptr_t sp = 0;
#if defined(__x86_64__)
    if (sig && sig->ucontext) sp = uintptr_t(static_cast<const ucontext_t*>(sig->ucontext)->uc_mcontext.gregs[REG_RSP]);
#endif
    if (!sp) sp = uintptr_t(__builtin_frame_address(0));
    pos = mark;
    native_stack(&pos, sp);

    put_text(&pos, "  \"dispatch_tail\": {\"total\":0,\"count\":0,\"addrs\":[]},\n");
    const uint64_t utotal = crash_trace_unknown_seq_get();
    const uint64_t ucount = utotal < 50 ? utotal : 50;
    append_fmt(s_report, k_report_size, &pos, "  \"unknown_dispatch_tail\": {\"total\":%llu,\"count\":%llu,\"entries\":[",
               (unsigned long long)utotal, (unsigned long long)ucount);
    for (uint64_t i = 0; i < ucount; ++i) {
        DebugUnknownRecord r{};
        crash_trace_unknown_get(&r, uint32_t(utotal - ucount + i));
        append_fmt(s_report, k_report_size, &pos,
                   "%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\","
                   "\"a1\":\"0x%08X\",\"frame\":%u}",
                   i ? "," : "", (unsigned long long)r.seq, r.address, r.physical, r.ra, r.a0, r.a1, r.frame);
    }
    put_text(&pos, "]},\n");

    static uint32_t pcs[50], homes[50], kinds[50];
    static uint64_t counts[50];
    const uint32_t n = psx_segment_miss_summary(pcs, homes, counts, kinds, 50);
    append_fmt(s_report, k_report_size, &pos, "  \"segment_misses\": {\"total\":%llu,\"unique\":%u,\"top\":[",
               (unsigned long long)psx_segment_miss_total(), psx_segment_miss_unique());
    for (uint32_t i = 0; i < n; ++i)
        append_fmt(s_report, k_report_size, &pos, "%s{\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"count\":%llu,\"kind\":\"%s\"}",
                   i ? "," : "", pcs[i], homes[i], (unsigned long long)counts[i], psx_segment_miss_kind_name(kinds[i]));
    put_text(&pos, "]},\n");
    // The modified-RAM block log is not kept in this system.
    put_text(&pos, "  \"dirty_block_tail\": {\"total\":0,\"count\":0,\"entries\":[]}\n}\n");
    s_report_len = pos;
    write_report(pos);
    s_report_busy.store(0);
}

// ---- stop paths -------------------------------------------------------------

namespace {

// When set, psx_fatal_halt goes to it before it claims the stop or touches any report state.
PsxFatalHaltHook s_fatal_hook = nullptr;
PsxFatalNotice s_fatal_notice = nullptr;
std::atomic<PsxExitLastLine> s_last_line{nullptr};
// Outlives the call that fills it, since g_psx_fatal_reason points into it.
char s_fatal_message[1024];
// Lets only the first halt record its message and try for the report; later ones go straight to
// the ending.
std::atomic<int> s_halted{0};

// The handler writes to the second end and exit_thread reads from the first. -1 means there is no
// exit thread, and callers then have to leave by themselves.
int s_exit_pipe[2] = {-1, -1};
std::atomic<int> s_soft_pending{0};
// The stop signal the soft exit is for; 0 for a quit asked for in words.
std::atomic<int> s_soft_signal{0};
// 256 KiB for the fatal handler, which could not run on an overflowed stack. An alternate stack
// belongs to one thread, so this serves the thread that installs the handlers; others take fatal
// signals on their own stack.
alignas(16) uint8_t s_alt_stack[1 << 18];

// Writes the exit handler's report (when no fatal stop wrote one) and leaves.
void final_exit_report() {
    if (claim_stop()) {
        // With a fatal reason already recorded, an "atexit" report would put a less useful text in
        // place of that stop's own.
        if (!g_psx_fatal_reason.load()) psx_crash_trace_dump("atexit", nullptr);
        s_stop_done.store(1);
    }
    psx_exit_say_last_line();
}

void on_exit_handler() { final_exit_report(); }

// The soft exit runs here, out of signal context: the report, then the exit
// without running static destructors under a still running emulation thread.
void* exit_thread(void*) {
    for (;;) {
        char c = 0;
        const ssize_t n = read(s_exit_pipe[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr;
        final_exit_report();
        // _exit does not flush stdio, so buffered output would be lost without this.
        std::fflush(nullptr);
        _exit(psx_signal_exit_code(s_soft_signal.load()));
    }
}

void soft_exit_handler(int signo) {
    psx_crash_trace_set_exit_origin(psx_signal_exit_origin(signo));
    int none = 0;
    // Keeps the first signal, so the exit code reports what started the shutdown.
    s_soft_signal.compare_exchange_strong(none, signo);
    // A second request while the first is under way, or no exit thread: leave now.
    if (s_soft_pending.exchange(1) || s_exit_pipe[1] < 0) _exit(psx_signal_exit_code(signo));
    const char c = 1;
    if (write(s_exit_pipe[1], &c, 1) != 1) _exit(psx_signal_exit_code(signo));
}

void crash_sleep_ms(long ms) {
    // Only for waits below one second, as the nanosecond field must stay under 1000000000. An
    // interrupted sleep goes on with the time left, which nanosleep stores back into ts.
    struct timespec ts{0, ms * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Kept open from start-up and given back in a fatal signal, so the report can
// be written when the process has run out of descriptors.
int s_spare_fd = -1;

// The thread that wins claim_stop writes the report; a loser on another thread waits for it. If
// the owner itself faults again, neither branch applies and it goes straight to the default
// action, since waiting for itself would only burn the whole delay.
void fatal_signal_handler(int signo, siginfo_t* info, void* uc) {
    if (claim_stop()) {
        if (s_spare_fd >= 0) {
            close(s_spare_fd);
            s_spare_fd = -1;
        }
        Kelvane::format_safe(s_signal_reason, sizeof s_signal_reason, "signal_%d", signo);
        PsxCrashSignal sig{signo, info, uc};
        const char* none = nullptr;
        // An earlier fatal reason stays in place; the report itself still carries this signal's
        // name.
        g_psx_fatal_reason.compare_exchange_strong(none, s_signal_reason);
        psx_crash_trace_dump(s_signal_reason, &sig);
        freeze_heartbeat_fatal_dump(s_signal_reason);
        s_stop_done.store(1);
    } else if (s_stop_owner.load() != current_tid()) {
        // Another thread writes the final report: give it a moment to finish.
        for (int i = 0; i < 2000 && !s_stop_done.load(); ++i) crash_sleep_ms(1);
    }
    // A fault inside our own report leaves the first pass on disk.
    signal(signo, SIG_DFL);
    // The signal is blocked while its handler runs, so it takes effect on return. The process then
    // dies from the original signal, and its parent sees the true cause.
    raise(signo);
}

}  // namespace

extern "C" void psx_crash_trace_install_handlers(void) {
    static bool installed = false;
    if (installed) return;
    installed = true;

    // Everything a handler depends on is prepared before the first sigaction, as a signal may
    // arrive straight after it.
    dl_iterate_phdr(find_main_image, &s_image);
    s_spare_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    maps_load();  // faults in the tables before a handler needs them

    stack_t ss{};
    ss.ss_sp = s_alt_stack;
    ss.ss_size = sizeof s_alt_stack;
    sigaltstack(&ss, nullptr);

    if (pipe2(s_exit_pipe, O_CLOEXEC) == 0) {
        pthread_t t;
        if (pthread_create(&t, nullptr, exit_thread, nullptr) == 0) {
            pthread_setname_np(t, "psx-exit");
            pthread_detach(t);
        } else {
            // Without a reader a byte in the pipe would never be answered; marking both ends -1
            // makes the soft exits take their fallback.
            close(s_exit_pipe[0]);
            close(s_exit_pipe[1]);
            s_exit_pipe[0] = s_exit_pipe[1] = -1;
        }
    }

    struct sigaction soft{};
    soft.sa_handler = soft_exit_handler;
    sigemptyset(&soft.sa_mask);
    // Lets interrupted system calls resume, so code that does not expect EINTR is not disturbed by
    // a stop request.
    soft.sa_flags = SA_RESTART;
    sigaction(SIGINT, &soft, nullptr);
    sigaction(SIGTERM, &soft, nullptr);
    sigaction(SIGHUP, &soft, nullptr);  // the terminal closed

    struct sigaction fatal{};
    fatal.sa_sigaction = fatal_signal_handler;
    sigemptyset(&fatal.sa_mask);
    // SA_SIGINFO delivers the fault address and registers that seh_object prints, and SA_ONSTACK
    // switches to the alternate stack.
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(s, &fatal, nullptr);

    // Exit handlers run in reverse order of registration, so those registered after this call
    // finish before the report is written.
    std::atexit(on_exit_handler);
}

// Never returns. Only the first request sends the byte; later callers just wait in the loop below.
// No signal is recorded here, so the exit code is 0 unless a stop signal arrives meanwhile.
extern "C" void psx_crash_trace_soft_exit(const char* origin) {
    psx_crash_trace_set_exit_origin(origin);
    if (!s_soft_pending.exchange(1)) {
        const char c = 1;
        if (s_exit_pipe[1] < 0 || write(s_exit_pipe[1], &c, 1) != 1) {
            // No exit thread: this thread writes the report and leaves.
            final_exit_report();
            std::fflush(nullptr);
            _exit(0);
        }
    }
    // The exit thread (or an exit already under way) ends the process.
    for (;;) pause();
}

// Returns string literals, which is what psx_crash_trace_set_exit_origin needs, as it keeps the
// pointer.
extern "C" const char* psx_signal_exit_origin(int signo) {
    switch (signo) {
        case SIGINT: return "signal_sigint";
        case SIGTERM: return "signal_sigterm";
        case SIGHUP: return "console_close";
        default: return "signal_soft";
    }
}

extern "C" const char* psx_signal_name(int signo) {
    switch (signo) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

// Follows the shell convention for death by signal: SIGINT, 2, gives 130 and SIGTERM, 15, gives
// 143. Zero stands for a stop without a signal and gives 0.
extern "C" int psx_signal_exit_code(int signo) { return signo > 0 ? 128 + signo : 0; }

extern "C" int psx_crash_trace_soft_signal(void) { return s_soft_signal.load(); }

extern "C" void psx_fatal_halt_set_hook(PsxFatalHaltHook hook) { s_fatal_hook = hook; }

extern "C" void psx_fatal_halt_set_notice(PsxFatalNotice notice) { s_fatal_notice = notice; }

extern "C" void psx_exit_set_last_line(PsxExitLastLine line) { s_last_line.store(line); }

extern "C" void psx_exit_say_last_line(void) {
    // Taking the pointer out and clearing it in one step makes the line run at most once per
    // setting, even when the exit thread and the exit handler both get here.
    if (PsxExitLastLine line = s_last_line.exchange(nullptr)) {
        line();
        std::fflush(nullptr);
    }
}

extern "C" const char* psx_fatal_halt_message(void) { return s_fatal_message; }

// Records the message, writes the report, then picks one of two endings. Without a listening debug
// server it prints, shows the notice and exits with code 1; with one it stays in a polling loop so
// the halted machine can still be queried. A null message becomes "(fatal)".
extern "C" [[noreturn]] void psx_fatal_halt(const char* message) {
    const char* text = message ? message : "(fatal)";
    if (s_fatal_hook) {
        // Tests turn the stop into an exception; no files are written.
        std::snprintf(s_fatal_message, sizeof s_fatal_message, "%s", text);
        s_fatal_hook(text);
        std::abort();  // a hook that returns breaks the no-return contract
    }
    if (!s_halted.exchange(1)) {
        std::snprintf(s_fatal_message, sizeof s_fatal_message, "%s", text);
        const char* none = nullptr;
        g_psx_fatal_reason.compare_exchange_strong(none, s_fatal_message);
        // Lost when another thread is already stopping the process; the halt then goes on without
        // a report of its own.
        if (claim_stop()) {
            psx_crash_trace_dump(s_fatal_message, nullptr);
            freeze_heartbeat_fatal_dump(s_fatal_message);
            s_stop_done.store(1);
        }
    }
    int listening = 0, port = 0;
    debug_server_get_status(&listening, &port, nullptr);
    if (!listening) {
        std::fprintf(stderr, "FATAL: %s\n", text);
        std::fflush(stderr);
        if (PsxFatalNotice notice = s_fatal_notice) {
            s_fatal_notice = nullptr;  // a halt inside the notice must not loop
            notice(text);
        }
        // Runs the exit handlers. By then the stop is normally claimed, so final_exit_report only
        // says the last line.
        std::exit(1);
    }
    std::fprintf(stderr,
                 "FATAL: %s \xE2\x80\x94 emulation halted; TCP debug server stays live on port %d for post-mortem ring "
                 "queries.\n",
                 text, port);
    std::fflush(stderr);
    // The front end's stop handlers only ask the guest loop to end, and it
    // never runs again: a stop signal takes the soft exit here.
    struct sigaction soft{};
    soft.sa_handler = soft_exit_handler;
    sigemptyset(&soft.sa_mask);
    soft.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &soft, nullptr);
    // Serves the debug server about once per millisecond from the halted thread. The way out is a
    // stop signal or an exit from elsewhere, such as a soft exit.
    for (;;) {
        debug_server_poll();
        usleep(1000);
    }
}
