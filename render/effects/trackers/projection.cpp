// Projection histories and the GTE hook that records and replays them. The
// hook runs on the guest path: plain structs and fixed arrays only.
#include "render/effects/trackers/projection.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/gl/gl_state.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/include/cpu_state.h"

namespace {

// Records the inputs and matrix of single- and triple-vertex GTE perspective commands while a
// capture is open, then swaps in a blended matrix when the same commands run again inside a render
// pass. The expected order is capture begin, commands, capture end, then replay begin and end
// around the repeated commands. Ending a capture pairs its entries with those of the capture
// before it and leaves a hash map over the newer one, which replay searches. One history at most
// is active: s_active and the hook pointer change together, so starting another history takes the
// hook over.
struct Projection {
    uint64_t key;
    uint32_t vxy0;
    uint16_t vz0, pad0;
    uint32_t vxy1;
    uint16_t vz1, pad1;
    uint32_t vxy2;
    uint16_t vz2, pad2;
    uint32_t call_site;
    uint32_t command;
    PSXMotionMatrix current;
    PSXMotionMatrix previous;
    // Set only when a capture ends, once pairing and a trial blend have succeeded; replay ignores
    // previous while this is 0.
    uint8_t blendable;
    uint8_t spare[7];
};
static_assert(sizeof(Projection) == 112);

constexpr uint32_t k_no_index = 0xFFFFFFFFu;
// Shared by the trial blend at capture end and the blend at replay, so both judge a pair by the
// same limit.
constexpr double k_replay_max_angle = 1.2;

}  // namespace

struct ProjectionHistory {
    uint32_t capacity;
    Projection* capture[2];  // current, previous
    uint32_t size[2];
    // Map from key to indices of the capture it was built from: a bucket
    // head per hash slot, then a next link per index, in index order.
    uint32_t* bucket_head;
    uint32_t* next;
    uint32_t bucket_mask;
    // One byte per index of the capture the map covers: previous entries while pairing, current
    // entries while replaying. It stops duplicates from claiming the same entry twice.
    uint8_t* used;
    uint32_t captured, paired, moving, unmatched, rejected, overflow, replayed;
    // previous_usable is decided when a capture ends and read when the next one ends, by which
    // time that capture sits in slot 1.
    uint8_t capturing, replaying, previous_usable;
    double replay_fraction;
    ProjectionHistory* link;
};

