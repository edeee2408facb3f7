// The small text helpers every floor uses: blanks trimmed, ASCII case, whole
// files read within a limit, bounded copies into fixed buffers, the error-text
// answer of the checking readers and printf appenders into fixed buffers.
// No state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Kelvane {

// What isspace() counts as blank in the C locale.
inline constexpr std::string_view k_text_blanks = " \t\n\v\f\r";

// The text without `blanks` at either end.
std::string_view trim_view(std::string_view text, std::string_view blanks = k_text_blanks);
std::string trim(std::string_view text, std::string_view blanks = k_text_blanks);

// A to Z lowered; every other byte as it is, whatever the locale.
char lower(char c);
std::string lower(std::string text);

// Largest file read_file accepts unless the caller names another limit.
inline constexpr uint64_t k_read_file_limit = 268435456;
// The whole regular file (a folder has no content and a pipe could block the
// read forever); false with `out` empty and "cannot open <path>", "archive is
// too large" (above `limit`) or "cannot read <path>" in `error` (when given).
bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string* error,
               uint64_t limit = k_read_file_limit);

// At most size - 1 bytes of `src` and a terminator; a null `src` copies as "",
// a null `dst` or a size of 0 writes nothing.
void copy_text(char* dst, size_t size, const char* src);
void copy_text(char* dst, size_t size, const std::string& src);
template <size_t N>
void copy_text(char (&dst)[N], const char* src) {
    copy_text(dst, N, src);
}
template <size_t N>
void copy_text(char (&dst)[N], const std::string& src) {
    copy_text(dst, N, src);
}

// A check's refusal: the reason into `error` (when given), and false.
bool fail(std::string* error, std::string text);
bool fail(std::string& error, std::string text);

// Appends printf text at *pos, never past `size`, and moves *pos past it.
// False once the buffer is full; put keeps what fitted (*pos is then
// size - 1), put_whole keeps only whole texts (what did not fit is cut off
// again and *pos stays).
bool put(char* buf, size_t size, size_t* pos, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
bool put_whole(char* buf, size_t size, size_t* pos, const char* fmt, ...) __attribute__((format(printf, 4, 5)));

}  // namespace Kelvane
