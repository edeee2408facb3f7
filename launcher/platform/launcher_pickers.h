// The launcher's file and folder pickers over the host dialog layer. Each takes
// a caller-owned buffer and copies the chosen path cut to size - 1. The try
// forms answer -1 when no dialog can be shown (no zenity, or no buffer), so a
// view can fall back to its built-in browser.
#pragma once
#include <cstddef>

extern "C" {
int launcher_native_file_picker_available(void);
// "Select game file", no filter: 1 when chosen.
int launcher_pick_rom(char* out, size_t size);
int launcher_try_pick_folder(const char* title, char* out, size_t size);
int launcher_try_pick_folder_in(const char* title, const char* start, char* out, size_t size);
int launcher_pick_folder(const char* title, char* out, size_t size);
// With patterns ("*.cue", "*", "*.*"), a chosen file must match one of them,
// ignoring case; otherwise a warning, an empty out and 0.
int launcher_try_pick_file(const char* title, const char* const* patterns, int count, const char* description,
                           char* out, size_t size);
int launcher_pick_file(const char* title, const char* const* patterns, int count, const char* description, char* out,
                       size_t size);
int launcher_try_pick_save_file(const char* title, const char* const* patterns, int count, const char* description,
                                char* out, size_t size);
int launcher_pick_save_file(const char* title, const char* const* patterns, int count, const char* description,
                            char* out, size_t size);
// With TESSEL_UI_PICKER_SELFTEST on: one "Select game file" dialog and its
// result on stdout; 1. Otherwise 0.
int launcher_file_picker_selftest(void);
// Whether the file name's extension fits one of the patterns (see above).
int launcher_picker_name_allowed(const char* path, const char* const* patterns, int count);
}
