// Motion sets: tracking, pairing across two guest frames, and the blends
// (quaternion spherical blend for proper rotations, entry by entry otherwise).
#include "render/effects/motion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mods/session/mod_guest_memory.h"

namespace {

// Records values from guest memory in two alternating frame buffers, pairs entries that describe
// the same thing, and interpolates between them. A frame starts with psx_motion_begin, which swaps
// the buffers, followed by the tracking calls; psx_motion_prepare then sorts both buffers and
// builds the pairs. After that, blends are either written back to the guest or handed to the
// caller. Pairs are indices into the sorted buffers, so they hold until tracking or a new frame
// changes them. Matrix entries are 4.12 fixed point, with 4096 as 1.0.
constexpr double k_pi = 3.14159265358979323846;

struct Quat {
    double w, x, y, z;
};

// NaN becomes 0 and values outside the range saturate. The limits are tested before lround, whose
// result type may itself have only 32 bits.
int32_t round_i32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(std::lround(v));
}

int16_t round_i16(double v) {
    if (!(v == v)) return 0;
    // The first clamp keeps lround in range and the second applies the 16-bit limits: 8.0 in 4.12
    // is 32768 and is stored as 32767.
    return int16_t(std::clamp<long>(std::lround(std::clamp(v, -40000.0, 40000.0)), -32768, 32767));
}

// The subtraction is done in double, as the distance between two 32-bit values may not fit in 32
// bits.
int32_t lerp_i32(int32_t a, int32_t b, double f) { return round_i32(double(a) + (double(b) - double(a)) * f); }

// Rows within 4 % of unit length and within 0.04 of perpendicular.
bool orthonormal(const int32_t* m) {
    for (int r = 0; r < 3; ++r) {
        const double len = std::sqrt(double(m[3 * r]) * m[3 * r] + double(m[3 * r + 1]) * m[3 * r + 1] +
                                     double(m[3 * r + 2]) * m[3 * r + 2]);
        // 163.84 is 4 % of 4096.
        if (std::fabs(len - 4096.0) > 163.84) return false;
    }
    static const int k_row_pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& p : k_row_pairs) {
        const int a = 3 * p[0], b = 3 * p[1];
        const double d = double(m[a]) * m[b] + double(m[a + 1]) * m[b + 1] + double(m[a + 2]) * m[b + 2];
        // The dot product carries the scale twice, so 0.04 becomes 0.04 * 4096 * 4096 = 671088.64.
        if (std::fabs(d) > 671088.64) return false;
    }
    return true;
}