namespace {

ProjectionHistory* s_histories = nullptr;
ProjectionHistory* s_active = nullptr;

// Hashes the call site, command and vertex inputs but not the matrix, so an object that moved
// between frames keeps its key.
uint64_t key_of(const Projection& p) {
    uint64_t h = 0x14650FB0739D0383ull;
    auto mix = [&h](uint32_t w) { h = (h ^ w) * 0x100000001B3ull; };
    mix(p.call_site);
    mix(p.command);
    mix(p.vxy0);
    mix(p.vz0);
    if ((p.command & 0x3F) == 0x30) {
        mix(p.vxy1);
        mix(p.vz1);
        mix(p.vxy2);
        mix(p.vz2);
    }
    return h;
}

void read_matrix(const CPUState* cpu, PSXMotionMatrix* m) {
    const uint32_t* c = cpu->gte + 32;
    std::memset(m, 0, sizeof *m);
    // Two halfwords per control register, low half first: element 3 is the high half of register
    // 1, element 8 the low half of register 4.
    for (int i = 0; i < 9; ++i) m->m[i] = int16_t((c[i / 2] >> (16 * (i & 1))) & 0xFFFF);
    for (int i = 0; i < 3; ++i) m->t[i] = int32_t(c[5 + i]);
}

void write_matrix(CPUState* cpu, const PSXMotionMatrix& m) {
    for (uint8_t i = 0; i < 4; ++i)
        gte_write_ctrl(cpu, i, uint32_t(uint16_t(m.m[2 * i])) | (uint32_t(uint16_t(m.m[2 * i + 1])) << 16));
    // The ninth element has a register to itself and is written sign-extended.
    gte_write_ctrl(cpu, 4, uint32_t(int32_t(m.m[8])));
    for (uint8_t i = 0; i < 3; ++i) gte_write_ctrl(cpu, uint8_t(5 + i), uint32_t(m.t[i]));
}

void build(const CPUState* cpu, uint32_t command, Projection* p) {
    // Vertices 1 and 2 stay zero for a single-vertex command, which lets same_site compare all
    // fields without looking at the command type.
    std::memset(p, 0, sizeof *p);
    const uint32_t* d = cpu->gte;
    p->vxy0 = d[0];
    p->vz0 = uint16_t(d[1]);
    if ((command & 0x3F) == 0x30) {
        p->vxy1 = d[2];
        p->vz1 = uint16_t(d[3]);
        p->vxy2 = d[4];
        p->vz2 = uint16_t(d[5]);
    }
    // Drops the segment bits of the return address, so 0x80012340 and 0x00012340 count as one call
    // site.
    p->call_site = cpu->gpr[31] & 0x1FFFFFFFu;
    p->command = command;
    read_matrix(cpu, &p->current);
    p->key = key_of(*p);
}

// Compares the full inputs after the key, so a hash collision cannot pair different projections.
bool same_site(const Projection& a, const Projection& b) {
    return a.key == b.key && a.call_site == b.call_site && a.command == b.command && a.vxy0 == b.vxy0 &&
           a.vz0 == b.vz0 && a.vxy1 == b.vxy1 && a.vz1 == b.vz1 && a.vxy2 == b.vxy2 && a.vz2 == b.vz2;
}

bool same_matrix(const PSXMotionMatrix& a, const PSXMotionMatrix& b) {
    for (int i = 0; i < 9; ++i)
        if (a.m[i] != b.m[i]) return false;
    return a.t[0] == b.t[0] && a.t[1] == b.t[1] && a.t[2] == b.t[2];
}

uint32_t slot_of(const ProjectionHistory* h, uint64_t key) { return uint32_t(key ^ (key >> 29)) & h->bucket_mask; }

void build_map(ProjectionHistory* h, int which) {
    for (uint32_t i = 0; i <= h->bucket_mask; ++i) h->bucket_head[i] = k_no_index;
    const Projection* c = h->capture[which];
    // Runs backwards because each entry is pushed at the head; the chains then read in ascending
    // index order, which replay relies on to take duplicates in recorded order.
    for (uint32_t i = h->size[which]; i-- > 0;) {
        const uint32_t s = slot_of(h, c[i].key);
        h->next[i] = h->bucket_head[s];
        h->bucket_head[s] = i;
    }
    std::memset(h->used, 0, h->capacity);
}

void clear_map(ProjectionHistory* h) {
    for (uint32_t i = 0; i <= h->bucket_mask; ++i) h->bucket_head[i] = k_no_index;
    std::memset(h->used, 0, h->capacity);
}

void deactivate(ProjectionHistory* h) {
    // Leaves the hook alone when another history has taken it over.
    if (s_active != h) return;
    s_active = nullptr;
    g_psx_projection_command = nullptr;
}

void activate(ProjectionHistory* h) {
    s_active = h;
    g_psx_projection_command = psx_projection_command;
}

void clear_counters(ProjectionHistory* h) {
    h->captured = h->paired = h->moving = h->unmatched = h->rejected = h->overflow = h->replayed = 0;
}

// Squared distance, used only to rank candidates. Rotation is divided by 16, so a difference of
// 4096 (1.0) weighs as much as 256 units of translation.
double rotation_distance(const Projection& a, const Projection& b) {
    double d = 0.0;
    for (int i = 0; i < 9; ++i) {
        const double e = (double(a.current.m[i]) - double(b.current.m[i])) / 16.0;
        d += e * e;
    }
    for (int i = 0; i < 3; ++i) {
        const double e = double(a.current.t[i]) - double(b.current.t[i]);
        d += e * e;
    }
    return d;
}

void free_history(ProjectionHistory* h) {
    std::free(h->capture[0]);
    std::free(h->capture[1]);
    std::free(h->bucket_head);
    std::free(h->next);
    std::free(h->used);
    std::free(h);
}

}  // namespace

