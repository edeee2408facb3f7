// Decoding of DuckStation-layout replacements: the pack's one background
// thread (dumps first, then decodes), the LRU decode map with its caps and
// pinned preloads, pixel leases, and the preload pool.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <fstream>
#include <new>
#include <system_error>

#include "render/hd_textures/duck_texture_pack_internal.h"
#include "runtime/host/texture_image.h"

namespace duck_pack {

namespace {

// The decoder refuses more than this, so a bigger file is not worth reading.
constexpr uint64_t k_max_file_bytes = k_texture_image_max_encoded;
// The cap counts failed entries too. They hold no pixels, so the byte budget alone would never
// bound them.
constexpr size_t k_max_unpinned_entries = 32768;
constexpr size_t k_named_preload_failures = 4;

uint64_t image_bytes(const Image& image) { return image.pixels.size(); }

// The unpinned entry with the smallest stamp (first found on ties) among
// those whose state passes `pick`; end() when there is none.
template <class Pick>
std::unordered_map<uint64_t, Decode>::iterator oldest(Worker& w, Pick pick) {
    auto best = w.decodes.end();
    for (auto it = w.decodes.begin(); it != w.decodes.end(); ++it) {
        if (it->second.pinned || !pick(it->second.state)) continue;
        if (best == w.decodes.end() || it->second.stamp < best->second.stamp) best = it;
    }
    return best;
}

// Only an entry in state 2 was charged to decoded_bytes, so a failed entry gives nothing back.
// Pixels held by a lease outlive the erase, because the lease owns its own shared pointer. The
// caller holds the mutex.
void evict(Worker& w, std::unordered_map<uint64_t, Decode>::iterator it) {
    if (it->second.state == 2 && it->second.image) w.decoded_bytes -= image_bytes(*it->second.image);
    w.decodes.erase(it);
}

// False means no unpinned ready image is left, which is what ends the eviction loops that call
// this.
bool evict_oldest_ready(Worker& w) {
    auto it = oldest(w, [](uint32_t state) { return state == 2; });
    if (it == w.decodes.end()) return false;
    evict(w, it);
    ++w.decode_evictions;
    return true;
}

size_t unpinned_entries(const Worker& w) {
    size_t n = 0;
    for (const auto& [key, d] : w.decodes) n += d.pinned ? 0 : 1;
    return n;
}

// Keys are entry indices plus one, so zero is never valid: with three entries the usable keys are
// 1 to 3, minus the duplicated ones.
bool usable_key(const DuckTexturePack& pack, uint64_t key) {
    return key != 0 && key <= pack.entries.size() && !pack.entries[key - 1].duplicated;
}

}  // namespace

// On refusal `data` is empty and `reason`, if given, says why; on success `reason` is left
// untouched. Growing the buffer can still throw, so callers need their own catch.
bool read_replacement_file(const std::string& path, std::vector<uint8_t>& data, std::string* reason) {
    data.clear();
    const auto refuse = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    const std::filesystem::path p = std::filesystem::path(path);
    std::ifstream in(p, std::ios::binary);
    if (!in) return refuse("cannot open the file");
    in.seekg(0, std::ios::end);
    // A failed tellg gives -1, so the test for size <= 0 covers that case as well as an empty
    // file.
    const std::streamoff size = in.tellg();
    if (size <= 0) return refuse("texture image is empty");
    if (uint64_t(size) > k_max_file_bytes) return refuse("texture image exceeds 64 MiB encoded limit");
    in.seekg(0, std::ios::beg);
    data.resize(size_t(size));
    in.read(reinterpret_cast<char*>(data.data()), size);
    if (in.gcount() != size) {
        data.clear();
        return refuse("cannot read the file");
    }
    return true;
}

// Safe to repeat, since a thread that is already joinable is kept. Both callers hold the worker
// mutex, so two threads cannot be started at once.
void start_worker(DuckTexturePack& pack) {
    if (!pack.worker.thread.joinable()) pack.worker.thread = std::thread(worker_main, &pack.worker);
}

void worker_main(Worker* worker) {
    Worker& w = *worker;
    // Best effort: a thread that may not change its niceness keeps the one it has.
    (void)setpriority(PRIO_PROCESS, 0, 0);
    // The mutex is held for all bookkeeping and dropped only around file work, so draws can go on
    // queueing meanwhile.
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        w.cv.wait(lock, [&] { return !w.dump_queue.empty() || !w.decode_queue.empty() || w.stop; });
        // Dumps are tested before `stop`, so a stopping worker still writes every queued dump,
        // while decodes still in the queue are abandoned.
        if (!w.dump_queue.empty()) {
            Dump dump = std::move(w.dump_queue.front());
            w.dump_queue.pop_front();
            w.dump_busy = 1;
            lock.unlock();
            std::string error = write_dump(dump);
            lock.lock();
            if (!error.empty()) w.dump_error = error;
            // The bytes stay charged until the write is over, so the limit on pending dumps also
            // covers the image being written.
            w.pending_dump_bytes -= dump.image ? dump.image->pixels.size() : 0;
            w.dump_busy = 0;
            // Code that queues dumps waits on this same condition variable for room, so it must be
            // woken here.
            w.cv.notify_all();
            continue;
        }
        if (w.stop) break;
        const uint64_t key = w.decode_queue.front();
        w.decode_queue.pop_front();
        auto found = w.decodes.find(key);
        if (found == w.decodes.end()) continue;
        found->second.state = 1;
        // The path and the budget are copied because the entry may not be touched once the mutex
        // is released.
        std::string path = found->second.path;
        const uint64_t budget = w.decode_budget;
        lock.unlock();

        std::shared_ptr<Image> image;
        try {
            std::vector<uint8_t> data;
            if (read_replacement_file(path, data)) {
                DecodedTextureImage decoded;
                std::string ignored;
                if (texture_image_decode(data.data(), data.size(), budget, decoded, ignored)) {
                    image = std::make_shared<Image>();
                    image->pixels = std::move(decoded.pixels);
                    image->width = decoded.width;
                    image->height = decoded.height;
                }
            }
        } catch (...) {
            // Running out of memory becomes an ordinary failed decode; an exception leaving the
            // thread function would terminate the process.
            image.reset();
        }

        lock.lock();
        // The lookup is repeated because inserts made while the mutex was free may have rehashed
        // the map and invalidated the iterator.
        found = w.decodes.find(key);
        if (found == w.decodes.end()) continue;
        if (!image) {
            // The failed entry stays in the map, so later requests get -1 at once instead of
            // reading the bad file again.
            found->second.state = 3;
            continue;
        }
        const uint64_t bytes = image_bytes(*image);
        // With a budget of 100, 90 in use and 30 to add, evicting an oldest image of 25 leaves 65
        // + 30 = 95, which fits. This entry is still in state 1, so it cannot be its own victim.
        while (w.decoded_bytes + bytes > w.decode_budget && evict_oldest_ready(w)) {
        }
        // Nothing is left to evict here, as when the budget was lowered while the decode ran.
        if (w.decoded_bytes + bytes > w.decode_budget) {
            found->second.state = 3;
            continue;
        }
        w.decoded_bytes += bytes;
        found->second.image = std::move(image);
        found->second.state = 2;
        found->second.stamp = ++w.lru_clock;
        ++w.images_decoded;
    }
}

}  // namespace duck_pack