// The sign tells a mirrored matrix from a proper rotation. Unit rows give about 4096 cubed, or 2
// to the 36th, which needs 64 bits.
int64_t determinant(const int32_t* m) {
    const int64_t a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

Quat to_quat(const int32_t* q12, bool negate_third_row) {
    double m[9];
    // A quaternion cannot express a mirror. Negating the third row of a mirrored matrix leaves a
    // proper rotation, and blend_rotation negates that row again at the end.
    for (int i = 0; i < 9; ++i) m[i] = q12[i] / 4096.0 * ((negate_third_row && i >= 6) ? -1.0 : 1.0);
    Quat q;
    const double trace = m[0] + m[4] + m[8];
    // The branch follows the trace or the largest diagonal entry, which keeps s, the divisor of
    // the other three parts, well away from zero.
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        q = {0.25 * s, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s};
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const double s = std::sqrt(1.0 + m[0] - m[4] - m[8]) * 2.0;
        q = {(m[7] - m[5]) / s, 0.25 * s, (m[1] + m[3]) / s, (m[2] + m[6]) / s};
    } else if (m[4] > m[8]) {
        const double s = std::sqrt(1.0 + m[4] - m[0] - m[8]) * 2.0;
        q = {(m[2] - m[6]) / s, (m[1] + m[3]) / s, 0.25 * s, (m[5] + m[7]) / s};
    } else {
        const double s = std::sqrt(1.0 + m[8] - m[0] - m[4]) * 2.0;
        q = {(m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, 0.25 * s};
    }
    // The rows may be up to 4 % off unit length, so the quaternion is brought back to length 1
    // before its dot product is used as a cosine.
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (n > 0.0) q = {q.w / n, q.x / n, q.y / n, q.z / n};
    return q;
}

double quat_dot(const Quat& a, const Quat& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

// Rotation blend of nine 4.12 entries; false leaves out untouched.
bool blend_rotation(const int32_t* a, const int32_t* b, double f, double max_angle, int32_t* out) {
    if (orthonormal(a) && orthonormal(b)) {
        const bool ia = determinant(a) < 0, ib = determinant(b) < 0;
        // No rotation leads from a mirrored matrix to an unmirrored one.
        if (ia != ib) return false;
        const Quat qa = to_quat(a, ia);
        Quat qb = to_quat(b, ib);
        const double d = quat_dot(qa, qb);
        // The dot product gives half the turn: 0.924 means 22.5 degrees here and a turn of 45. The
        // minimum guards acos against rounding above 1.
        const double angle = std::acos(std::min(1.0, std::fabs(d)));
        // A limit of 0 or less stands for pi, the largest turn this measure can give.
        if (2.0 * angle > (max_angle > 0.0 ? max_angle : k_pi)) return false;
        // q and -q are the same rotation; flipping one makes the blend take the shorter arc.
        if (d < 0.0) qb = {-qb.w, -qb.x, -qb.y, -qb.z};
        double wa = 1.0 - f, wb = f;
        // For nearly equal rotations the sine quotients approach 0 / 0, so the plain linear
        // weights stay.
        if (angle > 0.000001) {
            wa = std::sin((1.0 - f) * angle) / std::sin(angle);
            wb = std::sin(f * angle) / std::sin(angle);
        }
        const double w = wa * qa.w + wb * qb.w, x = wa * qa.x + wb * qb.x, y = wa * qa.y + wb * qb.y,
                     z = wa * qa.z + wb * qb.z;
        const double r[9] = {1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y - z * w),       2.0 * (x * z + y * w),
                             2.0 * (x * y + z * w),       1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z - x * w),
                             2.0 * (x * z - y * w),       2.0 * (y * z + x * w),       1.0 - 2.0 * (x * x + y * y)};
        for (int i = 0; i < 9; ++i) out[i] = round_i16(r[i] * 4096.0);
        if (ia && ib)
            for (int i = 6; i < 9; ++i) out[i] = -out[i];
        return true;
    }
    // Scaled or skewed matrices are blended entry by entry, but only while no entry changes by
    // more than 1.0. The check runs over all nine before the first write, so a refusal leaves out
    // untouched.
    for (int i = 0; i < 9; ++i)
        if (std::abs(int64_t(a[i]) - int64_t(b[i])) > 4096) return false;
    for (int i = 0; i < 9; ++i) out[i] = round_i16(double(a[i]) + (double(b[i]) - double(a[i])) * f);
    return true;
}

// Angle between two rotations for the pairing limit; 2 pi for a mirrored pair.
bool rotation_within(const int32_t* a, const int32_t* b, double max_angle) {
    // Applies the same tests as blend_rotation without producing a matrix, so that pairs can be
    // refused at prepare time.
    if (orthonormal(a) && orthonormal(b)) {
        const bool ia = determinant(a) < 0, ib = determinant(b) < 0;
        const double angle =
            ia != ib ? 2.0 * k_pi : 2.0 * std::acos(std::min(1.0, std::fabs(quat_dot(to_quat(a, ia), to_quat(b, ib)))));
        return angle <= (max_angle > 0.0 ? max_angle : k_pi);
    }
    for (int i = 0; i < 9; ++i)
        if (std::abs(int64_t(a[i]) - int64_t(b[i])) > 4096) return false;
    return true;
}

// Signed shortest step on a circle of 4096 units. From 4000 to 100 the masked difference is 196,
// so the step is +196; the way back gives 3900 and so -196. Exactly half a turn counts as +2048.
int32_t short_way(int32_t p, int32_t c) {
    const int32_t d = int32_t((int64_t(c) - int64_t(p)) & 4095);
    return d <= 2048 ? d : d - 4096;
}

double distance3(const int32_t* a, const int32_t* b) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = double(b[i]) - double(a[i]);
        s += d * d;
    }
    return std::sqrt(s);
}

int32_t sext16(uint16_t v) { return int16_t(v); }

