/*
 * Turns the worker's settled paths into the command that runs the toolchain's compile script,
 * built in step as an argument vector and as quoted text. The other functions locate the
 * interpreter, read the compiler named in compiler.txt and seed the native blocklist. Nothing is
 * remembered between calls.
 */
#include "runtime/overlay/overlay_worker_command.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "runtime/overlay/native_policy.h"

namespace Kelvane {

namespace fs = std::filesystem;

std::string quote_command_arg(const std::string& text) { return "\"" + text + "\""; }

fs::path overlay_toolchain_python(const fs::path& toolchain) { return toolchain / "python" / "bin" / "python3"; }

OverlayCompileCommand build_overlay_compile_command(const OverlayCompileInputs& in) {
    OverlayCompileCommand cmd;
    // Paths are quoted in the display form only; the vector holds them whole.
    auto path = [&](const char* option, const std::string& value) {
        // An option brings its own spaces in the display form; a bare value does not, hence the
        // separate space between interpreter and script.
        if (option) {
            cmd.argv.emplace_back(option);
            cmd.display += std::string(" ") + option + " ";
        }
        cmd.argv.push_back(value);
        cmd.display += quote_command_arg(value);
    };
    path(nullptr, overlay_toolchain_python(in.toolchain).string());
    cmd.display += " ";
    path(nullptr, (in.toolchain / "compile_overlays.py").string());
    path("--captures", in.capture_store);
    path("--game-toml", in.config_path.empty() ? std::string("game.toml") : in.config_path);
    path("--codegen", (in.toolchain / "kelvane-game").string());
    path("--runtime-include", (in.toolchain / "include").string());
    // The script's project root is the toolchain folder, not the user's project.
    path("--project-root", in.toolchain.string());
    path("--out-dir", in.cache.string());
    if (in.cps) {
        cmd.argv.emplace_back("--cps");
        cmd.display += " --cps";
    }
    const char* compiler = in.tcc ? "tcc" : "gcc";
    cmd.argv.emplace_back("--compiler");
    cmd.argv.emplace_back(compiler);
    cmd.display += std::string(" --compiler ") + compiler;
    if (in.tcc)
        path("--tcc", (in.toolchain / "tcc" / "tcc").string());
    else if (!in.compiler_path.empty())
        path("--gcc", in.compiler_path);
    return cmd;
}

std::string overlay_toolchain_named_compiler(const fs::path& toolchain) {
    std::ifstream in(toolchain / "compiler.txt", std::ios::binary);
    if (!in) return {};
    std::string line;
    // The LF is already dropped here, so with CRLF line ends the loop still has a CR to remove.
    std::getline(in, line);
    // Tabs stay: a line ending in one names no file.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) return {};
    std::error_code ec;
    // A relative name is looked up from the current directory; a link with a missing target still
    // counts as existing.
    return fs::exists(fs::symlink_status(line, ec)) ? line : std::string();
}

// The count printed is the list's length, duplicates included; an empty list prints nothing.
void overlay_worker_seed_blocklist(const std::vector<uint32_t>& addresses) {
    for (uint32_t a : addresses) overlay_loader_native_block_add(a);
    if (!addresses.empty()) {
        std::printf("kelvane: overlay native blocklist seeded with %zu entr%s\n", addresses.size(),
                    addresses.size() == 1 ? "y" : "ies");
        std::fflush(stdout);
    }
}

}  // namespace Kelvane
