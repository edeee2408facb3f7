// Memory-card image files: load, format, sector access and atomic publishing.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/host/file_write.h"
#include "runtime/host/host_osd.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/host/file_open.h"

namespace {

struct MemcardSlot {
    uint8_t image[MEMCARD_IMAGE_BYTES];
    char path[512];
    uint32_t present;
    uint32_t dirty;
    uint8_t* tail;
    uint32_t tail_length;
    uint32_t write_blocked;
    uint32_t tail_not_decoded;
    int32_t last_flush_result;
    int32_t warned_result;  // last failure the user was told about (0 = none)
    // The file holds the image but for the sectors marked here, so those
    // alone may be written in place.
    uint32_t file_current;
    uint8_t stale_sectors[MEMCARD_SECTORS / 8];
};

// The two card slots as bound and loaded; the files are the cards' own.
struct MemcardState {
    MemcardSlot cards[2];
};

MemcardState s_memcard;
// Installed by the mod runtime; a power-on keeps them.
MemcardExtLoadFn s_extension_load = nullptr;
MemcardExtSaveFn s_extension_save = nullptr;

// Tells the user once per kind of failure that this card's saves stay in
// memory only, with the file and the cause ("temporary write failed: No space
// left on device").
void warn_not_persisting(int slot, int result, const std::string& why) {
    MemcardSlot& c = s_memcard.cards[slot];
    if (c.warned_result == result) return;
    c.warned_result = result;
    char msg[900];
    std::snprintf(msg, sizeof msg, "Memory card %d (%s) cannot be written (%s): saves will not persist after exit.",
                  slot + 1, c.path, why.c_str());
    std::fprintf(stderr, "memcard: %s\n", msg);
    host_osd_push(msg, 6000);
}

// A game writes a save sector by sector, each published to the file at once
// (its result is the sector's write status); the disk gets them once the card
// has been quiet for k_sync_quiet_ms, from a thread of its own, and at every
// flush of both cards (exit, power-on), so a save costs one fsync, not one a
// sector. Plain C: the sector write runs on the guest path.
constexpr uint64_t k_sync_quiet_ms = 200;

struct CardSync {
    pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;  // a write to sync, or a sync done
    bool started = false;
    int in_flight = 0;
    uint64_t last_write_ms = 0;
    char path[2][512] = {};
    bool pending[2] = {};
    int failed[2] = {};  // errno of a sync that failed, for the next write to see
};
CardSync s_sync;

uint64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

// With s_sync.mu held: syncs what is pending, the lock let go meanwhile.
void sync_pending_locked() {
    char paths[2][512];
    bool take[2];
    for (int i = 0; i < 2; ++i) {
        take[i] = s_sync.pending[i];
        s_sync.pending[i] = false;
        if (take[i]) std::memcpy(paths[i], s_sync.path[i], sizeof paths[i]);
    }
    if (!take[0] && !take[1]) return;
    ++s_sync.in_flight;
    pthread_mutex_unlock(&s_sync.mu);
    int r[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        if (take[i]) r[i] = psx::sync_file_durably(paths[i]);
    pthread_mutex_lock(&s_sync.mu);
    for (int i = 0; i < 2; ++i)
        if (take[i] && r[i]) s_sync.failed[i] = r[i];
    --s_sync.in_flight;
    pthread_cond_broadcast(&s_sync.wake);
}

void* sync_main(void*) {
    pthread_mutex_lock(&s_sync.mu);
    for (;;) {
        while (!s_sync.pending[0] && !s_sync.pending[1]) pthread_cond_wait(&s_sync.wake, &s_sync.mu);
        const uint64_t due = s_sync.last_write_ms + k_sync_quiet_ms;
        const uint64_t now = now_ms();
        if (now < due) {
            timespec until{};
            clock_gettime(CLOCK_REALTIME, &until);
            const uint64_t ns = uint64_t(until.tv_nsec) + (due - now) * 1000000u;
            until.tv_sec += time_t(ns / 1000000000u);
            until.tv_nsec = long(ns % 1000000000u);
            pthread_cond_timedwait(&s_sync.wake, &s_sync.mu, &until);
            continue;
        }
        sync_pending_locked();
    }
    return nullptr;
}

// The file of `slot` was replaced without a sync: one is due once quiet.
// False when no thread can take it (the caller syncs at once).
bool note_unsynced(int slot, const char* path) {
    pthread_mutex_lock(&s_sync.mu);
    if (!s_sync.started) {
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);  // signals stay with the program's threads
        pthread_t t;
        s_sync.started = pthread_create(&t, nullptr, sync_main, nullptr) == 0;
        if (s_sync.started) pthread_detach(t);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    const bool ok = s_sync.started;
    if (ok) {
        std::snprintf(s_sync.path[slot], sizeof s_sync.path[slot], "%s", path);
        s_sync.pending[slot] = true;
        s_sync.last_write_ms = now_ms();
        pthread_cond_broadcast(&s_sync.wake);
    }
    pthread_mutex_unlock(&s_sync.mu);
    return ok;
}

// Errno of a background sync of `slot` that failed since the last look.
int take_sync_failure(int slot) {
    pthread_mutex_lock(&s_sync.mu);
    const int r = s_sync.failed[slot];
    s_sync.failed[slot] = 0;
    pthread_mutex_unlock(&s_sync.mu);
    return r;
}

// Every replaced card file on disk before this returns.
void sync_cards_now() {
    pthread_mutex_lock(&s_sync.mu);
    sync_pending_locked();
    while (s_sync.in_flight) pthread_cond_wait(&s_sync.wake, &s_sync.mu);
    pthread_mutex_unlock(&s_sync.mu);
}

int publish_card(MemcardSlot& c, const uint8_t* tail, uint32_t tail_length, std::string* why = nullptr,
                 bool durable = true) {
    const uint32_t extra = tail ? tail_length : 0;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(MEMCARD_IMAGE_BYTES + size_t(extra)));
    if (!bytes) {
        if (why) *why = "out of memory";
        return -1;
    }
    std::memcpy(bytes, c.image, MEMCARD_IMAGE_BYTES);
    if (extra) std::memcpy(bytes + MEMCARD_IMAGE_BYTES, tail, extra);
    const bool ok =
        psx::atomic_write_file(c.path, bytes, MEMCARD_IMAGE_BYTES + size_t(extra), why, psx::k_atomic_keep_mode, durable);
    std::free(bytes);
    return ok ? 0 : -1;
}

// A new card is published like any other write, so a kill while it is being
// created leaves no card file rather than a short one.
bool write_new_formatted(MemcardSlot& c, std::string* why = nullptr) {
    memcard_format(c.image);
    return publish_card(c, nullptr, 0, why) == 0;
}

// A card the user expects and does not get: one line naming the file and the
// reason, and a notice on screen (shown once a window presents).
void report_card(int slot, const char* path, const char* what, const std::string& why) {
    std::fprintf(stderr, "memcard: card %d %s: %s (%s)\n", slot + 1, what, path, why.c_str());
    char notice[64];
    std::snprintf(notice, sizeof notice, "Memory card %d %s", slot + 1, what);
    host_osd_push(notice, 6000);
}

void bind_slot(int slot, const char* path) {
    MemcardSlot& c = s_memcard.cards[slot];
    std::snprintf(c.path, sizeof c.path, "%s", path);
    psx::atomic_write_sweep(c.path);
    FILE* f = psx::open_input_file(c.path);
    if (f) {
        struct stat st;
        const bool is_file = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
        c.present = is_file && load_card_image(slot, f) == 0;
        c.file_current = c.present;
        std::fclose(f);
        const std::string size = is_file ? std::to_string((long long)st.st_size) + " bytes" : "";
        const std::string card = std::to_string(MEMCARD_IMAGE_BYTES) + " bytes";
        if (!is_file)
            report_card(slot, c.path, "not loaded", "not a regular file");
        else if (!c.present)
            report_card(slot, c.path, "not loaded", "the file is " + size + ", a card is " + card);
        else if (c.write_blocked)
            report_card(slot, c.path, "will not be saved",
                        st.st_size > 2 * off_t(MEMCARD_IMAGE_BYTES)
                            ? "the file is " + size + ", more than a card of " + card + " and as much extension data"
                            : std::string("the file could not be read whole"));
        return;
    }
    // Only a card that is not there is made anew: one that cannot be read is
    // the user's and stays as it is.
    if (errno != ENOENT) {
        report_card(slot, c.path, "not loaded", psx::open_input_error(errno));
        return;
    }
    std::string why;
    if (!write_new_formatted(c, &why)) {
        report_card(slot, c.path, "cannot be created", why);
        return;
    }
    c.present = 1;
    c.file_current = 1;
    if (s_extension_load && s_extension_load(slot, c.image, nullptr, 0) < 0) c.tail_not_decoded = 1;
}

}  // namespace

