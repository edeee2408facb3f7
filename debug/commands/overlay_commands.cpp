// The native overlay loader and the overlay autocompiler: status, candidate
// and ring dumps, the loader's switches, and dumps of the code the guest wrote
// into RAM. The switches change the loader at once.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/commands/command_text.h"
#include "debug/commands/loader_handlers.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/cdrom/hash.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/overlay/native_dispatch.h"
#include "runtime/overlay/native_policy.h"
#include "runtime/overlay/overlay_autocapture.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/overlay_lazy.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/shard_loader.h"

using debug_cmd::ReplyText;
using debug_cmd::send_error;

namespace {

typedef unsigned long long ull;

// The unit of the dirty bitmap as handle_overlay_dump uses it. Region addresses and sizes in the
// dump are multiples of it.
constexpr uint32_t k_page = 4096;
constexpr uint32_t k_dump_default_page = 152;  // 0x00098000
// A dump lists regions until this text is nearly full, so it limits the number of regions in a
// reply, not their size.
constexpr size_t k_dump_reply = 64 * 1024;
constexpr size_t k_dump_reply_closing = 8;  // "]}"
constexpr size_t k_status_reply = 8192;      // every key at its widest, both texts escaped whole
constexpr size_t k_cache_dir_size = 512;
constexpr size_t k_game_id_size = 128;
// One less than the buffer, which adds a byte for the terminator. Unlike the folder and game id,
// the message gets no sixfold space, so a long one is cut.
constexpr size_t k_last_msg_escaped = 511;  // about 510 characters of message
constexpr int k_checked_max = 8;
constexpr size_t k_candidates_size = 64 * 1024;
constexpr size_t k_native_ring_size = 2 * 1024 * 1024;
constexpr size_t k_shadow_size = 256 * 1024;
constexpr size_t k_shadow_detail_size = 8 * 1024;
constexpr size_t k_ring_reply_extra = 128;
// Holds the longest list: 64 addresses at 13 characters with their commas are 832, and the opening
// takes fewer than 100 more.
constexpr size_t k_block_reply = 1200;
constexpr int k_block_max = 64;
constexpr size_t k_compile_size = 4096;
// Time without a sample after which handle_autocompile_status reports an enabled autocapture as
// wedged.
constexpr uint64_t k_wedged_ms = 30000;
constexpr const char* k_bare_dir = "path must be a bare folder name in the working folder";
constexpr const char* k_bare_file = "path must be a bare file name in the working folder";

// The loader writes its JSON into these; every call reuses them.
char s_candidates[k_candidates_size];
char s_native_ring[k_native_ring_size];
char s_shadow[k_shadow_size];
char s_shadow_detail[k_shadow_detail_size];

// The pointer and the flag are kept apart so that a test can choose a null provider. With the flag
// set and the pointer null, autocompile_run answers started 0 and backend none.
const PsxCodeProvider* s_test_provider = nullptr;
int s_use_test_provider = 0;

const PsxCodeProvider* active_provider() { return s_use_test_provider ? s_test_provider : code_provider_active(); }

// A loader dump's text made safe to print: terminated inside its buffer.
const char* terminated(char* buffer, size_t capacity, size_t length) {
    // A dump that fills its buffer has its last byte replaced: a length of 8192 in an 8192-byte
    // buffer writes at 8191. A shorter one is ended right after its text.
    buffer[length < capacity ? length : capacity - 1] = '\0';
    return buffer;
}

// One bitmap word covers 32 pages, so page 152 is bit 24 of word 4. The caller keeps page below
// the number of RAM pages.
bool page_dirty(uint32_t page) { return (dirty_ram_get_bitmap_word(page >> 5) >> (page & 31)) & 1u; }

// Writes the bytes to name inside the open folder, replacing a file of that
// name but never following a link; true when every byte reached the file.
// A new file only, as every dump: a region whose name is taken (by an earlier
// dump, another file or a link) is left as it is. 1 written, 0 failed, -1 the
// name exists.
int write_run(int dir_fd, const char* name, const uint8_t* bytes, size_t size) {
    // The folder may have failed to open. That counts as a failed write, so the dump can still
    // list its regions.
    if (dir_fd < 0) return 0;
    // O_EXCL makes the open fail if the name exists in whatever form, a link included. Opening
    // relative to dir_fd keeps the files in the folder opened at the start, even if its name is
    // given to another folder during the dump.
    const int fd = ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? -1 : 0;
    size_t done = 0;
    // write may take part of the data, so the loop goes on from done until the whole region is
    // out.
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        // A signal that interrupts the call before any byte is written is no failure; the same
        // piece is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero also ends the loop, since repeating a write that makes no progress could go on
        // forever. The size check below then counts the region as failed.
        if (n <= 0) break;
        done += size_t(n);
    }
    // close stands first because && would skip it after a short write and leak the descriptor. Its
    // result matters too, as some file systems report a write error no earlier than here.
    const bool ok = ::close(fd) == 0 && done == size;
    if (!ok) ::unlinkat(dir_fd, name, 0);  // half a region would pass for a whole one
    return ok ? 1 : 0;
}

