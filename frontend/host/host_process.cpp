// The host's process runner: posix_spawn with an argument vector and an
// explicit environment block.
#include "runtime/host/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The inherited environment with the request's entries put in place.
std::vector<std::string> child_environment(const HostProcessRequest& request) {
    // Inherited entries whose name the request also sets are dropped, then the request's are
    // appended. With PATH set to /x, the inherited PATH=/usr/bin goes and PATH=/x is added.
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // An entry without '=' counts as all name. Names are compared whole, so replacing PATH
        // leaves PATHEXT alone.
        const std::string name(*e, eq ? size_t(eq - *e) : std::strlen(*e));
        bool replaced = false;
        for (const auto& [k, v] : request.env) replaced = replaced || k == name;
        if (!replaced) out.emplace_back(*e);
    }
    for (const auto& [k, v] : request.env) out.push_back(k + "=" + v);
    return out;
}

// The pointers refer into `texts`, which must stay alive and unchanged while they are used. The
// closing null is how exec finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

bool is_executable_file(const std::string& path) {
    // Directories usually carry execute permission too, so the regular-file test is needed besides
    // access.
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program path: argv[0] as given when it names a path, else the first
// match on the child's PATH.
std::string program_path(const HostProcessRequest& request, const std::vector<std::string>& env) {
    // The caller must pass a non-empty argv; spawn checks this before it calls.
    const std::string& name = request.argv[0];
    if (name.find('/') != std::string::npos) return name;
    std::string path;
    // Searches the child's PATH, so a request that sets PATH also changes where its program is
    // found. If the list holds several, the last one counts.
    for (const std::string& e : env)
        if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
    size_t start = 0;
    // The `<=` lets an empty last part be tried: for "/bin:" the second round starts at 5, the
    // length, and looks in the current directory. An empty PATH does the same.
    while (start <= path.size()) {
        const size_t colon = path.find(':', start);
        const std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (is_executable_file(candidate)) return candidate;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

// fork and execve: only the child itself can lower its own priority before
// it runs anything. Between the two only system calls run.
pid_t spawn_below_normal(const std::string& program, char* const* argv, char* const* envp, int stdout_fd,
                         bool both, bool quiet, const std::string& cwd, bool new_session) {
    // What the child would fail at after the fork, found before it.
    if (::access(program.c_str(), X_OK) != 0) return -1;
    // Opened before the fork so that a failure returns -1 here instead of ending the child.
    // Close-on-exec drops this descriptor when the program starts, while its dup2 copies stay
    // open.
    const int null_fd = quiet ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    if (quiet && null_fd < 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Raises the nice value to 10, which lowers the priority; a child that inherits 10 or more
        // keeps it.
        if (::getpriority(PRIO_PROCESS, 0) < 10) ::setpriority(PRIO_PROCESS, 0, 10);
        // _exit skips the parent's exit handlers and its buffered output, both of which the forked
        // child has copies of.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
        if (new_session) ::setsid();
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
        }
        // Comes after the quiet step, so the caller's descriptor replaces /dev/null on standard
        // output. Standard error stays silent unless `both` is set.
        if (stdout_fd >= 0) {
            ::dup2(stdout_fd, 1);
            if (both) ::dup2(stdout_fd, 2);
        }
        ::execve(program.c_str(), argv, envp);
        ::_exit(127);
    }
    if (null_fd >= 0) ::close(null_fd);
    return pid;
}

// `both`: standard error goes to stdout_fd as well.
pid_t spawn(const HostProcessRequest& request, int stdout_fd, bool both = false) {
    // -1 stands for each failure alike: no arguments, no program found, or no process created.
    if (request.argv.empty()) return -1;
    std::vector<std::string> env = child_environment(request);
    const std::string program = program_path(request, env);
    if (program.empty()) return -1;
    // A copy, because the argument vector needs writable characters and the request is const.
    std::vector<std::string> args = request.argv;
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    if (request.below_normal)
        return spawn_below_normal(program, argv.data(), envp.data(), stdout_fd, both, request.quiet, request.cwd,
                                  request.new_session);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they are added, so a later one overrides an
    // earlier: /dev/null first, then the output file, then the caller's descriptor.
    if (request.quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (!request.output_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, request.output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        // Standard error shares the one open file instead of opening it again, so both streams
        // append to the same log.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // The pipe ends are close-on-exec; only the copy made here on descriptor 1 survives into the
    // new program.
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    if (stdout_fd >= 0 && both) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 2);
    if (!request.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.cwd.c_str());
    // A child that outlives us takes no descriptor of ours, not even one a
    // library left inheritable.
    if (request.new_session) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (request.new_session) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // posix_spawn returns an error number and leaves errno out of it; pid counts only when the
    // result is 0.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A child ended by a signal has no exit code and is reported as 1.
int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 1; }

}  // namespace

// False means the program did not start, and exit_code is then untouched. A program that ran and
// failed still gives true, with its code in exit_code.
bool host_process_run(const HostProcessRequest& request, int& exit_code) {
    const pid_t pid = spawn(request, -1);
    if (pid < 0) return false;
    int status = 0;
    // Without the retry, a signal during the wait would leave status at 0, which reads as success.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exit_code = exit_status(status);
    return true;
}

// Returns true only for a non-empty first line. Characters past `limit` are read and dropped, and
// carriage returns are skipped. The wait_ms limit starts once the line is complete or the output
// has ended.
bool host_process_first_line(const HostProcessRequest& request, std::string& line, size_t limit, int wait_ms) {
    line.clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t pid = spawn(request, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return false;
    }
    char c = 0;
    // The parent's write end is closed by now, so read reports the end once the child's side
    // closes its copies.
    for (;;) {
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        if (c != '\r' && line.size() < limit) line += c;
    }
    ::close(fds[0]);
    // A child that goes on after its first line is not waited for long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    int status = 0;
    // With WNOHANG, 0 means the child is still running. After the deadline it is killed, and the
    // blocking wait then collects it so that no zombie stays behind.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !line.empty();
}

// Standard output and standard error arrive mixed through one pipe. The callback runs on the
// calling thread; its data has no closing zero and is valid only during the call, and a piece may
// be shorter than `chunk`.
bool host_process_run_output(const HostProcessRequest& request, size_t chunk,
                             void (*on_output)(const char* data, size_t length, void* user), void* user,
                             int& exit_code) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t pid = spawn(request, fds[1], true);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return false;
    }
    // A read of length 0 returns 0, which would look like the end of the output, so a chunk of 0
    // becomes 1.
    std::vector<char> buf(chunk ? chunk : 1);
    for (;;) {
        const ssize_t n = ::read(fds[0], buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Without a callback the pipe is still emptied; otherwise the child could block on a full
        // one.
        if (on_output) on_output(buf.data(), size_t(n), user);
    }
    ::close(fds[0]);
    // The wait comes after the reading: a child stuck on a full pipe would never exit.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exit_code = exit_status(status);
    return true;
}

// Returns as soon as the process exists; its exit code is not collected.
bool host_process_start(const HostProcessRequest& request) { return spawn(request, -1) >= 0; }

// With no overrides in the request, this searches our own PATH. A name with a slash comes back
// unchecked, and an empty string means not found.
std::string host_process_find_on_path(const std::string& name) {
    HostProcessRequest r;
    r.argv = {name};
    return program_path(r, child_environment(r));
}