extern "C" void memcard_ensure_dir(const char* path) {
    if (!path || !*path) return;
    char p[512];
    std::snprintf(p, sizeof p, "%s", path);
    size_t n = std::strlen(p);
    while (n > 1 && (p[n - 1] == '/' || p[n - 1] == '\\')) p[--n] = 0;
    for (size_t i = 1; i < n; ++i) {
        if (p[i] != '/' && p[i] != '\\') continue;
        if (i == 2 && p[1] == ':') continue;  // drive prefix
        const char saved = p[i];
        p[i] = 0;
        ::mkdir(p, 0755);
        p[i] = saved;
    }
    ::mkdir(p, 0755);
}

extern "C" void memcard_format(uint8_t* img) {
    std::memset(img, 0, MEMCARD_IMAGE_BYTES);
    uint8_t* f0 = img;
    f0[0] = 'M';
    f0[1] = 'C';
    uint8_t x = 0;
    for (int i = 0; i < 127; ++i) x ^= f0[i];
    f0[127] = x;
    for (int fr = 1; fr <= 15; ++fr) {
        uint8_t* f = img + fr * 128;
        f[0] = 0xA0;
        f[8] = 0xFF;
        f[9] = 0xFF;
        uint8_t c = 0;
        for (int i = 0; i < 127; ++i) c ^= f[i];
        f[127] = c;
    }
    for (int fr = 16; fr <= 35; ++fr) {
        uint8_t* f = img + fr * 128;
        f[0] = f[1] = f[2] = f[3] = 0xFF;
        f[8] = f[9] = 0xFF;
    }
    std::memcpy(img + 63 * 128, img, 128);
    std::memset(img + 8192, 0xFF, MEMCARD_IMAGE_BYTES - 8192);
}

