// Debug server core: the loopback listener and its I/O thread, the hand-off of
// one request at a time to the emulation thread, and the reply buffer.
//
// Mends over the original hand-off, each marked where it lives:
//  - hand-offs are numbered, so a reply to a request the I/O thread gave up on
//    is dropped instead of reaching the next client;
//  - the reply is sent outside the mutex, so a slow client never stalls a poll;
//  - one request line has an overall read deadline, so a client that never
//    sends a newline cannot hold the server;
//  - a reply that outgrows the buffer limit becomes a valid error reply instead
//    of a cut text that still says ok.
// There is no login: the server is opt-in (a debug port) and loopback only.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "debug/debug_server.h"
#include "debug/server/debug_server_core.h"
#include "debug/recorders/phase_sampler.h"
#include "debug/server/debug_startup.h"
#include "runtime/core/dispatch/lockstep.h"

namespace {

constexpr int k_default_port = 4370;
constexpr size_t k_req_bytes = 8192;
constexpr size_t k_resp_start = 65536;
constexpr size_t k_resp_limit = 64u * 1024u * 1024u;
constexpr int k_busy_ms = 31000;           // 31 timed-out waits of one second
constexpr int k_read_deadline_ms = 10000;  // one request line, start to newline
constexpr int k_send_call_timeout_ms = 2000;
constexpr int k_send_total_ms = 15000;
constexpr size_t k_send_chunk = 1u << 20;

const char k_ping_reply[] = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
const char k_busy_reply[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";

enum IoState : int { IO_IDLE = 0, IO_PENDING = 1, IO_REPLY_READY = 2 };

struct IoHandOff {
    std::mutex mutex;
    std::condition_variable req_cv;
    std::condition_variable resp_cv;
    int state = IO_IDLE;
    uint64_t seq = 0;          // number of the request in `req`
    uint64_t given_up = 0;     // number of the last request the I/O thread gave up on
    char req[k_req_bytes] = {};
};

IoHandOff s_io;
bool s_io_ready = false;  // the hand-off exists: polls may look at it
int s_port = k_default_port;
int s_listen = -1;
int s_listen_err = 0;
std::atomic<int> s_io_running{0};
std::thread s_io_thread;

char* s_resp_buf = nullptr;
size_t s_resp_cap = 0;
size_t s_resp_len = 0;
bool s_resp_overflow = false;
size_t s_resp_limit = k_resp_limit;
bool s_in_command = false;
std::atomic<uint64_t> s_tcp_send_stall_ms{0};

std::atomic<int> s_busy_ms{k_busy_ms};
std::atomic<int> s_read_deadline_ms{k_read_deadline_ms};
const PsxDebugCommand* s_test_commands = nullptr;

char s_fmt_buf[65536];  // emulation thread only

uint64_t now_ms() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Appends text plus a newline; a piece that would pass the limit marks the
// reply as overflowed and is dropped.
void resp_append(const char* text, size_t len) {
    if (!s_in_command) return;
    const size_t need = s_resp_len + len + 2;
    if (need > s_resp_limit) {
        s_resp_overflow = true;
        return;
    }
    if (need > s_resp_cap) {
        size_t cap = s_resp_cap ? s_resp_cap : k_resp_start;
        while (cap < need) cap *= 2;
        if (cap > s_resp_limit) {
            s_resp_overflow = true;
            return;
        }
        char* grown = static_cast<char*>(std::realloc(s_resp_buf, cap));
        if (!grown) {
            s_resp_overflow = true;
            return;
        }
        s_resp_buf = grown;
        s_resp_cap = cap;
    }
    std::memcpy(s_resp_buf + s_resp_len, text, len);
    s_resp_buf[s_resp_len + len] = '\n';
    s_resp_buf[s_resp_len + len + 1] = '\0';
    s_resp_len += len + 1;
}

const PsxDebugCommand* find_command(const char* name) {
    const PsxDebugCommand* c = debug_commands_find(name);
    if (c) return c;
    for (const PsxDebugCommand* t = s_test_commands; t && t->name; ++t)
        if (t->handler && std::strcmp(t->name, name) == 0) return t;
    return nullptr;
}

// Runs one request line on the calling thread; the reply lands in s_resp_buf.
void run_request(const char* line) {
    s_resp_len = 0;
    s_resp_overflow = false;
    if (s_resp_buf) s_resp_buf[0] = '\0';
    s_in_command = true;
    if (line[0]) {
        char name[64];
        debug_request_command_name(line, name, sizeof name);
        const int id = debug_request_id(line);
        const PsxDebugCommand* c = find_command(name);
        if (c) {
            ++g_ls_suppress_record;
            c->handler(id, line);
            if (g_ls_suppress_record > 0) --g_ls_suppress_record;
        } else {
            debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"unknown command\"}", id);
        }
        if (s_resp_overflow) {
            // What fitted is not valid JSON; answer with an error the client can read.
            s_resp_len = 0;
            s_resp_overflow = false;
            debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"reply too large\"}", id);
        }
    }
    s_in_command = false;
}

