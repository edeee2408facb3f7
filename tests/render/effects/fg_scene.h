// Synthetic primitive lists for frame-generation tests: screen-space quads
// (two unsourced triangles) and sourced triangles, placed by position so a
// case states how an element moved rather than typing vertices.
#pragma once
#include <cstdint>
#include <vector>

#include "render/effects/fg_capture.h"

struct FgScene {
    std::vector<FgPrim> prims;

    // An unsourced triangle with corners (x, y), (x + w, y), (x, y + h).
    FgScene& hud(uint32_t content, float x, float y, float w = 16, float h = 16, uint32_t view = 1) {
        FgPrim p{};
        p.cmd_index = int32_t(prims.size());
        p.content_hash = content;
        p.view_key = view;
        const float xs[3] = {x, x + w, x}, ys[3] = {y, y, y + h};
        for (int k = 0; k < 3; ++k) p.x[k] = xs[k], p.y[k] = ys[k];
        prims.push_back(p);
        return *this;
    }
    // A triangle carrying GTE source keys (never a screen-space element).
    FgScene& sourced(uint32_t content, float x, float y, uint32_t key = 7, uint32_t view = 1) {
        hud(content, x, y, 16, 16, view);
        for (int k = 0; k < 3; ++k) prims.back().source_key[k] = key + uint32_t(k);
        return *this;
    }
    // n unrelated screen-space elements.
    FgScene& filler(int n, uint32_t content_base = 0x5000) {
        for (int i = 0; i < n; ++i) hud(content_base + uint32_t(i), 300.0f + float(i), 200.0f);
        return *this;
    }
    FgPrimList list() {
        return FgPrimList{prims.data(), uint32_t(prims.size()), uint32_t(prims.size())};
    }
    std::vector<float> xs() const { return coords(true); }
    std::vector<float> ys() const { return coords(false); }

private:
    std::vector<float> coords(bool x) const {
        std::vector<float> out;
        for (const FgPrim& p : prims)
            for (int k = 0; k < 3; ++k) out.push_back(x ? p.x[k] : p.y[k]);
        return out;
    }
};