void send_switch(int id, const char* key, int value) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%d}\n", id, key, value);
}

}  // namespace

extern "C" void debug_autocompile_set_provider_for_test(const PsxCodeProvider* provider, int use) {
    s_test_provider = provider;
    s_use_test_provider = use ? 1 : 0;
}

extern "C" void handle_overlay_dump(int id, const char* line) {
    uint32_t start = k_dump_default_page;
    char lo[32];
    // The address comes as a string and is read with base 0, so both 0x98000 and 622592 work.
    // Dividing rounds down to the page: 0x00098FFF also starts at page 152.
    if (json_get_str(line, "lo", lo, sizeof lo)) {
        const unsigned long long page = std::strtoull(lo, nullptr, 0) / k_page;
        start = page > UINT32_MAX ? UINT32_MAX : uint32_t(page);  // past the end of RAM: nothing to dump
    }
    char dir[512];
    if (!json_get_str(line, "dir", dir, sizeof dir)) std::snprintf(dir, sizeof dir, "overlays");
    if (debug_request_value_cut()) return;
    // The name is checked before mkdir, so a refused request creates nothing.
    if (!debug_bare_file_name(dir)) return send_error(id, k_bare_dir);
    ReplyText t(k_dump_reply);
    if (!t.ok()) return send_error(id, "oom");
    ::mkdir(dir, 0755);  // one level; a folder already there is fine
    // With O_NOFOLLOW and O_DIRECTORY, a link or a plain file in place of the folder gives -1. The
    // dump then runs on and reports its regions with written false.
    const int dir_fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const uint8_t* ram = memory_get_ram_ptr();
    const uint32_t pages = g_psx_ram_size / k_page;
    t.add("{\"id\":%d,\"ok\":true,\"regions\":[", id);
    bool first = true;
    constexpr uint32_t k_done_max = 256;
    // The checksums of regions this dump has written. Once 256 are stored, later ones are not
    // remembered, and a repeat of such a region meets its own file and is reported as existing.
    uint32_t done_crc[k_done_max], n_done = 0;
    // The loop header has no step: a page that is not dirty moves on by one, and a dirty run jumps
    // to its end. A new path through the body has to advance page as well.
    for (uint32_t page = start; page < pages;) {
        if (!page_dirty(page)) {
            ++page;
            continue;
        }
        // Grows to one past the last dirty page of the run. Dirty pages 152 to 154 give end 155,
        // address 0x00098000 and size 12288.
        uint32_t end = page + 1;
        while (end < pages && page_dirty(end)) ++end;
        const uint32_t addr = page * k_page;
        const uint32_t size = (end - page) * k_page;
        // The checksum of the contents also names the file, so equal regions share a name at
        // whatever address they lie. The entry in the reply is what ties a file to an address.
        const uint32_t crc = crc32_compute(ram + addr, size);
        char name[16];
        std::snprintf(name, sizeof name, "%08X.bin", crc);
        // A list that would leave no room to close ends here.
        if (t.room() < k_dump_reply_closing + 192) break;
        // Runs of the same bytes in one dump share the file the first one wrote.
        int written = 0;
        // A region with a checksum already stored counts as written without touching the disk.
        // Without this step the second copy would meet the first one's file and be reported as an
        // error.
        for (uint32_t i = 0; i < n_done && !written; ++i)
            if (done_crc[i] == crc) written = 1;
        if (!written) {
            written = write_run(dir_fd, name, ram + addr, size);
            // A name that existed before this dump is not stored, so a second region with that
            // checksum gets the same file-exists error.
            if (written == 1 && n_done < k_done_max) done_crc[n_done++] = crc;
        }
        // Three outcomes share two fields: 1 gives written true, 0 gives false alone, and -1 gives
        // false with an error text.
        t.add("%s{\"addr\":\"0x%08X\",\"size\":%u,\"crc32\":\"0x%08X\",\"file\":\"%s\",\"written\":%s%s}",
              first ? "" : ",", addr, size, crc, name, debug_cmd::bool_text(written == 1),
              written < 0 ? ",\"error\":\"file exists (dumps never replace a file)\"" : "");
        first = false;
        page = end;
    }
    if (dir_fd >= 0) ::close(dir_fd);
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_overlay_loader_status(int id, const char*) {
    int active = 0, registered = 0, regions_checked = 0, checked_written = 0, file_found = 0;
    char cache_dir[k_cache_dir_size] = "", game_id[k_game_id_size] = "";
    uint32_t checked[k_checked_max] = {}, last_crc = 0;
    overlay_loader_get_status(&active, &registered, &regions_checked, cache_dir, sizeof cache_dir, game_id,
                              sizeof game_id, checked, k_checked_max, &checked_written, &last_crc, &file_found);
    char cache_text[k_cache_dir_size * 6], game_text[k_game_id_size * 6], msg_text[k_last_msg_escaped + 1];
    debug_json_escape(cache_dir, cache_text, sizeof cache_text);
    debug_json_escape(game_id, game_text, sizeof game_text);
    debug_json_escape(overlay_loader_last_msg(), msg_text, sizeof msg_text);
    ReplyText t(k_status_reply);
    if (!t.ok()) return send_error(id, "oom");
    // The object stays open here. The later adds begin with a comma and continue it, and the last
    // one, with the image_warm keys, brings the closing brace, so new keys belong between the two.
    t.add("{\"id\":%d,\"ok\":true,\"active\":%d,\"registered\":%d,\"regions_checked\":%d,\"last_crc\":\"0x%08X\","
          "\"file_found\":%d,\"cache_dir\":\"%s\",\"game_id\":\"%s\",\"last_msg\":\"%s\"",
          id, active, registered, regions_checked, last_crc, file_found, cache_text, game_text, msg_text);
    {
        char list[k_checked_max * 16];
        size_t pos = 0;
        // Nothing is listed unless a region was checked and a checksum was written. The next line
        // also caps the number at the 8 slots of the array.
        const int listed = regions_checked > 0 && checked_written > 0 ? checked_written : 0;
        append_word_array(list, sizeof list, &pos, checked, size_t(listed < k_checked_max ? listed : k_checked_max));
        t.add(",\"checked\":%s", list);
    }
    int loads = 0, regions = 0;
    uint64_t invalidations = 0, native = 0, interp = 0, stale = 0, revalidations = 0;
    uint32_t unregistered = 0, write_pc = 0, write_addr = 0, write_size = 0;
    // The outputs are passed in the loader's order, which is not the order of the keys below:
    // regions comes near the end here and first in the reply. Several share a type, so the
    // compiler would not catch a swap.
    overlay_loader_get_counters(&loads, &invalidations, &unregistered, &native, &interp, &stale, &write_pc,
                                &write_addr, &write_size, &regions, &revalidations);
    t.add(",\"regions\":%d,\"loads\":%d,\"invalidations\":%llu,\"revalidations\":%llu,\"unregistered_funcs\":%u,"
          "\"dispatch_native\":%llu,\"dispatch_interp_fallback\":%llu,\"stale_blocked\":%llu,\"last_write_pc\":%u,"
          "\"last_write_addr\":\"0x%08X\",\"last_write_size\":%u",
          regions, loads, ull(invalidations), ull(revalidations), unregistered, ull(native), ull(interp), ull(stale),
          write_pc, write_addr, write_size);
    int r0_valid = 0, fn_lo = 0, fn_hi = 0;
    uint64_t writes_since = 0, reval_attempts = 0, reval_miss = 0;
    uint32_t crc_live = 0, last_reval_crc = 0;
    overlay_loader_get_reload_debug(&r0_valid, &writes_since, &fn_lo, &fn_hi, &crc_live, &reval_attempts, &reval_miss,
                                    &last_reval_crc);
    t.add(",\"r0_valid\":%d,\"r0_writes_since_invalid\":%llu,\"r0_fn_lo\":%d,\"r0_fn_hi\":%d,\"r0_crc_live\":\"0x%08X\","
          "\"reval_attempts\":%llu,\"reval_crc_miss\":%llu,\"last_reval_crc\":\"0x%08X\"",
          r0_valid, ull(writes_since), fn_lo, fn_hi, crc_live, ull(reval_attempts), ull(reval_miss), last_reval_crc);
    t.add(",\"gen_fastpath\":%llu,\"range_links\":%d,\"range_index_overflow\":%d,\"lazy_manifests\":%d,"
          "\"lazy_manifest_overflow\":%d,\"candidate_overflow\":%llu,\"pair_aliases\":%llu,"
          "\"segment_alias_interp\":%llu,\"segment_native\":%llu",
          ull(overlay_loader_gen_fastpath()), overlay_loader_range_link_count(), overlay_loader_range_index_overflow(),
          overlay_loader_lazy_manifest_count(), overlay_loader_lazy_manifest_overflow(),
          ull(overlay_loader_candidate_overflow()), ull(overlay_loader_pair_aliases()),
          ull(overlay_loader_segment_alias_interp()), ull(overlay_loader_segment_native()));
    uint64_t defer = 0, delivery = 0, skip_none = 0, skip_sr = 0, skip_cooldown = 0, skip_nested = 0;
    // Six counters of the same type filled by position, so the order here decides which reason is
    // reported under which key.
    psx_interrupt_delivery_diag(&defer, &delivery, &skip_none, &skip_sr, &skip_cooldown, &skip_nested);
    t.add(",\"irq_need_defer\":%llu,\"irq_need_delivery\":%llu,\"irq_skip_none\":%llu,\"irq_skip_sr\":%llu,"
          "\"irq_skip_cooldown\":%llu,\"irq_skip_nested\":%llu",
          ull(defer), ull(delivery), ull(skip_none), ull(skip_sr), ull(skip_cooldown), ull(skip_nested));
    uint64_t ci_unit = 0, ci_supp = 0, ci_none = 0, ci_sr = 0, ci_deliv = 0, ci_enter = 0;
    overlay_loader_get_ci_skip_diag(&ci_unit, &ci_supp, &ci_none, &ci_sr, &ci_deliv, &ci_enter);
    t.add(",\"ci_skip_unit\":%llu,\"ci_skip_supp\":%llu,\"ci_skip_none\":%llu,\"ci_skip_sr\":%llu,"
          "\"ci_skip_deliv\":%llu,\"ci_enter\":%llu,\"call_unit_depth\":%d",
          ull(ci_unit), ull(ci_supp), ull(ci_none), ull(ci_sr), ull(ci_deliv), ull(ci_enter),
          overlay_loader_call_unit_depth());
    // The two counts are loaded one after the other, so during a warm-up they may describe
    // slightly different moments.
    t.add(",\"image_warm_loaded\":%d,\"image_warm_pending\":%d}", g_overlay_image_warm_loaded.load(),
          g_overlay_image_warm_pending.load());
    debug_server_send_line(t.text());
}

extern "C" void handle_overlay_candidates(int id, const char* line) {
    uint32_t pc = 0;
    size_t n;
    // Three dumps share one buffer: with a pc and a nonzero lazy the lazy one for that address,
    // with a pc alone the candidates there, and without a pc the full list. The lazy key has no
    // effect without a pc.
    if (json_get_hex(line, "pc", &pc)) {
        n = json_get_int(line, "lazy", 0) != 0 ? overlay_loader_dump_lazy_at(pc, s_candidates, sizeof s_candidates)
                                               : overlay_loader_dump_candidates_at(pc, s_candidates, sizeof s_candidates);
    } else {
        n = overlay_loader_dump_candidates(s_candidates, sizeof s_candidates);
    }
    // The dump goes into the reply unquoted and so has to be a JSON value itself.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"candidates\":%s}\n", id,
                          terminated(s_candidates, sizeof s_candidates, n));
}

