// Helpers the model's files share: bounded text copies, file tests and the
// folders sidecars land in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "launcher/model/launcher_model.h"

namespace lm {

// Copies at most n-1 bytes and always terminates; null copies an empty text.
void copy(char* dst, size_t n, const char* src);
template <size_t N>
void copy(char (&dst)[N], const char* src) {
    copy(dst, N, src);
}
inline bool empty(const char* s) { return !s || !s[0]; }
inline const char* text(const char* s) { return s ? s : ""; }
// Opens for binary reading and closes again; a folder does not open.
bool file_opens(const char* path);
// Opens for binary reading (null for a folder).
FILE* open_file(const char* path);
// The running executable's folder (no trailing slash), empty when unknown.
std::string exe_dir();
// After the last '/' or '\'.
const char* file_part(const char* path);
int clamp(int v, int lo, int hi);
// The game's password record: magic "VLKPASS", version 1, twelve digits 1..8
// as values, and this check byte over the digits.
constexpr size_t k_password_record = 22;
uint8_t password_check(const uint8_t* digits);
// The slot's effective path: the user's pick, else the host's default.
const char* disc_effective_path(const LauncherModel* m, int slot);

}  // namespace lm
