// The capture store: DMA records, preservation of evidence a DMA is about to
// overwrite, and the commit of capture files (latest, content-addressed
// history, durable copies and the addendum log). The DMA hooks run on the
// emulation thread inside guest execution, so they allocate with malloc and
// hold no objects with destructors.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

#include "runtime/cdrom/hash.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/host/file_write.h"
#include "runtime/host/host_profile.h"
#include "runtime/overlay/overlay_autocapture.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/shard_cache.h"

namespace fs = std::filesystem;

namespace {

// Keeps copies of DMA payloads and turns guest RAM, with its record of executed and dispatched
// words, into capture files. Before a DMA lands, overlay_capture_before_dma snapshots the pages
// about to be lost, queues the snapshot for a writer thread and clears their evidence; if queueing
// fails it writes synchronously. Snapshots and live captures meet in write_and_commit, which runs
// file work under the commit lock, while the queue has a lock of its own. Sequence numbers, taken
// at capture time, keep a late commit from replacing a newer latest file. Shutdown must drain the
// queue before the last live write.
constexpr uint32_t kPage = 4096;
constexpr const char* kDefaultPath = "overlay_captures.json";
constexpr int kWriterNice = 5;  // below normal

// The address is kept exactly as the DMA hook received it, with no folding of segments. `bytes` is
// a malloc copy that the record owns.
struct DmaRecord {
    uint32_t address;
    uint32_t length;
    uint8_t* bytes;
};

DmaRecord s_records[CAPTURE_DMA_RECORDS_MAX];
uint32_t s_record_count;

struct PreserveNode {
    CaptureSnapshot* snapshot;
    PreserveNode* next;
    uint32_t attempts;
};

// `commit` is held while files are written and while the path or history settings change.
// `queue_lock` covers the node list, the stop and running flags and the test block. `sequence` is
// atomic because snapshots take their number without either lock.
struct Store {
    char path[CAPTURE_PATH_MAX] = {};
    bool path_set = false;
    int enabled = 0;
    int active = 0;
    std::atomic<uint64_t> sequence{0};
    uint64_t latest_committed = 0;
    std::mutex commit;
    // Preserve queue.
    std::mutex queue_lock;
    std::condition_variable queue_cv;
    PreserveNode* head = nullptr;
    PreserveNode* tail = nullptr;
    uint32_t queued = 0;
    bool stop = false;
    bool writer_running = false;
    pthread_t writer{};
    int writer_blocked = 0;
    // History.
    int history = 0;
    char durable[CAPTURE_DURABLE_DIR_MAX] = {};
    char game[CAPTURE_GAME_ID_MAX] = {};
    char session[64] = {};
    char addendum[560] = {};
    uint32_t history_seq = 0;
    uint64_t last_hash = 0;
    bool hash_recorded = false;
};

Store s_store;

const char* capture_path_now() { return s_store.path[0] ? s_store.path : kDefaultPath; }

// ---- files ------------------------------------------------------------------

bool read_whole(const fs::path& p, std::string* out) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out->clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out->append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

// 1 same bytes, 0 different, -1 absent or unreadable.
int file_equals(const fs::path& p, const std::string& bytes) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    // Anything but a regular file counts as different, so write_and_commit moves on to the next
    // suffix instead of writing over it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    if (uint64_t(st.st_size) != bytes.size()) {
        ::close(fd);
        return 0;
    }
    char buf[65536];
    size_t at = 0;
    int same = 1;
    while (same) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End of file before the expected size means the file shrank after fstat, which also
            // counts as different.
            if (n < 0 || at != bytes.size()) same = 0;
            break;
        }
        // The length test comes first so that a file growing while it is read cannot push memcmp
        // past the end of `bytes`.
        if (at + size_t(n) > bytes.size() || std::memcmp(buf, bytes.data() + at, size_t(n)) != 0) same = 0;
        at += size_t(n);
    }
    ::close(fd);
    return same;
}

