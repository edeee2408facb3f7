// The netplay views of the frame: the mode choice (view 8), the Discord
// sign-in (view 9) and the lobby browser (view 3, draw_netplay), and the two
// moderation dialogs. They only ask the host's netplay client and show its
// answers.
#pragma once
#include <cstddef>

struct LauncherModel;
struct LauncherTheme;
struct VivovaLauncherCNetplayCallbacks;

// Room for every blocked id of a full moderation list, joined by ';'.
inline constexpr size_t kBlockedListBytes = 512 * 40 + 1;

// Sends the blocked list to the client once per connection and again
// whenever it changes.
void np_push_blocks(const VivovaLauncherCNetplayCallbacks* t);

// Views 3, 7 and 8: the combo of the host's display sizes, when it lists two
// or more; then a spacing.
void display_size_choice(LauncherModel* m);

// Tests: the seconds clock of the sign-in timers (null: the steady clock),
// and the pages' memory back to the start of a run.
void netplay_pages_set_clock_for_test(double (*now)(void));
void netplay_pages_reset_for_test(void);
