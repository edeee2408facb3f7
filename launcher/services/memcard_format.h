// A new, empty PlayStation memory card written to a file that must not exist.
#pragma once
#include <cstddef>

extern "C" {
// 0 when all 131,072 bytes were written, flushed and closed; -1 otherwise
// (no path, an existing file, a failed create or write). A failure removes
// the file it created, so no broken card is left behind.
int tesselui_memcard_format_file(const char* path);
// Tests make the write come up short; 0 restores the whole write.
void tesselui_memcard_set_write_limit_for_test(size_t bytes);
}
