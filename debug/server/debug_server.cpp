// Debug server core: the loopback listener and its I/O thread, the hand-off of
// one request at a time to the emulation thread, and the reply buffer.
//
// Mends over the original hand-off:
//  - hand-offs are numbered, so a reply to a request the I/O thread gave up on
//    is dropped instead of reaching the next client;
//  - the I/O thread serves every connection from one poll: each has a short
//    idle time-out while it sends its line and while it reads its reply, so an
//    idle or slow client never holds the others, and a ping is answered at once;
//  - a finished reply buffer is handed to its connection whole, so a client
//    that does not read never stalls a poll or the next request;
//  - a line that does not fit the request buffer is refused, never cut and run;
//  - a reply that outgrows the buffer limit becomes a valid error reply instead
//    of a cut text that still says ok.
// There is no login: the server is opt-in (a debug port) and loopback only.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_server.h"
#include "debug/server/debug_server_core.h"
#include "debug/recorders/phase_sampler.h"
#include "debug/rings/event_ring.h"
#include "debug/rings/guest_cycle_profile.h"
#include "debug/server/debug_startup.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/patches/pgxp.h"

namespace {

constexpr int k_default_port = 4370;
constexpr size_t k_req_bytes = 8192;       // a line holds at most k_req_bytes - 1 characters
constexpr size_t k_in_bytes = k_req_bytes + 1;  // room for the longest line's CR LF
constexpr size_t k_resp_start = 65536;
constexpr size_t k_resp_limit = 64u * 1024u * 1024u;
constexpr int k_busy_ms = 31000;           // 31 timed-out waits of one second
constexpr int k_read_deadline_ms = 10000;  // one request line, start to newline
constexpr int k_full_house_read_ms = 100;  // the same while every slot is taken and a client waits
constexpr int k_idle_ms = 2000;            // no byte either way for this long closes
constexpr int k_send_total_ms = 15000;
constexpr size_t k_send_chunk = 1u << 20;
constexpr size_t k_max_connections = 32;
constexpr int k_linger_ms = 1000;          // after the reply: wait for the client to close
constexpr uint64_t k_replies_in_flight = 128u << 20;  // reply bytes held by clients still reading

const char k_busy_reply[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";

enum IoState : int { IO_IDLE = 0, IO_PENDING = 1, IO_REPLY_READY = 2 };

struct IoHandOff {
    std::mutex mutex;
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
int s_wake = -1;  // eventfd: a reply is ready
std::atomic<int> s_io_running{0};
std::thread s_io_thread;

// The reply being built (emulation thread); the I/O thread takes the whole
// buffer when the reply is ready.
char* s_resp_buf = nullptr;
size_t s_resp_cap = 0;
size_t s_resp_len = 0;
bool s_resp_overflow = false;
size_t s_resp_limit = k_resp_limit;
bool s_in_command = false;
bool s_reply_handed = false;      // the running request's reply went out early
uint64_t s_running_seq = 0;       // hand-off number of the running request; 0 in tests
bool s_reply_deferred = false;    // the running request runs again at the next poll
std::atomic<uint64_t> s_done_seq{0};  // highest hand-off number whose connection is done
std::atomic<uint64_t> s_tcp_send_stall_ms{0};
std::atomic<uint64_t> s_tcp_clients_dropped{0};  // slow senders given up for waiting clients

// What a ping answers, as the emulation thread's last poll left it.
std::atomic<uint64_t> s_ping_figures[4];

std::atomic<int> s_busy_ms{k_busy_ms};
std::atomic<int> s_read_deadline_ms{k_read_deadline_ms};
std::atomic<int> s_idle_ms{k_idle_ms};
const PsxDebugCommand* s_test_commands = nullptr;

char s_fmt_buf[65536];  // emulation thread only

uint64_t now_ms() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Appends text to the reply, which always ends in its one line end: a reply
// is one line, however many pieces a handler sends and whatever line ends
// they carry (JSON needs none; inside a string they are escaped). A piece
// that would pass the limit marks the reply as overflowed and is dropped.
void resp_append(const char* text, size_t len) {
    if (!s_in_command) return;
    const size_t base = s_resp_len > 0 ? s_resp_len - 1 : 0;  // over the line end so far
    const size_t need = base + len + 2;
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
    char* out = s_resp_buf + base;
    if (!std::memchr(text, '\n', len) && !std::memchr(text, '\r', len)) {
        std::memcpy(out, text, len);
        out += len;
    } else {
        for (size_t i = 0; i < len; ++i)
            if (text[i] != '\n' && text[i] != '\r') *out++ = text[i];
    }
    *out++ = '\n';
    *out = '\0';
    s_resp_len = size_t(out - s_resp_buf);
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
    if (!s_resp_buf) {
        s_resp_buf = static_cast<char*>(std::malloc(k_resp_start));
        s_resp_cap = s_resp_buf ? k_resp_start : 0;
    }
    s_resp_len = 0;
    s_resp_overflow = false;
    if (s_resp_buf) s_resp_buf[0] = '\0';
    s_in_command = true;
    s_reply_handed = false;
    const char* text = line;
    while (*text == ' ' || *text == '\t') ++text;
    char name[64];
    debug_request_command_name(line, name, sizeof name);
    int id = 0;
    const int id_read = debug_request_id_read(line, &id);
    if (!*text) {
        debug_server_send_line("{\"id\":0,\"ok\":false,\"error\":\"cmd: missing (empty request)\"}");
    } else if (id_read < 0) {
        // Echoed as text, so the client still sees which request this answers.
        char raw[200];
        debug_request_raw_id(line, raw, sizeof raw);
        debug_server_send_fmt("{\"id\":\"%s\",\"ok\":false,\"error\":\"id: not an integer\"}", raw);
    } else if (name[0] == '{' || name[0] == '\0') {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"cmd: missing\"}", id);
    } else {
        const PsxDebugCommand* c = find_command(name);
        debug_request_value_cut_reset();
        if (c) {
            ++g_ls_suppress_record;
            c->handler(id, line);
            if (g_ls_suppress_record > 0) --g_ls_suppress_record;
        } else {
            debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"unknown command\"}", id);
        }
        if (s_reply_handed) {
            // The reply belongs to the I/O thread now.
        } else if (const char* bad = debug_request_bad_field()) {
            // A malformed argument: whatever the handler made of its default
            // is not what the client asked for.
            s_resp_len = 0;
            s_resp_overflow = false;
            char why[200];
            debug_json_escape(bad, why, sizeof why);
            debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, why);
        } else if (debug_request_value_cut()) {
            // The handler read a value cut to its field: refuse rather than
            // let a shortened name or number stand for what the client sent.
            s_resp_len = 0;
            s_resp_overflow = false;
            debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"value too long\"}", id);
        } else if (s_resp_overflow) {
            // What fitted is not valid JSON; answer with an error the client can read.
            s_resp_len = 0;
            s_resp_overflow = false;
            debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"reply too large\"}", id);
        }
    }
    s_in_command = false;
}

