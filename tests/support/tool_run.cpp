// Child-process runs of the project's tools for tests.
#include "tests/support/tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace kelvane_test {

namespace {

// dir/name as a hard link to build/bin/name, or a copy across file systems.
// A link already there to the same file stays; anything else (a copy, a link
// to an older build) is replaced, so the test runs what was just built.
void place_beside(const std::string& dir, const std::string& name) {
    const std::string to = dir + "/" + name, from = std::string(KELVANE_TOOL_DIR) + "/" + name;
    std::error_code ec;
    // When `to` does not exist this gives false and sets ec, which simply leads on to the linking
    // below.
    if (std::filesystem::equivalent(from, to, ec)) return;
    // A hard link cannot be made over an existing name. Removing the name also leaves the file
    // behind an old link untouched, where writing through it would not.
    std::filesystem::remove(to, ec);
    std::filesystem::create_hard_link(from, to, ec);
    if (ec) std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

bool runs_beside(const std::string& tool) { return tool == "brightmoor" || tool == "psx-run"; }

// Every started program leads its own process group: whatever it leaves
// behind (a message box, a dialog, a helper) ends with it.
std::mutex s_started_mtx;
// Pids started here and not yet ended, guarded by s_started_mtx. finish_program and wait_exit take
// out their own, end_started_programs takes the rest.
std::set<pid_t> s_started;

void note_started(pid_t pid) {
    std::lock_guard<std::mutex> lock(s_started_mtx);
    s_started.insert(pid);
}

// After the leader was reaped: what is left of its group goes.
void end_group_of(pid_t pid) {
    {
        std::lock_guard<std::mutex> lock(s_started_mtx);
        // A pid no longer in the set has had its group ended already. Its number may since belong
        // to another process, so no signal is sent.
        if (!s_started.erase(pid)) return;
    }
    ::kill(-pid, SIGKILL);
}

}  // namespace

std::string program_beside(const std::string& dir, const std::string& program) {
    place_beside(dir, program);
    if (program == "psx-run") place_beside(dir, "kelvane-bootrom.bin");
    return dir + "/" + program;
}

// A file that cannot be opened reads as an empty string, which lets output_shows_within poll
// before the child has created its files.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Looks before it checks the clock, so even 0 seconds gets one look. It does not watch the child:
// one that ends without printing the text still costs the full wait.
bool output_shows_within(const std::string& dir, const std::string& text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (slurp(dir + "/stdout.txt").find(text) != std::string::npos ||
            slurp(dir + "/stderr.txt").find(text) != std::string::npos)
            return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

pid_t start_program(const ProgramSpec& spec) {
    // The pointers borrow from `spec`, which has to stay alive until posix_spawn returns. The
    // first argument is the program's path, by convention.
    std::vector<char*> argv{const_cast<char*>(spec.exe.c_str())};
    for (const auto& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool drop = false;
        for (const auto& p : spec.drop_prefixes) drop = drop || std::strncmp(*e, p.c_str(), p.size()) == 0;
        for (const auto& kv : spec.env_add) {
            const size_t eq = kv.find('=');
            // The comparison includes the '=', so "FOO=1" replaces FOO but leaves FOOBAR alone. An
            // entry without '=' replaces nothing.
            drop = drop || (eq != std::string::npos && std::strncmp(*e, kv.c_str(), eq + 1) == 0);
        }
        if (!drop) env.emplace_back(*e);
    }
    // Added after the filtering, so a drop prefix never removes an entry of env_add.
    env.insert(env.end(), spec.env_add.begin(), spec.env_add.end());
    // Collected only once `env` is complete, since a growing vector moves its strings and would
    // leave these pointers dangling.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string out_path = spec.dir + "/stdout.txt", err_path = spec.dir + "/stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    int unread[2] = {-1, -1};
    if (spec.stdout_unread) {
        // Close-on-exec keeps the pipe's own descriptors out of the program. The copy that dup2
        // makes as descriptor 1 does not inherit the flag and stays open.
        if (pipe2(unread, O_CLOEXEC) != 0) return -1;
        close(unread[0]);
        posix_spawn_file_actions_adddup2(&fa, unread[1], 1);
        // Empties what an earlier run left in stdout.txt, so finish_program does not collect it as
        // this run's output.
        std::ofstream(out_path, std::ios::trunc);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so relative output paths resolve against the
    // caller's folder. The program itself is started after the change, so a relative exe resolves
    // against `dir`.
    if (spec.chdir) posix_spawn_file_actions_addchdir_np(&fa, spec.dir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid, which is what lets kill(-pid) reach
    // the child and its descendants in that group.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, spec.exe.c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (unread[1] >= 0) close(unread[1]);
    // posix_spawn returns the error number itself. Only a child that really started is noted.
    if (rc != 0) return -1;
    note_started(pid);
    return pid;
}

ToolRun finish_program(pid_t pid, const std::string& dir) {
    ToolRun r;
    // Must come before waitpid, where -1 would mean any child of this process. exit_code keeps its
    // initial -1.
    if (pid <= 0) {
        r.err = "spawn failed";
        return r;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    end_group_of(pid);
    // Exit status 3 gives 3, and death by SIGKILL (9) gives 137, as shells report it.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(dir + "/stdout.txt");
    r.err = slurp(dir + "/stderr.txt");
    return r;
}

pid_t start_tool_in(const std::string& tool, const std::vector<std::string>& args, const std::string& dir,
                    const std::vector<std::string>& env_add, const std::vector<std::string>& drop_prefixes) {
    // The tool's working folder is the test's own, so whatever it writes
    // there (crash or freeze reports among them) stays with the test.
    const std::string exe = runs_beside(tool) ? program_beside(dir, tool) : std::string(KELVANE_TOOL_DIR) + "/" + tool;
    // Filled by position, so the order must follow ProgramSpec's fields. stdout_unread keeps its
    // default.
    return start_program({exe, args, dir, true, env_add, drop_prefixes});
}

ToolRun run_tool_in(const std::string& tool, const std::vector<std::string>& args, const std::string& dir,
                    const std::vector<std::string>& env_add, const std::vector<std::string>& drop_prefixes) {
    return finish_program(start_tool_in(tool, args, dir, env_add, drop_prefixes), dir);
}

int wait_exit(pid_t pid, int limit_ms) {
    int status = 0;
    if (limit_ms < 0) {
        waitpid(pid, &status, 0);
    } else {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        // WNOHANG returns 0 while the child runs. A limit of 0 still looks once, so a child that
        // has already ended gives its real status.
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() >= end) {
                kill(pid, SIGKILL);
                // Reaps the killed child, so no zombie stays behind.
                waitpid(pid, &status, 0);
                end_group_of(pid);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    end_group_of(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void end_started_programs(void) {
    std::set<pid_t> left;
    {
        std::lock_guard<std::mutex> lock(s_started_mtx);
        // Taken out under the lock and ended outside it, so the waiting below blocks no other user
        // of the set. A second call finds it empty.
        left.swap(s_started);
    }
    // The kill comes first: waiting for a program that is still running could block for good.
    for (const pid_t pid : left) {
        ::kill(-pid, SIGKILL);
        int status = 0;
        // Reaped already by the test's own waitpid: then only the group was left.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace kelvane_test