// Appends one record as one line, so `line` must hold no newline itself. The file is opened for
// reading as well because its last byte is inspected. Success means that the write, the fsync and
// the close all worked.
bool append_log_line(const std::string& line) {
    const char* log = s_store.addendum;
    const int fd = ::open(log, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        struct stat st;
        std::string text;
        // If an earlier append was cut short, the log does not end in a newline. Starting with one
        // keeps the new record from being joined to the broken line.
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            char last = '\n';
            if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text += '\n';
        }
        text += line;
        text += '\n';
        size_t at = 0;
        while (ok && at < text.size()) {
            const ssize_t w = ::write(fd, text.data() + at, text.size() - at);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = false;
            else at += size_t(w);
        }
        if (ok && ::fsync(fd) != 0) ok = false;
        if (::close(fd) != 0) ok = false;
    }
    if (!ok) std::fprintf(stderr, "kelvane: failed to append overlay capture history %s\n", log);
    return ok;
}

// The object is left open after a comma: the caller adds the last member and the closing brace.
// `reason` goes in unescaped, so it must not contain quotes or backslashes.
std::string log_head(int version, const char* reason, uint64_t hash, uint32_t seq) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "{\"schema\":\"kelvane overlay capture addendum v%d\",\"game\":\"%s\",\"session\":\"%s\","
                  "\"sequence\":%u,\"reason\":\"%s\",\"fnv64\":\"%016llX\",",
                  version, s_store.game, s_store.session, seq, reason, (unsigned long long)hash);
    return buf;
}

// The log's own string form: every control character as \u%04X.
std::string log_escape(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '\\' || *p == '"') {
            out += '\\';
            out += char(*p);
        } else if (*p < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", *p);
            out += buf;
        } else {
            out += char(*p);
        }
    }
    return out;
}

// The history step; runs under the commit lock.
void record_history(const fs::path& ca_file, const std::string& bytes, uint64_t hash, const char* reason) {
    // Only a repeat of the last recorded hash is skipped. Contents that alternate A, B, A give
    // three records.
    if (!s_store.history || (s_store.hash_recorded && s_store.last_hash == hash)) return;
    // The number is used up even if the steps below fail, so the log's sequence can have gaps.
    const uint32_t seq = ++s_store.history_seq;
    if (s_store.durable[0]) {
        char name[CAPTURE_DURABLE_DIR_MAX + 256];
        std::snprintf(name, sizeof name, "%s/%s_%s_%04u_%016llX.json", s_store.durable, s_store.game,
                      s_store.session, seq, (unsigned long long)hash);
        std::string copy;
        // The durable copy is made from the stored file as read back from disk, not from the text
        // in memory.
        const bool ok = read_whole(ca_file, &copy) && psx::atomic_write_file(name, copy.data(), copy.size());
        if (ok) {
            std::string line = log_head(2, reason, hash, seq);
            line += "\"snapshot\":\"";
            line += log_escape(name);
            line += "\"}";
            if (append_log_line(line)) {
                // The hash is remembered only once the log line is written. After a failed append,
                // the next commit of the same bytes is recorded again.
                s_store.last_hash = hash;
                s_store.hash_recorded = true;
            }
            return;
        }
        std::fprintf(stderr, "kelvane: failed to persist overlay capture snapshot %s\n", name);
        // Without a durable copy, the whole capture goes into the log line instead of a file name.
        // The hash is not marked as recorded, so the next commit of the same bytes tries the
        // durable copy again.
        std::string line = log_head(1, reason, hash, seq);
        line += "\"captures\":" + capture_json_compact(bytes) + "}";
        append_log_line(line);
        return;
    }
    std::string line = log_head(1, reason, hash, seq);
    line += "\"captures\":" + capture_json_compact(bytes) + "}";
    if (append_log_line(line)) {
        s_store.last_hash = hash;
        s_store.hash_recorded = true;
    }
}

