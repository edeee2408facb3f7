// Runs one of the project's own tools as a child process and collects what it printed.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace kelvane_test {

struct ToolRun {
    int exit_code = -1;  // 128 + signal when killed; -1 when it could not start
    std::string out, err;
};

// Runs build/bin/<tool> with args in dir (its working folder), with stdout and
// stderr captured through files there; brightmoor and psx-run run as a copy
// in dir (program_beside), never in the build's folder. The child gets this process's environment without the variables whose
// names start with one of drop_prefixes, plus env_add ("NAME=value").
ToolRun run_tool_in(const std::string& tool, const std::vector<std::string>& args, const std::string& dir,
                    const std::vector<std::string>& env_add = {}, const std::vector<std::string>& drop_prefixes = {});

// The same for psx-run.
inline ToolRun run_psx_run(const std::vector<std::string>& args, const std::string& dir,
                           const std::vector<std::string>& env_add = {},
                           const std::vector<std::string>& drop_prefixes = {}) {
    return run_tool_in("psx-run", args, dir, env_add, drop_prefixes);
}

// Any program as a child: stdout and stderr go to dir/stdout.txt and
// dir/stderr.txt, standard input reads /dev/null.
struct ProgramSpec {
    std::string exe;  // a path
    std::vector<std::string> args;
    std::string dir;
    bool chdir = true;  // run with dir as the working folder
    // "NAME=value" entries replace any variable of that name; variables whose
    // names start with a drop prefix are left out.
    std::vector<std::string> env_add;
    std::vector<std::string> drop_prefixes;
    // Standard output on a pipe whose reader is already gone (what `| head`
    // leaves once head has ended); stdout.txt stays empty.
    bool stdout_unread = false;
};
// The child's pid, or -1 when it could not start. It leads a process group of
// its own, which finish_program and wait_exit end once it has.
pid_t start_program(const ProgramSpec& spec);
// Waits for it and collects what it printed.
ToolRun finish_program(pid_t pid, const std::string& dir);
inline ToolRun run_program(const ProgramSpec& spec) { return finish_program(start_program(spec), spec.dir); }

// build/bin/<tool> started in dir as run_tool_in runs it, without waiting.
pid_t start_tool_in(const std::string& tool, const std::vector<std::string>& args, const std::string& dir,
                    const std::vector<std::string>& env_add = {}, const std::vector<std::string>& drop_prefixes = {});
// The child's exit status (128 + signal when killed); with a limit, -1 when it
// still runs at the deadline (it is killed then).
int wait_exit(pid_t pid, int limit_ms = -1);

// Every program started above and not waited for through finish_program or
// wait_exit, with its whole process group, killed and reaped: the test main
// calls it as each test ends, whatever its result.
void end_started_programs(void);

std::string slurp(const std::string& path);

// Whether `text` shows in what a program started in `dir` printed (its
// stdout.txt or stderr.txt there) within `seconds`, polled as it runs.
bool output_shows_within(const std::string& dir, const std::string& text, int seconds);

// The program beside `dir`'s own files: build/bin/<program> linked (or copied)
// to dir/<program> when not there yet, so what it keeps beside itself
// (settings.toml, memory cards, key files) lands in the test's folder and it
// finds the test's files there. psx-run gets the boot ROM it runs without
// --bios beside it as well. Its path. Every test that starts brightmoor or
// psx-run starts this copy.
std::string program_beside(const std::string& dir, const std::string& program = "brightmoor");

}  // namespace kelvane_test
