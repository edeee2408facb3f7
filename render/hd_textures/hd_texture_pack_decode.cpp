// The pack's decode cache: one below-normal-priority worker decodes requested
// images within a byte budget, evicting the least recently used; a preload
// pool pins images ahead of play within a budget of its own.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "render/hd_textures/hd_texture_pack_internal.h"
#include "runtime/host/text_util.h"
#include "runtime/host/texture_image.h"

namespace hd_pack {

namespace {

// Both counters are shared by the whole process and never reset here, so a test compares values
// taken before and after, not absolute numbers.
std::atomic<uint64_t> s_decoder_calls{0};
std::atomic<uint64_t> s_preload_threads{0};

constexpr uint64_t k_max_file_bytes = 64ull << 20;

bool refuse(std::string* reason, const char* why) {
    if (reason) *reason = why;
    return false;
}

// The whole file, when it holds 1 byte to 64 MiB.
bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string* reason = nullptr) {
    // Contents are returned only when at least one byte was read. Without a reason pointer a
    // failure returns at once, with no further file system calls.
    if (Kelvane::read_file(path, out, nullptr, k_max_file_bytes))
        return !out.empty() || refuse(reason, "texture image is empty");
    if (!reason) return false;
    // Only a failure pays for asking why.
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > k_max_file_bytes) return refuse(reason, "texture image exceeds 64 MiB encoded limit");
    return refuse(reason, ec ? "cannot open the file" : "cannot read the file");
}

// Decodes what was already sized from its header; null on failure, with the
// reason in *reason when it is given.
std::shared_ptr<DecodedImage> decode_rgba(const std::vector<uint8_t>& file, int width, int height,
                                          std::string* reason = nullptr) {
    int w = 0, h = 0;
    s_decoder_calls.fetch_add(1, std::memory_order_relaxed);
    uint8_t* pixels = texture_stb::load_rgba(file.data(), file.size(), &w, &h, reason);
    if (!pixels) return nullptr;
    std::shared_ptr<DecodedImage> image;
    // The budget was checked against the header's size, so a decode that yields another size is
    // refused, not stored under the wrong byte count.
    if (w == width && h == height && w > 0 && h > 0) {
        try {
            image = std::make_shared<DecodedImage>();
            image->pixels.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
            image->width = w;
            image->height = h;
        } catch (...) {
            // The raw pixel buffer has no owner object, so it must be freed here before an
            // allocation failure travels on.
            texture_stb::free(pixels);
            throw;
        }
    }
    texture_stb::free(pixels);
    if (!image) refuse(reason, "texture dimensions changed during decode");
    return image;
}

// Drops ready, unpinned items, oldest last_use first, until needed more bytes fit. With a budget
// of 100, 90 used and 30 needed, items go until used_bytes is 70 or less. The caller must hold the
// cache mutex. An evicted key leaves the map entirely, so a later request queues it afresh.
void evict_decode_cache(DecodeCache& c, uint64_t needed) {
    while (c.budget < needed + c.used_bytes) {
        auto victim = c.items.end();
        for (auto it = c.items.begin(); it != c.items.end(); ++it) {
            if (it->second.state != DECODE_READY || it->second.pinned) continue;
            if (victim == c.items.end() || it->second.last_use < victim->second.last_use) victim = it;
        }
        // Nothing evictable is left, so this can return without having made the room; the worker
        // checks the sum again before it stores.
        if (victim == c.items.end()) return;
        c.used_bytes -= victim->second.bytes;
        c.items.erase(victim);  // leases keep their own share of the pixels
    }
}

// One on-demand decode. The header's size is compared with the budget before
// decoding, so a small file declaring a huge image fails without allocating it.
std::shared_ptr<DecodedImage> decode_for_cache(const std::string& path, uint64_t budget) {
    std::vector<uint8_t> file;
    if (!read_file(path, file)) return nullptr;
    int width = 0, height = 0;
    if (!texture_stb::info(file.data(), file.size(), &width, &height) || width <= 0 || height <= 0) return nullptr;
    // The product is taken in 64 bits so large dimensions cannot wrap. A 4096 x 4096 image needs
    // 67108864 bytes, exactly the default budget, and still passes because the test is strict.
    if (uint64_t(width) * uint64_t(height) * 4 > budget) return nullptr;
    return decode_rgba(file, width, height);
}

