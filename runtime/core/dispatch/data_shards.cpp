// Data shards: memoised calls of pure guest functions, in memory and as
// .dss files. Guest path code: plain structs, malloc, no destructors.
#include "runtime/core/dispatch/data_shards.h"

#include <glob.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/hash.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/include/cpu_state.h"

// Skips a guest function call whose outcome is already known. On entry, psx_datashard_enter looks
// for a stored shard with the same key, arguments and input bytes, and if one fits it writes back
// the recorded memory, registers and cycles. Otherwise it arms a recording: ds_note_read and
// ds_note_write mark the bytes touched until psx_datashard_ret sees the matching return and turns
// the marks into a new shard, kept in memory and saved to disk. One recording runs at a time, with
// g_ds_recording set to 1 throughout, and events that a shard cannot capture poison it.
int g_ds_recording = 0;

namespace {

// RAM and scratchpad share one flat index space: RAM from 0 up to 0x7FFFFF, then 0x400 bytes of
// scratchpad from 0x800000.
constexpr uint32_t k_index_bytes = 0x800400u;
constexpr uint32_t k_scratch_index = 0x800000u;
// Rounds up to 2049 pages, because the scratchpad fills only 0x400 bytes of the last one.
constexpr uint32_t k_page_count = (k_index_bytes + 0xFFFu) / 0x1000u;
// Counts read marks and write marks together, so a byte that is read and later written uses two.
constexpr uint32_t k_budget = 0x400000u;
constexpr uint32_t k_magic = 0x31534450u;  // "PDS1"
// Eight words of key, cycles and counts (32 bytes), four arguments (16) and nineteen registers
// (76).
constexpr size_t k_header_bytes = 124;
constexpr int k_max_keys = 256;
constexpr uint64_t k_max_cycles = 33868800ull * 60;  // a minute of guest time

// The poison_* counters split `poisoned` by cause. Each spoiled recording adds to one of them,
// since poison() acts only on the first cause.
struct DsStats {
    uint64_t enters, replays, armed, completed, poisoned, verify_fail;
    uint32_t shards;
    uint64_t bytes_replayed, cyc_credited;
    uint32_t last_key, last_poison_key;
    uint32_t poison_mmio, poison_dma, poison_thread, poison_budget, poison_stale;
};

// State of the call being recorded. The stack pointer and return address identify its own return
// among those of nested calls, and `pages` lists each touched page once, so clearing and range
// building need not scan all 8 MB of marks.
struct DsRecording {
    CPUState* cpu;
    uint32_t key, sp, ra, args[4];
    uint64_t start_cycles;
    int poisoned;
    uint32_t pages[k_page_count];
    uint32_t page_count;
    uint32_t marked;
};

int s_enabled = 0;
// An empty string means no directory: shards then live in memory only.
char s_dir[1024];
DsStats s_stats;
DsRecording s_rec;
DsShard* s_buckets[64];
// Keys whose files have already been looked for, so the directory is searched on a key's first
// entry and not on later ones.
uint32_t s_keys_seen[k_max_keys];
int s_keys_seen_n = 0;
uint8_t* s_read_mark = nullptr;
uint8_t* s_write_mark = nullptr;
// The value a byte had when the call first read it. It has meaning only where s_read_mark is set,
// which is why clear_marks leaves it alone.
uint8_t* s_first_value = nullptr;
// Tells whether a page is already in s_rec.pages, which keeps page_count within k_page_count.
uint8_t s_page_listed[k_page_count];

// Built byte by byte, so files are little-endian on every host and the pointer needs no alignment.
uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Live byte of the index space, or null outside RAM and the scratchpad.
uint8_t* index_ptr(uint32_t index) {
    if (index < k_scratch_index) return index < memory_get_ram_bytes() ? memory_get_ram_ptr() + index : nullptr;
    if (index < k_index_bytes) return memory_get_scratchpad_ptr() + (index - k_scratch_index);
    return nullptr;
}

// A range lies wholly in RAM or wholly in the scratchpad.
bool range_ok(uint32_t start, uint32_t length) {
    if (length == 0) return false;
    // Length is tested first so that the subtraction cannot wrap. With 0x200000 bytes of RAM,
    // start 0x1FFFFE and length 4 fail because 0x1FFFFE is above 0x1FFFFC.
    if (start < k_scratch_index) return length <= memory_get_ram_bytes() && start <= memory_get_ram_bytes() - length;
    return start < k_index_bytes && length <= k_index_bytes - start;
}

// Spoils the current recording without ending it: g_ds_recording stays 1 until the matching
// return, where the result is dropped. Later causes are ignored, so only the first is counted.
void poison(uint32_t* counter) {
    if (s_rec.poisoned) return;
    s_rec.poisoned = 1;
    ++s_stats.poisoned;
    s_stats.last_poison_key = s_rec.key;
    ++*counter;
}

// Index of a guest address, or -1 for BIOS (ignored), -2 for a device.
int64_t classify(uint32_t address) {
    // Dropping the top three bits merges the cached and uncached views: 0x80012340 and 0xA0012340
    // both give index 0x12340.
    const uint32_t p = address & 0x1FFFFFFFu;
    // The mask folds RAM mirrors onto one index, so a byte reached through two mirrors is marked
    // once.
    if (p < 0x00800000u) return int64_t(p & g_psx_ram_mask);
    if (p >= 0x1F800000u && p < 0x1F800400u) return int64_t(k_scratch_index + (p - 0x1F800000u));
    if (p >= 0x1FC00000u) return -1;
    return -2;
}

// Must run for each newly marked byte. A mark on an unlisted page would be missed by
// ds_build_ranges and would survive clear_marks into the next recording.
void touch_page(uint32_t index) {
    const uint32_t page = index >> 12;
    if (s_page_listed[page]) return;
    s_page_listed[page] = 1;
    s_rec.pages[s_rec.page_count++] = page;
}

// Marks the bytes of one access. Only the first read of a byte that the call has not yet written
// counts as input; the final value of written bytes is fetched later, at the return.
void note(uint32_t address, uint32_t length, bool write) {
    // The flag alone is not enough: the maps exist only once a call was armed.
    if (!g_ds_recording || s_rec.poisoned || !s_read_mark) return;
    const int64_t idx = classify(address);
    // BIOS reads need no check on replay, as the ROM does not change.
    if (idx == -1) return;
    if (idx == -2) {
        poison(&s_stats.poison_mmio);
        return;
    }
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t x = uint32_t(idx) + i;
        uint8_t* live = index_ptr(x);
        if (!live) return;
        if (write) {
            if (s_write_mark[x]) continue;
            s_write_mark[x] = 1;
        } else {
            // A byte the call wrote itself is its own product, not an input. Requiring it to match
            // on replay would reject shards for no reason.
            if (s_write_mark[x] || s_read_mark[x]) continue;
            s_read_mark[x] = 1;
            // Sampled now, because a later write by the same call may change the byte, while the
            // shard must hold what the call saw.
            s_first_value[x] = *live;
        }
        touch_page(x);
        // The mark numbered 0x400001 poisons the recording, which bounds the size of a shard.
        if (++s_rec.marked > k_budget) {
            poison(&s_stats.poison_budget);
            return;
        }
    }
}

