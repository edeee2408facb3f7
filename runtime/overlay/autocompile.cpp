/*
 * Runs an external compile command as a child process and brings the shards it announces into the
 * loader while it works. autocompile_request starts the child and two threads: the watch thread
 * cuts output into lines and queues paths in s_raw; the prepare thread loads them and passes them
 * on through s_ready. autocompile_poll_main commits one per call and closes the run once both
 * queues are empty. The state goes from idle to running to done, and back to idle in the poll.
 * s_out_lock guards the queues and s_run; configuring creates it, so that comes first.
 */
#include "runtime/overlay/autocompile.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/host_child.h"
#include "runtime/host/host_process.h"
#include "runtime/host/host_profile.h"
#include "runtime/overlay/shard_cache.h"
#include "runtime/overlay/shard_loader.h"

namespace {

// copy_field cuts a longer path to 511 characters.
constexpr size_t kPathField = 512;
constexpr size_t kDegradedMax = 600;
constexpr size_t kLineMax = 1024;  // 1,023 characters
constexpr size_t kTailMax = 8192;
constexpr size_t kPublishPathMax = 768;
constexpr size_t kTokenMax = 260;  // 259 characters
constexpr char kPublishedPrefix[] = "PSX_SHARD_PUBLISHED ";
// The words searched for are the first 16 and 24 characters of these lines.
constexpr char kResultLine[] = "PSX_SHARD_RESULT ok=";
constexpr size_t kResultWordLen = 16;
constexpr char kHashLine[] = "PSX_OVERLAY_CODEGEN_HASH 0x";
// Stopping after the name leaves the blank and the number to strtoul, which skips the one and
// reads the other.
constexpr size_t kHashWordLen = 24;

// ST_DONE means that the child's output has ended and s_raw is drained. A new request is still
// refused until a poll has settled the run and set ST_IDLE.
enum : int { ST_IDLE = 0, ST_RUNNING = 1, ST_DONE = 2 };

// shard is null while the item is in s_raw and set just before it enters s_ready. From then on the
// item carries a prepared shard that has to be either committed or discarded.
struct PublishItem {
    PublishItem* next;
    PublishedShard* shard;
    char path[kPublishPathMax];
};

// Linked through the items' own next field, so queueing allocates nothing. There is no lock
// inside; callers hold s_out_lock. When empty, head and tail are both null.
struct Queue {
    PublishItem* head = nullptr;
    PublishItem* tail = nullptr;
    void push(PublishItem* it) {
        it->next = nullptr;
        if (tail) tail->next = it;
        else head = it;
        tail = it;
    }
    PublishItem* pop() {
        PublishItem* it = head;
        if (!it) return nullptr;
        head = it->next;
        // Otherwise tail would still name the item just taken, and the next push would write into
        // it after it was freed.
        if (!head) tail = nullptr;
        it->next = nullptr;
        return it;
    }
    bool empty() const { return head == nullptr; }
};

// ---- Configuration ----
char s_cmd[kAutocompileCmdMax];
std::vector<std::string> s_argv;  // empty: s_cmd runs through the shell
char s_cwd[kPathField];
char s_cache_dir[kPathField];
char s_captures[kPathField];
char s_degraded[kDegradedMax];

// Atomic because autocompile_busy and the poll read it without the lock while the prepare thread
// may be setting it to done.
std::atomic<int> s_state{ST_IDLE};
// -1 stands for no exit code: none yet, a child ended by a signal, or a failed wait.
std::atomic<int> s_exit_code{-1};

// ---- Process-wide counters (emulation thread) ----
struct Totals {
    uint32_t runs = 0, fails = 0, consecutive_fails = 0, rescans = 0, shard_fail_total = 0;
    // A time on the s_now_ms clock before which requests are refused; 0 means no wait.
    uint64_t retry_not_before_ms = 0;
    int reported_broken = 0;
    // -1 until PATH has been searched, then the remembered answer, 0 or 1.
    int toolchain_available = -1;
};
Totals s_totals;

// ---- Per run, under s_out_lock ----
struct RunState {
    uint32_t shard_ok = 0, shard_fail = 0, shard_skipped = 0;
    // Tells a result line of three zeros from no result line at all.
    int shard_result_seen = 0;
    uint32_t publish_drops = 0, publish_load_fail = 0, publish_parse_fail = 0;
    uint32_t prepare_count = 0, prepare_fail = 0, prepare_retry = 0, prepare_giveup = 0;
    uint64_t prepare_total_us = 0, prepare_max_us = 0, prepare_last_us = 0;
    uint32_t ready_highwater = 0;
    // publish_commit_active is up while the poll has an item that is in neither queue. Without it
    // the pipeline would look empty during a commit.
    int publish_stop = 0, publish_input_done = 0, publish_commit_active = 0;
    size_t child_line_len = 0;
    int child_line_overflow = 0;
    size_t out_len = 0;
};
RunState s_run;
// Items in the ready queue and being prepared: they outlive a run's start,
// as the queues do.
uint32_t s_publish_ready_count, s_publish_preparing;
// The child's partial line and the output tail; their lengths in s_run.
char s_child_line[kLineMax];
char s_out[kTailMax];
Queue s_raw, s_ready;

// The lock exists from the first accepted configuration on.
std::mutex* s_out_lock;
// Only the prepare thread waits on this, so one condition serves each of its waits and notify_one
// is enough for a new path.
std::condition_variable* s_publish_cv;
// Tested before the lock is used, as both pointers are null until a command has been configured.
bool s_out_lock_init;

// ---- Handles ----
pid_t s_child_pid;  // cleared by the watch thread once the child is reaped
pid_t s_job_pgid;   // the child's process group, until the run is finished
std::thread s_prepare_thread, s_watch_thread;
uint64_t s_child_span;  // host span start of the running child

uint64_t default_now_ms() { return psx_host_mono_ms(); }
// Replaceable, so a test can move through the back-off without waiting.
uint64_t (*s_now_ms)(void) = default_now_ms;

void copy_field(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src ? src : "");
}

