/*
 * Swaps emoji clusters for private-use code points that stand for rendered pictures, and swaps
 * them back. A cluster's index in g_emoji_sprites is also its offset from kEmojiSpriteBase, so
 * emoji_display and emoji_restore depend on that list keeping its order. Typed text enters through
 * emoji_text_input; what holds a sprite waits in s_typed until emoji_input_callback inserts it
 * into the focused field. The same callback converts the field's buffer after edits. All of this
 * state is shared and unlocked, so the calls belong on one thread.
 */
#include "launcher/views/widgets/emoji_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "launcher/services/emoji.h"
#include "launcher/views/frame/views_internal.h"

namespace {

// Writes one to four bytes without a terminator, so `out` needs room for four. U+E000 becomes EE
// 80 80 and U+F0000 becomes F3 B0 80 80.
size_t utf8_put(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Copies up to `room` bytes of s[0, n) without splitting a character; true
// when all of it fitted.
bool copy_whole_chars(const char* s, size_t n, char* out, size_t& o, size_t room) {
    size_t k = std::min(n, room);
    // s[k] is the first byte left out; if it continues a character, the cut moves back to that
    // character's lead. A three-byte character with room for two is left out whole.
    if (k < n)
        while (k > 0 && continuation(s[k])) --k;
    if (k) std::memcpy(out + o, s, k);
    o += k;
    return k == n;
}

// As copy_whole_chars, with every private-use code point as U+FFFD: the
// sprites live there, and a peer's own would show and copy back as an emoji
// they never sent.
bool copy_plain_chars(const char* s, size_t n, char* out, size_t& o, size_t room) {
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        size_t step = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
        if (step > n - i) step = 1;  // a cut character: its bytes pass one by one
        // Stays 0 for one- and two-byte characters, which end at U+07FF, below the private ranges.
        uint32_t cp = 0;
        if (step == 3)
            cp = (uint32_t(lead & 0x0F) << 12) | (uint32_t(s[i + 1] & 0x3F) << 6) | uint32_t(s[i + 2] & 0x3F);
        else if (step == 4)
            cp = (uint32_t(lead & 0x07) << 18) | (uint32_t(s[i + 1] & 0x3F) << 12) | (uint32_t(s[i + 2] & 0x3F) << 6) |
                 uint32_t(s[i + 3] & 0x3F);
        const bool private_use = (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0x10FFFF);
        const char* piece = private_use ? "\xEF\xBF\xBD" : s + i;
        const size_t piece_len = private_use ? 3 : step;
        // A replacement takes three bytes even where the original took four, so the room is
        // checked against the piece and not the step.
        if (piece_len > room) return false;
        std::memcpy(out + o, piece, piece_len);
        o += piece_len;
        room -= piece_len;
        i += step;
    }
    return true;
}

// The sprite code point of a cluster (rendered now when new); 0 for none.
uint32_t sprite_for(const char* cluster, size_t length) {
    std::string key(cluster, length);
    const auto it = g_emoji_lookup.find(key);
    if (it != g_emoji_lookup.end()) {
        const EmojiSprite& s = g_emoji_sprites[size_t(it->second)];
        return s.ready ? s.codepoint : 0;
    }
    // Nothing is recorded here, so the cluster is looked at again next time; the caller shows its
    // own bytes meanwhile.
    if (g_emoji_sprites.size() >= kEmojiMaxSprites || g_emoji_sprite_bytes > kEmojiSpriteBudget) return 0;
    // The position it is about to take in the list: index 5 gives code point kEmojiSpriteBase + 5.
    const int index = int(g_emoji_sprites.size());
    EmojiSprite s{std::move(key), kEmojiSpriteBase + uint32_t(index), 0, 0, {}, false, -1};
    if (const size_t bytes = emoji_sprite_render(s, g_emoji_px)) {
        g_emoji_sprite_bytes += bytes;
        g_emoji_atlas_dirty = true;
    }
    // A cluster that failed stays in the map so it is not tried again.
    g_emoji_lookup.emplace(s.text, index);
    // Has to come after the emplace, since the move takes s.text away. The push happens for failed
    // sprites too, which keeps indices and list positions in step.
    g_emoji_sprites.push_back(std::move(s));
    return g_emoji_sprites.back().ready ? g_emoji_sprites.back().codepoint : 0;
}

// Typed text holding sprites, waiting for the focused field: Dear ImGui drops
// private-use characters typed through its input queue, but keeps what an
// input callback writes.
char s_typed[256];
// Starts at -2 so that even at frame 0 the waiting text counts as too old.
int s_typed_frame = -2;

void take_typed(ImGuiInputTextCallbackData* data) {
    if (!s_typed[0]) return;
    // Accepts text typed in this frame or the one before: text from frame 10 goes in at 10 or 11
    // and is dropped at 12, so it cannot turn up later in some other field.
    if (s_typed_frame + 1 >= ImGui::GetFrameCount()) {
        // Typing replaces the selection. The selection may run backwards, so its lower end is the
        // start.
        if (data->HasSelection()) {
            const int a = std::min(data->SelectionStart, data->SelectionEnd);
            data->DeleteChars(a, std::abs(data->SelectionEnd - data->SelectionStart));
            data->CursorPos = a;
        }
        const int at = data->CursorPos;
        const int n = int(std::strlen(s_typed));
        // The strict comparison leaves a byte for the terminator. Text that does not fit is
        // dropped whole.
        if (data->BufTextLen + n < data->BufSize) {
            data->InsertChars(at, s_typed);
            data->CursorPos = data->SelectionStart = data->SelectionEnd = at + n;
        }
    }
    // Cleared whether or not it went in, so it is not inserted twice.
    s_typed[0] = '\0';
}

}  // namespace