// ---- connections (I/O thread only) -------------------------------------------------

enum Phase { READING, QUEUED, WAITING, SENDING, LINGERING };

struct Conn {
    int fd = -1;
    Phase phase = READING;
    uint64_t opened = 0;    // ms
    uint64_t last = 0;      // ms of the last byte either way
    uint64_t asked = 0;     // ms the line was complete
    uint64_t seq = 0;       // hand-off number while WAITING
    std::string line;
    char in[k_in_bytes + 1];
    size_t fill = 0;
    // The reply: a heap buffer taken from the emulation thread, or a text of our own.
    char* heap = nullptr;
    std::string text;
    size_t out_len = 0, sent = 0;
    uint64_t send_start = 0;
    const char* out() const { return heap ? heap : text.data(); }
};

std::vector<Conn*> s_conns;
std::deque<Conn*> s_queue;  // complete lines waiting for the emulation thread
Conn* s_waiting = nullptr;  // the connection whose line the emulation thread has
uint64_t s_in_flight = 0;   // reply bytes held by sending connections

void note_done(const Conn* c) {
    uint64_t done = s_done_seq.load();
    while (c->seq > done && !s_done_seq.compare_exchange_weak(done, c->seq)) {
    }
}

void conn_close(Conn* c) {
    note_done(c);
    if (c->fd >= 0) close(c->fd);
    if (c->heap) {
        s_in_flight -= c->out_len;
        std::free(c->heap);
    }
    if (s_waiting == c) s_waiting = nullptr;
    for (size_t i = 0; i < s_queue.size(); ++i)
        if (s_queue[i] == c) {
            s_queue.erase(s_queue.begin() + long(i));
            break;
        }
    for (size_t i = 0; i < s_conns.size(); ++i)
        if (s_conns[i] == c) {
            s_conns.erase(s_conns.begin() + long(i));
            break;
        }
    delete c;
}

