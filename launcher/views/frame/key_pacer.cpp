// Waiting key events keep their order per key, and the queue is bounded so a
// flood of events cannot grow it without end.
#include "launcher/views/frame/key_pacer.h"

#include <array>
#include <deque>

namespace {

// Splits incoming events between the feed and s_waiting. s_down is the state last delivered for a
// key and s_changed marks keys that flipped since the frame began; pass updates both, so they
// follow what the feed has seen, not what has arrived. key_pacer_begin_frame clears the marks and
// drains the queue, so without a call per frame the held events stay queued.
constexpr size_t kMaxWaiting = 256;

std::deque<SDL_Event> s_waiting;
std::array<bool, SDL_NUM_SCANCODES> s_down{};
std::array<bool, SDL_NUM_SCANCODES> s_changed{};

bool is_key(const SDL_Event* e) { return e->type == SDL_KEYDOWN || e->type == SDL_KEYUP; }

// Scancode 0 and values outside the tables give 0, which key_pacer_offer takes as not paced.
size_t key_of(const SDL_Event* e) {
    const int sc = e->key.keysym.scancode;
    return sc > 0 && sc < SDL_NUM_SCANCODES ? size_t(sc) : 0;
}

bool waiting_for(size_t key) {
    for (const SDL_Event& w : s_waiting)
        if (key_of(&w) == key) return true;
    return false;
}

void pass(const SDL_Event* e, size_t key, KeyPacerFeed feed) {
    const bool down = e->type == SDL_KEYDOWN;
    if (s_down[key] != down) s_changed[key] = true;
    s_down[key] = down;
    feed(e);
}

}  // namespace

void key_pacer_offer(const SDL_Event* e, KeyPacerFeed feed) {
    if (!e || !feed) return;
    const size_t key = is_key(e) ? key_of(e) : 0;
    if (key == 0) {
        feed(e);
        return;
    }
    const bool change = s_down[key] != (e->type == SDL_KEYDOWN);
    // For a tap within one frame, the press passes and marks the key, then the release is a second
    // change and waits.
    if ((waiting_for(key) || (change && s_changed[key])) && s_waiting.size() < kMaxWaiting) {
        s_waiting.push_back(*e);
        return;
    }
    pass(e, key, feed);
}

void key_pacer_begin_frame(KeyPacerFeed feed) {
    s_changed.fill(false);
    if (!feed) return;
    std::array<bool, SDL_NUM_SCANCODES> held{};  // a key whose next event waits again
    std::deque<SDL_Event> still;
    for (const SDL_Event& e : s_waiting) {
        const size_t key = key_of(&e);
        const bool change = s_down[key] != (e.type == SDL_KEYDOWN);
        // held keeps a later repeat from overtaking an event of the same key that was just put
        // back.
        if (held[key] || (change && s_changed[key])) {
            held[key] = true;
            still.push_back(e);
            continue;
        }
        pass(&e, key, feed);
    }
    s_waiting.swap(still);
}

void key_pacer_reset(void) {
    s_waiting.clear();
    s_down.fill(false);
    s_changed.fill(false);
}