// Renders the image, stores it under its hash, refreshes the latest file and then logs it. The
// result is the hash, or 0 when the content-addressed copy was not stored. A failed write of the
// latest file is reported on stderr but does not change the result.
uint64_t write_and_commit(const CaptureImage& image, const char* reason, uint64_t seq) {
    if (!reason) reason = "snapshot";
    std::string bytes;
    try {
        bytes = capture_json_text(image);
    } catch (...) {
        return 0;
    }
    const uint64_t hash = capture_fnv1a64(bytes.data(), bytes.size());
    // Zero is the failure value for callers, so a capture hashing to zero cannot be reported as
    // stored.
    if (hash == 0) return 0;
    // The path is set under this lock too, so it is read under it.
    std::lock_guard<std::mutex> lock(s_store.commit);
    const std::string latest = capture_path_now();
    const fs::path folder = latest + ".d";
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path name;
    bool stored = false;
    // Equal bytes under the name mean the capture is already stored. If other bytes hold it, the
    // names go on with -1, -2 and so on, so a hash collision never overwrites an earlier capture.
    for (uint32_t suffix = 0;; ++suffix) {
        char leaf[48];
        if (suffix == 0)
            std::snprintf(leaf, sizeof leaf, "%016llX.json", (unsigned long long)hash);
        else
            std::snprintf(leaf, sizeof leaf, "%016llX-%u.json", (unsigned long long)hash, suffix);
        name = folder / leaf;
        const int same = file_equals(name, bytes);
        if (same == 1) {
            stored = true;
            break;
        }
        // file_equals also gives -1 for a file that exists but cannot be opened. The extra check
        // keeps such a file from being replaced.
        if (same == -1 && !fs::exists(name, ec)) {
            stored = psx::atomic_write_file(name, bytes.data(), bytes.size());
            if (!stored) std::fprintf(stderr, "kelvane: ERROR: additive capture history write failed: %s\n", name.c_str());
            break;
        }
        if (suffix == UINT32_MAX) break;
    }
    // An older capture never replaces a newer one.
    if (seq >= s_store.latest_committed) {
        // An equal sequence passes the test above, so a retried snapshot may write the latest file
        // again. If 7 is committed and 5 arrives late from the queue, 5 still gets its history
        // copy but leaves the latest file alone.
        if (psx::atomic_write_file(latest, bytes.data(), bytes.size()))
            s_store.latest_committed = seq;
        else
            std::fprintf(stderr, "kelvane: ERROR: latest capture write failed: %s\n", latest.c_str());
    }
    if (!stored) return 0;
    record_history(name, bytes, hash, reason);
    return hash;
}

// Points at live RAM and the live bitmaps without copying, so the guest must not run until the
// image has been written. The segment table is static so that it outlives this call.
CaptureImage live_image(const uint32_t* pages) {
    static const uint32_t* const segs[3] = {g_dirty_ram_dispatch_seg_bitmap[0], g_dirty_ram_dispatch_seg_bitmap[1],
                                            g_dirty_ram_dispatch_seg_bitmap[2]};
    return CaptureImage{memory_get_ram_ptr(), g_psx_ram_size, g_overlay_region_floor, g_dirty_ram_dispatch_pc_bitmap,
                        segs, g_dirty_ram_exec_pc_bitmap, pages};
}

// ---- preserve writer ----------------------------------------------------------

// At the tail; the caller holds the queue lock.
void queue_append_locked(PreserveNode* node) {
    node->next = nullptr;
    if (s_store.tail)
        s_store.tail->next = node;
    else
        s_store.head = node;
    s_store.tail = node;
    ++s_store.queued;
}

// Takes one node at a time from the head and commits it; failed nodes go back to the tail. The
// nice value is set by thread id, which on Linux lowers this thread alone and not the emulator.
void* preserve_write_thread_main(void*) {
    // Thread names are cut to 15 characters by the system.
    pthread_setname_np(pthread_self(), "overlay-preserv");
    (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kWriterNice);
    for (;;) {
        PreserveNode* node = nullptr;
        bool stopping = false;
        {
            std::unique_lock<std::mutex> lock(s_store.queue_lock);
            // A stop request does not end the thread by itself. Remaining nodes are still taken,
            // and the loop is left only when the queue is empty.
            s_store.queue_cv.wait(lock, [] { return s_store.head || s_store.stop; });
            if (!s_store.head) break;
            node = s_store.head;
            s_store.head = node->next;
            if (!s_store.head) s_store.tail = nullptr;
            --s_store.queued;
            stopping = s_store.stop;
        }
        // The commit runs without queue_lock, so a DMA hook can queue another snapshot during slow
        // file writes.
        if (capture_snapshot_commit(node->snapshot, "preserve-outgoing") != 0) {
            capture_snapshot_free(node->snapshot);
            std::free(node);
            continue;
        }
        ++node->attempts;
        // While running, a snapshot is retried without limit. Once stopping, its fifth or any
        // later failure drops it, as otherwise the join in preserve_writer_stop might never
        // return. Failures from before the stop count too.
        if (stopping && node->attempts > 4) {
            std::fprintf(stderr, "kelvane: ERROR: outgoing overlay snapshot could not be retained after shutdown retries\n");
            capture_snapshot_free(node->snapshot);
            std::free(node);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(s_store.queue_lock);
            queue_append_locked(node);
        }
        // The waits are 100, 200 and 300 ms after a node's first three failures and 1000 ms from
        // the fourth on. They hold up the whole thread, not just this node.
        const uint32_t wait_ms = node->attempts >= 4 ? 1000 : 100 * node->attempts;
        usleep(useconds_t(wait_ms) * 1000);
    }
    return nullptr;
}