void read_value(PSXMotionEntry* e) {
    const uint32_t a = e->address;
    // Unused slots stay 0, so later code can read all twelve without knowing the type.
    std::memset(e->value, 0, sizeof e->value);
    switch (e->type) {
    case PSX_MOTION_MATRIX:
    case PSX_MOTION_TRANSLATION:
    case PSX_MOTION_ROTATION:
        // A guest matrix is nine halfwords in bytes 0 to 17, with the three translation words
        // starting at byte 20. A translation entry reads the rotation as well, so copy_out can
        // return a full matrix.
        for (int i = 0; i < 9; ++i) e->value[i] = sext16(psx_mod_read_half(a + 2u * i));
        if (e->type != PSX_MOTION_ROTATION)
            for (int i = 0; i < 3; ++i) e->value[9 + i] = int32_t(psx_mod_read_word(a + 20u + 4u * i));
        break;
    case PSX_MOTION_VEC_WORD:
        for (int i = 0; i < 3; ++i) e->value[i] = int32_t(psx_mod_read_word(a + 4u * i));
        break;
    case PSX_MOTION_VEC_HALF:
    case PSX_MOTION_ANGLES:
        for (int i = 0; i < 3; ++i) e->value[i] = sext16(psx_mod_read_half(a + 2u * i));
        break;
    default:
        e->value[0] = int32_t(psx_mod_read_word(a));
        break;
    }
}

// The value between p (previous) and c (current) at f.
void blend_entry(const PSXMotionEntry& p, const PSXMotionEntry& c, double f, int32_t* out) {
    // Starting from the current value means that whatever is not blended, or is refused by
    // blend_rotation, keeps the current frame's value.
    std::memcpy(out, c.value, sizeof c.value);
    switch (c.type) {
    case PSX_MOTION_MATRIX:
    case PSX_MOTION_ROTATION:
        // The caller's angle limit was applied when the pair was made; 2 pi refuses nothing more
        // by angle.
        blend_rotation(p.value, c.value, f, 2.0 * k_pi, out);
        if (c.type == PSX_MOTION_MATRIX)
            for (int i = 9; i < 12; ++i) out[i] = lerp_i32(p.value[i], c.value[i], f);
        break;
    case PSX_MOTION_TRANSLATION:
        for (int i = 9; i < 12; ++i) out[i] = lerp_i32(p.value[i], c.value[i], f);
        break;
    case PSX_MOTION_ANGLES:
        // The sum may leave the 0 to 4095 range: halfway from 4000 to 100 is 4098, which
        // write_value masks to 2.
        for (int i = 0; i < 3; ++i) out[i] = round_i32(double(p.value[i]) + short_way(p.value[i], c.value[i]) * f);
        break;
    case PSX_MOTION_WORD:
        out[0] = lerp_i32(p.value[0], c.value[0], f);
        break;
    default:
        for (int i = 0; i < 3; ++i) out[i] = lerp_i32(p.value[i], c.value[i], f);
        break;
    }
}

void write_value(uint32_t a, uint8_t type, const int32_t* v) {
    switch (type) {
    case PSX_MOTION_MATRIX:
    case PSX_MOTION_ROTATION:
        for (int i = 0; i < 9; ++i) psx_mod_write_half(a + 2u * i, uint16_t(v[i]));
        // A rotation entry has no translation of its own, so the words behind it in guest memory
        // must not be touched; a full matrix goes on to write them.
        if (type == PSX_MOTION_ROTATION) break;
        [[fallthrough]];
    case PSX_MOTION_TRANSLATION:
        for (int i = 0; i < 3; ++i) psx_mod_write_word(a + 20u + 4u * i, uint32_t(v[9 + i]));
        break;
    case PSX_MOTION_VEC_WORD:
        for (int i = 0; i < 3; ++i) psx_mod_write_word(a + 4u * i, uint32_t(v[i]));
        break;
    case PSX_MOTION_VEC_HALF:
        for (int i = 0; i < 3; ++i) psx_mod_write_half(a + 2u * i, uint16_t(v[i]));
        break;
    case PSX_MOTION_ANGLES:
        for (int i = 0; i < 3; ++i) psx_mod_write_half(a + 2u * i, uint16_t(v[i] & 4095));
        break;
    default:
        psx_mod_write_word(a, uint32_t(v[0]));
        break;
    }
}

