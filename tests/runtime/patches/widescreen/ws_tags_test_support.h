// Shared set-up for the tag, HUD, native-wide and pre-pass tests: packets in
// guest RAM, the GPU's current command, and ordering tables built like a game's.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "tests/runtime/patches/widescreen/ws_test_support.h"

namespace ws_tags_test {

constexpr uint32_t k_packets = 0x80040000u;

inline void native_wide() {
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
}
// Mode 1 at 16:9: the GPU squeezes by 3/4.
inline void projection_scale(int32_t num = 16, int32_t den = 9) {
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(num, den, 0, 0, 1);
}

// A packet whose header is at `a`: the words follow at a + 4.
inline void put_packet(uint32_t a, const std::vector<uint32_t>& words) {
    psx_write_word(a, (uint32_t)words.size() << 24 | 0xFFFFFFu);
    for (size_t i = 0; i < words.size(); i++) psx_write_word(a + 4 + 4 * (uint32_t)i, words[i]);
}

// The GPU executing the command whose first word is at `source`.
inline void set_current(uint32_t source, const std::vector<uint32_t>& words) {
    g_gp0.gp0_cmd_source_addr = source;
    g_gp0.gp0_words_needed = (int32_t)words.size();
    std::memset(g_gp0.gp0_cmd_buf, 0, sizeof g_gp0.gp0_cmd_buf);
    for (size_t i = 0; i < words.size() && i < 16; i++) g_gp0.gp0_cmd_buf[i] = words[i];
}

// An ordering table laid out node after node from `base`: an empty node is a
// depth slot, the others carry their words.
struct OtBuilder {
    uint32_t base;
    std::vector<std::vector<uint32_t>> nodes;
    std::vector<uint32_t> addrs;
    explicit OtBuilder(uint32_t b) : base(b) {}
    // Index of the node.
    size_t slot() { return add({}); }
    size_t add(const std::vector<uint32_t>& words) {
        nodes.push_back(words);
        return nodes.size() - 1;
    }
    // Writes the list; answers the first node's address.
    uint32_t write() {
        addrs.clear();
        uint32_t a = base;
        for (const auto& n : nodes) {
            addrs.push_back(a);
            a += 4 + 4 * (uint32_t)n.size();
        }
        for (size_t i = 0; i < nodes.size(); i++) {
            const uint32_t next = i + 1 < nodes.size() ? (addrs[i + 1] & 0xFFFFFFu) : 0xFFFFFFu;
            psx_write_word(addrs[i], (uint32_t)nodes[i].size() << 24 | next);
            for (size_t k = 0; k < nodes[i].size(); k++) psx_write_word(addrs[i] + 4 + 4 * (uint32_t)k, nodes[i][k]);
        }
        return base;
    }
    // Guest address of word k of node i.
    uint32_t word_addr(size_t i, size_t k) const { return addrs[i] + 4 + 4 * (uint32_t)k; }
};

inline uint32_t tile16(uint32_t colour) { return 0x78000000u | (colour & 0xFFFFFF); }
inline uint32_t tile8(uint32_t colour) { return 0x70000000u | (colour & 0xFFFFFF); }

}  // namespace ws_tags_test
