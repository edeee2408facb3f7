/* Game-shaped: a mesh turned and moved through the GTE every pass (rotation
   and translation by RTPS, read back from MAC1-3 and SZ3), projected with a
   fixed-point divide in C, culled by the winding of each triangle and linked
   into an ordering table by depth, as a game draws a model. Mesh, table and
   results live right after the code. PASSES passes (0: for ever), then the
   checksum. Built for the host, the GTE's sums are done in C. */
#include <stdint.h>
#include <stdio.h>

#ifndef PASSES
#define PASSES 0
#endif
#define GRID 16
#define VERTICES (GRID * GRID)
#define TRIANGLES ((GRID - 1) * (GRID - 1) * 2)
#define OT_SIZE 256
#define FOCAL 256

struct Matrix {
    int16_t m[3][3];
    int32_t t[3];
};

struct Triangle {
    uint16_t v[3];
    uint16_t next; /* 0xFFFF ends an ordering-table list */
};

static int16_t s_model[VERTICES][3];
static int32_t s_view[VERTICES][3];
static uint32_t s_depth[VERTICES];
static int32_t s_screen[VERTICES][2];
static int32_t s_light[VERTICES];
static struct Triangle s_tris[TRIANGLES];
static uint16_t s_ot[OT_SIZE];
static uint32_t s_crc = 0xFFFFFFFFu;

/* sin(k pi / 32) in 4.12 fixed point, k = 0..16. */
static const int16_t k_quarter_sin[17] = {0,    401,  799,  1189, 1567, 1931, 2276, 2598, 2896,
                                          3166, 3406, 3612, 3784, 3920, 4017, 4076, 4096};

static int32_t fsin(uint32_t a) {
    a &= 63;
    if (a <= 16) return k_quarter_sin[a];
    if (a <= 32) return k_quarter_sin[32 - a];
    if (a <= 48) return -k_quarter_sin[a - 32];
    return -k_quarter_sin[64 - a];
}

static int32_t fcos(uint32_t a) { return fsin(a + 16); }

static void crc_word(uint32_t v) {
    for (int i = 0; i < 32; i++) {
        const uint32_t bit = (s_crc ^ v) & 1;
        s_crc = (s_crc >> 1) ^ (bit ? 0xEDB88320u : 0);
        v >>= 1;
    }
}

/* 16.16 fixed point a / b through 64 bits, as a game's maths library has it. */
static int32_t fixed_div(int32_t a, int32_t b) { return (int32_t)(((int64_t)a * 65536) / b); }

static void build_matrix(struct Matrix* m, uint32_t a, uint32_t b, int32_t tz) {
    const int32_t sa = fsin(a), ca = fcos(a), sb = fsin(b), cb = fcos(b);
    m->m[0][0] = (int16_t)ca;
    m->m[0][1] = (int16_t)((sa * sb) >> 12);
    m->m[0][2] = (int16_t)((sa * cb) >> 12);
    m->m[1][0] = 0;
    m->m[1][1] = (int16_t)cb;
    m->m[1][2] = (int16_t)-sb;
    m->m[2][0] = (int16_t)-sa;
    m->m[2][1] = (int16_t)((ca * sb) >> 12);
    m->m[2][2] = (int16_t)((ca * cb) >> 12);
    m->t[0] = 0;
    m->t[1] = 0;
    m->t[2] = tz;
}

#ifdef __mips__
static uint32_t pack(int32_t lo, int32_t hi) { return (uint32_t)(uint16_t)lo | (uint32_t)hi << 16; }

static void load_matrix(const struct Matrix* m) {
    __asm__ volatile("ctc2 %0, $0" ::"r"(pack(m->m[0][0], m->m[0][1])));
    __asm__ volatile("ctc2 %0, $1" ::"r"(pack(m->m[0][2], m->m[1][0])));
    __asm__ volatile("ctc2 %0, $2" ::"r"(pack(m->m[1][1], m->m[1][2])));
    __asm__ volatile("ctc2 %0, $3" ::"r"(pack(m->m[2][0], m->m[2][1])));
    __asm__ volatile("ctc2 %0, $4" ::"r"((uint32_t)(uint16_t)m->m[2][2]));
    __asm__ volatile("ctc2 %0, $5" ::"r"(m->t[0]));
    __asm__ volatile("ctc2 %0, $6" ::"r"(m->t[1]));
    __asm__ volatile("ctc2 %0, $7" ::"r"(m->t[2]));
    __asm__ volatile("ctc2 %0, $24" ::"r"(0));
    __asm__ volatile("ctc2 %0, $25" ::"r"(0));
    __asm__ volatile("ctc2 %0, $26" ::"r"(FOCAL));
}