extern "C" void handle_overlay_static_entries(int id, const char*) {
    // Answers with an error whatever the request holds, so a client that sends the command gets a
    // reason back.
    send_error(id, "no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)");
}

extern "C" void handle_overlay_native_ring(int id, const char*) {
    const size_t n = overlay_loader_dump_native_ring(s_native_ring, sizeof s_native_ring);
    // The text is sized by the dump's length, with 128 more for the id and the keys around it.
    ReplyText t(n > 0 ? n + k_ring_reply_extra : k_ring_reply_extra);
    if (!t.ok()) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
    t.add("{\"id\":%d,\"ok\":true,\"ring\":%s}", id, terminated(s_native_ring, sizeof s_native_ring, n));
    debug_server_send_line(t.text());
}

extern "C" void handle_overlay_irq_suppress_on(int id, const char*) {
    // The second argument is the rate. The plain on and off switches pass 0, whereas
    // handle_overlay_irq_ratelimit passes its n, so switching on here also replaces a rate set
    // earlier.
    overlay_loader_set_irq_suppress(1, 0);
    send_switch(id, "irq_suppress", 1);
}

extern "C" void handle_overlay_irq_suppress_off(int id, const char*) {
    uint64_t suppressed = 0;
    // The count is read before the switch is turned off, so was_suppressed is the figure as it
    // stood while suppression was still set.
    overlay_loader_get_irq_suppress(nullptr, nullptr, &suppressed);
    overlay_loader_set_irq_suppress(0, 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":0,\"was_suppressed\":%llu}\n", id, ull(suppressed));
}

