// Narrowing a widescreen aspect to the widest native-wide surface the GPU can
// hold.
#pragma once

// Columns a surface needs to show `native_w` 4:3 columns at num:den, each
// side's extra rounded half up; native_w itself for 4:3 or narrower.
long long wide_aspect_columns(int native_w, int num, int den);
// The pure fit: `limit` is the GPU's largest surface side, `k` the largest
// scale a surface is drawn at. True when num:den was narrowed.
bool wide_aspect_fit(int native_w, int limit, int k, int* num, int* den);

extern "C" {
// The fit against this context's limit and scales; 0 (nothing changed)
// without a known limit or a ready pipeline.
int gl_renderer_fit_wide_aspect(int native_w, int* num, int* den);
}
