// A stand-in "zenity" on PATH for picker tests: it records each argument on a
// line of its log and answers with a set path and exit status.
#pragma once
#include <string>
#include <vector>

#include "launcher/platform/host_dialog.h"
#include "tests/support/scratch_dir.h"

namespace kelvane_test {

class FakeZenity {
public:
    // Writes the script into a new folder and puts that folder first on PATH;
    // dialogs go to it rather than to the test main's stand-in.
    FakeZenity();
    FakeZenity(const FakeZenity&) = delete;
    FakeZenity& operator=(const FakeZenity&) = delete;
    // Puts PATH back and removes the folder.
    ~FakeZenity();
    // What the next run prints and its exit status (1: cancelled).
    void answer(const std::string& path, int status = 0);
    // Every later run stays up (as a box nobody clicks) until it is ended.
    void hold();
    // The arguments of the runs so far, after the program name, in order.
    std::vector<std::string> args() const;
    // The process ids of the runs so far, in order.
    std::vector<int> pids() const;
    // PATH without any zenity: the folder alone, script removed.
    void remove();

private:
    ScratchDir scratch_;
    std::string dir_, old_path_;
    HostDialogRunner old_runner_ = nullptr;  // the test main's stand-in, back when done
};

}  // namespace kelvane_test