// On Linux a thread id given to setpriority changes that thread alone, so the rest of the process
// keeps its priority.
void lower_own_priority() {
    // Best effort: a refusal leaves the thread at normal priority.
    const int rc = setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 5);
    (void)rc;
}

// Takes keys in request order and moves each item from queued to decoding, then to ready or
// failed. The mutex is held except during the file read and decode, so requests and acquires do
// not wait for an image. Stop is tested before the queue, so requests still queued at shutdown are
// dropped.
void decode_worker(DecodeCache* cache) {
    lower_own_priority();
    DecodeCache& c = *cache;
    std::unique_lock<std::mutex> lock(c.mutex);
    for (;;) {
        c.cv.wait(lock, [&] { return c.stop || (!c.queue.empty() && !c.held_for_test); });
        if (c.stop) return;
        const uint64_t key = c.queue.front();
        c.queue.pop_front();
        auto item = c.items.find(key);
        if (item == c.items.end()) continue;
        item->second.state = DECODE_DECODING;
        // Path and budget are copied while locked, because the map and the budget may change once
        // the mutex is released.
        const std::string path = item->second.path;
        const uint64_t budget = c.budget;
        lock.unlock();
        std::shared_ptr<DecodedImage> image;
        try {
            image = decode_for_cache(path, budget);
        } catch (...) {
            // An exception leaving a thread function would end the process, so it becomes an
            // ordinary failed decode.
            image = nullptr;
        }
        lock.lock();
        // Other calls may have added items while the mutex was free, and a rehash invalidates
        // iterators, so the item is looked up again.
        item = c.items.find(key);
        if (item == c.items.end()) continue;
        const uint64_t bytes = image ? image->pixels.size() : 0;
        // The budget may have been lowered during the decode, so the finished image is measured
        // against the current value, not the copy taken earlier.
        if (image && bytes <= c.budget) {
            evict_decode_cache(c, bytes);
            if (c.used_bytes + bytes <= c.budget) {
                item->second.image = std::move(image);
                item->second.bytes = bytes;
                item->second.last_use = ++c.use_counter;
                item->second.state = DECODE_READY;
                c.used_bytes += bytes;
                continue;
            }
        }
        // A failed item stays in the map, so later requests get -1 without reading the file again.
        // A preload can still replace it with a ready one.
        item->second.state = DECODE_FAILED;
    }
}

// A key claimed by several files counts as absent, since nothing tells which image is meant.
const EntryRecord* usable_entry(const HdTexturePack& pack, uint64_t key) {
    const auto it = pack.entries.find(key);
    return it == pack.entries.end() || it->second.duplicate ? nullptr : &it->second;
}

}  // namespace

}  // namespace hd_pack