void conn_reply_text(Conn* c, const char* text, size_t len) {
    c->text.assign(text, len);
    c->out_len = len;
    c->sent = 0;
    c->phase = SENDING;
    c->send_start = now_ms();
    c->last = c->send_start;
}

// An empty reply closes the connection without bytes, as before.
void conn_reply_heap(Conn* c, char* buf, size_t len) {
    c->heap = buf;
    c->out_len = len;
    s_in_flight += len;
    c->sent = 0;
    c->phase = SENDING;
    c->send_start = now_ms();
    c->last = c->send_start;
}

// A whole line arrived (or cannot): answer it here or queue it.
void conn_line_done(Conn* c, bool fits) {
    c->in[c->fill] = '\0';
    if (!fits) {
        char reply[96];
        const int n = std::snprintf(reply, sizeof reply, "{\"id\":%d,\"ok\":false,\"error\":\"request line too long\"}\n",
                                    debug_request_id(c->in));
        conn_reply_text(c, reply, size_t(n));
        return;
    }
    char* nl = static_cast<char*>(std::memchr(c->in, '\n', c->fill));
    size_t len = size_t(nl - c->in);
    if (len > 0 && c->in[len - 1] == '\r') --len;
    if (len > k_req_bytes - 1) {
        conn_line_done(c, false);
        return;
    }
    c->in[len] = '\0';
    c->line.assign(c->in);  // up to a NUL, as a C string
    int id = 0;
    if (debug_request_cmd_is(c->in, "ping") && debug_request_id_read(c->in, &id) >= 0) {
        // Answered here, so a busy or frozen emulation thread still answers;
        // the figures are the ones its last poll left.
        char reply[320];
        const int n = std::snprintf(
            reply, sizeof reply,
            "{\"id\":%d,\"ok\":true,\"pong\":true,\"io_thread\":true,\"frame\":%llu,\"dispatch_miss_total\":%llu,"
            "\"dispatch_miss_unique\":%llu,\"segment_miss_total\":%llu}\n",
            id, (unsigned long long)s_ping_figures[0].load(std::memory_order_relaxed),
            (unsigned long long)s_ping_figures[1].load(std::memory_order_relaxed),
            (unsigned long long)s_ping_figures[2].load(std::memory_order_relaxed),
            (unsigned long long)s_ping_figures[3].load(std::memory_order_relaxed));
        conn_reply_text(c, reply, size_t(n));
        return;
    }
    c->phase = QUEUED;
    c->asked = now_ms();
    s_queue.push_back(c);
}

void conn_read(Conn* c) {
    for (;;) {
        const ssize_t n = recv(c->fd, c->in + c->fill, k_in_bytes - c->fill, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            conn_close(c);
            return;
        }
        if (n == 0) {  // closed before a newline: no reply
            conn_close(c);
            return;
        }
        const size_t before = c->fill;
        c->fill += size_t(n);
        c->last = now_ms();
        if (std::memchr(c->in + before, '\n', size_t(n))) {
            conn_line_done(c, true);
            return;
        }
        if (c->fill == k_in_bytes) {  // full and still no newline
            conn_line_done(c, false);
            return;
        }
    }
}

// After the reply: no more bytes from us; what the client still sends is
// read and dropped, so closing never resets a connection whose reply is
// still on its way.
void conn_linger(Conn* c) {
    if (c->heap) {
        s_in_flight -= c->out_len;
        std::free(c->heap);
        c->heap = nullptr;
    }
    c->text.clear();
    shutdown(c->fd, SHUT_WR);
    note_done(c);
    c->phase = LINGERING;
    c->last = now_ms();
}

void conn_send(Conn* c) {
    while (c->sent < c->out_len) {
        const size_t chunk = c->out_len - c->sent < k_send_chunk ? c->out_len - c->sent : k_send_chunk;
        const ssize_t n = send(c->fd, c->out() + c->sent, chunk, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            conn_close(c);
            return;
        }
        if (n == 0) return;
        c->sent += size_t(n);
        c->last = now_ms();
    }
    s_tcp_send_stall_ms.fetch_add(now_ms() - c->send_start, std::memory_order_relaxed);
    conn_linger(c);
}