// Clears only the listed pages, so the cost follows what the call touched. It needs the page list
// intact and must run before s_rec is reset.
void clear_marks(void) {
    for (uint32_t i = 0; i < s_rec.page_count; ++i) {
        const uint32_t page = s_rec.pages[i];
        const uint32_t start = page << 12;
        // For the last page, start is 0x800000 and only 0x400 bytes remain in the maps.
        const uint32_t len = start + 0x1000u > k_index_bytes ? k_index_bytes - start : 0x1000u;
        std::memset(s_read_mark + start, 0, len);
        std::memset(s_write_mark + start, 0, len);
        s_page_listed[page] = 0;
    }
    s_rec.page_count = 0;
    s_rec.marked = 0;
}

// Compares instead of subtracting, since the difference of two unsigned values may not fit in an
// int.
int cmp_u32(const void* a, const void* b) {
    const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : x > y;
}

}  // namespace

// Maximal runs of marked bytes over the touched pages, then their bytes.
extern "C" uint32_t ds_build_ranges(const uint8_t* marks, uint32_t** ranges_out, uint8_t** bytes_out,
                                    uint32_t* total_out, const uint8_t* source, int live) {
    // Pages are listed in order of first touch. They must ascend for runs to join across a page
    // border, and for the bytes to follow range order.
    std::qsort(s_rec.pages, s_rec.page_count, sizeof(uint32_t), cmp_u32);
    uint32_t cap = 64, n = 0, total = 0;
    // Each range takes two words, its start index and its length. Marks at 0x1000, 0x1001 and
    // 0x1004 give (0x1000, 2) and (0x1004, 1), with n = 2 and total = 3.
    uint32_t* ranges = static_cast<uint32_t*>(std::malloc(cap * 8));
    bool open = false;
    uint32_t prev_page = 0;
    for (uint32_t i = 0; i < s_rec.page_count && ranges; ++i) {
        const uint32_t page = s_rec.pages[i];
        // A run continues into the next page only if that page directly follows. After page 1,
        // page 2 may extend the run but page 3 must start a new one.
        if (open && page != prev_page + 1) open = false;
        const uint32_t start = page << 12;
        const uint32_t end = start + 0x1000u > k_index_bytes ? k_index_bytes : start + 0x1000u;
        for (uint32_t x = start; x < end; ++x) {
            if (!marks[x]) {
                open = false;
                continue;
            }
            if (open) {
                ++ranges[(n - 1) * 2 + 1];
            } else {
                if (n == cap) {
                    cap *= 2;
                    uint32_t* grown = static_cast<uint32_t*>(std::realloc(ranges, cap * 8));
                    if (!grown) {
                        // A failed realloc leaves the old block allocated, so it is freed here.
                        // The null `ranges` then ends the outer loop and tells the caller of the
                        // failure.
                        std::free(ranges);
                        ranges = nullptr;
                        break;
                    }
                    ranges = grown;
                }
                ranges[n * 2] = x;
                ranges[n * 2 + 1] = 1;
                ++n;
                open = true;
            }
            ++total;
        }
        prev_page = page;
    }
    // At least one byte is requested, so that an empty set still gives a real pointer and null
    // means failure.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(total ? total : 1));
    uint32_t at = 0;
    for (uint32_t r = 0; ranges && bytes && r < n; ++r)
        for (uint32_t k = 0; k < ranges[r * 2 + 1]; ++k) {
            const uint32_t x = ranges[r * 2] + k;
            // Reads take their bytes from the recorded first values, writes from live memory as it
            // stands when the call returns.
            const uint8_t* p = live ? index_ptr(x) : source + x;
            bytes[at++] = p ? *p : 0;
        }
    *ranges_out = ranges;
    *bytes_out = bytes;
    *total_out = total;
    return ranges && bytes ? n : 0;
}

