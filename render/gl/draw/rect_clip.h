// Clipping a rectangle to an area that starts at (0, 0). The result may be
// empty or negative in size; callers test it.
#pragma once

inline void rect_clip_to(int& x, int& y, int& w, int& h, int area_w, int area_h) {
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > area_w) w = area_w - x;
    if (y + h > area_h) h = area_h - y;
}