void conn_drain(Conn* c) {
    char sink[4096];
    for (;;) {
        const ssize_t n = recv(c->fd, sink, sizeof sink, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        conn_close(c);  // closed by the client, or failed
        return;
    }
}

// The connection to give up for a waiting client: one whose reply is sent
// and that only waits for the client to close, else the oldest one that has
// spent its short deadline without sending a whole line. One waiting for its
// reply is never given up.
Conn* slot_to_free() {
    const uint64_t now = now_ms();
    Conn* lingering = nullptr;
    Conn* reading = nullptr;
    for (Conn* c : s_conns) {
        if (c->phase == LINGERING && (!lingering || c->last < lingering->last)) lingering = c;
        if (c->phase == READING && now - c->opened >= uint64_t(k_full_house_read_ms) &&
            (!reading || c->opened < reading->opened))
            reading = c;
    }
    return lingering ? lingering : reading;
}

// A slot for one more connection.
bool make_room() {
    while (s_conns.size() >= k_max_connections) {
        Conn* c = slot_to_free();
        if (!c) return false;
        if (c->phase == READING) {
            // A line already in the socket is taken, not lost with the slot.
            const size_t before = s_conns.size();
            conn_read(c);
            if (s_conns.size() < before || c->phase != READING) continue;
            s_tcp_clients_dropped.fetch_add(1, std::memory_order_relaxed);
        }
        conn_close(c);
    }
    return true;
}

// With every slot taken, further clients wait in the listen queue (the
// kernel holds them) until a slot frees; a client that has sent its line is
// never closed unanswered, and one that is slow to send it holds a slot only
// for its short deadline while others wait.
void accept_all() {
    while (make_room()) {
        const int fd = accept4(s_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED) sleep_ms(5);
            return;
        }
        Conn* c = new Conn;
        c->fd = fd;
        c->opened = c->last = now_ms();
        s_conns.push_back(c);
    }
}

bool room_for_more() { return s_conns.size() < k_max_connections || slot_to_free() != nullptr; }

// Moves the hand-off along: takes a ready reply, gives up on a request the
// emulation thread does not answer in time, and hands the next line over.
void step_hand_off() {
    const uint64_t now = now_ms();
    const uint64_t busy = uint64_t(s_busy_ms.load());
    std::lock_guard<std::mutex> lock(s_io.mutex);
    if (s_waiting && s_io.state == IO_REPLY_READY && s_io.seq == s_waiting->seq) {
        Conn* c = s_waiting;
        s_waiting = nullptr;
        char* buf = s_resp_buf;
        const size_t len = s_resp_len;
        s_resp_buf = nullptr;  // the next request starts a buffer of its own
        s_resp_cap = 0;
        s_resp_len = 0;
        s_io.state = IO_IDLE;
        if (len == 0) {
            std::free(buf);
            conn_close(c);
        } else {
            conn_reply_heap(c, buf, len);
        }
    }
    if (s_waiting && now - s_waiting->asked >= busy) {
        // The request stays pending and still runs; its reply is dropped.
        s_io.given_up = s_waiting->seq;
        Conn* c = s_waiting;
        s_waiting = nullptr;
        conn_reply_text(c, k_busy_reply, sizeof k_busy_reply - 1);
    }
    // Lines that waited their whole time in the queue never run.
    for (size_t i = 0; i < s_queue.size();) {
        Conn* c = s_queue[i];
        if (now - c->asked >= busy) {
            s_queue.erase(s_queue.begin() + long(i));
            conn_reply_text(c, k_busy_reply, sizeof k_busy_reply - 1);
        } else {
            ++i;
        }
    }
    // A pending line nobody waits for any more may be replaced by a new one.
    const bool free_slot = s_io.state == IO_IDLE || (s_io.state == IO_PENDING && s_io.given_up == s_io.seq);
    if (s_waiting || !free_slot || s_queue.empty() || s_in_flight > k_replies_in_flight) return;
    Conn* c = s_queue.front();
    s_queue.pop_front();
    std::snprintf(s_io.req, sizeof s_io.req, "%s", c->line.c_str());
    c->seq = ++s_io.seq;
    s_io.state = IO_PENDING;
    c->phase = WAITING;
    s_waiting = c;
}

