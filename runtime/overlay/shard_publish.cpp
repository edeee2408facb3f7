// Shards published by the background compiler: checked and loaded on its
// prepare thread, committed into the loader on the emulation thread. The file
// is opened once and loaded through its descriptor, so a file swapped in
// after the check is never the one loaded.
//
// Two things are shared with the prepare thread beyond the active flag: the
// canonical cache root (computed at start-up; when the folder did not exist
// yet, computed again under a lock on first use) and the prepare thread's
// message, kept in a text of its own and handed to the loader's last message
// at the next commit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/host/host_library.h"
#include "runtime/host/host_profile.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/shard_loader.h"
#include "runtime/state/netplay.h"

namespace {

constexpr size_t kFinalPathMax = 1024;

struct CanonRoot {
    std::mutex lock;
    std::atomic<int> ok{0};
    char raw[kCacheRootMax + 1] = {};
    char canon[kCachePathMax] = {};  // written once, before ok becomes 1
};
CanonRoot s_root;

struct PrepareText {
    std::mutex lock;
    char text[256] = {};
    bool fresh = false;
};
PrepareText s_prepare_msg;

// Descriptors of published modules that stay loaded. A module loaded through
// "/proc/self/fd/N" is known to the dynamic loader by that name, so N must not
// name another file while the module lives.
int s_kept_fds[kDllCap];
int s_kept_fd_count = 0;

enum MsgSink { SINK_LOADER, SINK_PREPARE };

void sink_msg(MsgSink sink, const char* format, const char* arg) {
    if (sink == SINK_LOADER) {
        overlay_loader_msg(format, arg);
        return;
    }
    std::lock_guard<std::mutex> guard(s_prepare_msg.lock);
    std::snprintf(s_prepare_msg.text, sizeof s_prepare_msg.text, format, arg);
    s_prepare_msg.fresh = true;
}

bool root_canonical(MsgSink sink) {
    if (s_root.ok.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> guard(s_root.lock);
    if (!s_root.ok.load(std::memory_order_relaxed)) {
        if (s_root.raw[0] && overlay_path_canonicalize(s_root.raw, s_root.canon, sizeof s_root.canon))
            s_root.ok.store(1, std::memory_order_release);
    }
    if (s_root.ok.load(std::memory_order_relaxed)) return true;
    char raw[kCacheRootMax + 1];
    std::memcpy(raw, s_root.raw, sizeof raw);
    sink_msg(sink, "publication rejected: cache root %s does not canonicalize", raw);
    return false;
}

// A canonical path lies under the canonical root when the root, without its
// trailing separators, is followed by a separator. Both come from the file
// system as they are, so they compare byte for byte: this file system tells
// case apart, and a folder differing only in case is another folder.
bool under_root(const char* canonical) {
    size_t n = std::strlen(s_root.canon);
    while (n > 0 && s_root.canon[n - 1] == '/') --n;
    return std::strncmp(canonical, s_root.canon, n) == 0 && canonical[n] == '/';
}

bool has_shard_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return psx_overlay_cache_name_parse(slash ? slash + 1 : path, nullptr, nullptr) != 0;
}

bool path_valid(const char* path, char* canonical, MsgSink sink) {
    if (!overlay_loader_active() || !path || !path[0] || !canonical) return false;
    if (!root_canonical(sink)) return false;
    if (!overlay_path_canonicalize(path, canonical, kCachePathMax)) return false;
    return under_root(canonical) && has_shard_name(canonical);
}

void fd_path(int fd, char* out, size_t size) { std::snprintf(out, size, "/proc/self/fd/%d", fd); }

void hand_on_prepare_msg() {
    std::lock_guard<std::mutex> guard(s_prepare_msg.lock);
    if (!s_prepare_msg.fresh) return;
    overlay_loader_msg("%s", s_prepare_msg.text);
    s_prepare_msg.fresh = false;
}

void free_shard(PublishedShard* shard, bool keep_fd) {
    host_library_close(shard->module);
    if (shard->fd >= 0) {
        if (keep_fd && s_kept_fd_count < kDllCap) s_kept_fds[s_kept_fd_count++] = shard->fd;
        else close(shard->fd);
    }
    std::free(shard);
}

}  // namespace