namespace psx_texpreload {

// Calls `body` for each index below `count` and returns how many calls threw. The calling thread
// works alongside the pool, and the function returns only after every pool thread has been joined.
uint64_t run(size_t count, unsigned threads, const std::function<void(size_t)>& body) {
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> errors{0};
    auto work = [&] {
        // The shared counter hands each index to exactly one thread, so uneven items balance
        // themselves.
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                body(i);
            } catch (...) {
                errors.fetch_add(1);
            }
        }
    };
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned hardware = std::max(std::thread::hardware_concurrency(), 1u);
    const unsigned use = std::min(std::max(threads, 1u), hardware);
    std::vector<std::thread> pool;
    std::exception_ptr start_failure;
    if (use > 1 && count > 1) {
        // The caller is one of the workers: with `use` at 4 and three items, min(4, 3) - 1 = 2
        // threads are added.
        const size_t extra = std::min<size_t>(use, count) - 1;
        try {
            pool.reserve(extra);
            for (size_t i = 0; i < extra; ++i) pool.emplace_back(work);
        } catch (...) {
            // The exception is kept until after the joins, because destroying a joinable
            // std::thread terminates the process.
            start_failure = std::current_exception();
        }
    }
    // Once a start failed the pool only finishes what it took.
    if (!start_failure) work();
    for (std::thread& t : pool) t.join();
    if (start_failure) std::rethrow_exception(start_failure);
    return errors.load();
}

}  // namespace psx_texpreload

using namespace duck_pack;