// Accepts a partly built shard, because calloc leaves unset pointers null and free ignores them.
// The caller must unlink it from its bucket first.
extern "C" void ds_free_shard(DsShard* s) {
    if (!s) return;
    std::free(s->read_ranges);
    std::free(s->read_bytes);
    std::free(s->write_ranges);
    std::free(s->write_bytes);
    std::free(s);
}

extern "C" size_t ds_file_bytes(const DsShard* s) {
    return k_header_bytes + 8 * size_t(s->nread) + s->read_len + 8 * size_t(s->nwrite) + s->write_len;
}

// Writes the header, read ranges, read bytes, write ranges and write bytes, in the order
// ds_parse_file expects. Returns the size, or 0 with nothing written if the buffer is too small.
extern "C" size_t ds_serialise(const DsShard* s, uint8_t* out, size_t capacity) {
    const size_t total = ds_file_bytes(s);
    if (capacity < total) return 0;
    wr32(out, k_magic);
    wr32(out + 4, s->key);
    wr32(out + 8, uint32_t(s->cycles));
    wr32(out + 12, uint32_t(s->cycles >> 32));
    wr32(out + 16, s->nread);
    wr32(out + 20, s->nwrite);
    wr32(out + 24, s->read_len);
    wr32(out + 28, s->write_len);
    for (int i = 0; i < 4; ++i) wr32(out + 32 + 4 * i, s->args[i]);
    for (int i = 0; i < 19; ++i) wr32(out + 48 + 4 * i, s->regs[i]);
    uint8_t* p = out + k_header_bytes;
    for (uint32_t i = 0; i < s->nread * 2; ++i, p += 4) wr32(p, s->read_ranges[i]);
    std::memcpy(p, s->read_bytes, s->read_len);
    p += s->read_len;
    for (uint32_t i = 0; i < s->nwrite * 2; ++i, p += 4) wr32(p, s->write_ranges[i]);
    std::memcpy(p, s->write_bytes, s->write_len);
    return total;
}