// Closes the connections whose time is up.
void expire_connections() {
    const uint64_t now = now_ms();
    const uint64_t idle = uint64_t(s_idle_ms.load());
    const uint64_t line_deadline = uint64_t(s_read_deadline_ms.load());
    for (size_t i = 0; i < s_conns.size();) {
        Conn* c = s_conns[i];
        bool expired = false;
        switch (c->phase) {
            case READING: expired = now - c->last >= idle || now - c->opened >= line_deadline; break;
            case SENDING: expired = now - c->last >= idle || now - c->send_start >= uint64_t(k_send_total_ms); break;
            case LINGERING: expired = now - c->last >= uint64_t(k_linger_ms); break;
            case QUEUED:
            case WAITING: break;  // the hand-off decides
        }
        if (expired) {
            if (c->phase == SENDING)
                s_tcp_send_stall_ms.fetch_add(now - c->send_start, std::memory_order_relaxed);
            conn_close(c);
        } else {
            ++i;
        }
    }
}

void io_thread_main() {
    std::vector<pollfd> fds;
    std::vector<Conn*> polled;
    while (s_io_running.load()) {
        fds.clear();
        polled.clear();
        // A full house leaves the listener unpolled, so the queue waits.
        fds.push_back({s_listen, short(room_for_more() ? POLLIN : 0), 0});
        fds.push_back({s_wake, POLLIN, 0});
        for (Conn* c : s_conns) {
            short events = 0;
            if (c->phase == READING || c->phase == LINGERING) events = POLLIN;
            if (c->phase == SENDING) events = POLLOUT;
            if (!events) continue;
            fds.push_back({c->fd, events, 0});
            polled.push_back(c);
        }
        // Short waits while anything is in progress, so time-outs land on time.
        const int wait = s_conns.empty() ? 200 : 20;
        const int r = poll(fds.data(), nfds_t(fds.size()), wait);
        if (r < 0 && errno != EINTR) sleep_ms(5);
        if (r > 0) {
            if (fds[1].revents & POLLIN) {
                uint64_t v;
                if (read(s_wake, &v, sizeof v) < 0) { /* nothing to take */ }
            }
            for (size_t i = 0; i < polled.size(); ++i) {
                const short ev = fds[i + 2].revents;
                if (!ev) continue;
                Conn* c = polled[i];
                if (c->phase == READING) conn_read(c);
                else if (c->phase == SENDING) conn_send(c);
                else if (c->phase == LINGERING) conn_drain(c);
            }
            if (fds[0].revents & POLLIN) accept_all();
        }
        step_hand_off();
        // Replies the hand-off just gave start at once.
        for (size_t i = 0; i < s_conns.size();) {
            Conn* c = s_conns[i];
            const size_t before = s_conns.size();
            if (c->phase == SENDING && c->sent == 0) conn_send(c);
            if (s_conns.size() == before) ++i;
        }
        expire_connections();
    }
    while (!s_conns.empty()) conn_close(s_conns.back());
    s_queue.clear();
    s_waiting = nullptr;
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
        std::printf("kelvane: debug server bind(%d) FAILED: %s\n", s_port, std::strerror(s_listen_err));
        close_listen();
        return false;
    }
    const int flags = fcntl(fd, F_GETFL, 0);
    // A deep queue: clients beyond the served connections wait there.
    if (listen(fd, SOMAXCONN) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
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
    if (s_wake < 0) s_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s_wake >= 0) {
        // A request left pending by an earlier run of the server has no client.
        s_io.mutex.lock();
        s_io.state = IO_IDLE;
        s_io.mutex.unlock();
        s_io_ready = true;
        g_debug_poll_mask = 4095;
        s_io_running.store(1);
        try {
            s_io_thread = std::thread(io_thread_main);
            pthread_setname_np(s_io_thread.native_handle(), "psx-dbg-io");
        } catch (...) {
            s_io_running.store(0);
        }
    }
    debug_startup_after_listen();
    // The store ring, the drive's records and the event ring have a reader from now on.
    pgxp_store_ring_record(1);
    cdrom_diag_record(1);
    event_ring_record_on(1);
    if (debug_cpu_ptr) guest_cycle_profile_install();  // the CPU came before the listener
    phase_sampler_start();
    std::fflush(stdout);
}

uint32_t g_debug_requests_run = 0;

extern "C" void debug_request_ran(void) {
    ++g_debug_requests_run;
    g_psx_devices_deadline_stale = 1;
}

