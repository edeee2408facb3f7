// A fake xdg-open first on PATH that records every run's arguments ("argc=N",
// then one line per argument), for tests of what the views hand the desktop.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/views/files/launcher_links.h"

struct FakeOpener {
    // The script goes into `<folder>/bin`, its record into `<folder>/argv.log`.
    void install(const std::string& folder) {
        bin = folder + "/bin";
        log = folder + "/argv.log";
        std::filesystem::create_directories(bin);
        const std::string script = bin + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "{ printf 'argc=%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> \""
                              << log << "\"\n";
        ::chmod(script.c_str(), 0755);
        const char* p = std::getenv("PATH");
        old_path = p ? p : "";
        setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    }
    // Waits for the openers started so far, then puts PATH back.
    void uninstall() {
        EXPECT_TRUE(launcher_links_wait_for_test(10000));
        setenv("PATH", old_path.c_str(), 1);
    }
    // What the fake recorded once every opener has ended ("" when it never ran).
    std::string recorded() const {
        EXPECT_TRUE(launcher_links_wait_for_test(10000));
        std::ifstream f(log);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string bin, log, old_path;
};