// Reads `n` ranges at p, each checked against memory; their lengths must add
// up to `expect` exactly.
static uint32_t* parse_ranges(const uint8_t* p, uint32_t n, uint32_t expect, const char** why) {
    // An empty list still gets a block, since the caller takes null as an error.
    uint32_t* r = static_cast<uint32_t*>(std::malloc(size_t(n ? n : 1) * 8));
    if (!r) {
        *why = "out of memory";
        return nullptr;
    }
    // 64 bits wide, so that many large ranges cannot wrap round to the expected count.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        r[i * 2] = rd32(p + 8 * size_t(i));
        r[i * 2 + 1] = rd32(p + 8 * size_t(i) + 4);
        if (!range_ok(r[i * 2], r[i * 2 + 1])) {
            *why = "a range lies outside RAM and the scratchpad";
            std::free(r);
            return nullptr;
        }
        sum += r[i * 2 + 1];
    }
    // shard_matches_memory and ds_apply walk the byte block by range lengths, so this equality
    // keeps them inside it.
    if (sum != expect) {
        *why = "range lengths do not match the byte count";
        std::free(r);
        return nullptr;
    }
    return r;
}

// Builds a shard from file contents, or returns null with a reason in `why`. The size must equal
// the sum of the counts exactly, and that check is what lets the copies below run without further
// bounds tests. The caller keeps `data` and owns the returned shard.
extern "C" DsShard* ds_parse_file(const uint8_t* data, size_t size, uint32_t key, const char** why) {
    const char* unused;
    if (!why) why = &unused;
    *why = nullptr;
    if (!data || size < k_header_bytes) {
        *why = "short header";
        return nullptr;
    }
    if (rd32(data) != k_magic) {
        *why = "not a PDS1 file";
        return nullptr;
    }
    if (rd32(data + 4) != key) {
        *why = "key differs from its name";
        return nullptr;
    }
    const uint32_t nread = rd32(data + 16), nwrite = rd32(data + 20);
    const uint32_t read_len = rd32(data + 24), write_len = rd32(data + 28);
    // Every count is bounded by the index space before any size is formed.
    if (nread > k_index_bytes || nwrite > k_index_bytes || read_len > k_index_bytes || write_len > k_index_bytes) {
        *why = "count out of range";
        return nullptr;
    }
    // Summed in 64 bits and compared with the real size before any block is allocated from the
    // counts.
    const uint64_t need = k_header_bytes + 8ull * nread + read_len + 8ull * nwrite + write_len;
    if (need != size) {
        *why = "file size does not match its counts";
        return nullptr;
    }
    DsShard* s = static_cast<DsShard*>(std::calloc(1, sizeof(DsShard)));
    if (!s) {
        *why = "out of memory";
        return nullptr;
    }
    s->key = key;
    s->cycles = uint64_t(rd32(data + 8)) | uint64_t(rd32(data + 12)) << 32;
    // A replay charges these cycles in small steps; a huge count would stall.
    if (s->cycles > k_max_cycles) {
        *why = "cycle count out of range";
        std::free(s);
        return nullptr;
    }
    s->nread = nread;
    s->nwrite = nwrite;
    s->read_len = read_len;
    s->write_len = write_len;
    for (int i = 0; i < 4; ++i) s->args[i] = rd32(data + 32 + 4 * i);
    for (int i = 0; i < 19; ++i) s->regs[i] = rd32(data + 48 + 4 * i);
    const uint8_t* p = data + k_header_bytes;
    s->read_ranges = parse_ranges(p, nread, read_len, why);
    p += 8 * size_t(nread);
    s->read_bytes = static_cast<uint8_t*>(std::malloc(read_len ? read_len : 1));
    if (s->read_bytes) std::memcpy(s->read_bytes, p, read_len);
    p += read_len;
    // Skipped when the read ranges failed, so that the first reason is not overwritten.
    if (s->read_ranges) s->write_ranges = parse_ranges(p, nwrite, write_len, why);
    p += 8 * size_t(nwrite);
    s->write_bytes = static_cast<uint8_t*>(std::malloc(write_len ? write_len : 1));
    if (s->write_bytes) std::memcpy(s->write_bytes, p, write_len);
    if (!s->read_ranges || !s->write_ranges || !s->read_bytes || !s->write_bytes) {
        // A reason from parse_ranges is kept; an empty one here means that a byte block could not
        // be allocated.
        if (!*why) *why = "out of memory";
        ds_free_shard(s);
        return nullptr;
    }
    // Recomputed from the bytes; the file format does not store it.
    s->read_crc = crc32_compute(s->read_bytes, read_len);
    return s;
}