// Returns the bytes the picture takes, or 0 on failure, and leaves `ready` to match. The caller
// does the adding to g_emoji_sprite_bytes.
size_t emoji_sprite_render(EmojiSprite& s, int pixel_size) {
    s.ready = false;
    // Swapping with an empty vector gives the old memory back, which clear() would not.
    std::vector<uint8_t>().swap(s.pixels);
    VivovaEmojiBitmap b{};
    size_t bytes = 0;
    if (vivova_emoji_render(s.text.data(), s.text.size(), pixel_size, &b) && b.pixels && b.width > 0 && b.height > 0) {
        // Four bytes a pixel: a 20 x 20 picture takes 1600.
        bytes = size_t(b.width) * size_t(b.height) * 4;
        s.pixels.assign(b.pixels, b.pixels + bytes);
        s.width = b.width;
        s.height = b.height;
        s.ready = true;
    }
    // Runs after a failed render too, which is why b starts zeroed.
    vivova_emoji_free(&b);
    return bytes;
}

void emoji_display(const char* text, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    out[0] = '\0';
    if (!text) return;
    const size_t len = std::strlen(text), limit = capacity - 1;
    size_t pos = 0, o = 0;
    while (pos < len && o < limit) {
        size_t start = len, clen = 0;
        const bool found = vivova_emoji_scan(text, len, pos, &start, &clen) != 0;
        // With no more emoji, the rest of the text is copied as one plain run and the loop ends
        // below.
        if (!found) start = len;
        if (!copy_plain_chars(text + pos, start - pos, out, o, limit - o) || !found) break;
        // A picture size of 0 turns sprites off, and the cluster is then copied as its own bytes.
        const uint32_t cp = g_emoji_px > 0 ? sprite_for(text + start, clen) : 0;
        if (cp) {
            char enc[4];
            const size_t n = utf8_put(cp, enc);
            if (n > limit - o) break;
            std::memcpy(out + o, enc, n);
            o += n;
        } else if (!copy_whole_chars(text + start, clen, out, o, limit - o)) {
            break;
        }
        pos = start + clen;
    }
    out[o] = '\0';
}

