// The game facts a plain disc carries, for the runs that have no game.toml:
// save states, rewind and game-start detection all key on them.
#include <cstdio>
#include <filesystem>
#include <string>

#include "frontend/boot_rom.h"
#include "frontend/brightmoor_main.h"
#include "runtime/cdrom/identify/disc_identify.h"

namespace Kelvane {

// Settles which game a session is for, either from the start-up values or from the disc itself.
// game_config_from_disc uses the boot serial as the id and falls back to the image's file stem,
// but it fills disc_serials only from a real boot serial. That is why startup_expected_serial
// reads disc_serials, not the id, for a game taken from its disc: a file name never passes for a
// serial there.
std::string startup_expected_serial(const StartupValues& values) {
    if (!values.has_game) return {};
    if (!values.game_from_disc) return values.game.id;
    return values.game.disc_serials.empty() ? std::string() : values.game.disc_serials.front();
}

std::string startup_mod_game_id(const StartupValues& values) {
    return values.has_game ? values.game.id : values.start.game_id;
}

bool game_config_from_disc(const std::string& disc, Kelvane::GameConfig& out) {
    if (disc.empty()) return false;
    const uint32_t entry = boot_disc_entry_pc(disc.c_str());
    if (entry == 0) return false;
    const Kelvane::DiscIdentity id = Kelvane::identify_disc(disc, std::string(), 0, false, false, nullptr);
    Kelvane::GameConfig game;
    // An image "demo.cue" with no boot serial gets the id "demo" and an empty disc_serials.
    game.id = !id.boot_serial.empty() ? id.boot_serial : std::filesystem::path(disc).stem().string();
    if (!id.boot_serial.empty()) game.disc_serials.push_back(id.boot_serial);
    game.region = id.region;
    game.entry_pc = entry;
    game.discs.push_back(disc);
    // `out` is written only here, so a false return leaves the caller's config as it was.
    out = std::move(game);
    std::printf("kelvane: no game.toml; game facts from the disc %s (id %s, region %s, entry_pc 0x%08X)\n",
                disc.c_str(), out.id.c_str(), out.region.empty() ? "unknown" : out.region.c_str(), out.entry_pc);
    return true;
}

}  // namespace Kelvane