// Takes ownership and puts the newest shard first, so it is tried first. The bucket formula must
// stay the same as in psx_datashard_enter: key 0x80012340 goes to bucket 16 in both.
static void push_shard(DsShard* s) {
    DsShard*& head = s_buckets[(s->key / 4) & 63];
    s->next = head;
    head = s;
}

static void load_key_files(uint32_t key) {
    if (!s_dir[0]) return;
    char pattern[1100];
    // Key 0x80012340 gives the pattern 80012340_*.dss. Unfinished files end in .tmp and so do not
    // match.
    std::snprintf(pattern, sizeof pattern, "%s/%08X_*.dss", s_dir, key);
    glob_t g;
    if (glob(pattern, 0, nullptr, &g) != 0) return;
    for (size_t i = 0; i < g.gl_pathc; ++i) {
        FILE* f = std::fopen(g.gl_pathv[i], "rbe");
        if (!f) continue;
        uint8_t* buf = nullptr;
        long size = -1;
        if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
        if (size >= 0 && size <= long(64u << 20) && std::fseek(f, 0, SEEK_SET) == 0) {
            buf = static_cast<uint8_t*>(std::malloc(size_t(size) + 1));
            if (buf && std::fread(buf, 1, size_t(size), f) != size_t(size)) {
                std::free(buf);
                buf = nullptr;
            }
        }
        std::fclose(f);
        // Stands for a file that could not be read whole; ds_parse_file replaces it with its own
        // reason.
        const char* why = "unreadable";
        DsShard* s = buf ? ds_parse_file(buf, size_t(size), key, &why) : nullptr;
        std::free(buf);
        if (s) {
            push_shard(s);
            ++s_stats.shards;
        } else {
            std::fprintf(stderr, "datashards: skipping %s: %s\n", g.gl_pathv[i], why);
        }
    }
    globfree(&g);
}

// Compares each input byte with live memory. A shard without read ranges matches at once, leaving
// the key and arguments to decide.
static bool shard_matches_memory(const DsShard* s) {
    uint32_t at = 0;
    for (uint32_t r = 0; r < s->nread; ++r) {
        const uint32_t start = s->read_ranges[r * 2], len = s->read_ranges[r * 2 + 1];
        // Checked again here: the RAM size may have shrunk since the load.
        if (!range_ok(start, len)) return false;
        if (std::memcmp(index_ptr(start), s->read_bytes + at, len) != 0) return false;
        at += len;
    }
    return true;
}