// Blocking send with a per-call time-out and an overall limit; a short send is
// cut silently.
void send_all_blocking(int fd, const char* data, size_t length) {
    const uint64_t start = now_ms();
    timeval tv{k_send_call_timeout_ms / 1000, (k_send_call_timeout_ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    size_t sent = 0;
    while (sent < length) {
        if (now_ms() - start > uint64_t(k_send_total_ms)) break;
        const size_t chunk = length - sent < k_send_chunk ? length - sent : k_send_chunk;
        const ssize_t n = send(fd, data + sent, chunk, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += size_t(n);
    }
    s_tcp_send_stall_ms.fetch_add(now_ms() - start, std::memory_order_relaxed);
}

// Reads one request line into buf (NUL-terminated); false when the client
// closed, failed, or missed the read deadline.
bool read_request(int fd, char* buf) {
    size_t fill = 0;
    buf[0] = '\0';
    const uint64_t deadline = now_ms() + uint64_t(s_read_deadline_ms.load());
    while (fill < k_req_bytes - 1 && !std::memchr(buf, '\n', fill)) {
        if (!s_io_running.load()) return false;
        const uint64_t now = now_ms();
        if (now >= deadline) return false;  // mend: a line without a newline cannot hold the server
        const uint64_t left = deadline - now;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, int(left < 200 ? left : 200));
        if (r < 0 && errno != EINTR) return false;
        if (r <= 0) continue;
        const ssize_t n = recv(fd, buf + fill, k_req_bytes - 1 - fill, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return false;
        }
        if (n == 0) return false;
        fill += size_t(n);
        buf[fill] = '\0';
    }
    char* nl = static_cast<char*>(std::memchr(buf, '\n', fill));
    size_t len = nl ? size_t(nl - buf) : fill;
    if (len > 0 && buf[len - 1] == '\r') --len;
    buf[len] = '\0';
    return true;
}

void serve_connection(int fd) {
    static char line[k_req_bytes];  // I/O thread only
    if (!read_request(fd, line)) return;
    if (std::strstr(line, "\"ping\"")) {
        send_all_blocking(fd, k_ping_reply, sizeof k_ping_reply - 1);
        return;
    }
    const int busy_ms = s_busy_ms.load();
    const int slice_ms = busy_ms < 1000 ? busy_ms : 1000;
    const int max_waits = busy_ms / slice_ms > 0 ? busy_ms / slice_ms : 1;

    std::unique_lock<std::mutex> lock(s_io.mutex);
    std::snprintf(s_io.req, sizeof s_io.req, "%s", line);
    const uint64_t seq = ++s_io.seq;
    s_io.state = IO_PENDING;
    s_io.req_cv.notify_all();
    int timeouts = 0;
    while (s_io.state != IO_REPLY_READY && s_io_running.load()) {
        if (s_io.resp_cv.wait_for(lock, std::chrono::milliseconds(slice_ms)) == std::cv_status::timeout &&
            ++timeouts >= max_waits)
            break;
    }
    if (s_io.state != IO_REPLY_READY) {
        // The request stays pending and still runs; its reply is dropped.
        s_io.given_up = seq;
        lock.unlock();
        send_all_blocking(fd, k_busy_reply, sizeof k_busy_reply - 1);
        return;
    }
    // The state stays "reply ready" while sending, so no poll touches the buffer;
    // the mutex is free meanwhile (mend: a slow client no longer stalls emulation).
    const size_t len = s_resp_len;
    lock.unlock();
    if (len > 0) send_all_blocking(fd, s_resp_buf, len);
    lock.lock();
    s_io.state = IO_IDLE;
    s_io.resp_cv.notify_all();
}

void io_thread_main() {
    while (s_io_running.load()) {
        pollfd p{s_listen, POLLIN, 0};
        const int r = poll(&p, 1, 200);
        if (r < 0) {
            if (errno != EINTR) sleep_ms(5);
            continue;
        }
        if (r == 0) continue;
        const int fd = accept4(s_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) sleep_ms(5);
            continue;
        }
        const int flags = fcntl(fd, F_GETFL, 0);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
            close(fd);
            sleep_ms(5);
            continue;
        }
        serve_connection(fd);
        close(fd);
    }
}

