// The front end's BIOS image search is not built yet: the path is taken as given.
#include "runtime/config/bios_config.h"

namespace KelvaneV4 {

std::filesystem::path resolve_bios_rom(const std::filesystem::path& path) { return path; }

}  // namespace KelvaneV4