// Puts the recorded outcome in place: memory first, then registers, then time. An interrupt taken
// while the cycles are charged therefore finds the call's results already there.
extern "C" void ds_apply(CPUState* cpu, const DsShard* s) {
    uint32_t at = 0;
    for (uint32_t r = 0; r < s->nwrite; ++r) {
        const uint32_t start = s->write_ranges[r * 2], len = s->write_ranges[r * 2 + 1];
        if (!range_ok(start, len)) {
            // The bytes of a skipped range must still be stepped over, or all later ranges would
            // get the wrong data.
            at += len;
            continue;
        }
        // Turns an index back into a guest address: 0x12340 becomes 0x80012340 and 0x800010
        // becomes 0x1F800010.
        const uint32_t base = start < k_scratch_index ? 0x80000000u + start : 0x1F800000u + (start - k_scratch_index);
        for (uint32_t k = 0; k < len; ++k) psx_write_byte(base + k, s->write_bytes[at + k]);
        if (start < k_scratch_index) dirty_ram_mark_executable_range(start, len);
        at += len;
    }
    // Registers 1 to 15, 24, 25, hi and lo, in the order psx_datashard_ret stores them. The saved
    // registers, stack pointer and return address are left as the caller has them.
    for (int i = 0; i < 15; ++i) cpu->gpr[1 + i] = s->regs[i];
    cpu->gpr[24] = s->regs[15];
    cpu->gpr[25] = s->regs[16];
    cpu->hi = s->regs[17];
    cpu->lo = s->regs[18];
    s_stats.bytes_replayed += s->write_len;
    uint64_t left = s->cycles;
    // Charged in steps so that interrupts are checked along the way and not once at the end: 5000
    // cycles go as 2048, 2048 and 904.
    while (left) {
        const uint32_t chunk = left > 2048 ? 2048u : uint32_t(left);
        psx_advance_cycles(chunk);
        psx_check_interrupts_at(cpu, cpu->gpr[31]);
        left -= chunk;
    }
    s_stats.cyc_credited += s->cycles;
}

// Also adds an unknown key to the list, so the first call for a key returns false and later ones
// true.
static bool key_seen(uint32_t key) {
    for (int i = 0; i < s_keys_seen_n; ++i)
        if (s_keys_seen[i] == key) return true;
    if (s_keys_seen_n < k_max_keys) s_keys_seen[s_keys_seen_n++] = key;
    return false;  // past the limit every entry looks again
}

// Returns 1 when a shard was replayed and pc already holds the return address, so the function
// body must not run. Returns 0 when the body must run, whether or not a recording was armed.
extern "C" int psx_datashard_enter(CPUState* cpu, uint32_t key) {
    if (!s_enabled || !cpu) return 0;
    ++s_stats.enters;
    s_stats.last_key = key;
    if (g_ds_recording) {
        // Entering the same key again means recursion or a call that never came back through its
        // return, and another CPU state does not belong to the recording. Other nested calls run
        // normally and their accesses count as the outer call's.
        if (cpu != s_rec.cpu || key == s_rec.key) poison(&s_stats.poison_stale);
        return 0;
    }
    if (!key_seen(key)) load_key_files(key);
    for (DsShard* s = s_buckets[(key / 4) & 63]; s; s = s->next) {
        // All four argument registers must match, even for a function that takes fewer.
        if (s->key != key || std::memcmp(s->args, &cpu->gpr[4], sizeof s->args) != 0) continue;
        if (!shard_matches_memory(s)) {
            ++s_stats.verify_fail;
            continue;
        }
        ++s->replays;
        ++s_stats.replays;
        ds_apply(cpu, s);
        cpu->pc = cpu->gpr[31];
        return 1;
    }
    // The three maps, about 8 MB each, are allocated on the first miss and kept. They exist all
    // together or not at all, so note() can test just one.
    if (!s_read_mark) {
        s_read_mark = static_cast<uint8_t*>(std::calloc(k_index_bytes, 1));
        s_write_mark = static_cast<uint8_t*>(std::calloc(k_index_bytes, 1));
        s_first_value = static_cast<uint8_t*>(std::calloc(k_index_bytes, 1));
        if (!s_read_mark || !s_write_mark || !s_first_value) {
            std::free(s_read_mark);
            std::free(s_write_mark);
            std::free(s_first_value);
            s_read_mark = s_write_mark = s_first_value = nullptr;
            return 0;
        }
    }
    clear_marks();
    s_rec.poisoned = 0;
    s_rec.cpu = cpu;
    s_rec.key = key;
    s_rec.sp = cpu->gpr[29];
    s_rec.ra = cpu->gpr[31];
    std::memcpy(s_rec.args, &cpu->gpr[4], sizeof s_rec.args);
    s_rec.start_cycles = psx_get_cycle_count();
    g_ds_recording = 1;
    ++s_stats.armed;
    return 0;
}

