// Background children: a program started in a process group of its own, at
// low priority, killed with the runtime, its output on a pipe the caller reads.
// The runtime declares them; the front end implements them, two floors up
// (frontend/host/host_child.cpp).
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Starts argv (argv[0] looked up on PATH when it has no '/') with exactly the
// environment `env` (NAME=VALUE entries), in `cwd` when not empty, niceness at
// least 10, standard input /dev/null and standard output and error on `out_fd`.
// The child leads its own process group, so killing -pid ends everything it
// started. -1 when it could not be started.
pid_t host_child_spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& cwd, int out_fd);
