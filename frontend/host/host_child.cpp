// Background children. fork and execve rather than posix_spawn: only the child
// itself can ask for the parent-death signal and lower its own priority.
#include "runtime/host/host_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "runtime/host/host_process.h"

pid_t host_child_spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& cwd, int out_fd) {
    if (argv.empty()) return -1;
    // Everything the child needs is built before the fork: between fork and
    // exec only system calls run, as other threads may hold the allocator.
    std::string program = host_process_find_on_path(argv[0]);
    if (program.empty()) program = argv[0];
    std::vector<std::string> args = argv, block = env;
    std::vector<char*> arg_ptrs, env_ptrs;
    for (std::string& a : args) arg_ptrs.push_back(a.data());
    arg_ptrs.push_back(nullptr);
    for (std::string& e : block) env_ptrs.push_back(e.data());
    env_ptrs.push_back(nullptr);
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) return -1;
    const char* dir = cwd.empty() ? nullptr : cwd.c_str();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the runtime died before the signal was armed
        if (::getpriority(PRIO_PROCESS, 0) < 10) ::setpriority(PRIO_PROCESS, 0, 10);
        ::dup2(null_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(out_fd, 2);
        if (dir && ::chdir(dir) != 0) ::_exit(127);
        ::execve(program.c_str(), arg_ptrs.data(), env_ptrs.data());
        ::_exit(127);
    }
    ::close(null_fd);
    // Set from both sides, so the group exists before the caller signals it.
    if (pid > 0) ::setpgid(pid, pid);
    return pid;
}
