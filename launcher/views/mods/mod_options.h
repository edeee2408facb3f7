// What the Mods page, the installed-packages list and the lobby's mods dialog
// share to show one feature or package: the option editors, the validation
// lines, the author line with its links and the prompts for a feature's files.
// Everything reports through the model's mods_message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mods/mod_launcher_provider.h"

struct LauncherModel;
struct LauncherTheme;

// --- Integer arithmetic of the integer editor (pure, for every range) ---
// The whole text as a base-10 64-bit number ("" reads 0); out of range or any
// leftover character gives `min`. Then down to `max`, then up to `min`.
int64_t mod_integer_parse(const char* text, int64_t min, int64_t max);
// The step the editor moves by: `step`, or 1 when it is below 2.
int64_t mod_integer_step(int64_t step);
// A committed value: clamped to [min, max], then snapped down to the step grid
// that starts at min. Exact for the whole 64-bit range.
int64_t mod_integer_commit(int64_t value, int64_t min, int64_t max, int64_t step);
// value + delta, held at the ends of the 64-bit range.
int64_t mod_integer_add(int64_t value, int64_t delta);

// --- Editors ---
// Text: the field shows the provider's value until it is edited; true once an
// edit was committed into value_buffer (on leaving the field).
bool draw_mod_text_option(const VivovaLauncherCModOption& option, char* value_buffer, size_t size);
// Integer: typing commits on leaving the field, a step button at once.
bool draw_mod_integer_option(const VivovaLauncherCModOption& option, char* value_buffer, size_t size);
// Reads choice i into `out` (zeroed first); false when the read failed.
using ModChoiceReader = std::function<bool(int index, VivovaLauncherCModChoice& out)>;
// Choice: the label and the combo; true when a choice was copied into value_buffer.
bool draw_mod_choice_option(const VivovaLauncherCModOption& option, const ModChoiceReader& read, char* value_buffer,
                            size_t size);
// Boolean: checked only for the exact text "true".
bool draw_mod_bool_option(const VivovaLauncherCModOption& option, char* value_buffer, size_t size);
// The description as a tooltip (wrapped at 420) while the last item is hovered.
void mod_option_tooltip(const VivovaLauncherCModOption& option);

// The editor of the option's type (0 boolean, 1 choice, 3 text, any other
// integer) and its tooltip; true when value_buffer took a new value.
bool draw_mod_option_editor(const VivovaLauncherCModOption& option, const ModChoiceReader& read, char* value_buffer,
                            size_t size);
// One feature option; a change goes to feature_set_option.
void draw_mod_feature_option(LauncherModel* m, const VivovaLauncherCModFeature& feature,
                             const VivovaLauncherCModOption& option);
// The feature's diagnostic text and the provider's validation lines for it.
void draw_mod_feature_diagnostics(LauncherModel* m, const LauncherTheme& th, const VivovaLauncherCModFeature& feature);

// --- Links ---
// A link that opens an outside web page through the launcher's one opener
// (http and https only); a refusal lands in mods_message when `m` is set.
void mod_web_link(LauncherModel* m, const char* label, const char* url);
// Where each linked label starts in the author text, in text order: pairs of
// (offset in author, link index). Links with an empty label or url are unused.
std::vector<std::pair<size_t, int>> mod_author_link_spans(const char* author, const VivovaLauncherCModAuthorLink* links,
                                                          int link_count);
// The "by:" line with the labels of `links` as links, in text order.
void draw_linkified_mod_author(const char* author, const VivovaLauncherCModAuthorLink* links, int link_count,
                               const LauncherTheme& th, LauncherModel* m = nullptr);

// --- Files of a feature ---
// The patterns of a resource: split at every comma, empty parts dropped, no trimming.
std::vector<std::string> mod_resource_patterns(const char* file_patterns);
// A folder resource: format exactly "directory" or "folder".
bool mod_resource_is_folder(const VivovaLauncherCModResource& r);
// Called once with the picked path (null: cancelled) and whether the provider took it.
using ModResourceDone = std::function<void(const char* path, bool ok)>;
// Opens the right picker for the resource and stores the pick.
void pick_mod_feature_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                               const VivovaLauncherCModResource& resource, ModResourceDone done);

// Asks for the first required file of the feature, from resource `start` on,
// that has no path yet; after each accepted pick the next one is asked for.
void prompt_missing_mod_resources(LauncherModel* m, const char* package_id, const char* feature_id, int start);

// Power-on state of the editors' edit state (tests).
void mod_options_reset(void);
