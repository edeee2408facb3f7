// Image files for the launcher's icon and textures: JPEG decoded by
// libjpeg-turbo, the other formats by stb_image.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/platform/launcher_platform.h"
#include "runtime/host/file_open.h"
#include "runtime/host/jpeg_reader.h"
#include "runtime/host/texture_image.h"

#define STBI_NO_JPEG
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include "runtime/host/stb_image_private.h"

namespace {

// The whole file within the encoded limit, read without waiting on a FIFO.
bool read_image_file(const char* path, std::vector<uint8_t>& bytes) {
    const int fd = psx::open_input_fd(path);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && st.st_size > 0 && uint64_t(st.st_size) <= k_texture_image_max_encoded;
    if (ok) bytes.resize(size_t(st.st_size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    ::close(fd);
    return ok;
}

}  // namespace

extern "C" {

uint8_t* launcher_image_load_rgba(const char* path, int* w, int* h) {
    if (w) *w = 0;
    if (h) *h = 0;
    if (!path || !path[0]) return nullptr;
    std::vector<uint8_t> file;
    if (!read_image_file(path, file)) return nullptr;
    return launcher_image_decode_rgba(file.data(), file.size(), w, h);
}

uint8_t* launcher_image_decode_rgba(const uint8_t* data, size_t size, int* w, int* h) {
    if (w) *w = 0;
    if (h) *h = 0;
    if (!data || size == 0 || size > k_texture_image_max_encoded) return nullptr;
    if (jpeg_reader_is_jpeg(data, size)) {
        // malloc'd, as stb_image's blocks are, so launcher_image_free takes it.
        uint8_t* pixels =
            jpeg_reader_load_rgba(data, size, int(k_texture_image_max_side), k_texture_image_max_pixels, w, h);
        return pixels;
    }
    // The header's size is checked against the decode limits before stb_image
    // sizes its buffers from it.
    int iw = 0, ih = 0, channels = 0;
    if (!texture_stb::payload_within_header(data, size) ||
        !stbi_info_from_memory(data, int(size), &iw, &ih, &channels) || iw < 1 || ih < 1 ||
        uint32_t(iw) > k_texture_image_max_side || uint32_t(ih) > k_texture_image_max_side ||
        uint64_t(iw) * uint64_t(ih) > k_texture_image_max_pixels)
        return nullptr;
    const int want_w = iw, want_h = ih;
    // stbi_load reduces 16-bit images to 8 bits per channel.
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &iw, &ih, &channels, 4);
    if (!pixels) return nullptr;
    if (iw != want_w || ih != want_h) {
        stbi_image_free(pixels);
        return nullptr;
    }
    if (w) *w = iw;
    if (h) *h = ih;
    return pixels;
}

void launcher_image_free(uint8_t* pixels) {
    if (pixels) stbi_image_free(pixels);
}

LauncherTexture* launcher_texture_load_colorkey(LauncherTexture* t, const char* path, int tolerance) {
    return launcher_texture_load_impl(t, path, tolerance < 0 ? 0 : tolerance);
}

}  // extern "C"
