/* transform.c's integer vertex maths as a game calls it, lap after lap, then
   back to address 0: the sums' shifts right by 12 leave CPU-mode fractions
   that the stores store, and the checksum's sums read them back. For the
   tests (no GTE, no BIOS call): the C loop's passes run on in runs of linked
   memos, each back into the loop's own memo. */
#include "kernel.h"

#define VERTS 64
#define LAPS 24

struct Mesh {
    int16_t in[VERTS][4];
    int32_t c_view[VERTS][3];
    uint32_t sum;
};

static struct Mesh s_mesh;

static const int16_t k_rot[3][3] = {{3547, 0, -2048}, {1024, 3968, 1773}, {1985, -1024, 3437}};
static const int32_t k_trans[3] = {100, -50, 2000};

static __attribute__((noinline)) void make_mesh(struct Mesh* m) {
    uint32_t seed = 99;
    for (int i = 0; i < VERTS; ++i)
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1103515245u + 12345u;
            m->in[i][k] = (int16_t)((int32_t)(seed >> 16) % 1024 - 512);
        }
}

static __attribute__((noinline)) void transform_c(struct Mesh* m) {
    for (int i = 0; i < VERTS; ++i) {
        const int16_t* v = m->in[i];
        for (int r = 0; r < 3; ++r)
            m->c_view[i][r] =
                (k_trans[r] * 4096 + k_rot[r][0] * v[0] + k_rot[r][1] * v[1] + k_rot[r][2] * v[2]) >> 12;
    }
}

static __attribute__((noinline)) void compare(struct Mesh* m) {
    uint32_t sum = m->sum;
    for (int i = 0; i < VERTS; ++i) {
        for (int r = 0; r < 3; ++r) sum = sum * 31u + (uint32_t)m->c_view[i][r];
        m->in[i][0] = (int16_t)(m->in[i][0] + 1 > 511 ? -512 : m->in[i][0] + 1);
    }
    m->sum = sum;
}

int main(void) {
    struct Mesh* m = &s_mesh;
    make_mesh(m);
    for (int lap = 0; lap < LAPS; ++lap) {
        transform_c(m);
        compare(m);
    }
    __asm__ volatile("jr $zero\n\tnop");
    return 0;
}