// The value handed to blend_at's caller in its own shape.
void copy_out(uint8_t type, const int32_t* v, void* out) {
    // The buffer must suit the type: a whole PSXMotionMatrix for the three matrix kinds, 4 bytes
    // for a word and three 32-bit integers for vectors and angles, half vectors included.
    if (type == PSX_MOTION_MATRIX || type == PSX_MOTION_TRANSLATION || type == PSX_MOTION_ROTATION) {
        PSXMotionMatrix m{};
        for (int i = 0; i < 9; ++i) m.m[i] = int16_t(v[i]);
        for (int i = 0; i < 3; ++i) m.t[i] = v[9 + i];
        std::memcpy(out, &m, sizeof m);
    } else if (type == PSX_MOTION_WORD) {
        std::memcpy(out, v, 4);
    } else {
        std::memcpy(out, v, 12);
    }
}

bool entry_less(const PSXMotionEntry& a, const PSXMotionEntry& b) {
    if (a.address != b.address) return a.address < b.address;
    if (a.type != b.type) return a.type < b.type;
    // std::sort is not stable, so the tracking order is the last key; it puts the latest of equal
    // entries at the end of its group.
    return a.order < b.order;
}

// Sorted by address, type and order; of equal address and type only the last tracked stays.
void sort_buffer(PSXMotionSet* set, int buf) {
    if (set->sorted[buf]) return;
    PSXMotionEntry* e = set->entries[buf];
    const uint32_t n = set->count[buf];
    std::sort(e, e + n, entry_less);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Overwriting the kept entry lets the last of a group win. Tracking A, B, A leaves the
        // second A and then B, and the count drops from 3 to 2.
        if (kept && e[kept - 1].address == e[i].address && e[kept - 1].type == e[i].type)
            e[kept - 1] = e[i];
        else
            e[kept++] = e[i];
    }
    set->count[buf] = kept;
    set->sorted[buf] = 1;
}

// Movement is measured in guest units and turning in radians; a full matrix has to pass both.
bool within_limit(const PSXMotionEntry& p, const PSXMotionEntry& c, double reach, double max_angle) {
    switch (c.type) {
    case PSX_MOTION_MATRIX:
        return distance3(p.value + 9, c.value + 9) <= reach && rotation_within(p.value, c.value, max_angle);
    case PSX_MOTION_ROTATION:
        return rotation_within(p.value, c.value, max_angle);
    case PSX_MOTION_TRANSLATION:
        return distance3(p.value + 9, c.value + 9) <= reach;
    case PSX_MOTION_ANGLES: {
        // Converts radians to 4096 units per turn: pi / 2 allows 1024. Without a limit, 2048
        // admits any step, as short_way does not exceed it. The limit holds for each axis
        // separately.
        const double most = max_angle > 0.0 ? max_angle * 4096.0 / (2.0 * k_pi) : 2048.0;
        for (int i = 0; i < 3; ++i)
            if (std::abs(short_way(p.value[i], c.value[i])) > most) return false;
        return true;
    }
    case PSX_MOTION_WORD:
        return std::fabs(double(c.value[0]) - double(p.value[0])) <= reach;
    default:
        return distance3(p.value, c.value) <= reach;
    }
}

// Leaves out the tracking order, which differs between frames; entries are unique by address and
// type once sorted.
int cmp_key(uint32_t address, uint8_t type, const PSXMotionEntry& e) {
    if (address != e.address) return address < e.address ? -1 : 1;
    if (type != e.type) return type < e.type ? -1 : 1;
    return 0;
}

}  // namespace