// Preload pool: participants take work indexes from one counter; the Joiner
// joins every started thread however the call leaves.
namespace psx_texpreload {

// One image to preload. A participant that takes its index is the only one to write it, and the
// results are read after the threads are joined, so it needs no lock. An outcome still at TRIED
// afterwards means the image failed.
struct Work {
    uint64_t key;
    std::string path;
    enum Outcome { UNTRIED, TRIED, LOADED, OVER_CAP } outcome = UNTRIED;
    std::shared_ptr<hd_pack::DecodedImage> image;
    std::string reason;  // why a tried image failed, when it is known
};

// Destroying a joinable std::thread ends the process. The Joiner is declared after the vector it
// refers to, so it is destroyed first and joins while the threads still exist.
struct Joiner {
    std::vector<std::thread>& threads;
    ~Joiner() {
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
    }
};

struct Shared {
    std::vector<Work>& work;
    // The limit for a single image; allowance is the limit for all images of this call together,
    // counted in reserved.
    uint64_t decode_budget;
    uint64_t allowance;
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> reserved{0};
    std::atomic<int32_t> errors{0};
};

// Reads, sizes, reserves and then decodes one image. The outcome is set to TRIED first, so each
// early return or exception leaves it marked as a failure without further work.
void handle(Shared& s, Work& w) {
    w.outcome = Work::TRIED;
    std::vector<uint8_t> file;
    if (!hd_pack::read_file(w.path, file, &w.reason)) return;
    int width = 0, height = 0;
    if (!texture_stb::info(file.data(), file.size(), &width, &height, &w.reason)) return;
    if (width <= 0 || height <= 0) {
        w.reason = "texture image dimensions exceed 8192 pixels per side";
        return;
    }
    const uint64_t need = uint64_t(width) * uint64_t(height) * 4;
    if (need > s.decode_budget) {
        w.reason = "texture image exceeds decoded RGBA budget (maximum 64 MiB)";
        return;
    }
    // Bytes are reserved before decoding so that participants working at once cannot exceed the
    // allowance together. A failed exchange reloads seen and the limit is tested again. With 10
    // MiB allowed, two 1024 x 1024 images take 4 MiB each and a third is over the cap, since 12
    // exceeds 10; a smaller one may still fit later.
    uint64_t seen = s.reserved.load();
    do {
        if (seen + need > s.allowance) {
            w.outcome = Work::OVER_CAP;
            return;
        }
    } while (!s.reserved.compare_exchange_weak(seen, seen + need));
    try {
        w.image = hd_pack::decode_rgba(file, width, height, &w.reason);
    } catch (...) {
        // The reservation is returned on both failure paths, otherwise a broken image would keep
        // using up the allowance.
        s.reserved.fetch_sub(need);
        throw;
    }
    if (!w.image) {
        s.reserved.fetch_sub(need);
        return;
    }
    w.outcome = Work::LOADED;
}

void participate(Shared& s) {
    for (;;) {
        // The shared counter hands each index to one participant. Indexes past the end mean the
        // work is used up.
        const size_t i = s.next.fetch_add(1);
        if (i >= s.work.size()) return;
        try {
            handle(s, s.work[i]);
        } catch (...) {
            // An exception costs one image; the participant goes on with the next index.
            s.errors.fetch_add(1);
        }
    }
}

void run(Shared& s, uint32_t workers) {
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. The
    // calling thread is one of the participants: 4 workers on 8 hardware threads with 3 images
    // give 3 participants and 2 new threads.
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const size_t participants = std::min({size_t(std::max(1u, workers)), hardware, s.work.size()});
    std::vector<std::thread> threads;
    Joiner joiner{threads};
    if (participants >= 2) {
        threads.reserve(participants - 1);
        for (size_t i = 0; i + 1 < participants; ++i) {
            // If a thread cannot be started, those already running finish the remaining work and
            // are joined before the exception reaches the caller.
            threads.emplace_back(participate, std::ref(s));
            hd_pack::s_preload_threads.fetch_add(1);
        }
    }
    participate(s);
}

}  // namespace psx_texpreload

using namespace hd_pack;

namespace {

// The first few failures by file name, so a broken file can be found.
void note_failures(HdTexturePack& pack, const std::vector<psx_texpreload::Work>& work) {
    std::vector<const psx_texpreload::Work*> failed;
    // Images over the cap are left out, as they are not broken. One that failed by exception may
    // have no reason and is then skipped too.
    for (const psx_texpreload::Work& w : work)
        if (w.outcome == psx_texpreload::Work::TRIED && !w.reason.empty()) failed.push_back(&w);
    const size_t named = std::min(failed.size(), k_named_preload_failures);
    // The work list follows hash map order, so sorting by path makes the named files predictable.
    // Only the few that will be named need sorting.
    std::partial_sort(failed.begin(), failed.begin() + std::ptrdiff_t(named), failed.end(),
                      [](const psx_texpreload::Work* a, const psx_texpreload::Work* b) { return a->path < b->path; });
    for (size_t i = 0; i < named && pack.notes.size() < k_max_notes; ++i) {
        const std::string& path = failed[i]->path;
        if (!pack.notes.empty()) pack.notes += "; ";
        pack.notes += "cannot preload " + path.substr(path.rfind('/') + 1) + ": " + failed[i]->reason;
    }
}

}  // namespace

HdTexturePack::~HdTexturePack() {
    {
        // Stop is set under the mutex so that it cannot fall between the worker's test and its
        // wait, where the wake-up would be lost. The join must come before the cache members are
        // destroyed, because the worker uses them.
        std::lock_guard<std::mutex> lock(decode.mutex);
        decode.stop = true;
    }
    decode.cv.notify_all();
    if (decode.worker.joinable()) decode.worker.join();
}