void emoji_restore(const char* text, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    // Room for the terminator is taken off first, so o never passes limit and `limit - o` cannot
    // wrap.
    const size_t limit = std::min(capacity, kEmojiRestoreMax) - 1;
    size_t o = 0;
    const size_t len = text ? std::strlen(text) : 0;
    for (size_t i = 0; i < len;) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t left = len - i;
        size_t step = 1;
        // A lead byte counts only if enough bytes remain; otherwise it passes as a single byte,
        // which keeps the reads below inside the text.
        if ((lead & 0xE0) == 0xC0 && left >= 2) step = 2;
        else if ((lead & 0xF0) == 0xE0 && left >= 3) step = 3;
        else if ((lead & 0xF8) == 0xF0 && left >= 4) step = 4;
        const char* piece = text + i;
        size_t piece_len = step;
        uint32_t cp = 0;
        if (step == 3)
            cp = (uint32_t(lead & 0x0F) << 12) | (uint32_t(text[i + 1] & 0x3F) << 6) | uint32_t(text[i + 2] & 0x3F);
        else if (step == 4)
            cp = (uint32_t(lead & 0x07) << 18) | (uint32_t(text[i + 1] & 0x3F) << 12) |
                 (uint32_t(text[i + 2] & 0x3F) << 6) | uint32_t(text[i + 3] & 0x3F);
        // Sprite code points take the step their base encodes to.
        const size_t sprite_step = kEmojiSpriteBase > 0xFFFF ? 4 : 3;
        // cp must be at or above the base before the unsigned subtraction. Code points beyond the
        // list are copied unchanged.
        if (step == sprite_step && cp >= kEmojiSpriteBase && cp - kEmojiSpriteBase < g_emoji_sprites.size()) {
            const std::string& t = g_emoji_sprites[cp - kEmojiSpriteBase].text;
            piece = t.data();
            piece_len = t.size();
        }
        // An emoji goes in whole or the output stops before it.
        if (piece_len > limit - o) break;
        std::memcpy(out + o, piece, piece_len);
        o += piece_len;
        i += step;
    }
    out[o] = '\0';
}

int emoji_input_callback(ImGuiInputTextCallbackData* data) {
    if (!data || !data->Buf) return 0;
    if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways) {
        take_typed(data);
        return 0;
    }
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    char restored[kEmojiRestoreMax], converted[kEmojiRestoreMax];
    // Sprites already in the buffer must become emoji bytes first, because emoji_display turns
    // private-use code points into U+FFFD.
    emoji_restore(data->Buf, restored, sizeof restored);
    emoji_display(restored, converted, sizeof converted);
    const size_t n = std::strlen(converted);
    // Leaves the buffer alone when nothing changed or the result would not fit with its
    // terminator.
    if (std::strcmp(converted, data->Buf) == 0 || n >= size_t(data->BufSize)) return 0;
    const int head = std::clamp(data->CursorPos, 0, std::min(data->BufTextLen, int(kEmojiRestoreMax) - 1));
    char before[kEmojiRestoreMax];
    // Converting just the part before the cursor gives the new cursor position. With a base of
    // U+E000, a cursor at 4 after a four-byte emoji moves to 3, the length of its sprite.
    std::memcpy(before, data->Buf, size_t(head));
    before[head] = '\0';
    emoji_restore(before, restored, sizeof restored);
    char shown[kEmojiRestoreMax];
    emoji_display(restored, shown, sizeof shown);
    const int cursor = int(std::strlen(shown));
    // ImGui's own edit calls keep its text length and changed flag right, which writing to Buf
    // directly would not.
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, converted);
    data->CursorPos = data->SelectionStart = data->SelectionEnd = cursor;
    return 0;
}

void emoji_text_input(const char* utf8) {
    if (!utf8 || !ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    const int frame = ImGui::GetFrameCount();
    // Text left over from before the last frame had no field to take it, so it must not be joined
    // to new typing.
    if (s_typed_frame + 1 < frame) s_typed[0] = '\0';
    char shown[kEmojiRestoreMax];
    emoji_display(utf8, shown, sizeof shown);
    // Only text with a sprite waits for the field; once some waits, the rest
    // of the frame's typing follows it, so the order stays.
    if (!s_typed[0] && std::strcmp(shown, utf8) == 0) {
        io.AddInputCharactersUTF8(utf8);
        return;
    }
    size_t used = std::strlen(s_typed);
    // Appends what fits in whole characters, keeping one byte for the terminator.
    copy_whole_chars(shown, std::strlen(shown), s_typed, used, sizeof s_typed - 1 - used);
    s_typed[used] = '\0';
    s_typed_frame = frame;
}

void emoji_reset_for_test(int32_t pixel_size) {
    // List and lookup must be emptied together, since the lookup holds indices into the list.
    g_emoji_sprites.clear();
    g_emoji_lookup.clear();
    g_emoji_sprite_bytes = 0;
    g_emoji_atlas_dirty = false;
    g_emoji_px = pixel_size;
    s_typed[0] = '\0';
}