extern "C" {

ProjectionHistory* psx_projection_create(uint32_t capacity) {
    if (capacity == 0 || capacity > PSX_PROJECTION_MAX_CAPACITY) return nullptr;
    ProjectionHistory* h = static_cast<ProjectionHistory*>(std::calloc(1, sizeof(ProjectionHistory)));
    if (!h) return nullptr;
    // A power of two at least twice the capacity, so the mask works: capacity 100 gives 256
    // buckets and mask 255. The capacity limit keeps the doubling from overflowing.
    uint32_t buckets = 16;
    while (buckets < capacity * 2) buckets <<= 1;
    h->capacity = capacity;
    h->bucket_mask = buckets - 1;
    h->capture[0] = static_cast<Projection*>(std::calloc(capacity, sizeof(Projection)));
    h->capture[1] = static_cast<Projection*>(std::calloc(capacity, sizeof(Projection)));
    h->bucket_head = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * buckets));
    h->next = static_cast<uint32_t*>(std::calloc(capacity, sizeof(uint32_t)));
    h->used = static_cast<uint8_t*>(std::calloc(capacity, 1));
    // The history was zeroed and is not linked yet, so a partial failure only has to free its
    // buffers; free accepts the null ones.
    if (!h->capture[0] || !h->capture[1] || !h->bucket_head || !h->next || !h->used) {
        free_history(h);
        return nullptr;
    }
    clear_map(h);
    h->replay_fraction = 1.0;
    h->link = s_histories;
    s_histories = h;
    return h;
}

void psx_projection_destroy(ProjectionHistory* history) {
    if (!history) return;
    // Must come before the memory is freed, or the hook would still reach this history through
    // s_active.
    deactivate(history);
    for (ProjectionHistory** at = &s_histories; *at; at = &(*at)->link)
        if (*at == history) {
            *at = history->link;
            break;
        }
    free_history(history);
}

void psx_projection_invalidate(ProjectionHistory* h) {
    if (!h) return;
    deactivate(h);
    h->size[0] = h->size[1] = 0;
    clear_map(h);
    clear_counters(h);
    h->capturing = h->replaying = h->previous_usable = 0;
}

void psx_projection_reset_session(void) {
    for (ProjectionHistory* h = s_histories; h; h = h->link) psx_projection_invalidate(h);
    s_active = nullptr;
    g_psx_projection_command = nullptr;
}

void psx_projection_capture_begin(ProjectionHistory* h) {
    if (!h || g_pass_active) return;
    // Swaps the buffers instead of copying: the last capture becomes the previous one and the
    // oldest buffer is refilled.
    Projection* swap = h->capture[1];
    h->capture[1] = h->capture[0];
    h->size[1] = h->size[0];
    h->capture[0] = swap;
    h->size[0] = 0;
    // The map still indexes the buffer that has just moved to slot 1.
    clear_map(h);
    clear_counters(h);
    h->capturing = 1;
    h->replaying = 0;
    activate(h);
}

