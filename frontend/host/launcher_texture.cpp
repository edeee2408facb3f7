// Image files into GL textures for the launcher windows: JPEG, PNG and TGA,
// probed for their size before anything is decoded, so a huge or hostile file
// is refused before it costs memory. Also the flag that decides whether
// closing the launcher platform shuts SDL down.
#include "frontend/host/launcher_texture.h"

#include <GL/glcorearb.h>
#include <SDL.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/platform/launcher_platform.h"
#include "runtime/host/file_open.h"
#include "runtime/host/jpeg_reader.h"
#include "runtime/host/texture_image.h"

#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#include "runtime/host/stb_image_private.h"

namespace {

constexpr int k_path_units = 1024;  // UTF-16 code units, terminator included
constexpr int64_t k_max_pixels = 16777216;  // 64 MiB of RGBA, the decode limit

int s_quit_sdl = 1;

template <typename Fn>
Fn gl_proc(const char* name) {
    return reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
}

// UTF-16 code units of a UTF-8 text without its terminator; -1 when the text
// is not valid UTF-8 (overlong forms, surrogates and values past U+10FFFF too).
int utf16_units(const char* s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    int units = 0;
    while (*p) {
        const unsigned c = *p;
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return -1;
        }
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return -1;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static const uint32_t k_min[] = {0, 0x80, 0x800, 0x10000};
        if (cp < k_min[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
        units += cp >= 0x10000 ? 2 : 1;
        p += 1 + extra;
        if (units >= k_path_units) return units;  // already too long
    }
    return units;
}

// The whole file and its size from its header alone, as JPEG (libjpeg-turbo),
// then PNG or TGA (stb_image); false when either fails. The decode takes the
// same bytes, so what was probed is what is decoded.
bool probe(const char* path, std::vector<uint8_t>& file, int* w, int* h) {
    const int units = utf16_units(path);
    if (units < 0 || units + 1 > k_path_units) {
        stbi__err("can't fopen", "Unable to open file");
        return false;
    }
    FILE* f = psx::open_input_file(path);
    if (!f) {
        stbi__err("can't fopen", "Unable to open file");
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fileno(f), &st) == 0 && st.st_size >= 1 && uint64_t(st.st_size) <= k_texture_image_max_encoded;
    if (ok) {
        file.resize(size_t(st.st_size));
        ok = std::fread(file.data(), 1, file.size(), f) == file.size();
    }
    std::fclose(f);
    if (!ok || !texture_stb::payload_within_header(file.data(), file.size())) {
        stbi__err("bad data", "Image data past its header's limits");
        return false;
    }
    if (jpeg_reader_is_jpeg(file.data(), file.size())) {
        if (jpeg_reader_info(file.data(), file.size(), w, h)) return true;
        stbi__err("bad jpeg", "Corrupt JPEG");
        return false;
    }
    int comp = 0;
    return stbi_info_from_memory(file.data(), int(file.size()), w, h, &comp) != 0;
}

// JPEG from malloc, which stb_image's free() takes, else stb_image's own decode.
// The probe has checked the size already.
stbi_uc* decode(const std::vector<uint8_t>& file, int* dw, int* dh) {
    if (!jpeg_reader_is_jpeg(file.data(), file.size())) {
        int channels = 0;
        return stbi_load_from_memory(file.data(), int(file.size()), dw, dh, &channels, 4);
    }
    stbi_uc* pixels = jpeg_reader_load_rgba(file.data(), file.size(), INT32_MAX, UINT64_MAX, dw, dh);
    if (!pixels) stbi__err("bad jpeg", "Corrupt JPEG");
    return pixels;
}

}  // namespace

extern "C" {

LauncherTexture* launcher_texture_load_impl(LauncherTexture* t, const char* path, int tolerance) {
    if (!t) return t;
    *t = {};
    if (!path) {
        stbi__err("can't fopen", "Unable to open file");
        return t;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> file;
    if (!probe(path, file, &w, &h)) return t;
    if (w < 1 || h < 1 || int64_t(w) * int64_t(h) > k_max_pixels) return t;
    // Without a current context there is nowhere to put a texture.
    const auto get_integer = gl_proc<PFNGLGETINTEGERVPROC>("glGetIntegerv");
    if (!SDL_GL_GetCurrentContext() || !get_integer) return t;
    GLint max_size = 0;
    get_integer(GL_MAX_TEXTURE_SIZE, &max_size);
    if (w > max_size || h > max_size) return t;

    int dw = 0, dh = 0;
    stbi_uc* pixels = decode(file, &dw, &dh);
    if (!pixels) return t;
    // The file may have changed since the probe.
    if (dw != w || dh != h) {
        stbi_image_free(pixels);
        stbi__err("bad size", "Image changed while loading");
        return t;
    }
    if (tolerance >= 0) {
        const int kr = pixels[0], kg = pixels[1], kb = pixels[2];
        const size_t count = size_t(w) * size_t(h);
        for (size_t i = 0; i < count; ++i) {
            uint8_t* px = pixels + i * 4;
            const int dr = px[0] - kr, dg = px[1] - kg, db = px[2] - kb;
            if ((dr < 0 ? -dr : dr) <= tolerance && (dg < 0 ? -dg : dg) <= tolerance &&
                (db < 0 ? -db : db) <= tolerance)
                px[3] = 0;
        }
    }
    *t = launcher_texture_from_rgba(pixels, w, h);
    stbi_image_free(pixels);
    return t;
}

LauncherTexture launcher_texture_from_rgba(const uint8_t* pixels, int w, int h) {
    const auto gen = gl_proc<PFNGLGENTEXTURESPROC>("glGenTextures");
    const auto bind = gl_proc<PFNGLBINDTEXTUREPROC>("glBindTexture");
    const auto store = gl_proc<PFNGLPIXELSTOREIPROC>("glPixelStorei");
    const auto param = gl_proc<PFNGLTEXPARAMETERIPROC>("glTexParameteri");
    const auto image = gl_proc<PFNGLTEXIMAGE2DPROC>("glTexImage2D");
    if (!pixels || w < 1 || h < 1 || !gen || !bind || !store || !param || !image) return {};
    GLuint id = 0;
    gen(1, &id);
    bind(GL_TEXTURE_2D, id);
    store(GL_UNPACK_ALIGNMENT, 1);
    param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    param(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    param(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    image(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    bind(GL_TEXTURE_2D, 0);
    return {id, w, h};
}

LauncherTexture* launcher_texture_load(LauncherTexture* t, const char* path) {
    return launcher_texture_load_impl(t, path, -1);
}

const char* launcher_texture_failure_reason(void) { return stbi_failure_reason(); }

void launcher_platform_set_quit_sdl(int quit) { s_quit_sdl = quit; }
int launcher_platform_quit_sdl(void) { return s_quit_sdl; }

void launcher_texture_power_on_reset(void) { s_quit_sdl = 1; }

}  // extern "C"
