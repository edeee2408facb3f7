// Emoji in names and chat lines: each emoji cluster is drawn as one private
// code point whose glyph is a small colour picture in the font atlas, and
// turned back into the emoji's own bytes before text leaves the launcher.
#pragma once
#include <imgui.h>

#include <cstddef>
#include <cstdint>

// Sprite code points start here. A build whose ImWchar holds the upper planes
// uses U+F0000; Debian's 16-bit ImWchar cannot name those (ImGui turns them
// into U+FFFD), so the sprites take the first plane's private area instead.
inline constexpr uint32_t kEmojiSpriteBase = IM_UNICODE_CODEPOINT_MAX > 0xFFFF ? 0xF0000u : 0xE000u;
inline constexpr size_t kEmojiMaxSprites = 1024;
// A new sprite is rendered only while the pictures take at most this much.
inline constexpr uint64_t kEmojiSpriteBudget = 8388607;
// emoji_restore never writes more than this (terminator included).
inline constexpr size_t kEmojiRestoreMax = 1024;

// `text` into `out` (at most capacity - 1 bytes and a terminator) with emoji
// clusters as sprite code points; cut only between characters.
void emoji_display(const char* text, char* out, size_t capacity);
// `text` into `out` with sprite code points as their emoji bytes: at most
// min(capacity, 1024) - 1 bytes and a terminator.
void emoji_restore(const char* text, char* out, size_t capacity);
// Input-text callback. Edit events: the buffer's emoji become sprite code
// points, the cursor stays after the same character. Every frame (with
// ImGuiInputTextFlags_CallbackAlways): typed text that emoji_text_input held
// back goes in at the cursor.
int emoji_input_callback(ImGuiInputTextCallbackData* data);
// Typed text on its way into Dear ImGui. Text with emoji waits, as sprite code
// points, for the focused field's callback (a 16-bit ImWchar would make them
// U+FFFD, and the input queue drops private-use characters); other text goes
// to the input queue.
void emoji_text_input(const char* utf8);

// Tests: every sprite forgotten and the picture size set (0: pictures off).
void emoji_reset_for_test(int32_t pixel_size);
