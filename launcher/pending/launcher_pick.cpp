// Provisional stand-ins: no dialog answers, no artwork is found.
#include "launcher/pending/launcher_pick.h"

// The functions drop their arguments, so a callback handed in is destroyed without being called;
// the values returned are empty apart from the path root builds.
bool g_native_picker_failed = false;
void ui_pick(LauncherModel*, PickRequest) {}
void ui_pick_file(LauncherModel*, const char*, std::vector<std::string>, const char*, PickCallback) {}
PickRequest rom_pick_request(LauncherModel*, const char*, const char* const*, int, const char*, bool) { return {}; }
void request_rom_picker(LauncherModel*, const char*, const char* const*, int, const char*, bool) {}
void open_builtin_picker(LauncherModel*, PickRequest) {}

namespace launcher_artwork {
// Only joins names: base "data" gives "data/artwork", with no check that it exists.
std::filesystem::path root(const std::filesystem::path& base) { return base / "artwork"; }
Catalog scan(const std::filesystem::path&, const std::string&) { return {}; }
}  // namespace launcher_artwork