void close_listen() {
    if (s_listen >= 0) close(s_listen);
    s_listen = -1;
}

// Steps of start-up that open the listener; false (logged) when one fails.
bool open_listener() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        s_listen_err = errno;
        std::printf("kelvane: debug server socket() FAILED\n");
        return false;
    }
    s_listen = fd;
    // Address reuse lets a restart bind at once; without SO_REUSEPORT a second
    // live instance still fails to bind.
    const int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        s_listen_err = errno;
        std::printf("kelvane: debug server exclusive socket option FAILED (%d)\n", s_listen_err);
        close_listen();
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(s_port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        s_listen_err = errno;
        std::printf("kelvane: debug server bind(%d) FAILED\n", s_port);
        close_listen();
        return false;
    }
    const int flags = fcntl(fd, F_GETFL, 0);
    if (listen(fd, 16) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        s_listen_err = errno;
        close_listen();
        return false;
    }
    std::printf("kelvane: debug server LISTENING on 127.0.0.1:%d\n", s_port);
    return true;
}

}  // namespace

extern "C" void debug_server_init(int port) {
    if (s_io_running.load()) return;  // already serving
    if (port > 0) s_port = port;
    s_listen_err = 0;
    debug_startup_env_before_listen();
    const bool listening = open_listener();
    std::fflush(stdout);
    if (!listening) return;
    if (!s_resp_buf) {
        s_resp_buf = static_cast<char*>(std::malloc(k_resp_start));
        s_resp_cap = s_resp_buf ? k_resp_start : 0;
    }
    if (s_resp_buf) {
        // A request left pending by an earlier run of the server has no client.
        s_io.mutex.lock();
        s_io.state = IO_IDLE;
        s_io.mutex.unlock();
        s_io_ready = true;
        s_io_running.store(1);
        try {
            s_io_thread = std::thread(io_thread_main);
            pthread_setname_np(s_io_thread.native_handle(), "psx-dbg-io");
        } catch (...) {
            s_io_running.store(0);
        }
    }
    debug_startup_after_listen();
    phase_sampler_start();
    std::fflush(stdout);
}

