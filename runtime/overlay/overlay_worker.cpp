/*
 * Settles how overlay code gets compiled: it fixes the capture store, starts the shard loader on
 * the cache folder, probes the bundled toolchain, picks a backend tier and hands the autocompiler
 * one command. The run function finds the program's folder and passes it to the setup function,
 * which does the work in a straight line. The store path and cache folder chosen early go both
 * into the built command and into the autocompiler's own paths, so the two agree. Autocapture is
 * turned on only once a command has been configured.
 */
#include "runtime/overlay/overlay_worker.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "runtime/diag/launch_timing.h"
#include "runtime/host/env.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/native_dispatch.h"
#include "runtime/overlay/overlay_autocapture.h"
#include "runtime/overlay/overlay_worker_command.h"
#include "runtime/overlay/overlay_worker_store.h"
#include "runtime/overlay/setup_host/setup_host.h"
#include "runtime/overlay/shard_cache.h"
#include "runtime/overlay/shard_loader.h"

namespace Kelvane {

namespace fs = std::filesystem;

namespace {

// The command the autocompiler gets: a built vector, or text the user wrote.
struct ChosenCommand {
    bool present = false;
    std::vector<std::string> argv;  // empty: `text` runs through the shell
    std::string text;
};

// An unset variable and an empty one read the same, so neither counts as an override.
std::string env_value(const char* name) {
    const char* v = env_text(name);
    return v ? v : "";
}

}  // namespace

void overlay_worker_setup(const OverlayWorkerArgs& a, const fs::path& exe_dir) {
    const std::string store = overlay_worker_setup_capture_store(a.project_root, exe_dir, a.game_id);
    overlay_worker_setup_capture_history(a.capture_history, a.project_root, a.capture_dir, a.game_id);

    const fs::path cache = exe_dir / "cache";
    overlay_loader_init(cache.c_str(), a.game_id.c_str(), a.config_hash);
    overlay_worker_seed_blocklist(a.native_block);
    // Stays off when no command is found or autocompile is switched off below.
    overlay_autocapture_set_enabled(0);

    const fs::path toolchain = exe_dir / "overlay_toolchain";
    std::error_code ec;
    // The last link is not followed, so a python3 link whose target is missing still counts as
    // present; a failed lookup counts as absent.
    const bool python_present = fs::exists(fs::symlink_status(overlay_toolchain_python(toolchain), ec));
    // The header hash is checked only when python is there and the stale-toolchain variable has
    // not already accepted the folder.
    const bool toolchain_usable =
        python_present && (env_flag("PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN", ENV_NONZERO, 0) ||
                           autocompile_check_toolchain_hash((toolchain / "include").c_str(), kRuntimeCodegenHash));
    const std::string compiler = overlay_toolchain_named_compiler(toolchain);

    const bool custom_gcc = a.autocompile_cmd_given && !a.autocompile_cmd.empty();
    const bool custom_tcc = a.autocompile_cmd_tcc_given && !a.autocompile_cmd_tcc.empty();
    // A user's own gcc command stands in for the bundled toolchain but not for a compiler: the
    // autocompiler's check or compiler.txt must still supply one.
    const int gcc_usable = (toolchain_usable || custom_gcc) && (autocompile_toolchain_available() || !compiler.empty());
    const char* wanted = a.backend.empty() ? nullptr : a.backend.c_str();
    const int tier = overlay_backend_resolve(wanted, gcc_usable);

    ChosenCommand cmd;
    auto built = [&](bool tcc) {
        OverlayCompileInputs in;
        in.toolchain = toolchain;
        in.cache = cache;
        in.capture_store = store;
        in.config_path = a.config_path;
        in.cps = g_psx_cps_mode != 0;
        in.tcc = tcc;
        in.compiler_path = tcc ? std::string() : compiler;
        OverlayCompileCommand c = build_overlay_compile_command(in);
        cmd.present = true;
        cmd.argv = std::move(c.argv);
        cmd.text = std::move(c.display);
    };
    // Within a tier the user's command beats the bundled one. With neither, cmd stays absent and
    // the environment override below is the last chance of getting one.
    if (tier == OVERLAY_BACKEND_TCC) {
        if (custom_tcc) {
            cmd.present = true;
            cmd.text = a.autocompile_cmd_tcc;
        } else if (toolchain_usable) {
            built(true);
            std::printf("kelvane: tcc tier using bundled toolchain (%s)\n", toolchain.c_str());
        } else {
            std::printf("kelvane: tcc tier active but no bundled toolchain at %s (overlay gaps -> interpreter)\n",
                        toolchain.c_str());
        }
    } else if (custom_gcc) {
        cmd.present = true;
        cmd.text = a.autocompile_cmd;
    } else if (toolchain_usable) {
        built(false);
        std::printf("kelvane: gcc tier using bundled toolchain (%s) with %s\n", toolchain.c_str(),
                    compiler.empty() ? "gcc from PATH" : compiler.c_str());
    }
    const std::string override_cmd = env_value("PSX_OVERLAY_AUTOCOMPILE_CMD");
    if (!override_cmd.empty()) {
        cmd.present = true;
        // An empty vector selects the shell form below; arguments left from a built command would
        // run instead of the override.
        cmd.argv.clear();
        cmd.text = override_cmd;
        std::printf("kelvane: overlay autocompile command overridden by environment\n");
    }

    if (env_flag("PSX_OVERLAY_AUTOCOMPILE_OFF", ENV_NONZERO, 0)) {
        std::printf("kelvane: overlay autocompile disabled by environment\n");
    } else if (cmd.present) {
        autocompile_set_cache_paths(cache.c_str(), store.c_str());
        const std::string cwd_env = env_value("PSX_OVERLAY_AUTOCOMPILE_CWD");
        const std::string cwd = cwd_env.empty() ? a.project_root.string() : cwd_env;
        if (cmd.argv.empty()) {
            autocompile_configure(cmd.text.c_str(), cwd.c_str());
        } else {
            std::vector<const char*> argv;
            // The array borrows the strings in cmd.argv, so those must stay unchanged until the
            // call is made; the null marks the end.
            for (const std::string& s : cmd.argv) argv.push_back(s.c_str());
            argv.push_back(nullptr);
            autocompile_configure_argv(argv.data(), cmd.text.c_str(), cwd.c_str());
        }
        overlay_autocapture_set_enabled(1);
        std::printf("kelvane: overlay autocompile enabled (%s); cache=%s; captures=%s\n", overlay_backend_name(tier),
                    cache.c_str(), store.c_str());
    }
    std::fflush(stdout);
    // Gets the same two inputs as the tier choice above; change them together or the two may
    // disagree.
    code_provider_init(wanted, gcc_usable);
}

void overlay_worker_run(const OverlayWorkerArgs& args) {
    HostLaunchTimingScope scope(k_launch_overlay_worker, nullptr, nullptr);
    char exe[1024];
    if (!resolve_host_exe_dir(exe, sizeof exe)) throw std::runtime_error("cannot find the program's folder");
    overlay_worker_setup(args, exe);
    // Reached only when setup returned without throwing.
    scope.set_ok();
}

}  // namespace Kelvane