void psx_projection_capture_end(ProjectionHistory* h, uint32_t frames, double max_move) {
    if (!h) return;
    h->capturing = 0;
    deactivate(h);
    h->captured = h->size[0];
    Projection* cur = h->capture[0];
    // After an overflow the capture is incomplete, so nothing is paired and every entry replays
    // with its own matrix.
    if (frames < 1 || frames > 8 || !h->previous_usable || h->overflow) {
        h->unmatched = h->captured;
        for (uint32_t i = 0; i < h->size[0]; ++i) cur[i].blendable = 0;
    } else {
        build_map(h, 1);
        const Projection* prev = h->capture[1];
        // The limit grows with the gap: max_move 50 over 2 frames allows 100 per component.
        const double reach = max_move * frames;
        for (uint32_t i = 0; i < h->size[0]; ++i) {
            Projection& c = cur[i];
            c.blendable = 0;
            uint32_t best = k_no_index;
            double best_d = 0.0;
            for (uint32_t j = h->bucket_head[slot_of(h, c.key)]; j != k_no_index; j = h->next[j]) {
                if (h->used[j] || !same_site(prev[j], c)) continue;
                const double d = rotation_distance(prev[j], c);
                // Strictly less, so on equal distances the earliest recorded entry wins.
                if (best == k_no_index || d < best_d) {
                    best = j;
                    best_d = d;
                }
            }
            if (best == k_no_index) {
                ++h->unmatched;
                continue;
            }
            // Claimed even if the pair is rejected below, so a later duplicate cannot take it.
            h->used[best] = 1;
            c.previous = prev[best].current;
            bool moved_too_far = false;
            for (int k = 0; k < 3; ++k)
                if (std::abs(double(c.current.t[k]) - double(c.previous.t[k])) > reach) moved_too_far = true;
            PSXMotionMatrix mid;
            // A trial at the midpoint finds pairs that cannot blend now, so that they are counted
            // as rejected and skipped at replay.
            if (moved_too_far || !psx_motion_blend_matrix(&c.previous, &c.current, 0.5, k_replay_max_angle, &mid)) {
                ++h->rejected;
                continue;
            }
            c.blendable = 1;
            ++h->paired;
            if (!same_matrix(c.previous, c.current)) ++h->moving;
        }
    }
    // An empty or overflowed capture cannot serve as the base for the next pairing.
    h->previous_usable = (h->overflow == 0 && h->size[0] > 0) ? 1 : 0;
    // Pairing needed the map over the previous capture; replay looks up the current one. This also
    // clears the used marks.
    build_map(h, 0);
}

void psx_projection_replay_begin(ProjectionHistory* h, uint32_t fraction16) {
    if (!h || !g_pass_active) return;
    h->capturing = 0;
    h->replaying = 1;
    // Frees all entries again, so one capture can be replayed several times with different
    // fractions.
    std::memset(h->used, 0, h->capacity);
    // 32768 gives 0.5; 0 stands for the previous matrix and 65536 for the current one.
    h->replay_fraction = double(fraction16 > 65536u ? 65536u : fraction16) / 65536.0;
    h->replayed = 0;
    activate(h);
}

void psx_projection_replay_end(ProjectionHistory* h) {
    if (!h) return;
    h->replaying = 0;
    deactivate(h);
}

void psx_projection_stats(const ProjectionHistory* h, PSXProjectionStats* out) {
    if (!out) return;
    *out = PSXProjectionStats{};
    if (!h) return;
    *out = {h->captured, h->paired, h->moving, h->unmatched, h->rejected, h->overflow, h->replayed};
}

int psx_projection_command(CPUState* cpu, uint32_t command) {
    ProjectionHistory* h = s_active;
    const uint32_t function = command & 0x3F;
    if (!h || !cpu || (function != 0x01 && function != 0x30)) return 0;
    // A replay left open after its pass has ended shuts itself off at the next projection command.
    if (h->replaying && !g_pass_active) {
        h->replaying = 0;
        deactivate(h);
        return 0;
    }
    Projection p;
    build(cpu, command, &p);
    if (h->capturing && !g_pass_active) {
        // A full buffer drops the entry but counts it, and that count disables pairing at capture
        // end.
        if (h->size[0] >= h->capacity)
            ++h->overflow;
        else
            h->capture[0][h->size[0]++] = p;
        return 0;
    }
    if (!h->replaying || !g_pass_active) return 0;
    Projection* cur = h->capture[0];
    for (uint32_t j = h->bucket_head[slot_of(h, p.key)]; j != k_no_index; j = h->next[j]) {
        // The matrix must also equal the recorded one, so a command whose matrix differs from the
        // captured frame is left untouched.
        if (h->used[j] || !same_site(cur[j], p) || !same_matrix(cur[j].current, p.current)) continue;
        // Marked before the blend checks, so the next identical command moves on to the next
        // duplicate even when this one is not replaced.
        h->used[j] = 1;
        if (!cur[j].blendable || same_matrix(cur[j].previous, cur[j].current)) return 0;
        PSXMotionMatrix m;
        if (!psx_motion_blend_matrix(&cur[j].previous, &cur[j].current, h->replay_fraction, k_replay_max_angle, &m))
            return 0;
        write_matrix(cpu, m);
        ++h->replayed;
        return 1;
    }
    return 0;
}

}  // extern "C"
