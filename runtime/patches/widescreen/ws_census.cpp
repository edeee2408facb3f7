// Primitive census switch and its CSV dump. The ring itself belongs to the GPU
// core, which fills it as it draws.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/host/file_write.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/patches/widescreen/ws_tags.h"

namespace {

int32_t s_census_on = 1;

// The debug server passes a client's text here, so only a plain name in the
// working folder is written: no separators, no leading dot, no drive or stream.
bool bare_file_name(const char* path) {
    if (!path || !path[0]) return false;
    const size_t n = std::strlen(path);
    if (n > 128 || path[0] == '.' || path[0] == '-') return false;
    for (size_t i = 0; i < n; i++) {
        const char c = path[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

extern "C" {

int gpu_ws_census_enabled(void) { return s_census_on; }

void gpu_ws_census_set(int on) { s_census_on = on ? 1 : 0; }

uint64_t gpu_ws_census_seq(void) {
    uint64_t count = 0;
    gpu_census_ring(&count, nullptr);
    return count;
}

int64_t gpu_ws_census_dump(uint32_t first_frame, uint32_t last_frame, const char* path) {
    if (!bare_file_name(path)) {
        std::fprintf(stderr, "kelvane: census dump refused: only a plain file name in the working folder is written\n");
        return -1;
    }
    uint64_t count = 0, capacity = 0;
    const GpuCensusRecord* ring = gpu_census_ring(&count, &capacity);
    if (!ring || capacity == 0) return 0;
    std::string text = "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n";
    const uint64_t n = count < capacity ? count : capacity;
    int64_t rows = 0;
    char line[128];
    for (uint64_t i = count - n; i < count; i++) {
        const GpuCensusRecord& r = ring[i % capacity];
        if (r.frame < first_frame || r.frame > last_frame) continue;
        const int len = std::snprintf(line, sizeof line, "%u,0x%08X,%d,%d,%d,%d,%d,%d,%d,0x%02X,%u\n", r.frame,
                                      r.source_addr, (int)(int16_t)r.guest_176, (int)(int16_t)r.guest_186, r.x, r.y,
                                      r.sx_min, r.sx_max, r.draw_area_left, r.opcode, (unsigned)r.tagged);
        text.append(line, (size_t)len);
        rows++;
    }
    std::string error;
    if (!psx::atomic_write_file(path, text.data(), text.size(), &error)) {
        std::fprintf(stderr, "kelvane: census dump: %s\n", error.c_str());
        return -1;
    }
    return rows;
}

void ws_census_power_on_reset(void) { s_census_on = 1; }

}  // extern "C"