void preserve_writer_stop();

// Returns true when the writer is already running, so callers may call it freely. The blocked flag
// is tested first and refuses even then. It takes queue_lock, so it must not be called with that
// lock held.
bool preserve_writer_start() {
    static bool s_exit_hook = false;
    {
        std::lock_guard<std::mutex> lock(s_store.queue_lock);
        if (s_store.writer_blocked) return false;
        if (s_store.writer_running) return true;
        s_store.stop = false;
        if (pthread_create(&s_store.writer, nullptr, preserve_write_thread_main, nullptr) != 0) return false;
        s_store.writer_running = true;
    }
    // A process that ends without the shutdown step still drains the queue
    // before the store's lock and condition go away.
    if (!s_exit_hook) {
        s_exit_hook = true;
        std::atexit([] { preserve_writer_stop(); });
    }
    return true;
}

// Blocks until the writer has stored or given up every queued snapshot. The join is done without
// queue_lock because the writer needs that lock to drain.
void preserve_writer_stop() {
    {
        std::lock_guard<std::mutex> lock(s_store.queue_lock);
        if (!s_store.writer_running) return;
        s_store.stop = true;
        s_store.queue_cv.notify_all();
    }
    pthread_join(s_store.writer, nullptr);
    // Clearing both flags lets a later preserve_writer_start create a new thread.
    std::lock_guard<std::mutex> lock(s_store.queue_lock);
    s_store.writer_running = false;
    s_store.stop = false;
}

void set_capture_path(const char* p) {
    std::lock_guard<std::mutex> lock(s_store.commit);
    std::snprintf(s_store.path, sizeof s_store.path, "%s", p);
    s_store.path_set = true;
}

// Folds the address segments onto one RAM offset: with a RAM mask of 0x1FFFFF, both 0x80098004 and
// 0xA0098004 become 0x98004.
uint32_t phys_of(uint32_t address) { return address & g_psx_ram_mask & 0x7FFFFFu; }

// Tests one bitmap word per step, which covers 32 RAM words or 128 bytes. `start` must be a
// multiple of 128, which the page-aligned caller guarantees.
bool range_has_exec(uint32_t start, uint32_t end) {
    for (uint32_t w = start / 4; w < end / 4; w += 32)
        if (g_dirty_ram_exec_pc_bitmap[w >> 5]) return true;
    return false;
}

}  // namespace

// ---- configuration -------------------------------------------------------------

extern "C" int overlay_capture_set_path(const char* path) {
    // An overlong path is refused and the old one stays, since cutting it would send captures to
    // another file. Null or empty selects the default path.
    if (path && std::strlen(path) >= CAPTURE_PATH_MAX) {
        std::fprintf(stderr, "kelvane: overlay capture path is too long (%zu bytes)\n", std::strlen(path));
        return 0;
    }
    set_capture_path(path && *path ? path : kDefaultPath);
    preserve_writer_start();
    return 1;
}

extern "C" void overlay_capture_init(const char* dir) {
    // The 32 extra bytes make an overlong path visible: even when snprintf cuts it, the result is
    // still at least CAPTURE_PATH_MAX long and is refused below.
    char p[CAPTURE_PATH_MAX + 32];
    std::snprintf(p, sizeof p, "%s/overlay_captures.json", dir ? dir : ".");
    if (std::strlen(p) >= CAPTURE_PATH_MAX) {
        std::fprintf(stderr, "kelvane: overlay capture path is too long (%zu bytes)\n", std::strlen(p));
        return;
    }
    set_capture_path(p);
    preserve_writer_start();
}

extern "C" void overlay_capture_set_out_dir(const char* dir) { overlay_capture_init(dir); }

extern "C" void overlay_capture_set_enabled(int on) { s_store.enabled = on ? 1 : 0; }