extern "C" int memcard_format_file(const char* path) {
    if (!path) return -1;
    static MemcardSlot tmp;
    std::snprintf(tmp.path, sizeof tmp.path, "%s", path);
    return write_new_formatted(tmp) ? 0 : -1;
}

extern "C" int load_card_image(int slot, FILE* file) {
    if (slot < 0 || slot > 1 || !file) return -1;
    MemcardSlot& c = s_memcard.cards[slot];
    c.file_current = 0;
    std::memset(c.stale_sectors, 0, sizeof c.stale_sectors);
    std::free(c.tail);
    c.tail = nullptr;
    c.tail_length = 0;
    c.tail_not_decoded = 0;
    if (std::fread(c.image, 1, MEMCARD_IMAGE_BYTES, file) != MEMCARD_IMAGE_BYTES) return -1;
    uint8_t* tail = static_cast<uint8_t*>(std::malloc(MEMCARD_IMAGE_BYTES + 1));
    size_t got = tail ? std::fread(tail, 1, MEMCARD_IMAGE_BYTES + 1, file) : 0;
    const bool read_error = std::ferror(file) != 0;
    if (!tail || got > MEMCARD_IMAGE_BYTES || read_error) {
        std::free(tail);
        c.write_blocked = 1;
    } else if (got > 0) {
        c.tail = tail;
        c.tail_length = uint32_t(got);
    } else {
        std::free(tail);
    }
    if (s_extension_load && s_extension_load(slot, c.image, c.tail, c.tail_length) < 0) c.tail_not_decoded = 1;
    return 0;
}

extern "C" void memcard_power_on_reset(void) {
    sync_cards_now();
    for (MemcardSlot& c : s_memcard.cards) std::free(c.tail);
    s_memcard = {};
}

