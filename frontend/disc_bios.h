// Choosing and checking the BIOS and disc images a session runs with.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Launch state these operations read (the start-up sequence fills it).
extern bool g_openbios_allowed;            // the game may run on the built-in BIOS
extern std::string g_lnch_expected_serial;  // the game's expected boot serial

// The usual name of the expected dump, used in messages.
#define EXPECTED_BIOS_FILE_NAME "SCPH1001.BIN"

namespace Kelvane {
// Upper-case stem, after its last hyphen ("scph-1001.bin" -> "1001").
std::string bios_model_token(const std::filesystem::path& path);
// A ".bin" or ".rom" whose model token equals `token` (never for an empty token).
bool bios_name_matches(const std::filesystem::path& path, const std::string& token);
}  // namespace Kelvane

// The BIOS image to use for a BIOS argument (possibly not existing); empty for
// an empty argument.
std::filesystem::path resolve_bios_path(const char* bios_arg, const char* argv0);
// A retail dump (SCPH1001 named) near the executable that this build runs;
// empty when none.
std::filesystem::path discover_retail_bios_near(const char* argv0);
// What BIOS images this build accepts, for the user.
std::string bios_accepted_images(void);
// Activates the backend for the image; a refusal has been shown to the user.
bool validate_bios_for_launch(const std::filesystem::path& path);
// The BIOS the session runs with, after every dialog; empty when there is none.
// disc_known: the disc was chosen already, so the prompt counts no steps.
std::filesystem::path resolve_bios_for_runtime(const char* bios_arg, const char* argv0, bool explicit_choice,
                                               bool disc_known = false);
// The BIOS prompt's text and (when title is not null) its file window's title:
// why a named path failed (problem, may be empty), what the build accepts, and
// the boot ROM beside the program as a choice (empty: none there).
std::string bios_prompt_text(const std::string& game, const std::string& problem, bool disc_known,
                             const std::filesystem::path& boot_rom, std::string* title);

// The file to mount for a chosen disc path (the .cue owning a chosen .bin).
std::filesystem::path normalize_disc_path_for_launch(const std::filesystem::path& path);
std::string resolve_selected_disc(const std::vector<std::string>& roster, int disc_number, const std::string& current);
int roster_index_for_disc(const std::vector<std::string>& roster, const std::string& path);
std::string expected_serial_for_disc(const std::string& disc, const std::string& default_serial);

struct DiscImageCheck {
    bool opened = false;
    bool iso_found = false;
    bool serial_ok = false;
    std::string message;
};
DiscImageCheck validate_disc_image(const std::string& disc, const std::string& default_serial);
// False (after a box) when the image cannot be read; a readable image of
// another game warns and is accepted.
bool validate_disc_for_launch(const std::string& disc, const std::string& default_serial);
// "(USA)", "(Europe)", "(Japan)" or "".
std::string region_label_from_serial(const std::string& serial);
// The disc to mount: the mods' private image when they derived one.
std::string session_disc_path(const std::string& chosen);