extern "C" void debug_server_poll(void) {
    if (!s_io_ready || s_in_command) return;
    // Plain lock calls: this runs on the guest path, where no object with a
    // destructor may sit in the frame.
    s_io.mutex.lock();
    if (s_io.state != IO_PENDING) {
        s_io.mutex.unlock();
        return;
    }
    static char line[k_req_bytes];
    std::memcpy(line, s_io.req, sizeof line);
    const uint64_t seq = s_io.seq;
    s_io.mutex.unlock();

    run_request(line);

    s_io.mutex.lock();
    // A newer request replaced this one: it stays pending for the next poll.
    if (s_io.state == IO_PENDING && s_io.seq == seq) {
        if (s_io.given_up == seq) {
            s_io.state = IO_IDLE;  // nobody waits for this reply
        } else {
            s_io.state = IO_REPLY_READY;
            s_io.resp_cv.notify_all();
        }
    }
    s_io.mutex.unlock();
}

extern "C" void debug_server_shutdown(void) {
    s_io_running.store(0);
    if (s_io_thread.joinable()) {
        s_io.mutex.lock();
        s_io.resp_cv.notify_all();
        s_io.mutex.unlock();
        s_io_thread.join();
    }
    close_listen();
}

extern "C" void debug_server_get_status(int* listening, int* port, int* last_error) {
    if (listening) *listening = s_listen >= 0 ? 1 : 0;
    if (port) *port = s_port;
    if (last_error) *last_error = s_listen_err;
}

extern "C" int debug_server_is_connected(void) { return 0; }
extern "C" uint64_t debug_server_get_tcp_stall_ms(void) { return s_tcp_send_stall_ms.load(); }
extern "C" uint64_t debug_server_get_tcp_drops(void) { return 0; }

extern "C" void debug_server_send_fmt(const char* format, ...) {
    if (!s_in_command) return;
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(s_fmt_buf, sizeof s_fmt_buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    if (size_t(n) < sizeof s_fmt_buf) {
        resp_append(s_fmt_buf, size_t(n));
        return;
    }
    char* big = static_cast<char*>(std::malloc(size_t(n) + 1));
    if (!big) {
        s_resp_overflow = true;
        return;
    }
    va_start(ap, format);
    std::vsnprintf(big, size_t(n) + 1, format, ap);
    va_end(ap);
    resp_append(big, size_t(n));
    std::free(big);
}

extern "C" void debug_server_send_line(const char* text) {
    if (!text) return;
    resp_append(text, std::strlen(text));
}

extern "C" void send_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

extern "C" void append_word_array(char* buf, size_t size, size_t* pos, const uint32_t* words, size_t count) {
    if (!buf || !pos || size < 2 || *pos >= size - 1) return;
    buf[(*pos)++] = '[';
    for (size_t i = 0; i < count && size > 16 && *pos < size - 16; ++i) {
        const int n = std::snprintf(buf + *pos, size - *pos, "%s\"0x%08X\"", i ? "," : "", words[i]);
        if (n < 0) break;
        *pos += size_t(n);
    }
    if (*pos < size - 1) buf[(*pos)++] = ']';
    buf[*pos < size ? *pos : size - 1] = '\0';
}

extern "C" void debug_server_set_test_commands(const PsxDebugCommand* extra) { s_test_commands = extra; }

extern "C" void debug_server_set_timeouts_for_test(int busy_ms, int read_deadline_ms) {
    s_busy_ms.store(busy_ms > 0 ? busy_ms : k_busy_ms);
    s_read_deadline_ms.store(read_deadline_ms > 0 ? read_deadline_ms : k_read_deadline_ms);
}

extern "C" void debug_server_set_reply_limit_for_test(size_t bytes) {
    s_resp_limit = bytes ? bytes : k_resp_limit;
}

extern "C" const char* debug_server_last_reply(size_t* length) {
    if (length) *length = s_resp_len;
    return s_resp_buf ? s_resp_buf : "";
}

extern "C" void debug_server_execute_for_test(const char* line) {
    if (!s_resp_buf) {
        s_resp_buf = static_cast<char*>(std::malloc(k_resp_start));
        s_resp_cap = s_resp_buf ? k_resp_start : 0;
    }
    static char copy[k_req_bytes];
    std::snprintf(copy, sizeof copy, "%s", line ? line : "");
    run_request(copy);
}
