// Running outside programs: always an argument vector started with
// posix_spawn, never a shell line, so no path or text can change what runs.
// The child's environment is the process's own with the given overrides
// applied, so callers never change the process environment to reach a child.
// The runtime declares them; the front end implements them, two floors up
// (frontend/host/host_process.cpp).
#pragma once
#include <string>
#include <utility>
#include <vector>

struct HostProcessRequest {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no '/'
    // NAME=VALUE entries that replace or add to the inherited environment.
    std::vector<std::pair<std::string, std::string>> env;
    bool quiet = false;  // standard output and error to /dev/null
    bool below_normal = false;  // the child runs at niceness 10 at least
    std::string cwd;  // the child's working folder; empty: ours
    bool new_session = false;  // the child leads a session of its own (outlives our terminal)
    // Standard output and error appended to this file, input from /dev/null;
    // empty: ours (or /dev/null when quiet). Not with below_normal.
    std::string output_path;
};

// Starts the program and waits for it. False only when it could not be
// started; `exit_code` is its exit status (1 when it did not exit normally).
bool host_process_run(const HostProcessRequest& request, int& exit_code);
// Starts the program with its standard output on a pipe and reads up to the
// first line feed (carriage returns dropped, at most `limit` bytes kept), then
// waits at most `wait_ms` for it to end and ends it when it does not. False
// when it could not be started or the line is empty.
bool host_process_first_line(const HostProcessRequest& request, std::string& line, size_t limit, int wait_ms);
// Starts the program with its standard output and error on one pipe, hands
// every chunk read (at most `chunk` bytes) to `on_output` as it arrives, then
// waits for the program without time-out. False when the pipe could not be
// made or the program could not be started.
bool host_process_run_output(const HostProcessRequest& request, size_t chunk,
                             void (*on_output)(const char* data, size_t length, void* user), void* user,
                             int& exit_code);
// Starts the program and leaves it running; its exit is not collected. False
// when it could not be started.
bool host_process_start(const HostProcessRequest& request);
// The executable file `name` would start as, searched along PATH; "" when none.
std::string host_process_find_on_path(const std::string& name);