// Call this after the capture path is set: the log's folder is worked out from the path here and
// does not follow a later change. Numbering and the last hash start afresh, so the first commit
// afterwards is recorded even if its bytes were logged before.
extern "C" void overlay_capture_configure_history(int enabled, const char* durable_dir, const char* game_id) {
    std::lock_guard<std::mutex> lock(s_store.commit);
    s_store.history = enabled ? 1 : 0;
    s_store.durable[0] = 0;
    s_store.history_seq = 0;
    s_store.last_hash = 0;
    s_store.hash_recorded = false;
    const char* id = game_id && *game_id ? game_id : "UNKNOWN";
    size_t n = 0;
    for (; id[n] && n < CAPTURE_GAME_ID_MAX - 1; ++n) {
        const unsigned char c = static_cast<unsigned char>(id[n]);
        // The id goes into file names and into JSON without escaping, so other characters become
        // underscores: "AB.12" turns into "AB_12".
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        s_store.game[n] = keep ? char(c) : '_';
    }
    s_store.game[n] = 0;
    if (durable_dir && *durable_dir) std::snprintf(s_store.durable, sizeof s_store.durable, "%s", durable_dir);
    // The log lives beside the capture file.
    const char* cp = s_store.path_set ? s_store.path : kDefaultPath;
    const char* slash = nullptr;
    for (const char* c = cp; *c; ++c)
        if (*c == '/' || *c == '\\') slash = c;
    char dir[512];
    if (slash) {
        // For a path directly under the root the length is 0, and the empty folder still gives a
        // correct "/overlay_captures.addendum.jsonl".
        size_t len = size_t(slash - cp);
        if (len > sizeof dir - 1) len = sizeof dir - 1;
        std::memcpy(dir, cp, len);
        dir[len] = 0;
    } else {
        std::snprintf(dir, sizeof dir, ".");
    }
    std::snprintf(s_store.addendum, sizeof s_store.addendum, "%s/overlay_captures.addendum.jsonl", dir);
    const time_t now = std::time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    // UTC time to the second plus the process id keeps apart the durable file names of runs whose
    // sequence numbers both start at 1.
    std::snprintf(s_store.session, sizeof s_store.session, "%s-p%ld", stamp, long(getpid()));
    if (s_store.history)
        std::printf("kelvane: durable overlay capture history enabled (%s%s%s)\n", s_store.addendum,
                    s_store.durable[0] ? "; immutable dir=" : "", s_store.durable);
}

extern "C" int overlay_capture_active(void) { return s_store.active; }
extern "C" const char* overlay_capture_path(void) { return capture_path_now(); }
extern "C" const char* overlay_capture_addendum_path(void) { return s_store.addendum; }
extern "C" const char* overlay_capture_session_id(void) { return s_store.session; }
extern "C" const char* overlay_capture_game_id(void) { return s_store.game; }
extern "C" const char* overlay_capture_durable_dir(void) { return s_store.durable; }

// ---- DMA hooks ------------------------------------------------------------------

extern "C" void overlay_capture_on_dma(uint32_t address, uint32_t length, const uint8_t* data) {
    if (length == 0 || !s_store.enabled || !data) return;
    // Recording begins with the first DMA after the game has started and then stays on; only the
    // test reset turns it off. The other hook and the live write do nothing until then.
    if (!s_store.active) {
        if (!fntrace_is_game_started()) return;
        s_store.active = 1;
    }
    const uint64_t t0 = host_span_begin();
    for (uint32_t i = 0; i < s_record_count; ++i) {
        DmaRecord& r = s_records[i];
        if (r.address != address) continue;
        // An unchanged payload, such as the same overlay loaded twice, ends here without a new
        // copy or another cache check.
        if (r.length == length && std::memcmp(r.bytes, data, length) == 0) {
            host_span_end(HOST_SPAN_CAPTURE_ON_DMA, t0, address);
            return;
        }
        // The new copy is made before the old one is freed, so a failed malloc leaves the previous
        // record whole.
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(length));
        if (copy) {
            std::memcpy(copy, data, length);
            std::free(r.bytes);
            r.bytes = copy;
            r.length = length;
            overlay_loader_check_cache(address, length);
        }
        host_span_end(HOST_SPAN_CAPTURE_ON_DMA, t0, address);
        return;
    }
    // With the table full, a DMA to a new address is neither recorded nor checked against the
    // cache. Known addresses are still updated.
    if (s_record_count < CAPTURE_DMA_RECORDS_MAX) {
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(length));
        if (copy) {
            std::memcpy(copy, data, length);
            s_records[s_record_count++] = DmaRecord{address, length, copy};
            overlay_loader_check_cache(address, length);
        }
    }
    host_span_end(HOST_SPAN_CAPTURE_ON_DMA, t0, address);
}