extern "C" void handle_overlay_irq_ratelimit(int id, const char* line) {
    int32_t n = json_get_int(line, "n", 1);
    // Values below 2 become 1, so n of 0 or -5 is sent on as 1. This keeps 0 for the plain switch.
    // The reply shows the value in force.
    if (n < 2) n = 1;
    overlay_loader_set_irq_suppress(1, uint32_t(n));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":%d}\n", id, n);
}

extern "C" void handle_overlay_native_event_granularity(int id, const char* line) {
    char mode[32];
    if (!json_get_str(line, "mode", mode, sizeof mode)) return send_error(id, "missing mode (conservative|normal)");
    // Just the exact word conservative selects that mode; other text, a misspelling included,
    // selects normal. The reply is built from the resulting setting, so a client can notice this.
    g_event_step_conservative = std::strcmp(mode, "conservative") == 0 ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"event_granularity\":\"%s\"}\n", id,
                          g_event_step_conservative ? "conservative" : "normal");
}

// The reply carries the value the loader returns and not the one requested, so it shows the mode
// that resulted.
extern "C" void handle_overlay_diff_on(int id, const char*) { send_switch(id, "diff_mode", overlay_loader_set_diff_mode(1)); }
extern "C" void handle_overlay_diff_off(int id, const char*) { send_switch(id, "diff_mode", overlay_loader_set_diff_mode(0)); }