extern "C" void debug_server_poll(void) {
    if (!s_io_ready || s_in_command) return;
    uint64_t figures[4];
    debug_ping_figures(figures);
    for (int i = 0; i < 4; ++i) s_ping_figures[i].store(figures[i], std::memory_order_relaxed);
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

    s_running_seq = seq;
    debug_request_ran();
    run_request(line);
    s_running_seq = 0;
    if (s_reply_deferred) {
        s_reply_deferred = false;
        return;  // still pending: the next poll runs it again
    }

    s_io.mutex.lock();
    // A newer request replaced this one: it stays pending for the next poll.
    if (s_io.state == IO_PENDING && s_io.seq == seq) {
        if (s_io.given_up == seq) {
            s_io.state = IO_IDLE;  // nobody waits for this reply
        } else {
            s_io.state = IO_REPLY_READY;
            const uint64_t one = 1;
            if (write(s_wake, &one, sizeof one) < 0) { /* the I/O thread's next wake-up takes it */ }
        }
    }
    s_io.mutex.unlock();
}

extern "C" void debug_server_shutdown(void) {
    s_io_running.store(0);
    if (s_io_thread.joinable()) {
        const uint64_t one = 1;
        if (write(s_wake, &one, sizeof one) < 0) { /* the thread wakes within its poll time */ }
        s_io_thread.join();
    }
    close_listen();
    s_tcp_clients_dropped.store(0);  // a server's count ends with it
}

extern "C" void debug_server_get_status(int* listening, int* port, int* last_error) {
    if (listening) *listening = s_listen >= 0 ? 1 : 0;
    if (port) *port = s_port;
    if (last_error) *last_error = s_listen_err;
}

extern "C" int debug_server_is_connected(void) { return 0; }
extern "C" uint64_t debug_server_get_tcp_stall_ms(void) { return s_tcp_send_stall_ms.load(); }
extern "C" uint64_t debug_server_get_tcp_drops(void) { return s_tcp_clients_dropped.load(); }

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

extern "C" int debug_server_finish_reply(int limit_ms) {
    if (!s_in_command || s_reply_handed) return 0;
    s_in_command = false;  // nothing more joins this reply
    s_reply_handed = true;
    const uint64_t seq = s_running_seq;
    if (seq == 0 || !s_io_running.load()) return 0;
    s_io.mutex.lock();
    const bool handed = s_io.state == IO_PENDING && s_io.seq == seq && s_io.given_up != seq;
    if (handed) s_io.state = IO_REPLY_READY;
    s_io.mutex.unlock();
    if (!handed) return 0;
    const uint64_t one = 1;
    if (write(s_wake, &one, sizeof one) < 0) { /* the I/O thread's next wake-up takes it */ }
    const uint64_t end = now_ms() + uint64_t(limit_ms > 0 ? limit_ms : 0);
    while (s_done_seq.load() < seq && s_io_running.load() && now_ms() < end) sleep_ms(1);
    return s_done_seq.load() >= seq ? 1 : 0;
}

extern "C" uint64_t debug_server_request_seq(void) { return s_running_seq; }

extern "C" int debug_server_defer_reply(void) {
    if (!s_in_command || s_reply_handed || s_running_seq == 0) return 0;
    s_reply_deferred = true;
    s_resp_len = 0;  // what the handler wrote so far is not the answer
    if (s_resp_buf) s_resp_buf[0] = '\0';
    return 1;
}

extern "C" void debug_server_set_test_commands(const PsxDebugCommand* extra) { s_test_commands = extra; }

extern "C" void debug_server_set_timeouts_for_test(int busy_ms, int read_deadline_ms) {
    s_busy_ms.store(busy_ms > 0 ? busy_ms : k_busy_ms);
    s_read_deadline_ms.store(read_deadline_ms > 0 ? read_deadline_ms : k_read_deadline_ms);
}

extern "C" void debug_server_set_idle_timeout_for_test(int idle_ms) { s_idle_ms.store(idle_ms > 0 ? idle_ms : k_idle_ms); }

extern "C" void debug_server_set_reply_limit_for_test(size_t bytes) {
    s_resp_limit = bytes ? bytes : k_resp_limit;
}

extern "C" const char* debug_server_last_reply(size_t* length) {
    if (length) *length = s_resp_len;
    return s_resp_buf ? s_resp_buf : "";
}

extern "C" void debug_server_execute_for_test(const char* line) {
    static char copy[k_req_bytes];
    std::snprintf(copy, sizeof copy, "%s", line ? line : "");
    run_request(copy);
}