// Returns 1 when the pixels are ready, 0 while they are pending and -1 when they cannot be had. It
// does not wait for a decode, so callers ask again until the answer is no longer 0.
extern "C" int hd_texture_pack_request_decode(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_key) {
    if (!pack) return -1;
    const uint64_t key = make_key(texture_hash, palette_key);
    const EntryRecord* entry = usable_entry(*pack, key);
    if (!entry) return -1;
    DecodeCache& c = pack->decode;
    std::lock_guard<std::mutex> lock(c.mutex);
    const auto found = c.items.find(key);
    if (found != c.items.end()) {
        switch (found->second.state) {
        case DECODE_READY:
            // Counting the request as a use makes the item less likely to be evicted before the
            // caller acquires it.
            found->second.last_use = ++c.use_counter;
            return 1;
        case DECODE_FAILED:
            return -1;
        default:
            return 0;
        }
    }
    // A zero budget turns off new decodes; items already in the map, pinned ones included, were
    // answered above.
    if (c.budget == 0) return -1;
    // With 32 keys waiting nothing is recorded for this one, so it is decoded only if the caller
    // asks again.
    if (c.queue.size() >= k_max_queued_decodes) return 0;
    try {
        DecodeItem item;
        item.path = entry->png_path;
        c.items.emplace(key, std::move(item));
        c.queue.push_back(key);
        // The worker starts with the first queued request. It blocks on the mutex held here, so it
        // sees the item and its queue entry together.
        if (!c.worker_started) {
            c.worker_started = true;
            c.worker = std::thread(decode_worker, &c);
        }
    } catch (...) {
        // No worker, no memory: the request stays unavailable, nothing left behind.
        if (!c.worker.joinable()) c.worker_started = false;
        c.items.erase(key);
        if (!c.queue.empty() && c.queue.back() == key) c.queue.pop_back();
        return -1;
    }
    c.cv.notify_one();
    return 0;
}

// Returns 1 with a lease, 0 when the image is not ready or was not requested, and -1 on failure.
// It does not queue a decode itself.
extern "C" int hd_texture_pack_acquire_decoded(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_key,
                                              HdTexturePixels* pixels) {
    if (pixels) *pixels = {};
    if (!pixels || !pack) return -1;
    DecodeCache& c = pack->decode;
    std::lock_guard<std::mutex> lock(c.mutex);
    const auto found = c.items.find(make_key(texture_hash, palette_key));
    if (found == c.items.end()) return 0;
    DecodeItem& item = found->second;
    if (item.state == DECODE_FAILED) return -1;
    if (item.state != DECODE_READY || !item.image) return 0;
    // The lease is a heap copy of the shared pointer, which can pass through the C interface. It
    // keeps the pixels alive through eviction and even past the pack's destruction, until it is
    // released.
    auto* lease = new (std::nothrow) std::shared_ptr<const DecodedImage>(item.image);
    if (!lease) return -1;
    item.last_use = ++c.use_counter;
    pixels->pixels = item.image->pixels.data();
    pixels->width = item.image->width;
    pixels->height = item.image->height;
    pixels->stride = uint32_t(item.image->width) * 4;
    pixels->lease = lease;
    return 1;
}

extern "C" void hd_texture_pixels_release(HdTexturePixels* pixels) {
    if (!pixels) return;
    // Deleting a null lease does nothing, and the struct is cleared afterwards, so releasing the
    // same struct twice is harmless. A copied struct shares the lease, so only one of the copies
    // may be released.
    delete static_cast<std::shared_ptr<const DecodedImage>*>(pixels->lease);
    *pixels = {};
}

extern "C" void hd_texture_pack_set_decode_budget(HdTexturePack* pack, uint64_t bytes) {
    if (!pack) return;
    std::lock_guard<std::mutex> lock(pack->decode.mutex);
    pack->decode.budget = bytes;
    // Lowering the budget takes effect at once. Pinned items stay, and leased pixels remain in
    // memory until released although they no longer count.
    evict_decode_cache(pack->decode, 0);
}

