// The program's command line: a fixed option table read once at start-up.
// Unknown options and options missing their argument are skipped; a value the
// option cannot take is refused (`refused`), and the program exits with 2.
#pragma once
#include <string>
#include <vector>

struct PsxNetplayConfig;

namespace Kelvane {

struct CommandLine {
    const char* bios = "bios/OpenBIOS.BIN";
    bool bios_from_command_line = false;
    bool bios_explicit = false;
    const char* game = nullptr;
    const char* disc = nullptr;
    const char* memcard_dir = nullptr;
    int debug_port = -1;  // -1 none, 0 the server's default
    int renderer = -1;    // -1 none, 0 software, 1 OpenGL, 2 Vulkan
    const char* window_title = nullptr;
    bool launcher_forced = false;
    bool launcher_disc_check = false;
    bool launcher_skipped = false;
    int game_mode = -1;  // -1 automatic, 0 off, 1 on
    bool headless = false;
    bool headless_opengl = false;
    bool hidden_window = false;
    bool help = false;  // --help or -h
    // The message of the first refused value; empty when none was.
    std::string refused;
    // Owns the texts of joined path arguments; reserved up front so the
    // pointers above never move.
    std::vector<std::string> joined;
};

// Reads argv[1..argc-1] into `out` and the netplay fields of `net` (which the
// caller has filled with the defaults and the environment), then the
// PSX_HEADLESS and PSX_HIDDEN_WINDOW switches, then the router's disc when no
// --disc was given (`regional_disc` may be null or empty). The texts of `out`
// point into argv or into out.joined.
void parse_command_line(int argc, char** argv, CommandLine& out, PsxNetplayConfig& net,
                        const char* regional_disc = nullptr);

// The options, one line each, for --help.
extern const char* const k_command_line_usage;

// Signed decimal, leading blanks and a sign accepted, stops at the first
// non-digit; text that does not start with a number gives 0.
int command_line_number(const char* text);

}  // namespace Kelvane

// Process-wide window flags, read by many parts of the front end.
extern bool g_headless;
extern bool g_headless_opengl;
extern bool g_hidden_window;