extern "C" {

// 32-bit FNV-1a over the three words, low byte first, so the result depends on the order of the
// arguments but not on the host's byte order.
uint32_t psx_motion_identity(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = 0x811C9DC5u;
    for (uint32_t w : {a, b, c})
        for (int i = 0; i < 4; ++i) {
            h ^= (w >> (8 * i)) & 0xFFu;
            h *= 16777619u;
        }
    return h;
}

PSXMotionSet* psx_motion_set_create(uint32_t capacity) {
    if (capacity == 0) return nullptr;
    // Zeroed memory means both buffers start as not valid, so tracking is refused until
    // psx_motion_begin.
    PSXMotionSet* s = static_cast<PSXMotionSet*>(std::calloc(1, sizeof(PSXMotionSet)));
    if (!s) return nullptr;
    s->capacity = capacity;
    s->entries[0] = static_cast<PSXMotionEntry*>(std::calloc(capacity, sizeof(PSXMotionEntry)));
    s->entries[1] = static_cast<PSXMotionEntry*>(std::calloc(capacity, sizeof(PSXMotionEntry)));
    // Each current entry joins at most one pair, so the capacity of one buffer is enough.
    s->pairs = static_cast<uint32_t(*)[2]>(std::calloc(capacity, sizeof(uint32_t[2])));
    if (!s->entries[0] || !s->entries[1] || !s->pairs) {
        // Destroy copes with the partly built set, since free ignores the null pointers.
        psx_motion_set_destroy(s);
        return nullptr;
    }
    return s;
}

void psx_motion_set_destroy(PSXMotionSet* set) {
    if (!set) return;
    std::free(set->entries[0]);
    std::free(set->entries[1]);
    std::free(set->pairs);
    std::free(set);
}

// Drops both frames. The next begin finds no valid previous frame, so pairs appear again from the
// second frame after this call.
void psx_motion_invalidate(PSXMotionSet* set) {
    if (!set) return;
    set->previous_valid = 0;
    set->valid[0] = set->valid[1] = 0;
    set->count[0] = set->count[1] = 0;
    set->pair_count = 0;
    set->gap = 0;
}

void psx_motion_begin(PSXMotionSet* set, int32_t frame_id) {
    if (!set) return;
    // Must be read before the switch: the buffer that is current now becomes the previous one.
    set->previous_valid = set->valid[set->current];
    set->current ^= 1;
    const int c = set->current;
    set->count[c] = 0;
    set->frame_id[c] = frame_id;
    set->valid[c] = 1;
    set->sorted[c] = 0;
    set->pair_count = 0;
    set->gap = 0;
}

// Reads the guest value at once, so the call belongs after the guest has written it. Returns 0 for
// an unknown type, before the first begin, or when the buffer is full.
int psx_motion_track(PSXMotionSet* set, int32_t type, uint32_t address, int32_t key) {
    if (!set || type < PSX_MOTION_MATRIX || type > PSX_MOTION_ROTATION) return 0;
    const int c = set->current;
    if (!set->valid[c] || set->count[c] >= set->capacity) return 0;
    PSXMotionEntry* e = &set->entries[c][set->count[c]];
    std::memset(e, 0, sizeof *e);
    e->address = address;
    e->key = key;
    e->order = set->count[c];
    e->type = uint8_t(type);
    read_value(e);
    ++set->count[c];
    set->sorted[c] = 0;
    return 1;
}

void psx_motion_read_matrix(uint32_t address, PSXMotionMatrix* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    for (int i = 0; i < 9; ++i) out->m[i] = int16_t(psx_mod_read_half(address + 2u * i));
    for (int i = 0; i < 3; ++i) out->t[i] = int32_t(psx_mod_read_word(address + 20u + 4u * i));
}

// Without the rotation just the three translation words are written, and the nine halfwords in the
// guest stay as they are.
void psx_motion_write_matrix(uint32_t address, const PSXMotionMatrix* matrix, int with_rotation) {
    if (!matrix) return;
    if (with_rotation)
        for (int i = 0; i < 9; ++i) psx_mod_write_half(address + 2u * i, uint16_t(matrix->m[i]));
    for (int i = 0; i < 3; ++i) psx_mod_write_word(address + 20u + 4u * i, uint32_t(matrix->t[i]));
}

int psx_motion_blend_matrix(const PSXMotionMatrix* a, const PSXMotionMatrix* b, double fraction, double max_angle,
                            PSXMotionMatrix* out) {
    if (!a || !b || !out) return 0;
    int32_t ra[9], rb[9], r[9];
    for (int i = 0; i < 9; ++i) {
        ra[i] = a->m[i];
        rb[i] = b->m[i];
    }
    // The result starts as b, so a refused rotation gives b whole, translation included, with a
    // return of 0. Building it in a local lets out be the same object as a or b.
    PSXMotionMatrix result = *b;
    const bool ok = blend_rotation(ra, rb, fraction, max_angle, r);
    if (ok) {
        for (int i = 0; i < 9; ++i) result.m[i] = int16_t(r[i]);
        for (int i = 0; i < 3; ++i) result.t[i] = lerp_i32(a->t[i], b->t[i], fraction);
    }
    *out = result;
    return ok ? 1 : 0;
}

// Pairs the two frames by address, type and key and returns the number of pairs. Call it after the
// last tracked entry of a frame; the statistics are filled in even when nothing can be paired.
uint32_t psx_motion_prepare(PSXMotionSet* set, const double* limits, PSXMotionStats* stats) {
    PSXMotionStats st{};
    if (!set || !set->valid[set->current]) {
        if (stats) *stats = st;
        return 0;
    }
    const int c = set->current, p = c ^ 1;
    sort_buffer(set, c);
    set->pair_count = 0;
    set->gap = 0;
    st.entries = set->count[c];
    // The unsigned difference survives a wrap of the frame number. A repeated frame gives 0 and a
    // step back gives a huge value, and both are refused below.
    const uint32_t gap = uint32_t(set->frame_id[c]) - uint32_t(set->frame_id[p]);
    if (set->previous_valid && set->valid[p] && gap >= 1 && gap <= 8) {
        set->gap = gap;
        sort_buffer(set, p);
        const double move = limits ? limits[0] : 0.0, max_angle = limits ? limits[1] : 0.0;
        // The movement limit grows with the frames passed: 100 per frame over a gap of 2 allows
        // 200. A limit of 0 or less means no limit; the angle limit is not scaled.
        const double reach = move > 0.0 ? gap * move : INFINITY;
        const PSXMotionEntry *pe = set->entries[p], *ce = set->entries[c];
        uint32_t j = 0;
        // Both buffers are sorted the same way, so one forward walk finds the matches. An index j
        // that was just matched is skipped next time, because the next current entry is greater.
        for (uint32_t i = 0; i < set->count[c]; ++i) {
            while (j < set->count[p] && cmp_key(ce[i].address, ce[i].type, pe[j]) > 0) ++j;
            // The same address with another key is treated as a different object that reuses the
            // memory, and counts as unmatched.
            if (j >= set->count[p] || cmp_key(ce[i].address, ce[i].type, pe[j]) != 0 || pe[j].key != ce[i].key) {
                ++st.unmatched;
            } else if (!within_limit(pe[j], ce[i], reach, max_angle)) {
                ++st.rejected;
            } else {
                set->pairs[set->pair_count][0] = j;
                set->pairs[set->pair_count][1] = i;
                ++set->pair_count;
            }
        }
    } else {
        st.unmatched = set->count[c];
    }
    st.pairs = set->pair_count;
    st.gap = set->gap;
    if (stats) *stats = st;
    return set->pair_count;
}

// Writes the blends into guest memory, with fraction 0 giving the previous value and 1 the current
// one. It starts from the stored entries, not from memory, so repeated calls do not add up;
// fraction 1 puts back the tracked values.
void psx_motion_apply(PSXMotionSet* set, double fraction) {
    if (!set || !set->pair_count) return;
    const PSXMotionEntry *pe = set->entries[set->current ^ 1], *ce = set->entries[set->current];
    for (uint32_t k = 0; k < set->pair_count; ++k) {
        const PSXMotionEntry& c = ce[set->pairs[k][1]];
        int32_t v[12];
        blend_entry(pe[set->pairs[k][0]], c, fraction, v);
        write_value(c.address, c.type, v);
    }
}

// Returns 1 for a blended value, 0 for the current value of an unpaired entry, and -1 with out
// untouched when nothing is found.
int psx_motion_blend_at(PSXMotionSet* set, int32_t type, uint32_t address, double fraction, void* out) {
    if (!set || !out || type < PSX_MOTION_MATRIX || type > PSX_MOTION_ROTATION) return -1;
    const int c = set->current;
    if (!set->valid[c]) return -1;
    const PSXMotionEntry* ce = set->entries[c];
    const uint8_t t = uint8_t(type);
    if (!set->sorted[c]) {
        // Before sorting, duplicates are still present; searching from the end finds the last
        // tracked one, the same entry that sort_buffer would keep.
        for (uint32_t i = set->count[c]; i-- > 0;)
            if (ce[i].address == address && ce[i].type == t) {
                copy_out(t, ce[i].value, out);
                return 0;
            }
        return -1;
    }
    // Finds the first entry not below the address and type; the check after the loop tells whether
    // it is the one asked for.
    uint32_t lo = 0, hi = set->count[c];
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (cmp_key(address, t, ce[mid]) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= set->count[c] || cmp_key(address, t, ce[lo]) != 0) return -1;
    for (uint32_t k = 0; k < set->pair_count; ++k)
        if (set->pairs[k][1] == lo) {
            int32_t v[12];
            blend_entry(set->entries[c ^ 1][set->pairs[k][0]], ce[lo], fraction, v);
            copy_out(t, v, out);
            return 1;
        }
    copy_out(t, ce[lo].value, out);
    return 0;
}

}  // extern "C"