// Saves a shard under its key and the CRC of its input bytes. Failure costs only the file, since
// the shard is already in memory.
static void write_shard_file(const DsShard* s) {
    if (!s_dir[0]) return;
    char path[1100], tmp[1110];
    std::snprintf(path, sizeof path, "%s/%08X_%08X.dss", s_dir, s->key, s->read_crc);
    // Written under another name and renamed when complete, so a loader never finds half a shard
    // under a .dss name.
    std::snprintf(tmp, sizeof tmp, "%s.tmp", path);
    const size_t n = ds_file_bytes(s);
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(n));
    if (!buf) return;
    ds_serialise(s, buf, n);
    FILE* f = std::fopen(tmp, "wbe");
    bool ok = f && std::fwrite(buf, 1, n, f) == n;
    // fclose flushes the last buffered bytes, so a full disk may show up only here.
    if (f) ok = std::fclose(f) == 0 && ok;
    std::free(buf);
    if (ok) ok = std::rename(tmp, path) == 0;
    if (!ok) std::remove(tmp);
}

extern "C" void psx_datashard_ret(CPUState* cpu) {
    // A nested call's return carries a different return address or stack pointer and is passed
    // over. Only the return that matches the armed entry ends the recording.
    if (!g_ds_recording || cpu != s_rec.cpu || cpu->gpr[29] != s_rec.sp || cpu->gpr[31] != s_rec.ra) return;
    g_ds_recording = 0;
    if (!s_rec.poisoned) {
        DsShard* s = static_cast<DsShard*>(std::calloc(1, sizeof(DsShard)));
        if (s) {
            s->key = s_rec.key;
            std::memcpy(s->args, s_rec.args, sizeof s->args);
            // Both calls use the same page list. A page that was only written simply adds nothing
            // to the read ranges.
            s->nread = ds_build_ranges(s_read_mark, &s->read_ranges, &s->read_bytes, &s->read_len, s_first_value, 0);
            s->nwrite = ds_build_ranges(s_write_mark, &s->write_ranges, &s->write_bytes, &s->write_len, nullptr, 1);
            if (!s->read_ranges || !s->write_ranges) {
                ds_free_shard(s);
                s = nullptr;
            }
        }
        if (s) {
            s->read_crc = crc32_compute(s->read_bytes, s->read_len);
            for (int i = 0; i < 15; ++i) s->regs[i] = cpu->gpr[1 + i];
            s->regs[15] = cpu->gpr[24];
            s->regs[16] = cpu->gpr[25];
            s->regs[17] = cpu->hi;
            s->regs[18] = cpu->lo;
            // Covers all guest time since entry, including that of nested calls.
            s->cycles = psx_get_cycle_count() - s_rec.start_cycles;
            ++s_stats.completed;
            ++s_stats.shards;
            push_shard(s);
            write_shard_file(s);
        }
    }
    // Needed after a poisoned recording too, or its marks would leak into the next one.
    clear_marks();
}

