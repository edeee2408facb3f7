// The autocompiler around a temporary shard cache: the fake toolchain's
// command, a plan for its script, runs polled to their end, the status JSON.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay_worker_command.h"
#include "tests/runtime/overlay/loader_fixture.h"

namespace autocompile_test {

namespace fs = std::filesystem;

inline fs::path fake_toolchain() { return fs::path(KELVANE_SOURCE_DIR) / "tests/runtime/overlay/fake_toolchain"; }

inline uint64_t g_now = 1000000;
inline uint64_t fake_now() { return g_now; }

inline std::string status() {
    char buf[8192];
    autocompile_status_json(buf, sizeof buf);
    return buf;
}

// The number after "key": in the status JSON.
inline long long status_num(const std::string& key) {
    const std::string s = status();
    const size_t at = s.find("\"" + key + "\":");
    if (at == std::string::npos) return -999999;
    return std::stoll(s.substr(at + key.size() + 3));
}

// Runs the poll until the run is over, at most 30 s.
inline bool poll_to_idle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (autocompile_busy()) {
        if (std::chrono::steady_clock::now() > end) return false;
        autocompile_poll_main();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Waits without polling until `pred` holds, at most 30 s.
template <class Pred>
bool wait_for(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

template <class Base>
class AutocompileTestT : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        autocompile_reset_for_test();
        autocompile_set_clock_for_test(fake_now);
    }
    void TearDown() override {
        autocompile_reset_for_test();
        Base::TearDown();
    }
    // The fake toolchain's command with the cache at the test's root.
    void configure_fake(const std::string& plan, const std::string& captures = "captures.json",
                        const std::string& cwd = "") {
        loader_test::write_text(this->root / "fake_plan", plan);
        Kelvane::OverlayCompileInputs in;
        in.toolchain = fake_toolchain();
        in.cache = this->root;
        in.capture_store = captures;
        in.compiler_path = "gcc";
        cmd = Kelvane::build_overlay_compile_command(in);
        std::vector<const char*> argv;
        for (const std::string& a : cmd.argv) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        autocompile_set_cache_paths(this->root.c_str(), captures.c_str());
        autocompile_configure_argv(argv.data(), cmd.display.c_str(), cwd.empty() ? nullptr : cwd.c_str());
    }
    // One whole run; false when it did not start or end.
    bool run() { return autocompile_request() == 1 && poll_to_idle(); }
    // The child's output as kept (the newest 8,192 bytes, raw).
    static std::string tail() {
        std::string out(8193, '\0');
        out.resize(autocompile_output_for_test(out.data(), out.size()));
        return out;
    }
    Kelvane::OverlayCompileCommand cmd;
};

using AutocompileTest = AutocompileTestT<loader_test::LoaderTest>;

}  // namespace autocompile_test