extern "C" void handle_overlay_shadow_dump(int id, const char*) {
    const size_t n = overlay_loader_dump_shadow(s_shadow, sizeof s_shadow);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"shadow\":%s}\n", id, terminated(s_shadow, sizeof s_shadow, n));
}

extern "C" void handle_overlay_shadow_detail(int id, const char*) {
    const size_t n = overlay_loader_dump_shadow_detail(s_shadow_detail, sizeof s_shadow_detail);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"detail\":%s}\n", id,
                          terminated(s_shadow_detail, sizeof s_shadow_detail, n));
}

extern "C" void handle_overlay_fp_dump(int id, const char* line) {
    char path[512];
    if (!json_get_str(line, "path", path, sizeof path)) std::snprintf(path, sizeof path, "overlay_fp.json");
    if (debug_request_value_cut()) return;
    if (!debug_bare_file_name(path)) return send_error(id, k_bare_file);
    // Room for the path with each byte escaped to six characters, so the reply can name the file
    // in full.
    char path_text[sizeof path * 6];
    debug_json_escape(path, path_text, sizeof path_text);
    std::FILE* f = debug_dump_open(path);
    if (!f) return send_error(id, debug_dump_open_error("cannot open file"));
    const uint32_t entries = overlay_loader_write_fp(f);
    // The file is closed whether or not the writing succeeded, and before either result is tested.
    // Buffered data may reach the disk only at this point, so a full disk can first show up as a
    // failed close.
    const bool closed = std::fclose(f) == 0;
    if (entries == 0xFFFFFFFFu || !closed) {
        std::remove(path);  // a fingerprint list cut short would read as a shorter run
        return send_error(id, "write failed");
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%u}", id, path_text, entries);
}