// Must be called before the DMA writes, because the snapshot copies RAM as it stands. The range is
// widened to whole pages, and nothing happens if no word in it was executed.
extern "C" void overlay_capture_before_dma(uint32_t address, uint32_t length) {
    if (length == 0 || !s_store.enabled || !s_store.active) return;
    const uint32_t p = phys_of(address);
    if (p >= g_psx_ram_size) return;
    const uint64_t t0 = host_span_begin();
    const uint32_t start = p & ~(kPage - 1);
    // Computed in 64 bits so that a huge length cannot wrap. For p = 0x98010 and length 0x1000,
    // `last` is 0x9900F and `end` 0x9A000, so two pages are covered.
    uint64_t last = uint64_t(p) + length - 1;
    uint64_t end = (last | (kPage - 1)) + 1;
    if (end > g_psx_ram_size) end = g_psx_ram_size;
    if (!range_has_exec(start, uint32_t(end))) {
        host_span_end(HOST_SPAN_CAPTURE_BEFORE_DMA, t0, address);
        return;
    }
    CaptureSnapshot* snap = nullptr;
    if (preserve_writer_start()) snap = capture_snapshot_create(start, uint32_t(end), 1);
    // A successful enqueue hands the snapshot to the writer. Otherwise it is still owned here, so
    // it is freed and the live state is written at once, on this thread.
    if (!snap || !capture_preserve_enqueue(snap)) {
        capture_snapshot_free(snap);
        if (overlay_capture_write_current("preserve-sync-fallback", start, uint32_t(end), 1) == 0)
            std::fprintf(stderr, "kelvane: ERROR: could not preserve outgoing overlay evidence; discarding stale epoch\n");
    }
    // The bits describe code that the DMA is about to replace, so they are cleared even when
    // preserving failed. Left in place, they would be attributed to the new bytes.
    capture_clear_evidence(start, uint32_t(end));
    host_span_end(HOST_SPAN_CAPTURE_BEFORE_DMA, t0, address);
}

// ---- snapshots ------------------------------------------------------------------

extern "C" void capture_executed_pages(uint32_t* pages, uint32_t page_words, const uint32_t* exec_pc,
                                       uint32_t ram_size, uint32_t start, uint32_t end, int extend) {
    // The map is cleared before the range is checked, so an empty range yields no pages rather
    // than stale ones.
    std::memset(pages, 0, size_t(page_words) * 4);
    if (end > ram_size) end = ram_size;
    if (start >= end) return;
    const uint32_t ram_pages = ram_size / kPage;
    uint32_t last = (end - 1) / kPage;
    // Extending adds one neighbour page on each side where RAM has one: 0x98000 to 0x9A000 looks
    // at pages 0x97 to 0x9A. A neighbour is listed only if it has executed words itself.
    if (extend && last + 1 < ram_pages) ++last;
    uint32_t first = start / kPage;
    if (extend && start >= kPage) --first;
    for (uint32_t pg = first; pg <= last && pg < page_words * 32; ++pg) {
        // A page has 1024 words, so its evidence fills 32 bitmap words; page 2 starts at
        // exec_pc[64].
        const uint32_t* w = exec_pc + pg * (kPage / 128);
        bool any = false;
        for (uint32_t i = 0; i < kPage / 128 && !any; ++i) any = w[i] != 0;
        if (any) pages[pg >> 5] |= 1u << (pg & 31);
    }
}

// Works on whole pages: a start inside a page clears that page from its beginning. The word maps
// and the page bitmap are cleared together so that they keep agreeing.
extern "C" void capture_clear_evidence(uint32_t start, uint32_t end) {
    if (end > g_psx_ram_size) end = g_psx_ram_size;
    for (uint32_t pg = start / kPage; pg * kPage < end; ++pg) {
        const size_t w = pg * (kPage / 128), n = (kPage / 128) * 4;
        std::memset(g_dirty_ram_exec_pc_bitmap + w, 0, n);
        std::memset(g_dirty_ram_dispatch_pc_bitmap + w, 0, n);
        for (auto& seg : g_dirty_ram_dispatch_seg_bitmap) std::memset(seg + w, 0, n);
        g_dirty_ram_exec_page_bitmap[pg >> 5] &= ~(1u << (pg & 31));
    }
}

