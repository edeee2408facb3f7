// Regional edition router: one package holds several regional editions, each
// an executable of its own; a catalogue (regional-launch.toml) names the disc
// each one plays, and the router makes sure the matching edition runs it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Kelvane {
namespace regional {

struct Profile {
    std::string id;              // boot serial of the edition's disc ("SLES-06482")
    std::string sha256;          // of the disc's data-track file, 64 lower-case hex digits
    uint64_t size = 0;           // of that file
    std::filesystem::path backend;  // the edition's executable, inside the package
};

// 0 or more: the router handled the start and that is the exit code; -1: go on.
int startup(int argc, char** argv);
// Starts the edition the launcher picked: 0 started, 1 none pending or failed.
int handoff();
// The launcher's disc check: 0 no catalogue or this edition's disc (remembered),
// 1 another edition's (now pending), -1 unknown disc or an error (printed).
int picked(const std::string& disc);

// The catalogue beside this executable or up to three folders above; throws
// the catalogue's refusals.
void load(const char* argv0);
// The backend path joined to the package folder; throws when it is absolute or
// leaves the package.
std::filesystem::path inside(const std::filesystem::path& relative);
// The profile whose disc this is, or null.
const Profile* identify(const std::string& disc, bool backend_must_exist);
// Writes europe-selection.toml through a temporary file; throws on failure,
// leaving no temporary behind.
void remember(const Profile& profile, const std::string& disc);
// Starts the edition with "--disc", the disc and the passed-on flags, without
// waiting: 0 started (and remembered), 1 not started.
int spawn(const Profile& profile, const std::string& disc);

// One argument quoted for a Windows command line (kept for the launcher's
// Windows builds; this platform passes an argument vector).
std::string quote_windows_arg(const std::string& arg);

// The catalogue (empty: a plain build), this executable, the package folder,
// the catalogue's lock flag and the disc start-up goes on with.
const std::vector<Profile>& profiles();
std::filesystem::path self();
std::filesystem::path root();
bool disc_selection_locked();
std::string selected_disc();

// Forgets everything loaded.
void reset_for_test();

}  // namespace regional
}  // namespace Kelvane
