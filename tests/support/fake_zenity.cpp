// The fake zenity script and its log.
#include "tests/support/fake_zenity.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace kelvane_test {

FakeZenity::FakeZenity()
    : scratch_("kv_zenity_"), dir_(scratch_.path()), old_runner_(host_dialog_set_runner_for_test(nullptr)) {
    const std::string script = dir_ + "/zenity";
    // The process id is logged before anything else, and exec keeps it, so a held run's pid is
    // that of the sleep a test must end. With no answer or status file the script prints nothing
    // and exits 0.
    std::ofstream(script) << "#!/bin/sh\n"
                             "echo $$ >> \"" << dir_ << "/pids\"\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" << dir_ << "/log\"; done\n"
                             "if [ -f \"" << dir_ << "/hold\" ]; then exec sleep 600; fi\n"
                             "cat \"" << dir_ << "/answer\" 2>/dev/null\n"
                             "exit $(cat \"" << dir_ << "/status\" 2>/dev/null || echo 0)\n";
    ::chmod(script.c_str(), 0755);
    const char* p = std::getenv("PATH");
    old_path_ = p ? p : "";
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
}

FakeZenity::~FakeZenity() {
    // Runs before scratch_ is destroyed, so PATH no longer names the folder when it goes.
    setenv("PATH", old_path_.c_str(), 1);
    host_dialog_set_runner_for_test(old_runner_);
}

void FakeZenity::answer(const std::string& path, int status) {
    // Both files are overwritten, so the answer holds for each run until the next call.
    std::ofstream(dir_ + "/answer") << path << "\n";
    std::ofstream(dir_ + "/status") << status << "\n";
}

void FakeZenity::hold() { std::ofstream(dir_ + "/hold") << "\n"; }

std::vector<std::string> FakeZenity::args() const {
    std::vector<std::string> out;
    std::ifstream f(dir_ + "/log");
    std::string line;
    while (std::getline(f, line)) out.push_back(line);
    return out;
}

std::vector<int> FakeZenity::pids() const {
    std::vector<int> out;
    std::ifstream f(dir_ + "/pids");
    for (int pid = 0; f >> pid;) out.push_back(pid);
    return out;
}

void FakeZenity::remove() {
    std::error_code ec;
    std::filesystem::remove(dir_ + "/zenity", ec);
    // Dropping the old PATH as well keeps a zenity installed on the system from being found; the
    // destructor brings it back.
    setenv("PATH", dir_.c_str(), 1);
}

}  // namespace kelvane_test