extern "C" int overlay_path_canonicalize_handle(int fd, char* out, size_t size) {
    if (fd < 0 || !out || !size) return 0;
    char link[64];
    fd_path(fd, link, sizeof link);
    char resolved[PATH_MAX];
    if (!realpath(link, resolved)) return 0;
    const size_t n = std::strlen(resolved);
    if (n > kFinalPathMax || n >= size) return 0;
    std::memcpy(out, resolved, n + 1);
    return 1;
}

extern "C" int overlay_path_canonicalize(const char* path, char* out, size_t size) {
    if (!path || !path[0]) return 0;
    const int fd = open(path, O_PATH | O_CLOEXEC);  // folders too
    if (fd < 0) return 0;
    const int ok = overlay_path_canonicalize_handle(fd, out, size);
    close(fd);
    return ok;
}

extern "C" int published_path_valid(const char* path, char* canonical) {
    return path_valid(path, canonical, SINK_LOADER) ? 1 : 0;
}

extern "C" PublishedShard* overlay_loader_prepare_published(const char* path) {
    char canonical[kCachePathMax];
    if (!path_valid(path, canonical, SINK_PREPARE)) return nullptr;
    auto* shard = static_cast<PublishedShard*>(std::calloc(1, sizeof(PublishedShard)));
    if (!shard) return nullptr;
    // Without blocking: a pipe under a shard name must not stall the compiler.
    shard->fd = open(canonical, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    // Checked again through the open file: the name may have moved meanwhile.
    if (shard->fd < 0 || fstat(shard->fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !overlay_path_canonicalize_handle(shard->fd, shard->path, sizeof shard->path) || !under_root(shard->path) ||
        !has_shard_name(shard->path)) {
        free_shard(shard, false);
        return nullptr;
    }
    char image[64];
    fd_path(shard->fd, image, sizeof image);
    shard->module = host_library_open(image, nullptr, 0);
    if (!shard->module) {
        free_shard(shard, false);
        return nullptr;
    }
    return shard;
}

extern "C" int overlay_loader_commit_published(PublishedShard* shard) {
    const uint64_t span = host_span_begin();
    hand_on_prepare_msg();
    if (!shard) return 0;
    int result = 0;
    char canonical[kCachePathMax];
    if (!overlay_loader_load_frozen() && !psx_netplay_is_resimulating() &&
        published_path_valid(shard->path, canonical) && !overlay_loader_path_loaded(canonical)) {
        char image[64];
        fd_path(shard->fd, image, sizeof image);
        result = overlay_loader_load_image(canonical, shard->module, image);
        shard->module = nullptr;  // the loader owns it now
    }
    free_shard(shard, result > 0);
    host_span_end(HOST_SPAN_PUBLISH_COMMIT, span, uint32_t(result));
    return result;
}

extern "C" void overlay_loader_discard_prepared(PublishedShard* shard) {
    if (shard) free_shard(shard, false);
}

void overlay_publish_init_root(const char* cache_root) {
    std::lock_guard<std::mutex> guard(s_root.lock);
    s_root.ok.store(0, std::memory_order_relaxed);
    std::snprintf(s_root.raw, sizeof s_root.raw, "%s", cache_root ? cache_root : "");
    s_root.canon[0] = 0;
    if (s_root.raw[0] && overlay_path_canonicalize(s_root.raw, s_root.canon, sizeof s_root.canon))
        s_root.ok.store(1, std::memory_order_release);
}

void overlay_publish_reset(void) {
    for (int i = 0; i < s_kept_fd_count; ++i) close(s_kept_fds[i]);
    s_kept_fd_count = 0;
    {
        std::lock_guard<std::mutex> guard(s_root.lock);
        s_root.ok.store(0);
        s_root.raw[0] = s_root.canon[0] = 0;
    }
    std::lock_guard<std::mutex> guard(s_prepare_msg.lock);
    s_prepare_msg.text[0] = 0;
    s_prepare_msg.fresh = false;
}
