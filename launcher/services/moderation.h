// The player moderation list: lobby account ids the user has ignored (chat
// hidden) or blocked (hidden everywhere, and kept out of matchmaking), kept for
// the process and stored in moderation.ini. The name beside an id is only a
// label and is never matched on.
#pragma once
#include <cstddef>

extern "C" {
enum : int {
    VIVOVA_MODERATION_MAX = 512,
    VIVOVA_MODERATION_IGNORED = 1,
    VIVOVA_MODERATION_BLOCKED = 2,
};

// Empties the list and reads "<folder>/moderation.ini" (folder null or empty:
// ".") when it exists. Later changes are written back to that file; one that is
// there but cannot be read leaves the list empty and is not written in this run.
void vivova_moderation_load(const char* folder);
// 0, or -1 before any load or when the file cannot be written (the list then
// stays as it is in memory).
int vivova_moderation_save(void);
// The level of the first entry with this id; 0 when none.
int vivova_moderation_level(const char* id);
// Ignored at any level (a blocked player is ignored too).
int vivova_moderation_is_ignored(const char* id);
int vivova_moderation_is_blocked(const char* id);
// Sets the level and label and saves; level 0 removes the entry (the last
// entry takes its place). An empty name keeps the stored label. A new id is
// refused when the list is full, and so is an id the file cannot hold: one
// with '=', '[', ']', a blank or a control character, one of 40 characters or
// more, or one that begins with '#' or ';'. Control characters are taken out of
// names.
void vivova_moderation_set(const char* id, const char* name, int level);
// 1 when vivova_moderation_set would keep this id, else 0.
int vivova_moderation_can_hold(const char* id);
int vivova_moderation_count(void);
// Copies entry `index` into the buffers given (cut to fit) and its level;
// 1, or 0 for an index outside the list.
int vivova_moderation_get(int index, char* id_text, size_t id_size, char* name_text, size_t name_size, int* level);
// The blocked ids joined with ';'. Writes only whole ids, stopping at the
// first that does not fit; returns the length of the whole joined text.
int vivova_moderation_blocked_list(char* text, size_t size);

// Tests: the list back to its state before any load.
void vivova_moderation_reset_for_test(void);
}