extern "C" void ds_note_read(uint32_t address, uint32_t length) { note(address, length, false); }
extern "C" void ds_note_write(uint32_t address, uint32_t length) { note(address, length, true); }
// A device access may have side effects or give a different value next time, so memory contents
// alone cannot stand for it.
extern "C" void ds_note_mmio(void) {
    if (g_ds_recording) poison(&s_stats.poison_mmio);
}
// Such a write is not an access by the recorded function, so it must not become part of its
// result.
extern "C" void ds_note_dma_write(void) {
    if (g_ds_recording) poison(&s_stats.poison_dma);
}
// After a switch, the accesses of another guest thread would be mixed into the recording.
extern "C" void ds_note_thread_switch(void) {
    if (g_ds_recording) poison(&s_stats.poison_thread);
}

extern "C" void ds_set_enabled(int flag) { s_enabled = flag ? 1 : 0; }

// Sets the shard directory and creates each level of its path. For "/data/G1/datashards" it makes
// "/data", "/data/G1" and then the whole path, when i reaches n. With a null argument the
// directory stays as it was.
extern "C" void ds_init(const char* base, const char* game) {
    if (!base || !game) return;
    std::snprintf(s_dir, sizeof s_dir, "%s/%s/datashards", base, game);
    char prefix[1024];
    const size_t n = std::strlen(s_dir);
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && s_dir[i] != '/' && s_dir[i] != '\\') continue;
        if (i < 3) continue;
        std::memcpy(prefix, s_dir, i);
        prefix[i] = '\0';
        // The result is ignored because levels that already exist make mkdir fail.
        mkdir(prefix, 0755);
    }
}

// Writes the members without enclosing braces, so the caller must supply them. Returns the number
// of characters stored, without the terminator.
extern "C" uint32_t ds_stats_json(char* buf, uint32_t size) {
    if (!buf || !size) return 0;
    const DsStats& s = s_stats;
    const int n = std::snprintf(
        buf, size,
        "\"enabled\":%d,\"enters\":%llu,\"replays\":%llu,\"captures_armed\":%llu,\"captures_ok\":%llu,"
        "\"captures_poisoned\":%llu,\"verify_fail\":%llu,\"shards\":%u,\"bytes_replayed\":%llu,\"cyc_credited\":%llu,"
        "\"recording\":%d,\"last_key\":\"0x%08X\",\"last_poison_key\":\"0x%08X\",\"poison_mmio\":%u,\"poison_dma\":%u,"
        "\"poison_thread\":%u,\"poison_budget\":%u,\"poison_stale\":%u",
        s_enabled, (unsigned long long)s.enters, (unsigned long long)s.replays, (unsigned long long)s.armed,
        (unsigned long long)s.completed, (unsigned long long)s.poisoned, (unsigned long long)s.verify_fail, s.shards,
        (unsigned long long)s.bytes_replayed, (unsigned long long)s.cyc_credited, g_ds_recording, s.last_key,
        s.last_poison_key, s.poison_mmio, s.poison_dma, s.poison_thread, s.poison_budget, s.poison_stale);
    if (n < 0) return 0;
    // snprintf reports the length it wanted, so cut-off text is reported as size - 1.
    return uint32_t(n) < size ? uint32_t(n) : size - 1;
}

// Drops all shards from memory and leaves the feature off with no directory, so ds_set_enabled and
// ds_init must be called again afterwards. Files on disk stay, and the mark maps stay allocated
// for reuse.
extern "C" void ds_power_on_reset(void) {
    // Must come before s_rec is zeroed, because the list of pages to clear is kept there.
    if (s_read_mark) clear_marks();
    for (DsShard*& head : s_buckets) {
        while (head) {
            DsShard* next = head->next;
            ds_free_shard(head);
            head = next;
        }
    }
    s_rec = {};
    std::memset(s_page_listed, 0, sizeof s_page_listed);
    s_stats = {};
    // Forgetting the keys lets their files be loaded again, as the shards read from them were just
    // freed.
    s_keys_seen_n = 0;
    s_enabled = 0;
    s_dir[0] = '\0';
    g_ds_recording = 0;
}