// Copies all of RAM and the maps, so the writer thread can commit while the guest runs on. Only
// the page map depends on the range. The caller owns the result; null means an allocation failed.
extern "C" CaptureSnapshot* capture_snapshot_create(uint32_t start, uint32_t end, int extend) {
    CaptureSnapshot* s = static_cast<CaptureSnapshot*>(std::calloc(1, sizeof(CaptureSnapshot)));
    // calloc leaves the pointers null, so capture_snapshot_free can clean up after any allocation
    // below has failed.
    if (!s) return nullptr;
    const size_t map = sizeof g_dirty_ram_exec_pc_bitmap;
    s->ram_size = g_psx_ram_size;
    s->floor = g_overlay_region_floor;
    s->page_words = dirty_ram_get_bitmap_word_count();
    s->ram = static_cast<uint8_t*>(std::malloc(s->ram_size));
    s->dispatch_pc = static_cast<uint32_t*>(std::malloc(map));
    s->exec_pc = static_cast<uint32_t*>(std::malloc(map));
    for (auto& seg : s->dispatch_seg) seg = static_cast<uint32_t*>(std::malloc(map));
    s->pages = static_cast<uint32_t*>(std::calloc(s->page_words ? s->page_words : 1, 4));
    if (!s->ram || !s->dispatch_pc || !s->exec_pc || !s->dispatch_seg[0] || !s->dispatch_seg[1] ||
        !s->dispatch_seg[2] || !s->pages) {
        capture_snapshot_free(s);
        return nullptr;
    }
    std::memcpy(s->ram, memory_get_ram_ptr(), s->ram_size);
    std::memcpy(s->dispatch_pc, g_dirty_ram_dispatch_pc_bitmap, map);
    std::memcpy(s->exec_pc, g_dirty_ram_exec_pc_bitmap, map);
    for (int i = 0; i < 3; ++i) std::memcpy(s->dispatch_seg[i], g_dirty_ram_dispatch_seg_bitmap[i], map);
    capture_executed_pages(s->pages, s->page_words, s->exec_pc, s->ram_size, start, end, extend);
    // The number is taken now and not at commit, so snapshots rank by when they were captured,
    // however long they wait in the queue. The first one is 1.
    s->sequence = s_store.sequence.fetch_add(1) + 1;
    return s;
}

extern "C" void capture_snapshot_free(CaptureSnapshot* s) {
    if (!s) return;
    std::free(s->ram);
    std::free(s->dispatch_pc);
    std::free(s->exec_pc);
    for (auto* seg : s->dispatch_seg) std::free(seg);
    std::free(s->pages);
    std::free(s);
}

// The snapshot stays with the caller whether or not the commit succeeds, which is what lets the
// writer retry it.
extern "C" uint64_t capture_snapshot_commit(const CaptureSnapshot* s, const char* reason) {
    if (!s) return 0;
    const uint32_t* segs[3] = {s->dispatch_seg[0], s->dispatch_seg[1], s->dispatch_seg[2]};
    const CaptureImage image{s->ram, s->ram_size, s->floor, s->dispatch_pc, segs, s->exec_pc, s->pages};
    return write_and_commit(image, reason, s->sequence);
}

// Takes ownership only when it returns 1; on 0 the caller must still free the snapshot. The writer
// is started before the queue lock is taken because starting it needs the same lock.
extern "C" int capture_preserve_enqueue(CaptureSnapshot* snapshot) {
    if (!snapshot || !preserve_writer_start()) return 0;
    PreserveNode* node = static_cast<PreserveNode*>(std::malloc(sizeof(PreserveNode)));
    if (!node) return 0;
    *node = PreserveNode{snapshot, nullptr, 0};
    std::lock_guard<std::mutex> lock(s_store.queue_lock);
    queue_append_locked(node);
    s_store.queue_cv.notify_one();
    return 1;
}

// ---- synchronous writes and shutdown ---------------------------------------------

extern "C" uint64_t overlay_capture_write_current(const char* reason, uint32_t start, uint32_t end, int extend) {
    if (!s_store.active) return 0;
    // 64 words describe 2048 pages, or 8 MiB of RAM. A larger page bitmap is cut to that size.
    uint32_t pages[64];
    const uint32_t words = dirty_ram_get_bitmap_word_count();
    capture_executed_pages(pages, words < 64 ? words : 64, g_dirty_ram_exec_pc_bitmap, g_psx_ram_size, start, end,
                           extend);
    const uint64_t seq = s_store.sequence.fetch_add(1) + 1;
    return write_and_commit(live_image(pages), reason, seq);
}

