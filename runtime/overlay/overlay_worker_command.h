// The overlay worker's compile command for the local toolchain: an argument
// vector run without a shell, with a one-line display form for the log and
// the autocompiler's length and option checks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Kelvane {

struct OverlayCompileCommand {
    std::vector<std::string> argv;
    std::string display;
};

struct OverlayCompileInputs {
    std::filesystem::path toolchain;  // <exe>/overlay_toolchain
    std::filesystem::path cache;      // <exe>/cache
    std::string capture_store;
    std::string config_path;  // empty: none
    bool cps = false;
    bool tcc = false;
    std::string compiler_path;  // gcc tier only; empty: from PATH
};

// A double quote, the text unchanged, a double quote.
std::string quote_command_arg(const std::string& text);

// The toolchain's interpreter, relative to the toolchain folder.
std::filesystem::path overlay_toolchain_python(const std::filesystem::path& toolchain);

OverlayCompileCommand build_overlay_compile_command(const OverlayCompileInputs& in);

// compiler.txt's first line (trailing blanks, CR and LF removed) when it names
// an existing entry; "" otherwise.
std::string overlay_toolchain_named_compiler(const std::filesystem::path& toolchain);

// Adds each address to the native blocklist and says how many were seeded.
void overlay_worker_seed_blocklist(const std::vector<uint32_t>& addresses);

}  // namespace Kelvane