// Returns 1 when the image is ready, 0 when it is pending or could not be taken just now, and -1
// when the key is unusable or its decode failed. It never waits for the decode itself.
extern "C" int duck_texture_pack_request_decode(DuckTexturePack* pack, uint64_t key) {
    if (!pack || !usable_key(*pack, key)) return -1;
    Worker& w = pack->worker;
    try {
        std::lock_guard<std::mutex> lock(w.mutex);
        auto found = w.decodes.find(key);
        if (found != w.decodes.end()) {
            // Merely asking counts as use, so textures that are requested regularly are evicted
            // last.
            found->second.stamp = ++w.lru_clock;
            return found->second.state == 2 ? 1 : found->second.state == 3 ? -1 : 0;
        }
        // A zero budget stops new decodes only; entries already in the map, pinned ones included,
        // were answered above.
        if (w.decode_budget == 0) return -1;
        // No entry is created when the queue is full, so a later request for the same key can
        // still queue it.
        if (w.decode_queue.size() >= k_max_queued_decodes) return 0;
        if (unpinned_entries(w) >= k_max_unpinned_entries) {
            // Entries in state 0 or 1 are spared because the worker still has to finish them.
            auto victim = oldest(w, [](uint32_t state) { return state == 2 || state == 3; });
            if (victim == w.decodes.end()) return 0;
            evict(w, victim);
        }
        // The thread is started before the entry exists. If the start throws, no entry is left in
        // state 0 with nobody to process it.
        start_worker(*pack);
        Decode d{};
        d.state = 0;
        d.path = pack->entries[key - 1].path;
        d.stamp = ++w.lru_clock;
        w.decodes.emplace(key, std::move(d));
        try {
            w.decode_queue.push_back(key);
        } catch (...) {
            // An entry without its queue slot would answer 0 forever, so the two are added
            // together or not at all.
            w.decodes.erase(key);
            throw;
        }
        w.cv.notify_one();
        return 0;
    } catch (...) {
        return -1;
    }
}

// Returns 1 with a lease, 0 when the key is unknown or not yet decoded, and -1 on failure. It
// never starts a decode; that takes a request first.
extern "C" int duck_texture_pack_acquire_decoded(DuckTexturePack* pack, uint64_t key, DuckTexturePixels* out) {
    if (!out) return -1;
    *out = {};
    if (!pack) return -1;
    Worker& w = pack->worker;
    try {
        std::lock_guard<std::mutex> lock(w.mutex);
        auto found = w.decodes.find(key);
        if (found == w.decodes.end()) return 0;
        if (found->second.state == 3) return -1;
        if (found->second.state != 2) return 0;
        // The lease owns a heap-allocated shared pointer, so the pixels stay valid through
        // eviction until duck_texture_pixels_release deletes it.
        auto* holder = new std::shared_ptr<const Image>(found->second.image);
        found->second.stamp = ++w.lru_clock;
        const Image& image = **holder;
        out->pixels = image.pixels.data();
        out->width = image.width;
        out->height = image.height;
        // The stride is in bytes, four per pixel: a width of 256 gives 1024.
        out->stride = image.width * 4;
        out->holder = holder;
        return 1;
    } catch (...) {
        *out = {};
        return -1;
    }
}

// Clearing the lease makes a second release harmless, since deleting a null holder does nothing.
extern "C" void duck_texture_pixels_release(DuckTexturePixels* lease) {
    if (!lease) return;
    delete static_cast<std::shared_ptr<const Image>*>(lease->holder);
    *lease = {};
}

extern "C" void duck_texture_pack_set_decode_budget(DuckTexturePack* pack, uint64_t bytes) {
    if (!pack) return;
    Worker& w = pack->worker;
    std::lock_guard<std::mutex> lock(w.mutex);
    // A lower budget takes effect at once for ready images, and a decode in flight is checked
    // against it when it finishes. Pinned images are not charged to this budget and stay.
    w.decode_budget = bytes;
    while (w.decoded_bytes > w.decode_budget && evict_oldest_ready(w)) {
    }
}

