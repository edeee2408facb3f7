// psx-run running a guest program with a debug port on 127.0.0.1, for the
// tests of the command families end to end.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/debug_client.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace debug_commands_test {

using debug_client::ask;
using debug_client::request;

// psx-run with a guest program and a debug port; stops it with quit.
class GuestRun {
public:
    // `extra` follows the program's own arguments (a renderer, say).
    GuestRun(const std::string& program, const std::vector<std::string>& env = {},
             const std::vector<std::string>& extra = {})
        : dir_(kelvane_test::test_out_dir()), port_(loopback::free_port()) {
        std::vector<std::string> args = {"--exe", kelvane_test::guest_exe_path(program), "--frames", "1000000",
                                         "--debug-port", std::to_string(port_)};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = kelvane_test::start_tool_in("psx-run", args, dir_, env, {"PSX_"});
    }
    ~GuestRun() {
        if (pid_ > 0) kelvane_test::wait_exit(pid_, 1);
    }
    bool started() const { return pid_ > 0; }
    int port() const { return port_; }
    const std::string& dir() const { return dir_; }
    // Waits until the guest's frame counter at 0x80000100 reaches n.
    bool frames(uint32_t n) {
        for (int i = 0; i < 1200; ++i) {
            const std::string text =
                request(port_, "{\"cmd\":\"mem_words\",\"id\":1,\"addr\":\"0x80000100\",\"count\":1}");
            json_lite::Value v;
            if (json_lite::parse(text, &v) && v["words"].items.size() == 1 &&
                std::strtoul(v["words"][0].str.c_str(), nullptr, 16) >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    uint32_t word(uint32_t address) {
        char line[128];
        std::snprintf(line, sizeof line, "{\"cmd\":\"mem_words\",\"id\":1,\"addr\":\"0x%08X\",\"count\":1}", address);
        return uint32_t(std::strtoul(ask(port_, line)["words"][0].str.c_str(), nullptr, 16));
    }
    int quit() {
        request(port_, "{\"cmd\":\"quit\",\"id\":99}");
        const int code = kelvane_test::wait_exit(pid_, 30000);
        pid_ = -1;
        return code;
    }

private:
    std::string dir_;
    int port_;
    pid_t pid_ = -1;
};

}  // namespace debug_commands_test