extern "C" void memcard_init_slots(const char* dir, const MemcardConfig* config) {
    memcard_power_on_reset();
    if (dir) memcard_ensure_dir(dir);
    for (int slot = 0; slot < 2; ++slot) {
        if (config && !config->slots[slot].enabled) continue;
        const char* p = config ? config->slots[slot].path : nullptr;
        char path[512];
        if (p && *p) std::snprintf(path, sizeof path, "%s", p);
        else if (dir && *dir) std::snprintf(path, sizeof path, "%s/card%d.mcd", dir, slot + 1);
        else continue;
        bind_slot(slot, path);
    }
}

extern "C" void memcard_init(const char* dir) { memcard_init_slots(dir, nullptr); }

extern "C" int memcard_is_present(int slot) { return slot >= 0 && slot < 2 ? int(s_memcard.cards[slot].present) : 0; }

extern "C" int memcard_read_sector(int slot, uint32_t sector, uint8_t* out) {
    if (slot < 0 || slot > 1 || sector >= MEMCARD_SECTORS || !s_memcard.cards[slot].present || !out) return -1;
    std::memcpy(out, s_memcard.cards[slot].image + sector * 128, 128);
    return 0;
}

extern "C" int memcard_write_sector(int slot, uint32_t sector, const uint8_t* data) {
    if (slot < 0 || slot > 1 || sector >= MEMCARD_SECTORS || !s_memcard.cards[slot].present || !data) return -1;
    MemcardSlot& c = s_memcard.cards[slot];
    std::memcpy(c.image + sector * 128, data, 128);
    c.dirty = 1;
    c.stale_sectors[sector / 8] = uint8_t(c.stale_sectors[sector / 8] | (1u << (sector % 8)));
    return 0;
}

namespace {
void flush_card(int slot, bool durable) {
    MemcardSlot& c = s_memcard.cards[slot];
    if (!c.dirty || !c.path[0]) return;
    if (c.write_blocked || c.tail_not_decoded) {
        c.last_flush_result = -2;
        warn_not_persisting(slot, -2,
                            c.tail_not_decoded ? "its extension data could not be read, and a write would lose it"
                                               : "the file holds more than a card and its extension data, or could "
                                                 "not be read whole, and is kept as it is");
        return;
    }
    uint8_t* new_tail = nullptr;
    uint32_t new_len = 0;
    if (s_extension_save) {
        new_tail = static_cast<uint8_t*>(std::malloc(MEMCARD_IMAGE_BYTES));
        if (!new_tail) {
            c.last_flush_result = -1;
            warn_not_persisting(slot, -1, "out of memory");
            return;
        }
        const int n = s_extension_save(slot, c.image, new_tail, MEMCARD_IMAGE_BYTES);
        if (n < 0 || n > int(MEMCARD_IMAGE_BYTES)) {
            std::free(new_tail);
            c.last_flush_result = -2;
            warn_not_persisting(slot, -2, "the mod that keeps its extension data refused the write");
            return;
        }
        new_len = uint32_t(n);
    }
    std::string why;
    // A sync of an earlier write that failed: this one waits for the disk, so
    // its status tells whether the card is safe.
    const int failed_sync = take_sync_failure(slot);
    if (failed_sync) durable = true;
    int r = s_extension_save ? publish_card(c, new_tail, new_len, &why, durable)
                             : publish_card(c, c.tail, c.tail_length, &why, durable);
    if (r == 0 && !durable && !note_unsynced(slot, c.path)) {
        const int e = psx::sync_file_durably(c.path);
        if (e) {
            r = -1;
            why = std::string("sync failed: ") + std::strerror(e);
        }
    }
    c.last_flush_result = r;
    c.file_current = r == 0 ? 1 : 0;
    if (r == 0) std::memset(c.stale_sectors, 0, sizeof c.stale_sectors);
    if (r == 0) {
        c.dirty = 0;
        c.warned_result = 0;
        if (s_extension_save) {
            std::free(c.tail);
            c.tail = new_len ? new_tail : nullptr;
            c.tail_length = new_len;
            if (!new_len) std::free(new_tail);
        }
    } else {
        std::free(new_tail);
        warn_not_persisting(slot, r, why);
    }
}

}  // namespace

extern "C" void memcard_flush(int slot) {
    if (slot < 0 || slot > 1) return;
    flush_card(slot, true);
}

