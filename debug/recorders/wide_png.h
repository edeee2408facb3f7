// The wide display as a PNG file, for the screenshot command and the recorders.
#pragma once

extern "C" {
// Captures the wide display through the active backend's wide surface into a
// PNG at path. Null on success (width and height filled when given), else the
// reason; no file is written unless it was already opened.
const char* write_wide_png(const char* path, int* width, int* height);
}