extern "C" void handle_overlay_native_on(int id, const char*) {
    overlay_loader_set_native_exec(1);
    // Reads the state back after setting it, so the reply shows what the loader has in force
    // rather than repeating the request.
    send_switch(id, "native_exec", overlay_loader_get_native_exec() ? 1 : 0);
}

extern "C" void handle_overlay_native_off(int id, const char*) {
    overlay_loader_set_native_exec(0);
    send_switch(id, "native_exec", overlay_loader_get_native_exec() ? 1 : 0);
}

extern "C" void handle_overlay_native_block(int id, const char* line) {
    // The clear comes before the add, so a request with both clear and addr replaces the whole
    // list with that one address. With neither, the handler just reports the list.
    if (json_get_int(line, "clear", 0) != 0) overlay_loader_native_block_clear();
    uint32_t addr = 0;
    if (json_get_hex(line, "addr", &addr)) overlay_loader_native_block_add(addr);
    uint32_t list[k_block_max] = {};
    const int count = overlay_loader_native_block_list(list, k_block_max);
    // The reply's count is the loader's own number, while the array and the loop stop at 64. A
    // count of 70 would be shown as 70 with 64 addresses after it.
    const int shown = count < 0 ? 0 : count > k_block_max ? k_block_max : count;
    ReplyText t(k_block_reply);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"count\":%d,\"hits\":%llu,\"blocked\":[", id, count,
          ull(overlay_loader_native_block_hits()));
    for (int i = 0; i < shown; ++i) t.add("%s\"0x%08X\"", i ? "," : "", list[i]);
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_overlay_cps_probe(int id, const char* line) {
    uint32_t addr = 0;
    // Without an addr the current probe is left alone, so a client can set it once and then poll
    // with empty requests.
    if (json_get_hex(line, "addr", &addr)) overlay_loader_cps_probe_set(addr);
    uint32_t probe_pc = 0, chosen = 0;
    uint64_t count = 0;
    int32_t ci = 0, nranges = 0, matched = 0, outcome = 0, in_range = 0;
    overlay_loader_cps_probe_get(&probe_pc, &count, &chosen, &ci, &nranges, &matched, &outcome, &in_range);
    // The keys cands_in_range and crc_matched come in the opposite order to the outputs they are
    // read from, so the arguments here do not follow the call above.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"probe_pc\":\"0x%08X\",\"count\":%llu,\"chosen_addr\":\"0x%08X\",\"ci\":%d,"
        "\"chosen_nranges\":%d,\"cands_in_range\":%d,\"crc_matched\":%d,\"outcome\":%d}\n",
        id, probe_pc, ull(count), chosen, ci, nranges, in_range, matched, outcome);
}