// The attribute has the compiler check the arguments against the format text.
void set_degraded(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void set_degraded(const char* fmt, ...) {
    // The first reason stays. A path found missing at configuration is not replaced by the later
    // message about repeated failures, which it may well explain.
    if (s_degraded[0]) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(s_degraded, sizeof s_degraded, fmt, ap);
    va_end(ap);
}

bool path_exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

// The program a token names, found the way execvp finds it.
std::string find_program(const std::string& token) {
    if (token.empty()) return {};
    const std::string hit = host_process_find_on_path(token);
    struct stat st;
    // A hit on PATH is not enough: a directory or a file without execute permission also counts as
    // not found.
    if (hit.empty() || ::stat(hit.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(hit.c_str(), X_OK) != 0)
        return {};
    return hit;
}

// ---- Validation ----

void check_interpreter(const std::string& token) {
    if (token.empty()) return;
    const std::string hit = find_program(token);
    if (!hit.empty() && hit.size() < kTokenMax) {
        // MSYS2 and Cygwin interpreters exist only on the other host.
        std::printf("kelvane: overlay autocompile interpreter: %s\n", hit.c_str());
        return;
    }
    // Only records and prints the problem. The command stays configured, so requests still start
    // runs.
    set_degraded(
        "overlay autocompile interpreter \"%s\" does not resolve on PATH; every compile run will fail and overlay "
        "execution will stay in the interpreter.",
        token.c_str());
    std::printf("kelvane: overlay autocompile interpreter '%s' does not resolve on PATH \u2014 every compile run will "
                "fail.\n",
                token.c_str());
}

// Takes the text up to the closing quote or the first blank: "my tools/python3" build.py in quotes
// gives my tools/python3, and python3 build.py gives python3. It stops at 259 characters.
std::string first_token(const char* cmd) {
    std::string token;
    if (cmd[0] == '"') {
        for (const char* p = cmd + 1; *p && *p != '"' && token.size() < kTokenMax - 1; ++p) token += *p;
    } else {
        for (const char* p = cmd; *p && *p != ' ' && token.size() < kTokenMax - 1; ++p) token += *p;
    }
    return token;
}

// Looks for the first use of the option in the command text and checks that its path exists,
// before any run is started. With a working directory of /game, --codegen=build/gen is looked up
// as /game/build/gen. An option that is absent or has no value passes without a message.
void check_path_option(const char* option) {
    const char* at = std::strstr(s_cmd, option);
    if (!at) return;
    const char* p = at + std::strlen(option);
    while (*p == ' ' || *p == '\t' || *p == '=') ++p;
    std::string value;
    if (*p == '"') {
        for (++p; *p && *p != '"' && value.size() < kTokenMax - 1; ++p) value += *p;
    } else {
        for (; *p && *p != ' ' && value.size() < kTokenMax - 1; ++p) value += *p;
    }
    if (value.empty()) return;
    std::string resolved = value;
    // A drive path such as C:/gen counts as absolute too, so the working directory is not put in
    // front of it.
    const bool absolute = value[0] == '/' || value[0] == '\\' ||
                          (value.size() >= 3 && value[1] == ':' && (value[2] == '/' || value[2] == '\\'));
    if (!absolute && s_cwd[0]) resolved = std::string(s_cwd) + "/" + value;
    if (path_exists(resolved.c_str())) return;
    set_degraded(
        "overlay autocompile cannot start: %s \"%s\" does not exist (resolved to \"%s\"). Every compile will fail and "
        "overlay execution will stay in the interpreter. Fix the path in [runtime] overlay_autocompile_cmd, or build "
        "the codegen where it points.",
        option, value.c_str(), resolved.c_str());
    std::printf("kelvane: WARNING: overlay autocompile %s \"%s\" does not exist (resolved to \"%s\").\n"
                "  Every compile run will fail and overlay execution will stay in the interpreter.\n"
                "  Query the debug server's autocompile_status (\"degraded_reason\") to see this without a console.\n",
                option, value.c_str(), resolved.c_str());
}

// s_cmd is the on switch as well as the text: whenever it is empty, autocompile_configured returns
// 0 and requests are refused. With argv given, the text is used for the path checks and the
// arguments are what runs.
void configure(const char* command, const char* cwd, const char* const* argv) {
    const char* cmd = command ? command : "";
    const size_t len = std::strlen(cmd);
    s_argv.clear();
    // A cut command could run as something else, so one that is too long is refused whole and the
    // switch goes off.
    if (len >= kAutocompileCmdMax) {
        std::fprintf(stderr,
                     "kelvane: overlay autocompile command is %zu chars, over the %zu-char limit; autocompile "
                     "DISABLED. Shorten the command (an @file for long --force-interior lists) instead of relying on "
                     "truncation.\n",
                     len, kAutocompileCmdMax - 1);
        s_cmd[0] = 0;
        copy_field(s_cwd, sizeof s_cwd, cwd);
        return;
    }
    std::memcpy(s_cmd, cmd, len + 1);
    copy_field(s_cwd, sizeof s_cwd, cwd);
    // Made once and kept across later configurations, because threads of a running job may be
    // using them.
    if (!s_out_lock_init) {
        s_out_lock = new std::mutex;
        s_publish_cv = new std::condition_variable;
        s_out_lock_init = true;
    }
    // An empty text turns the compiler off even if argv was given, and argv is then not copied.
    if (!len) return;
    if (argv)
        for (const char* const* a = argv; *a; ++a) s_argv.emplace_back(*a);
    check_interpreter(s_argv.empty() ? first_token(s_cmd) : s_argv[0].substr(0, kTokenMax - 1));
    check_path_option("--codegen");
    check_path_option("--runtime-include");
    std::fflush(stdout);
}

// ---- Queues ----

void free_item(PublishItem* it) { std::free(it); }

// Empties both queues unless something is being prepared or committed.
int publish_discard_all() {
    std::vector<PublishedShard*> discard;
    {
        std::lock_guard<std::mutex> lock(*s_out_lock);
        // An item being prepared or committed is in neither queue and would be missed here.
        // Returning 0 makes autocompile_request decline for now.
        if (s_publish_preparing || s_run.publish_commit_active) return 0;
        while (PublishItem* it = s_raw.pop()) free_item(it);
        while (PublishItem* it = s_ready.pop()) {
            // Only collected here; the loader is called after the lock is released, so the other
            // threads are not held up by it.
            if (it->shard) discard.push_back(it->shard);
            free_item(it);
        }
        s_publish_ready_count = 0;
        s_publish_cv->notify_all();
    }
    for (PublishedShard* sh : discard) overlay_loader_discard_prepared(sh);
    return 1;
}

// ---- Failure accounting ----

void note_failure() {
    ++s_totals.fails;
    // Stops counting at 31. The delay has reached its ceiling by the tenth failure in a row, so
    // higher counts change nothing.
    if (s_totals.consecutive_fails <= 30) ++s_totals.consecutive_fails;
    s_totals.retry_not_before_ms = s_now_ms() + autocompile_backoff_ms(s_totals.consecutive_fails);
    // The first two failures pass quietly. The third in a row prints the long warning, and
    // reported_broken keeps it from being printed again.
    if (s_totals.consecutive_fails < 3 || s_totals.reported_broken) return;
    s_totals.reported_broken = 1;
    const int last = s_exit_code.load();
    set_degraded(
        "overlay autocompile failed %u consecutive runs (last exit %d); nothing is being compiled to native "
        "code, so overlay execution stays in the interpreter. Check [runtime] overlay_autocompile_cmd in "
        "game.toml: every path in it must resolve from the process working directory.",
        s_totals.consecutive_fails, last);
    // The tail is copied under the lock and printed after its release, so a slow console does not
    // hold the lock.
    std::string tail;
    if (s_out_lock_init) {
        std::lock_guard<std::mutex> lock(*s_out_lock);
        const size_t keep = std::min<size_t>(s_run.out_len, kTailMax - 1);
        tail.assign(s_out + (s_run.out_len - keep), keep);
    }
    std::printf(
        "kelvane: WARNING: overlay autocompile has failed %u consecutive runs (last exit %d).\n"
        "  Nothing is being compiled to native code; overlays without shards stay in the interpreter.\n"
        "  Check [runtime] overlay_autocompile_cmd in game.toml: every path in it must resolve\n"
        "  from the process working directory (or PSX_OVERLAY_AUTOCOMPILE_CWD).\n"
        "  Further failures back off up to five minutes between runs.\n"
        "  Last compiler output:\n",
        s_totals.consecutive_fails, last);
    if (tail.empty()) {
        std::printf("    (no output captured)\n");
    } else {
        std::fwrite(tail.data(), 1, tail.size(), stdout);
        if (tail.back() != '\n') std::printf("\n");
    }
    std::fflush(stdout);
}

// ---- Output handling (watch thread, under the lock) ----

// A result line's numbers become the run's; false for any other line.
bool take_result_line(const char* line) {
    uint32_t ok, failed, skipped;
    // The three locals are set only when the parse succeeds, so they must not be read before this
    // test. If several result lines arrive, the last one counts.
    if (!autocompile_parse_result_line(line, &ok, &failed, &skipped)) return false;
    s_run.shard_ok = ok;
    s_run.shard_fail = failed;
    s_run.shard_skipped = skipped;
    s_run.shard_result_seen = 1;
    return true;
}

// The per-run state a request starts from (under the lock).
void reset_run_state() {
    s_exit_code.exchange(-1);
    // This also lowers publish_stop, which a shutdown leaves raised. Otherwise the next prepare
    // thread would return as soon as it started.
    s_run = {};
}

void handle_line() {
    // The length never passes 1,023, so the terminator fits in the buffer.
    s_child_line[s_run.child_line_len] = 0;
    if (take_result_line(s_child_line)) return;
    constexpr size_t prefix = sizeof kPublishedPrefix - 1;
    // Other lines are ignored here; they appear only in the output tail.
    if (s_run.child_line_len < prefix || std::memcmp(s_child_line, kPublishedPrefix, prefix) != 0) return;
    const char* path = s_child_line + prefix;
    const size_t len = s_run.child_line_len - prefix;
    if (!len) return;
    if (len >= kPublishPathMax) {
        ++s_run.publish_parse_fail;
        return;
    }
    // calloc supplies the zero after the copied path, which memcpy below does not write. len is
    // below 768, so at least one zero remains.
    auto* it = static_cast<PublishItem*>(std::calloc(1, sizeof(PublishItem)));
    if (!it) {
        ++s_run.publish_drops;
        return;
    }
    std::memcpy(it->path, path, len);
    s_raw.push(it);
    s_publish_cv->notify_one();
}

// A read can end in the middle of a line, so the partial line and its length are kept in
// s_child_line and s_run until a later chunk brings the newline.
void handle_chunk(const char* data, size_t n) {  // n <= 1,024
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        // Carriage returns are dropped, so CRLF and LF output give the same lines.
        if (c == '\r') continue;
        if (c == '\n') {
            // An overlong line is counted and skipped as a whole. Using its first 1,023 characters
            // could load a path that had been cut short.
            if (s_run.child_line_overflow)
                ++s_run.publish_parse_fail;
            else handle_line();
            s_run.child_line_len = 0;
            s_run.child_line_overflow = 0;
            continue;
        }
        if (s_run.child_line_len < kLineMax - 1)
            s_child_line[s_run.child_line_len++] = c;
        else
            s_run.child_line_overflow = 1;
    }
    // Chunks are at most 1,024 bytes, well under the tail's size.
    if (s_run.out_len + n > kTailMax) {
        // Drops just enough of the oldest bytes. With 8,000 stored and 1,000 arriving, 808 go,
        // 7,192 move to the front and the tail is full at 8,192. The ranges overlap, hence
        // memmove.
        const size_t drop = s_run.out_len + n - kTailMax;
        std::memmove(s_out, s_out + drop, s_run.out_len - drop);
        s_run.out_len -= drop;
    }
    std::memcpy(s_out + s_run.out_len, data, n);
    s_run.out_len += n;
}

void watch_thread(int read_fd, pid_t pid) {
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(read_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // 0 means that the write end is closed everywhere, including in programs the child
        // started. A read error ends the loop as well.
        if (n <= 0) break;
        // Taken for each chunk and not across the blocking read, so a poll can get in while the
        // child is silent.
        std::lock_guard<std::mutex> lock(*s_out_lock);
        handle_chunk(buf, size_t(n));
    }
    ::close(read_fd);
    int status = 0;
    int code = -1;
    pid_t r;
    do r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    // A child killed by a signal has no exit code and keeps -1, which the poll counts as failure.
    if (r == pid && WIFEXITED(status)) code = WEXITSTATUS(status);
    std::lock_guard<std::mutex> lock(*s_out_lock);
    // Text left without a newline may be cut short, so it is not handled as a line but counted,
    // and the run cannot end as a success.
    if (s_run.child_line_len || s_run.child_line_overflow) ++s_run.publish_parse_fail;
    s_run.child_line_len = 0;
    s_run.child_line_overflow = 0;
    if (s_child_pid == pid) s_child_pid = 0;
    s_exit_code.exchange(code);
    // Set after the last line has been queued and the exit code stored. The prepare thread may now
    // finish once s_raw is empty, and the poll will then find the code in place.
    s_run.publish_input_done = 1;
    s_publish_cv->notify_all();
}

// ---- Prepare thread ----

uint64_t mono_us() {
    // A steady clock, so changing the system time does not distort the measured durations.
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Loads published shards one after the other. It holds the lock except while sleeping between
// attempts or inside the loader, and it leaves either on a stop or when the input has ended and
// s_raw is empty.
void publish_prepare_thread_main() {
    std::unique_lock<std::mutex> lock(*s_out_lock);
    for (;;) {
        s_publish_cv->wait(lock, [] { return s_run.publish_stop || !s_raw.empty() || s_run.publish_input_done; });
        // Holds back the next load until the previous shard has been taken and its commit is over,
        // so at most one prepared shard exists at a time.
        if (!s_raw.empty() && !s_run.publish_stop)
            s_publish_cv->wait(lock,
                               [] { return s_run.publish_stop || (s_ready.empty() && !s_run.publish_commit_active); });
        if (s_run.publish_stop) return;
        if (s_raw.empty()) {
            if (s_run.publish_input_done) {
                int expected = ST_RUNNING;
                // Moves on only from running, so a state set by someone else is not overwritten.
                // From here the poll can close the run.
                s_state.compare_exchange_strong(expected, ST_DONE);
                return;
            }
            continue;
        }
        PublishItem* it = s_raw.pop();
        // The item is now in no queue. This count shows the poll and publish_discard_all that work
        // is still under way while the lock is open.
        ++s_publish_preparing;
        lock.unlock();
        PublishedShard* shard = nullptr;
        uint64_t took = 0;
        // Up to three attempts with 100 ms between them. The stop flag is looked at after each
        // pause, so a shutdown does not have to sit through the remaining attempts.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                lock.lock();
                const bool stop = s_run.publish_stop;
                if (!stop) ++s_run.prepare_retry;
                lock.unlock();
                if (stop) break;
            }
            const uint64_t span = host_span_begin();
            const uint64_t t0 = mono_us();
            shard = overlay_loader_prepare_published(it->path);
            // Overwritten on each attempt, so the statistics hold the time of the last one,
            // without the pauses.
            took = mono_us() - t0;
            host_span_end(11, span, shard ? 1u : 0u);
            if (shard) break;
        }
        lock.lock();
        --s_publish_preparing;
        ++s_run.prepare_count;
        s_run.prepare_total_us += took;
        s_run.prepare_last_us = took;
        s_run.prepare_max_us = std::max(s_run.prepare_max_us, took);
        // After the last attempt the path is dropped and the loop goes on to the next.
        // publish_load_fail keeps the run from counting as a success.
        if (!shard) {
            ++s_run.prepare_fail;
            ++s_run.prepare_giveup;
            ++s_run.publish_load_fail;
            free_item(it);
            s_publish_cv->notify_all();
            continue;
        }
        // Only this thread fills s_ready, and it was empty before the load, so the wait passes at
        // once. The check that follows catches a stop that came during the load.
        s_publish_cv->wait(lock, [] { return s_run.publish_stop || s_ready.empty(); });
        if (s_run.publish_stop) {
            s_publish_cv->notify_all();
            lock.unlock();
            // Nobody will commit this shard any more, so it is given back here, outside the lock.
            overlay_loader_discard_prepared(shard);
            free_item(it);
            return;
        }
        it->shard = shard;
        s_ready.push(it);
        // Set and not added to, because the queue was empty until now.
        s_publish_ready_count = 1;
        s_run.ready_highwater = std::max(s_run.ready_highwater, s_publish_ready_count);
        s_publish_cv->notify_all();
    }
}