namespace {
// The stale sectors written over their own bytes of the file: a sector is
// whole in the file or not yet there, as with a replace, for a tenth of its
// cost. 0, else the errno.
int write_in_place(MemcardSlot& c) {
    const int fd = ::open(c.path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int cause = 0;
    for (uint32_t sector = 0; sector < MEMCARD_SECTORS && !cause; ++sector) {
        if (!(c.stale_sectors[sector / 8] & (1u << (sector % 8)))) continue;
        const ssize_t w = ::pwrite(fd, c.image + sector * 128, 128, off_t(sector) * 128);
        if (w != 128) cause = w < 0 ? errno : ENOSPC;
    }
    if (::close(fd) != 0 && !cause) cause = errno;
    return cause;
}
}  // namespace

extern "C" void memcard_write_through(int slot) {
    if (slot < 0 || slot > 1) return;
    MemcardSlot& c = s_memcard.cards[slot];
    // A sync of an earlier write that failed: this one waits for the disk.
    if (take_sync_failure(slot)) {
        flush_card(slot, true);
        return;
    }
    // A codec remakes the extension data from the image at each write, so the
    // whole file is replaced then.
    if (!c.file_current || !c.dirty || !c.path[0] || c.write_blocked || c.tail_not_decoded || s_extension_save) {
        flush_card(slot, !c.file_current);
        return;
    }
    int e = write_in_place(c);
    if (e == 0 && !note_unsynced(slot, c.path)) e = psx::sync_file_durably(c.path);
    if (e == ENOENT) {  // the file went away: made anew whole
        flush_card(slot, true);
        return;
    }
    c.last_flush_result = e ? -1 : 0;
    if (e) {
        c.file_current = 0;
        warn_not_persisting(slot, -1, std::string("sector write failed: ") + std::strerror(e));
        return;
    }
    std::memset(c.stale_sectors, 0, sizeof c.stale_sectors);
    c.dirty = 0;
    c.warned_result = 0;
}

extern "C" void memcard_flush_all(void) {
    memcard_flush(0);
    memcard_flush(1);
    sync_cards_now();
}

extern "C" int memcard_last_flush_result(int slot) {
    return slot >= 0 && slot < 2 ? s_memcard.cards[slot].last_flush_result : -1;
}

extern "C" void memcard_set_extension_codec(MemcardExtLoadFn load, MemcardExtSaveFn save) {
    if (!load || !save) {
        s_extension_load = nullptr;
        s_extension_save = nullptr;
        for (auto& c : s_memcard.cards) c.tail_not_decoded = 0;
        return;
    }
    s_extension_load = load;
    s_extension_save = save;
    for (auto& c : s_memcard.cards)
        if (c.present) c.tail_not_decoded = 1;
}

extern "C" int memcard_extension_codec_active(void) { return s_extension_load && s_extension_save ? 1 : 0; }

extern "C" int memcard_summary_path(const char* path, MemcardSummary* out) {
    if (!out) return -1;
    std::memset(out, 0, sizeof *out);
    out->total_blocks = 15;
    if (!path || !*path) return 0;
    FILE* f = psx::open_input_file(path);
    if (!f) return 0;
    out->exists = 1;
    static uint8_t img[MEMCARD_IMAGE_BYTES];
    const size_t got = std::fread(img, 1, MEMCARD_IMAGE_BYTES, f);
    std::fclose(f);
    if (got == MEMCARD_IMAGE_BYTES && img[0] == 'M' && img[1] == 'C') {
        out->formatted = 1;
        for (int fr = 1; fr <= 15; ++fr) {
            const bool used = (img[fr * 128] >> 4) == 0x5;
            out->block_in_use[fr - 1] = used;
            out->blocks_used += used;
        }
    }
    struct stat st;
    if (::stat(path, &st) == 0) {
        out->mtime = int64_t(st.st_mtime);
        out->size = int64_t(st.st_size);
    } else {
        out->size = int64_t(got);
    }
    return 0;
}

extern "C" int memcard_debug_info(int slot, char* path_out, uint32_t path_cap, uint8_t* first_two, int* present,
                                  int* dirty) {
    if (slot < 0 || slot > 1) return -1;
    const MemcardSlot& c = s_memcard.cards[slot];
    if (path_out && path_cap) std::snprintf(path_out, path_cap, "%s", c.path);
    if (first_two) {
        first_two[0] = c.image[0];
        first_two[1] = c.image[1];
    }
    if (present) *present = int(c.present);
    if (dirty) *dirty = int(c.dirty);
    return 0;
}

extern "C" uint32_t memcard_debug_read_buffer(int slot, uint32_t offset, uint32_t length, uint8_t* out) {
    if (slot < 0 || slot > 1 || !s_memcard.cards[slot].present || offset > 0x1FFFF || !length || !out) return 0;
    const uint32_t n = length < MEMCARD_IMAGE_BYTES - offset ? length : MEMCARD_IMAGE_BYTES - offset;
    std::memcpy(out, s_memcard.cards[slot].image + offset, n);
    return n;
}

extern "C" int memcard_export_raw(int slot, uint8_t* out) {
    if (slot < 0 || slot > 1 || !s_memcard.cards[slot].present || !out) return -1;
    std::memcpy(out, s_memcard.cards[slot].image, MEMCARD_IMAGE_BYTES);
    return 0;
}

extern "C" int memcard_import_raw(int slot, const uint8_t* image) {
    if (slot < 0 || slot > 1 || !image || !s_memcard.cards[slot].path[0]) return -1;
    MemcardSlot& c = s_memcard.cards[slot];
    std::memcpy(c.image, image, MEMCARD_IMAGE_BYTES);
    std::free(c.tail);
    c.tail = nullptr;
    c.tail_length = 0;
    c.write_blocked = 0;
    c.tail_not_decoded = 0;
    if (s_extension_load && s_extension_load(slot, c.image, nullptr, 0) < 0) c.tail_not_decoded = 1;
    c.present = 1;
    c.dirty = 1;
    memcard_flush(slot);
    return c.last_flush_result;
}

extern "C" int memcard_rebind_dir(const char* dir) {
    if (!dir) return -1;
    memcard_ensure_dir(dir);
    for (int slot = 0; slot < 2; ++slot) {
        MemcardSlot& c = s_memcard.cards[slot];
        if (!c.present && !c.path[0]) continue;
        std::snprintf(c.path, sizeof c.path, "%s/card%d.mcd", dir, slot + 1);
        c.dirty = 1;
        memcard_flush(slot);
    }
    return 0;
}

extern "C" void memcard_rebind_paths(const char* path1, const char* path2) {
    if (path1 && *path1) std::snprintf(s_memcard.cards[0].path, sizeof s_memcard.cards[0].path, "%s", path1);
    if (path2 && *path2) std::snprintf(s_memcard.cards[1].path, sizeof s_memcard.cards[1].path, "%s", path2);
    if (path1 && *path1) s_memcard.cards[0].file_current = 0;
    if (path2 && *path2) s_memcard.cards[1].file_current = 0;
}

extern "C" int memcard_rebind_path(int slot, const char* path) {
    if (slot < 0 || slot > 1) return -1;
    MemcardSlot& c = s_memcard.cards[slot];
    if (!path || !*path) {
        c.path[0] = 0;
        c.present = 0;
        c.dirty = 0;
        return 0;
    }
    std::snprintf(c.path, sizeof c.path, "%s", path);
    c.file_current = 0;
    char dir[512];
    std::snprintf(dir, sizeof dir, "%s", path);
    if (char* s = std::strrchr(dir, '/')) {
        *s = 0;
        memcard_ensure_dir(dir);
    }
    return 0;
}

extern "C" void memcard_reload_bound(void) {
    for (int slot = 0; slot < 2; ++slot) {
        MemcardSlot& c = s_memcard.cards[slot];
        if (!c.path[0]) continue;
        psx::atomic_write_sweep(c.path);
        FILE* f = psx::open_input_file(c.path);
        if (f) {
            c.present = load_card_image(slot, f) == 0;
            c.file_current = c.present;
            c.dirty = 0;
            std::fclose(f);
        } else {
            std::free(c.tail);
            c.tail = nullptr;
            c.tail_length = 0;
            c.present = c.dirty = c.write_blocked = c.tail_not_decoded = 0;
        }
    }
}