extern "C" uint64_t overlay_capture_write_json(void) {
    return overlay_capture_write_current("shutdown-or-manual", 0, g_psx_ram_size, 1);
}

// A held autocapture job with a nonzero hash is simply freed; one with zero is queued for another
// try. This has to come before the stop, which drains the queue with that job in it.
extern "C" void overlay_capture_wait_pending(void) {
    if (CaptureSnapshot* job = overlay_autocapture_take_held_job()) {
        if (job->hash != 0) {
            capture_snapshot_free(job);
        } else if (!capture_preserve_enqueue(job)) {
            std::fprintf(stderr, "kelvane: ERROR: periodic overlay snapshot could not be queued for shutdown retry\n");
            capture_snapshot_free(job);
        }
    }
    preserve_writer_stop();
}

// The order matters: autocapture ends first, then its held job and the queue are written, and the
// live state goes last. That write takes the newest sequence number, so it becomes the latest
// file.
extern "C" void overlay_capture_finish_at_exit(void) {
    overlay_autocapture_shutdown();
    overlay_capture_wait_pending();
    overlay_capture_write_json();
}

// ---- DMA record lookups ------------------------------------------------------------

extern "C" uint32_t overlay_capture_count(void) { return s_record_count; }

// Rebuilds the region from the recorded payloads, not from RAM, and returns its CRC. Gaps count as
// zero bytes, and where records overlap the later one in the table wins. A failed allocation
// returns 0.
extern "C" uint32_t overlay_capture_get_region_crc(uint32_t address, uint32_t size) {
    uint8_t* buf = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!buf) return 0;
    for (uint32_t i = 0; i < s_record_count; ++i) {
        const DmaRecord& r = s_records[i];
        // Records that begin before the region are skipped even if they reach into it. The 64-bit
        // sum keeps a region ending at the top of the address space from wrapping.
        if (r.address < address || uint64_t(r.address) >= uint64_t(address) + size) continue;
        const uint32_t at = r.address - address;
        // A payload running past the end is cut: for a 0x100-byte region, a 0x80-byte record at
        // offset 0xC0 supplies 0x40 bytes.
        const uint32_t n = r.length < size - at ? r.length : size - at;
        std::memcpy(buf + at, r.bytes, n);
    }
    const uint32_t crc = crc32_compute(buf, size);
    std::free(buf);
    return crc;
}

// ---- tests -----------------------------------------------------------------------

extern "C" uint32_t overlay_capture_preserve_queued(void) {
    std::lock_guard<std::mutex> lock(s_store.queue_lock);
    return s_store.queued;
}

// Blocking makes preserve_writer_start fail, which forces the synchronous fallback in
// overlay_capture_before_dma. A writer that is already running is not stopped.
extern "C" void overlay_capture_set_writer_blocked_for_test(int blocked) {
    std::lock_guard<std::mutex> lock(s_store.queue_lock);
    s_store.writer_blocked = blocked;
}

// The writer is stopped first, so no thread is using the queue or the store's settings while they
// are cleared. That stop still commits queued snapshots to the old path.
extern "C" void overlay_capture_reset_for_test(void) {
    preserve_writer_stop();
    for (uint32_t i = 0; i < s_record_count; ++i) std::free(s_records[i].bytes);
    s_record_count = 0;
    {
        std::lock_guard<std::mutex> lock(s_store.queue_lock);
        while (PreserveNode* n = s_store.head) {
            s_store.head = n->next;
            capture_snapshot_free(n->snapshot);
            std::free(n);
        }
        s_store.tail = nullptr;
        s_store.queued = 0;
        s_store.writer_blocked = 0;
    }
    std::lock_guard<std::mutex> lock(s_store.commit);
    s_store.path[0] = 0;
    s_store.path_set = false;
    s_store.enabled = 0;
    s_store.active = 0;
    s_store.sequence.store(0);
    s_store.latest_committed = 0;
    s_store.history = 0;
    s_store.durable[0] = 0;
    s_store.game[0] = 0;
    s_store.session[0] = 0;
    s_store.addendum[0] = 0;
    s_store.history_seq = 0;
    s_store.last_hash = 0;
    s_store.hash_recorded = false;
}