static void transform(const int16_t v[3], int32_t view[3], uint32_t* depth) {
    __asm__ volatile("mtc2 %0, $0" ::"r"(pack(v[0], v[1])));
    __asm__ volatile("mtc2 %0, $1" ::"r"((int32_t)v[2]));
    __asm__ volatile("cop2 0x0180001");
    __asm__ volatile("mfc2 %0, $25" : "=r"(view[0]));
    __asm__ volatile("mfc2 %0, $26" : "=r"(view[1]));
    __asm__ volatile("mfc2 %0, $27" : "=r"(view[2]));
    __asm__ volatile("mfc2 %0, $19" : "=r"(*depth));
}
#else
static struct Matrix s_gte;

static void load_matrix(const struct Matrix* m) { s_gte = *m; }

/* RTPS's MAC1-3 (shifted by 12) and SZ3 (MAC3 held to 0..0xFFFF). */
static void transform(const int16_t v[3], int32_t view[3], uint32_t* depth) {
    for (int i = 0; i < 3; i++) {
        const int64_t mac = (int64_t)s_gte.t[i] * 4096 + s_gte.m[i][0] * v[0] + s_gte.m[i][1] * v[1] +
                            s_gte.m[i][2] * v[2];
        view[i] = (int32_t)(mac >> 12);
    }
    *depth = view[2] < 0 ? 0 : view[2] > 0xFFFF ? 0xFFFF : (uint32_t)view[2];
}
#endif

static void make_mesh(void) {
    for (int y = 0; y < GRID; y++)
        for (int x = 0; x < GRID; x++) {
            int16_t* v = s_model[y * GRID + x];
            v[0] = (int16_t)((x - GRID / 2) * 64);
            v[1] = (int16_t)((y - GRID / 2) * 64);
            /* A bump in the middle, so the faces turn every way. */
            const int dx = x - GRID / 2, dy = y - GRID / 2;
            v[2] = (int16_t)(200 - (dx * dx + dy * dy) * 3);
        }
    int t = 0;
    for (int y = 0; y + 1 < GRID; y++)
        for (int x = 0; x + 1 < GRID; x++) {
            const uint16_t a = (uint16_t)(y * GRID + x);
            s_tris[t].v[0] = a;
            s_tris[t].v[1] = (uint16_t)(a + 1);
            s_tris[t].v[2] = (uint16_t)(a + GRID);
            t++;
            s_tris[t].v[0] = (uint16_t)(a + 1);
            s_tris[t].v[1] = (uint16_t)(a + GRID + 1);
            s_tris[t].v[2] = (uint16_t)(a + GRID);
            t++;
        }
}

static void frame(uint32_t pass) {
    struct Matrix m;
    build_matrix(&m, pass, pass * 3 + 5, 1800 + (int32_t)(pass % 64) * 8);
    load_matrix(&m);
    for (int i = 0; i < VERTICES; i++) {
        transform(s_model[i], s_view[i], &s_depth[i]);
        const int32_t z = s_view[i][2] > 16 ? s_view[i][2] : 16;
        s_screen[i][0] = 160 + s_view[i][0] * FOCAL / z;
        s_screen[i][1] = 120 + s_view[i][1] * FOCAL / z;
        /* Light falls off with depth: a 16.16 ratio. */
        s_light[i] = fixed_div(s_view[i][1] + 4096, z);
    }
    for (int i = 0; i < OT_SIZE; i++) s_ot[i] = 0xFFFF;
    uint32_t drawn = 0;
    for (int t = 0; t < TRIANGLES; t++) {
        const uint16_t* v = s_tris[t].v;
        const int32_t* a = s_screen[v[0]];
        const int32_t* b = s_screen[v[1]];
        const int32_t* c = s_screen[v[2]];
        const int32_t winding = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        if (winding <= 0) continue;
        const uint32_t z = (s_depth[v[0]] + s_depth[v[1]] + s_depth[v[2]]) / 3;
        const uint32_t slot = z / 16 < OT_SIZE ? z / 16 : OT_SIZE - 1;
        s_tris[t].next = s_ot[slot];
        s_ot[slot] = (uint16_t)t;
        drawn++;
    }
    crc_word(drawn);
    /* Walk the table back to front, as the GPU would be fed. */
    for (int s = OT_SIZE - 1; s >= 0; s--)
        for (uint16_t t = s_ot[s]; t != 0xFFFF; t = s_tris[t].next) {
            const uint16_t* v = s_tris[t].v;
            crc_word((uint32_t)s_screen[v[0]][0] << 16 ^ (uint32_t)s_screen[v[0]][1] ^ (uint32_t)s_light[v[1]]);
        }
}

int main(int argc, char* argv[]) {
    (void)argc;
    (void)argv;
    make_mesh();
    for (uint32_t pass = 0; PASSES == 0 || pass < PASSES * 8; pass++) frame(pass);
    printf("checksum = %X\n", (unsigned)(s_crc ^ 0xFFFFFFFFu));
    return 0;
}
