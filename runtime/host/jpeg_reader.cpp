#include "runtime/host/jpeg_reader.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// A progressive file needs about ten scans; thousands only cost time.
constexpr int k_max_scans = 500;
// Each warning is a damaged stretch the decoder stepped over.
constexpr long k_max_warnings = 1000;
// Coefficient buffers of a progressive 8,192 x 2,048 image, with room.
constexpr long k_max_memory = 512l << 20;

struct Failure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void stop(j_common_ptr c, const char* why) {
    auto* f = reinterpret_cast<Failure*>(c->err);
    std::snprintf(f->message, sizeof f->message, "%s", why);
    std::longjmp(f->jump, 1);
}

[[noreturn]] void on_error(j_common_ptr c) {
    auto* f = reinterpret_cast<Failure*>(c->err);
    c->err->format_message(c, f->message);
    std::longjmp(f->jump, 1);
}

// A code no Huffman table holds means the data is not what the header says;
// other warnings (junk before a marker, data that ends early) are stepped over.
void on_message(j_common_ptr c, int level) {
    if (level >= 0) return;
    if (c->err->msg_code == JWRN_HUFF_BAD_CODE) on_error(c);
    if (++c->err->num_warnings > k_max_warnings) stop(c, "too many damaged stretches");
}

void on_progress(j_common_ptr c) {
    if (!c->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > k_max_scans) stop(c, "more than 500 scans");
}

size_t fill_bytes(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at + 1 < size && data[at] == 0xFF && data[at + 1] == 0xFF) ++at;
    return at;
}

// Adobe CMYK is stored inverted, so each channel times K is the colour.
void cmyk_to_rgba(uint8_t* row, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* p = row + i * 4;
        const unsigned k = p[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned t = p[c] * k + 128;
            p[c] = uint8_t((t + (t >> 8)) >> 8);
        }
        p[3] = 255;
    }
}

// Header only when `out` is null. setjmp's frame holds no object with a
// destructor, so the jump out of libjpeg leaks nothing.
bool run(const uint8_t* data, size_t size, int* width, int* height, uint8_t* out, std::string* error) {
    if (!jpeg_reader_is_jpeg(data, size)) {
        if (error) *error = "not a JPEG file";
        return false;
    }
    jpeg_decompress_struct d;
    Failure f;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = on_progress;
    d.err = jpeg_std_error(&f.mgr);
    f.mgr.error_exit = on_error;
    f.mgr.emit_message = on_message;
    f.message[0] = 0;
    if (setjmp(f.jump)) {
        jpeg_destroy_decompress(&d);
        if (error) *error = f.message;
        return false;
    }
    jpeg_create_decompress(&d);
    d.progress = &progress;
    d.mem->max_memory_to_use = k_max_memory;
    const size_t skip = fill_bytes(data, size);
    jpeg_mem_src(&d, data + skip, static_cast<unsigned long>(size - skip));
    jpeg_read_header(&d, TRUE);
    if (!out) {
        *width = int(d.image_width);
        *height = int(d.image_height);
        jpeg_destroy_decompress(&d);
        return true;
    }
    if (int(d.image_width) != *width || int(d.image_height) != *height)
        stop(reinterpret_cast<j_common_ptr>(&d), "image size changed");
    const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
    d.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    if (d.output_width != d.image_width || d.output_height != d.image_height || d.output_components != 4)
        stop(reinterpret_cast<j_common_ptr>(&d), "unexpected output layout");
    const size_t stride = size_t(d.output_width) * 4;
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out + size_t(d.output_scanline) * stride;
        if (jpeg_read_scanlines(&d, &row, 1) != 1) stop(reinterpret_cast<j_common_ptr>(&d), "scanline not read");
        if (cmyk) cmyk_to_rgba(row, d.output_width);
    }
    // The rest of the file is not needed, and reading on could only fail.
    jpeg_destroy_decompress(&d);
    return true;
}

}  // namespace

bool jpeg_reader_is_jpeg(const uint8_t* data, size_t size) {
    if (!data) return false;
    const size_t at = fill_bytes(data, size);
    return at + 1 < size && data[at] == 0xFF && data[at + 1] == 0xD8;
}

bool jpeg_reader_info(const uint8_t* data, size_t size, int* width, int* height, std::string* error) {
    int w = 0, h = 0;
    if (!run(data, size, &w, &h, nullptr, error)) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

bool jpeg_reader_decode_rgba(const uint8_t* data, size_t size, int width, int height, uint8_t* out,
                             std::string* error) {
    if (!out || width < 1 || height < 1) {
        if (error) *error = "no room for the image";
        return false;
    }
    return run(data, size, &width, &height, out, error);
}

uint8_t* jpeg_reader_load_rgba(const uint8_t* data, size_t size, int max_side, uint64_t max_pixels, int* width,
                               int* height, std::string* error) {
    int w = 0, h = 0;
    if (!jpeg_reader_info(data, size, &w, &h, error)) return nullptr;
    if (w < 1 || h < 1 || w > max_side || h > max_side || uint64_t(w) * uint64_t(h) > max_pixels) {
        if (error) *error = "JPEG image is larger than allowed";
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h) * 4));
    if (!pixels) {
        if (error) *error = "out of memory for the JPEG image";
        return nullptr;
    }
    if (!jpeg_reader_decode_rgba(data, size, w, h, pixels, error)) {
        std::free(pixels);
        return nullptr;
    }
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}