// Works in three steps: list the images under the mutex, decode them unlocked, then store the
// results under the mutex. Returns 1 when all usable images are pinned, 0 when some are not and -1
// when the call could not be carried out.
extern "C" int hd_texture_pack_preload(HdTexturePack* pack, uint64_t byte_budget, uint32_t workers,
                                       HdTexturePreloadStats* stats) {
    HdTexturePreloadStats s{};
    if (stats) *stats = {};
    if (!pack) return -1;
    DecodeCache& c = pack->decode;
    auto finish = [&](int result) {
        // Whatever was neither pinned nor over the cap counts as failed, also when the call ends
        // early.
        s.failed = s.images - s.over_cap - s.preloaded;
        if (stats) *stats = s;
        return result;
    };
    try {
        std::vector<psx_texpreload::Work> work;
        uint64_t decode_budget = 0, pinned_bytes = 0;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            decode_budget = c.budget;
            // Images pinned by earlier calls count toward this budget: with 40 MiB pinned and a
            // budget of 64 MiB, 24 MiB remain for new ones.
            for (const auto& [key, item] : c.items)
                if (item.pinned) pinned_bytes += item.bytes;
            for (const auto& [key, entry] : pack->entries) {
                if (entry.duplicate) continue;
                ++s.images;
                const auto item = c.items.find(key);
                if (item != c.items.end() && item->second.pinned) {
                    ++s.preloaded;
                    continue;
                }
                work.push_back({key, entry.png_path, psx_texpreload::Work::UNTRIED, nullptr, {}});
            }
            s.bytes = pinned_bytes;
            // This test also keeps the unsigned subtraction that yields the allowance from
            // wrapping.
            if (pinned_bytes > byte_budget) return finish(-1);
        }

        psx_texpreload::Shared shared{work, decode_budget, byte_budget - pinned_bytes};
        try {
            psx_texpreload::run(shared, workers);
        } catch (...) {
            s.worker_errors = shared.errors.load();
            return finish(-1);
        }
        s.worker_errors = shared.errors.load();
        note_failures(*pack, work);

        std::lock_guard<std::mutex> lock(c.mutex);
        for (psx_texpreload::Work& w : work) {
            if (w.outcome == psx_texpreload::Work::OVER_CAP) {
                ++s.over_cap;
                continue;
            }
            if (w.outcome != psx_texpreload::Work::LOADED) continue;
            auto found = c.items.find(w.key);
            if (found != c.items.end()) {
                const DecodeItem& old = found->second;
                // A queued or decoding item belongs to the worker, which will write it when done,
                // so the image loaded here is dropped. A later preload can pin it.
                if (old.pinned || old.state == DECODE_QUEUED || old.state == DECODE_DECODING) continue;
                // Pinned items are not part of used_bytes, so an item that becomes pinned must
                // take its bytes out of the sum.
                if (old.state == DECODE_READY) c.used_bytes -= old.bytes;
            } else {
                found = c.items.emplace(w.key, DecodeItem{}).first;
            }
            DecodeItem& item = found->second;
            item.state = DECODE_READY;
            item.path = w.path;
            item.bytes = w.image->pixels.size();
            item.image = std::move(w.image);
            item.last_use = ++c.use_counter;
            item.pinned = true;
            ++s.preloaded;
            s.bytes += item.bytes;
        }
        // A pack without usable images gives 1, since 0 equals 0.
        return finish(s.preloaded == s.images ? 1 : 0);
    } catch (...) {
        return finish(-1);
    }
}

extern "C" uint64_t hd_texture_pack_decoder_calls_for_test(void) { return s_decoder_calls.load(); }
extern "C" uint64_t hd_texture_pack_preload_threads_for_test(void) { return s_preload_threads.load(); }

extern "C" void hd_texture_pack_hold_decodes_for_test(HdTexturePack* pack, int hold) {
    if (!pack) return;
    {
        std::lock_guard<std::mutex> lock(pack->decode.mutex);
        pack->decode.held_for_test = hold != 0;
    }
    // The worker sleeps while held, so clearing the flag has to wake it. Holding does not
    // interrupt a decode in progress.
    pack->decode.cv.notify_all();
}