// Raises the flag under the lock, so it cannot slip in between the thread's test and its wait, and
// then waits for the thread to leave.
void stop_prepare_thread() {
    {
        std::lock_guard<std::mutex> lock(*s_out_lock);
        s_run.publish_stop = 1;
        s_publish_cv->notify_all();
    }
    if (s_prepare_thread.joinable()) s_prepare_thread.join();
}

// ---- Starting the child ----

bool env_name_is(const char* entry, const char* name) {
    const size_t n = std::strlen(name);
    // The equals sign must follow directly, so PSX_OVERLAY_FLAVOR does not match an entry named
    // PSX_OVERLAY_FLAVOR_X.
    return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

// Works as a less-than test for std::sort, ignoring case.
int ac_env_compare(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

// The child's environment: the runtime's own, with the compiler's variables
// and temporary folders replaced. The runtime's environment is never written.
bool child_environment(std::vector<std::string>* env) {
    // These are left out of the copy and set again below, so none appears twice. The two path
    // variables stay absent if their path is empty; an inherited value does not come through.
    static const char* const kOwn[] = {"PSX_OVERLAY_CACHE_DIR", "PSX_OVERLAY_CAPTURES", "PSX_OVERLAY_LIVE_AUTOCOMPILE",
                                       "PSX_OVERLAY_FLAVOR", "PSX_OVERLAY_ARCH_ABI"};
    std::string tmp;
    if (s_cache_dir[0]) {
        tmp = std::string(s_cache_dir) + "/tmp";
        if (tmp.size() > 516) return false;
        // A folder left by an earlier run is fine. mkdir makes one level only, so the cache folder
        // itself has to exist already.
        if (::mkdir(tmp.c_str(), 0777) != 0 && errno != EEXIST) return false;
        struct stat st;
        // EEXIST is also reported for a plain file of that name, which could not serve as a
        // temporary folder.
        if (::stat(tmp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    for (char** e = environ; e && *e; ++e) {
        bool skip = false;
        for (const char* own : kOwn) skip = skip || env_name_is(*e, own);
        if (!tmp.empty()) {
            const char* eq = std::strchr(*e, '=');
            const size_t n = eq ? size_t(eq - *e) : std::strlen(*e);
            // The lengths are compared first, so TMP does not match TMPDIR. Case is ignored, and a
            // variable named tmp is replaced too.
            for (const char* t : {"TEMP", "TMP", "TMPDIR"})
                skip = skip || (n == std::strlen(t) && strncasecmp(*e, t, n) == 0);
        }
        if (!skip) env->emplace_back(*e);
    }
    if (s_cache_dir[0]) env->push_back(std::string("PSX_OVERLAY_CACHE_DIR=") + s_cache_dir);
    if (s_captures[0]) env->push_back(std::string("PSX_OVERLAY_CAPTURES=") + s_captures);
    env->emplace_back("PSX_OVERLAY_LIVE_AUTOCOMPILE=1");
    env->emplace_back("PSX_OVERLAY_FLAVOR=0");
    env->emplace_back("PSX_OVERLAY_ARCH_ABI=linux-x64");
    if (!tmp.empty())
        for (const char* t : {"TEMP=", "TMP=", "TMPDIR="}) env->push_back(t + tmp);
    std::sort(env->begin(), env->end(), ac_env_compare);
    return true;
}

void kill_job(pid_t pgid) {
    // A negative number addresses the whole process group, so programs started by the child end as
    // well. The test keeps out 0, which would signal the runtime's own group.
    if (pgid > 0) ::kill(-pgid, SIGKILL);
}

// The joins are required: the next request assigns to both thread objects, and assigning to a
// std::thread that is still joinable ends the process.
void finish_run() {
    if (s_prepare_thread.joinable()) s_prepare_thread.join();
    if (s_watch_thread.joinable()) s_watch_thread.join();
    s_job_pgid = 0;
}

}  // namespace

extern "C" {

// Reads the three counts and accepts further name=number fields after them: "ok=3 failed=1
// skipped=0 cached=7" passes, while cached=x makes the whole line fail. The outputs are written
// only on success.
int autocompile_parse_result_line(const char* line, uint32_t* ok, uint32_t* failed, uint32_t* skipped) {
    unsigned a = 0, b = 0, c = 0;
    int consumed = -1;
    // sscanf does not count %n in its result, so consumed starts at -1 to show whether the end was
    // reached.
    if (std::sscanf(line, "PSX_SHARD_RESULT ok=%u failed=%u skipped=%u%n", &a, &b, &c, &consumed) != 3 ||
        consumed < 0)
        return 0;
    const char* p = line + consumed;
    while (*p) {
        if (*p == ' ' || *p == '\t' || *p == '\r') {
            ++p;
            continue;
        }
        const char* name = p;
        while (*p == '_' || (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) ++p;
        if (p == name || *p != '=') return 0;
        const char* digits = ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (p == digits) return 0;
        if (*p && *p != ' ' && *p != '\t' && *p != '\r') return 0;
    }
    *ok = a;
    *failed = b;
    *skipped = c;
    return 1;
}

size_t json_escape_into(char* out, size_t size, const char* in, size_t len) {
    if (!size) return 0;
    size_t o = 0;
    auto put = [&](const char* s) {
        for (; *s && o + 1 < size; ++s) out[o++] = *s;
    };
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        char tmp[8];
        if (c == '\t') put("\\t");
        else if (c == '\n') put("\\n");
        else if (c == '\r') {
        } else if (c == '"') put("\\\"");
        else if (c == '\\') put("\\\\");
        else if (c < 0x20 || c > 0x7F) {
            std::snprintf(tmp, sizeof tmp, "\\u%04x", c);
            put(tmp);
        } else {
            tmp[0] = char(c);
            tmp[1] = 0;
            put(tmp);
        }
        // One byte can grow to six characters. Stopping while fewer than nine places are left
        // means that a later escape is not cut in half.
        if (o + 8 >= size) break;
    }
    out[o] = 0;
    return o;
}

// The delay doubles from one second: 1,000 ms after the first failure, 4,000 after the third,
// 256,000 after the ninth, then 300,000 from the tenth on. The cap on the shift keeps a large
// count from pushing bits out.
uint64_t autocompile_backoff_ms(uint32_t consecutive) {
    if (!consecutive) return 0;
    const uint32_t shift = std::min<uint32_t>(consecutive - 1, 18);
    return std::min<uint64_t>(uint64_t(1000) << shift, 300000);
}

void autocompile_configure(const char* command, const char* cwd) { configure(command, cwd, nullptr); }

void autocompile_configure_argv(const char* const* argv, const char* display, const char* cwd) {
    configure(display, cwd, argv && argv[0] ? argv : nullptr);
}

// Read when a child is started, so a change applies from the next request on.
void autocompile_set_cache_paths(const char* cache_dir, const char* captures) {
    copy_field(s_cache_dir, sizeof s_cache_dir, cache_dir);
    copy_field(s_captures, sizeof s_captures, captures);
}

int autocompile_configured(void) { return s_cmd[0] ? 1 : 0; }

// Still 1 after the child has ended, until a poll has closed the run.
int autocompile_busy(void) { return s_state.load() != ST_IDLE ? 1 : 0; }

const char* autocompile_degraded_reason(void) { return s_degraded[0] ? s_degraded : nullptr; }

// Returns 0 only when a different hash was actually read. With no folder, no file, no readable
// number or a runtime hash of 0 there is nothing to compare, and it returns 1. Only the first
// 1,023 bytes of the header are searched.
int autocompile_check_toolchain_hash(const char* include_dir, uint32_t runtime_hash) {
    if (!include_dir || !include_dir[0] || !runtime_hash) return 1;
    const std::string header = std::string(include_dir) + "/overlay_codegen_hash.h";
    FILE* f = std::fopen(header.c_str(), "rb");
    if (!f) return 1;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* at = nullptr;
    for (size_t i = 0; !at && i + kHashWordLen <= n; ++i)
        if (std::memcmp(buf + i, kHashLine, kHashWordLen) == 0) at = buf + i;
    if (!at) return 1;
    const char* num = at + kHashWordLen;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix decide, so 0x1F and 31 read as the same value.
    const unsigned long value = std::strtoul(num, &end, 0);
    if (end == num || errno == ERANGE || value > 0xFFFFFFFFul) return 1;
    if (uint32_t(value) == runtime_hash) return 1;
    set_degraded("stale overlay toolchain: %s names codegen hash 0x%08lx but this runtime was built with 0x%08x, so "
                 "compiled shards would land in a cache directory the runtime never reads and every overlay would "
                 "stay interpreted. Restage overlay_toolchain/ from the framework this runtime was built against "
                 "(kelvane_cli.py rebuild, or tools/release_stage.py).",
                 header.c_str(), value, runtime_hash);
    return 0;
}

int autocompile_toolchain_available(void) {
    // The search runs once per process; a compiler installed later is not noticed.
    if (s_totals.toolchain_available >= 0) return s_totals.toolchain_available;
    s_totals.toolchain_available = 0;
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "";
    size_t start = 0;
    while (!path.empty() && start <= path.size() && !s_totals.toolchain_available) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(start, end - start);
        start = end + 1;
        // Empty PATH entries are passed over and do not stand for the current folder here.
        if (dir.empty() || dir.size() > 479) continue;
        // A file of that name that can be opened is enough; it is not started.
        for (const char* name : {"gcc", "cc", "clang"}) {
            FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
            if (!f) continue;
            std::fclose(f);
            s_totals.toolchain_available = 1;
            break;
        }
    }
    return s_totals.toolchain_available;
}

// Returns 1 only if a child was started. A 0 from the checks at the top leaves the failure count
// alone, while a failed start goes through note_failure and lengthens the back-off.
int autocompile_request(void) {
    if (!s_cmd[0] || !s_out_lock_init) return 0;
    if (s_state.load() != ST_IDLE) return 0;
    if (s_totals.retry_not_before_ms && s_now_ms() < s_totals.retry_not_before_ms) return 0;
    // Leftovers of an earlier run must go before the counters restart, or they would be counted in
    // the new run.
    if (!publish_discard_all()) return 0;
    const uint64_t span = host_span_begin();
    {
        std::lock_guard<std::mutex> lock(*s_out_lock);
        reset_run_state();
    }
    int pipe_fds[2];
    // Close-on-exec keeps other child processes from inheriting the write end. One that did would
    // hold the pipe open, and the watch thread would not see the end of the output.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        note_failure();
        return 0;
    }
    std::vector<std::string> env;
    if (!child_environment(&env)) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        note_failure();
        return 0;
    }
    const std::vector<std::string> args =
        s_argv.empty() ? std::vector<std::string>{"/bin/sh", "-c", s_cmd} : s_argv;
    // The parent's copy of the write end is closed right after this, success or not. While it
    // stayed open, read could not report the end of the output.
    const pid_t pid = host_child_spawn(args, env, s_cwd, pipe_fds[1]);
    ::close(pipe_fds[1]);
    if (pid < 0) {
        ::close(pipe_fds[0]);
        note_failure();
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(*s_out_lock);
        s_child_pid = pid;
    }
    s_job_pgid = pid;
    s_child_span = host_span_begin();
    // Set before the threads start: the prepare thread moves only from running to done, so a very
    // short run could otherwise finish without being noticed.
    s_state.exchange(ST_RUNNING);
    ++s_totals.runs;
    try {
        s_prepare_thread = std::thread(publish_prepare_thread_main);
        s_watch_thread = std::thread(watch_thread, pipe_fds[0], pid);
    } catch (...) {
        // A thread could not be created. The child is killed first, so that the wait and the joins
        // below come to an end.
        kill_job(pid);
        // Without a watch thread nobody else closes the read end or reaps the child.
        if (!s_watch_thread.joinable()) {
            ::close(pipe_fds[0]);
            int status;
            ::waitpid(pid, &status, 0);
        }
        if (s_prepare_thread.joinable()) stop_prepare_thread();
        if (s_watch_thread.joinable()) s_watch_thread.join();
        s_job_pgid = 0;
        s_child_pid = 0;
        s_state.exchange(ST_IDLE);
        note_failure();
        return 0;
    }
    host_span_end(9, span, 1);
    return 1;
}

// Has to be called regularly, since each call commits at most one shard, and the prepare thread
// holds back until that is done. Only a call that finds nothing to commit goes on to close a
// finished run.
void autocompile_poll_main(void) {
    if (!s_out_lock_init) return;
    PublishItem* it = nullptr;
    {
        std::lock_guard<std::mutex> lock(*s_out_lock);
        it = s_ready.pop();
        if (it) {
            --s_publish_ready_count;
            ++s_run.publish_commit_active;
        }
    }
    if (it) {
        // Called without the lock, so the child's output is still read during a commit.
        const int r = overlay_loader_commit_published(it->shard);
        free_item(it);
        std::lock_guard<std::mutex> lock(*s_out_lock);
        // The shard was prepared but not taken, so the run cannot count as a success.
        if (r <= 0) ++s_run.publish_load_fail;
        --s_run.publish_commit_active;
        s_publish_cv->notify_all();
        ++s_totals.rescans;
        return;
    }
    if (s_state.load() != ST_DONE) return;
    {
        std::lock_guard<std::mutex> lock(*s_out_lock);
        // The state can be done while the last shard still waits in s_ready. Closing now would
        // lose it from the run's result.
        if (!s_raw.empty() || !s_ready.empty() || s_publish_preparing || s_run.publish_commit_active) return;
    }
    const uint64_t span = host_span_begin();
    // The threads have no work left at this point, so the joins are short.
    finish_run();
    bool success;
    {
        std::lock_guard<std::mutex> lock(*s_out_lock);
        if (!s_run.shard_result_seen) {
            // The last result line in the tail, when none was seen live.
            const char* last = nullptr;
            // handle_line accepts a result only at the start of a line. This search also finds one
            // that follows other text, and it keeps the last.
            for (size_t i = 0; i + kResultWordLen <= s_run.out_len; ++i)
                if (std::memcmp(s_out + i, kResultLine, kResultWordLen) == 0) last = s_out + i;
            if (last) {
                char line[256];
                size_t n = 0;
                while (n < 255 && last + n < s_out + s_run.out_len && last[n] != '\n') {
                    line[n] = last[n];
                    ++n;
                }
                line[n] = 0;
                take_result_line(line);
            }
        }
        if (s_run.shard_result_seen && s_run.shard_fail) s_totals.shard_fail_total += s_run.shard_fail;
        // Exit code 0 alone is not enough: the result line must have been seen, and no shard may
        // have failed to compile, be queued, load or be committed.
        success = s_exit_code.load() == 0 && s_run.shard_result_seen && !s_run.shard_fail && !s_run.publish_drops &&
                  !s_run.publish_load_fail && !s_run.publish_parse_fail;
    }
    s_state.exchange(ST_IDLE);
    overlay_loader_rescan();
    ++s_totals.rescans;
    if (success) {
        // One success ends the back-off, and the next failure starts again at one second.
        s_totals.consecutive_fails = 0;
        s_totals.retry_not_before_ms = 0;
    } else {
        note_failure();
    }
    host_span_end(10, span, success ? 1u : 0u);
    host_span_end(12, s_child_span, uint32_t(s_exit_code.load()));
}

// Ends a run at any stage and waits for both threads. When nothing is running the process id is 0,
// kill_job does nothing, and only the queues are emptied.
void autocompile_shutdown(void) {
    if (!s_out_lock_init) return;
    pid_t job;
    {
        std::lock_guard<std::mutex> lock(*s_out_lock);
        s_run.publish_stop = 1;
        s_publish_cv->notify_all();
        job = s_job_pgid ? s_job_pgid : s_child_pid;
    }
    // Killing the group closes the pipe, which lets the watch thread leave its blocking read. It
    // must come before the joins.
    kill_job(job);
    if (s_prepare_thread.joinable()) s_prepare_thread.join();
    if (s_watch_thread.joinable()) s_watch_thread.join();
    s_job_pgid = 0;
    // After the joins nothing is being prepared, so shards that were never committed can be handed
    // back.
    publish_discard_all();
    s_state.exchange(ST_IDLE);
}

// Returns what snprintf returns: the full length of the text, even if size was too small to hold
// it.
int autocompile_status_json(char* out, size_t size) {
    static const char* const kStates[] = {"idle", "running", "done"};
    char reason[721];
    json_escape_into(reason, sizeof reason, s_degraded, std::strlen(s_degraded));
    char tail[2049];
    tail[0] = 0;
    uint32_t ready = 0, highwater = 0, preparing = 0, count = 0, fail = 0, retry = 0, giveup = 0;
    uint64_t total = 0, max = 0, last = 0;
    uint32_t ok = 0, failed = 0, skipped = 0;
    int seen = 0;
    if (s_out_lock_init) {
        std::lock_guard<std::mutex> lock(*s_out_lock);
        // Only the last 900 bytes of output are shown, and escaping may shorten that further at
        // the end.
        const size_t keep = std::min<size_t>(s_run.out_len, 900);
        json_escape_into(tail, sizeof tail, s_out + (s_run.out_len - keep), keep);
        ready = s_publish_ready_count;
        highwater = s_run.ready_highwater;
        preparing = s_publish_preparing;
        count = s_run.prepare_count;
        fail = s_run.prepare_fail;
        retry = s_run.prepare_retry;
        giveup = s_run.prepare_giveup;
        total = s_run.prepare_total_us;
        max = s_run.prepare_max_us;
        last = s_run.prepare_last_us;
        ok = s_run.shard_ok;
        failed = s_run.shard_fail;
        skipped = s_run.shard_skipped;
        seen = s_run.shard_result_seen;
    }
    const uint64_t now = s_now_ms();
    const uint64_t retry_ms =
        s_totals.retry_not_before_ms && now < s_totals.retry_not_before_ms ? s_totals.retry_not_before_ms - now : 0;
    const int state = s_state.load();
    return std::snprintf(
        out, size,
        "{\"degraded\":%d,\"degraded_reason\":\"%s\",\"configured\":%d,\"state\":\"%s\",\"runs\":%u,\"fails\":%u,"
        "\"rescans\":%u,\"last_exit\":%d,\"consecutive_fails\":%u,\"retry_ms\":%llu,\"shard_ok\":%u,\"shard_fail\":%u,"
        "\"shard_skipped\":%u,\"shard_fail_total\":%u,\"shard_result_seen\":%d,\"publish_ready\":%u,"
        "\"publish_ready_highwater\":%u,\"publish_preparing\":%u,\"publish_prepare_count\":%u,"
        "\"publish_prepare_fail\":%u,\"publish_prepare_retry\":%u,\"publish_prepare_giveup\":%u,"
        "\"publish_prepare_total_us\":%llu,\"publish_prepare_max_us\":%llu,\"publish_prepare_last_us\":%llu,"
        "\"output_tail\":\"%s\"}",
        s_degraded[0] ? 1 : 0, reason, autocompile_configured(), kStates[state >= 0 && state <= 2 ? state : 0],
        s_totals.runs, s_totals.fails, s_totals.rescans, s_exit_code.load(), s_totals.consecutive_fails,
        (unsigned long long)retry_ms, ok, failed, skipped, s_totals.shard_fail_total, seen, ready, highwater, preparing,
        count, fail, retry, giveup, (unsigned long long)total, (unsigned long long)max, (unsigned long long)last, tail);
}

const PsxCodeProvider* code_provider_active(void) {
    // Static, so the returned pointer stays valid for the life of the process.
    static const PsxCodeProvider s_gcc{"gcc", autocompile_configured, autocompile_request, autocompile_busy,
                                       autocompile_poll_main};
    return &s_gcc;
}

int code_provider_init(const char* wanted_backend, int gcc_usable) {
    return overlay_backend_resolve(wanted_backend, gcc_usable);
}

void autocompile_reset_for_test(void) {
    // Goes first because the threads use the lock that is deleted below.
    autocompile_shutdown();
    s_cmd[0] = 0;
    s_argv.clear();
    s_cwd[0] = s_cache_dir[0] = s_captures[0] = s_degraded[0] = 0;
    s_state.exchange(ST_IDLE);
    s_totals = {};
    // Runs while the lock still exists but without taking it, as both threads have been joined.
    reset_run_state();
    s_publish_ready_count = s_publish_preparing = 0;
    s_child_pid = 0;
    s_job_pgid = 0;
    if (s_out_lock_init) {
        delete s_publish_cv;
        delete s_out_lock;
        s_publish_cv = nullptr;
        s_out_lock = nullptr;
        s_out_lock_init = false;
    }
    s_now_ms = default_now_ms;
}

void autocompile_set_clock_for_test(uint64_t (*now_ms)(void)) { s_now_ms = now_ms ? now_ms : default_now_ms; }

const char* autocompile_command_for_test(void) { return s_cmd; }
const char* autocompile_cwd_for_test(void) { return s_cwd; }

// Copies the newest bytes that fit and terminates them: with size 100, the last 99 bytes of the
// tail.
size_t autocompile_output_for_test(char* out, size_t size) {
    if (!size) return 0;
    size_t n = 0;
    if (s_out_lock_init) {
        std::lock_guard<std::mutex> lock(*s_out_lock);
        n = std::min(s_run.out_len, size - 1);
        std::memcpy(out, s_out + (s_run.out_len - n), n);
    }
    out[n] = 0;
    return n;
}

}  // extern "C"