extern "C" void handle_overlay_capture_dump(int id, const char*) {
    // Writes the capture first, and the count is read after it for the reply.
    overlay_capture_write_json();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"capture_entries\":%u}\n", id, overlay_capture_count());
}

extern "C" void handle_autocompile_status(int id, const char*) {
    int enabled = 0;
    uint64_t triggers = 0, last_pressure = 0, futile = 0;
    uint32_t backoff = 0;
    overlay_autocapture_get_status(&enabled, &triggers, &last_pressure);
    overlay_autocapture_get_futility(&backoff, &futile);
    const uint64_t since = overlay_autocapture_ms_since_sample();
    int capture_active = 0, write_state = 0, job_pending = 0, provider_pending = 0;
    uint32_t job_attempts = 0, provider_attempts = 0;
    overlay_autocapture_get_gates(&capture_active, &write_state, &job_pending, &job_attempts, &provider_pending,
                                  &provider_attempts);
    char compile[k_compile_size];
    compile[0] = '\0';
    // The buffer is ended before and after the call, so it holds a proper string even if nothing
    // was written or it was filled to the last byte.
    autocompile_status_json(compile, sizeof compile);
    compile[sizeof compile - 1] = '\0';
    // The wedged flag needs autocapture enabled and more than 30000 ms since the last sample:
    // 30000 gives 0 and 30001 gives 1. An empty compile text is replaced by {}, since a key
    // without a value would break the JSON.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"autocapture_enabled\":%d,\"triggers\":%llu,\"last_pressure\":%llu,"
        "\"futile_skips\":%llu,\"backoff_mult\":%u,\"last_insns_pressure\":%llu,\"autocapture\":{\"wedged\":%d,"
        "\"gate\":\"%s\",\"ms_since_sample\":%llu,\"capture_active\":%d,\"write_state\":%d,\"write_job_pending\":%d,"
        "\"write_job_attempts\":%u,\"provider_pending\":%d,\"provider_attempts\":%u},\"compile\":%s}\n",
        id, enabled, ull(triggers), ull(last_pressure), ull(futile), backoff,
        ull(overlay_autocapture_last_insns_delta()), enabled && since > k_wedged_ms ? 1 : 0,
        overlay_autocapture_gate_name(), ull(since), capture_active, write_state, job_pending, job_attempts,
        provider_pending, provider_attempts, compile[0] ? compile : "{}");
}

extern "C" void handle_autocompile_run(int id, const char*) {
    const PsxCodeProvider* provider = active_provider();
    // Both the provider and its request function may be null, and started is then 0. The reply is
    // still ok, so a client has to look at started to learn whether a run began.
    const int started = provider && provider->request ? provider->request() : 0;
    char backend[256];
    // The name is escaped because it comes from the provider, and a missing one is reported as
    // none.
    debug_json_escape(provider && provider->name ? provider->name : "none", backend, sizeof backend);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"started\":%d,\"backend\":\"%s\"}\n", id, started, backend);
}

extern "C" void handle_overlay_rescan(int id, const char*) {
    // The rescan call returns before the reply is sent, and the reply carries no result of it;
    // handle_overlay_loader_status is the place to see the loader's state afterwards.
    overlay_loader_rescan();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}
