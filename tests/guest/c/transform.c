/* Vertex transforms as a game's geometry code makes them, with its data where
   an SDK-built program has it, right after the code: a mesh of 256 vertices
   turned each pass through the GTE (RTPS) and through the same sums in
   integer C, the results stored beside the code. Built a second time with
   DATA_APART (transform_apart.c), its data on pages of their own, to compare.
   Prints the first pass's checksum and the count of GTE results the C sums
   disagree with, then goes on for ever. */
#include "kernel.h"

#define VERTS 256

struct Mesh {
    int16_t in[VERTS][4];
    int32_t view[VERTS][3];
    int32_t c_view[VERTS][3];
    uint32_t sxy[VERTS];
    uint32_t sum, wrong, pass;
};

#ifdef DATA_APART
#define MESH ((struct Mesh*)0x80100000u)
#else
static struct Mesh s_mesh;
#define MESH (&s_mesh)
#endif

static const int16_t k_rot[3][3] = {{3547, 0, -2048}, {1024, 3968, 1773}, {1985, -1024, 3437}};
static const int32_t k_trans[3] = {100, -50, 2000};

static uint32_t pack(int32_t lo, int32_t hi) { return (uint32_t)(uint16_t)lo | (uint32_t)hi << 16; }

static void gte_setup(void) {
    uint32_t sr;
    __asm__ volatile("mfc0 %0, $12" : "=r"(sr));
    __asm__ volatile("mtc0 %0, $12; nop" ::"r"(sr | 0x40000000u));
    __asm__ volatile("ctc2 %0, $0" ::"r"(pack(k_rot[0][0], k_rot[0][1])));
    __asm__ volatile("ctc2 %0, $1" ::"r"(pack(k_rot[0][2], k_rot[1][0])));
    __asm__ volatile("ctc2 %0, $2" ::"r"(pack(k_rot[1][1], k_rot[1][2])));
    __asm__ volatile("ctc2 %0, $3" ::"r"(pack(k_rot[2][0], k_rot[2][1])));
    __asm__ volatile("ctc2 %0, $4" ::"r"((uint32_t)(uint16_t)k_rot[2][2]));
    __asm__ volatile("ctc2 %0, $5" ::"r"(k_trans[0]));
    __asm__ volatile("ctc2 %0, $6" ::"r"(k_trans[1]));
    __asm__ volatile("ctc2 %0, $7" ::"r"(k_trans[2]));
    __asm__ volatile("ctc2 %0, $24" ::"r"(160 << 16));
    __asm__ volatile("ctc2 %0, $25" ::"r"(120 << 16));
    __asm__ volatile("ctc2 %0, $26" ::"r"(300));
}

static __attribute__((noinline)) void make_mesh(struct Mesh* m) {
    uint32_t seed = 99;
    for (int i = 0; i < VERTS; ++i)
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1103515245u + 12345u;
            m->in[i][k] = (int16_t)((int32_t)(seed >> 16) % 1024 - 512);
        }
}

static __attribute__((noinline)) void transform_gte(struct Mesh* m) {
    for (int i = 0; i < VERTS; ++i) {
        const int16_t* v = m->in[i];
        __asm__ volatile("mtc2 %0, $0" ::"r"(pack(v[0], v[1])));
        __asm__ volatile("mtc2 %0, $1" ::"r"((int32_t)v[2]));
        __asm__ volatile("cop2 0x0180001");
        __asm__ volatile("mfc2 %0, $25" : "=r"(m->view[i][0]));
        __asm__ volatile("mfc2 %0, $26" : "=r"(m->view[i][1]));
        __asm__ volatile("mfc2 %0, $27" : "=r"(m->view[i][2]));
        __asm__ volatile("mfc2 %0, $14" : "=r"(m->sxy[i]));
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
    uint32_t sum = 0;
    for (int i = 0; i < VERTS; ++i) {
        for (int r = 0; r < 3; ++r) {
            if (m->view[i][r] != m->c_view[i][r]) ++m->wrong;
            sum = sum * 31u + (uint32_t)m->c_view[i][r];
        }
        sum ^= m->sxy[i];
        /* The mesh turns a little each pass. */
        m->in[i][0] = (int16_t)(m->in[i][0] + 1 > 511 ? -512 : m->in[i][0] + 1);
    }
    m->sum = sum;
}

int main(void) {
    struct Mesh* m = MESH;
    gte_setup();
    make_mesh(m);
    m->wrong = 0;
    m->pass = 0;
    for (;;) {
        transform_gte(m);
        transform_c(m);
        compare(m);
        if (m->pass++ == 0) printf("transform: sum %08x, %u wrong\n", m->sum, m->wrong);
    }
}