// Blocks until the pool is done. Returns 1 when every entry that is not duplicated is pinned, 0
// when some are not, and -1 on error. The budget covers images pinned by earlier calls too.
extern "C" int duck_texture_pack_preload(DuckTexturePack* pack, uint64_t budget_bytes, unsigned threads,
                                         DuckTexturePreloadReport* report) {
    if (report) *report = {};
    if (!pack) return -1;
    Worker& w = pack->worker;
    try {
        uint64_t pinned_bytes = 0;
        uint32_t total = 0, already = 0;
        std::vector<uint64_t> keys;
        uint64_t decode_limit;
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            for (const auto& [key, d] : w.decodes)
                if (d.pinned && d.image) pinned_bytes += image_bytes(*d.image);
            for (size_t i = 0; i < pack->entries.size(); ++i) {
                if (pack->entries[i].duplicated) continue;
                ++total;
                auto found = w.decodes.find(i + 1);
                if (found != w.decodes.end() && found->second.pinned) ++already;
                else keys.push_back(i + 1);
            }
            // Besides refusing the call, this keeps the unsigned subtraction that sets `room` from
            // wrapping.
            if (budget_bytes < pinned_bytes) {
                if (report) *report = {total, already, 0, total - already, 0, pinned_bytes};
                return -1;
            }
            decode_limit = w.decode_budget;
        }

        // 0 failed, 1 decoded, 2 over the cap; each pool thread touches only its own slots.
        std::vector<uint8_t> status(keys.size(), 0);
        std::vector<std::shared_ptr<Image>> images(keys.size());
        std::vector<std::string> reasons(keys.size());  // of the failed ones
        std::atomic<uint64_t> room{budget_bytes - pinned_bytes};
        const uint64_t errors = psx_texpreload::run(keys.size(), threads, [&](size_t i) {
            std::vector<uint8_t> data;
            std::string& reason = reasons[i];
            if (!read_replacement_file(pack->entries[keys[i] - 1].path, data, &reason)) return;
            TextureImageProbe probe;
            if (!texture_image_probe(data.data(), data.size(), decode_limit, probe, reason)) return;
            const uint64_t bytes = 4ull * probe.width * probe.height;
            uint64_t left = room.load();
            // Bytes are reserved before decoding so that parallel threads cannot overshoot
            // together: with 10 MB left and two images of 6 MB, one wins and the other then sees 4
            // MB and gets status 2. A failed exchange reloads `left`.
            do {
                if (bytes > left) {
                    status[i] = 2;
                    return;
                }
            } while (!room.compare_exchange_weak(left, left - bytes));
            try {
                DecodedTextureImage decoded;
                if (texture_image_decode(data.data(), data.size(), bytes, decoded, reason) &&
                    decoded.pixels.size() == bytes) {
                    auto image = std::make_shared<Image>();
                    image->pixels = std::move(decoded.pixels);
                    image->width = decoded.width;
                    image->height = decoded.height;
                    images[i] = std::move(image);
                    status[i] = 1;
                    return;
                }
            } catch (...) {
                // The reservation is returned before rethrowing, and run() then counts the item as
                // an error.
                room.fetch_add(bytes);
                throw;
            }
            room.fetch_add(bytes);
        });

        // The first few failures by name, so a broken file can be found.
        size_t named = 0;
        for (size_t i = 0; i < keys.size() && named < k_named_preload_failures; ++i) {
            if (status[i] != 0 || reasons[i].empty()) continue;
            const std::string& path = pack->entries[keys[i] - 1].path;
            // Notes are appended only after the pool has been joined, so just the calling thread
            // touches them. A path without a slash is shown whole, as npos + 1 wraps to 0.
            append_note(*pack, "cannot preload " + path.substr(path.rfind('/') + 1) + ": " + reasons[i]);
            ++named;
        }
        uint32_t newly = 0, over_cap = 0;
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            for (size_t i = 0; i < keys.size(); ++i) {
                if (status[i] == 2) ++over_cap;
                if (status[i] != 1) continue;
                auto found = w.decodes.find(keys[i]);
                // The map may have changed while the mutex was free. Entries in state 0 or 1
                // belong to the worker, which will store and charge its own image, so the
                // preloaded copy is dropped.
                if (found != w.decodes.end() &&
                    (found->second.pinned || found->second.state == 0 || found->second.state == 1))
                    continue;
                Decode& d = found != w.decodes.end() ? found->second : w.decodes[keys[i]];
                // The image moves from the evictable budget to the pinned one, so its old charge
                // must go; otherwise decoded_bytes would never come back down.
                if (found != w.decodes.end() && d.state == 2 && d.image) w.decoded_bytes -= image_bytes(*d.image);
                d.path = pack->entries[keys[i] - 1].path;
                d.image = std::move(images[i]);
                d.state = 2;
                d.pinned = 1;
                d.stamp = ++w.lru_clock;
                ++w.pinned;
                ++w.images_decoded;
                pinned_bytes += image_bytes(*d.image);
                ++newly;
            }
        }
        const uint32_t loaded = already + newly;
        // The fourth value is the remainder, so it holds failures of every kind, including bodies
        // that threw.
        if (report) *report = {total, loaded, over_cap, total - over_cap - loaded, uint32_t(errors), pinned_bytes};
        return loaded == total ? 1 : 0;
    } catch (...) {
        return -1;
    }
}
