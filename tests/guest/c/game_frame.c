/* Game code as an SDK-built program has it: each frame moves a world of
   entities held in an array of structs (calls three levels deep), places each
   through the GTE (its rotation and translation, RTPS), walks them in a
   linked list, sorts them by the depth the GTE gave and waits for the VBlank
   count its interrupt handler keeps in RAM. At frame 4 it checks its own
   work against plain C and prints what it found, then goes on for ever. */
#include "kernel.h"

#define ENTITIES 128
#define SUBSTEPS 2
#define REPORT_FRAME 4

struct Entity {
    int32_t pos[3];
    int16_t model[3];
    int16_t vel[3];
    uint16_t angle, spin;
    int32_t view[3]; /* the GTE's MAC1-3 */
    uint32_t sz, sxy;
    struct Entity* next;
};

struct Matrix {
    int16_t m[3][3];
    int32_t t[3];
};

static struct Entity s_ents[ENTITIES];
static struct Entity* s_list;
static struct Entity* s_order[ENTITIES];
static uint32_t s_checks, s_wrong;
static volatile uint32_t s_vblanks;
static uint32_t s_handler_stack[512];
static struct ExitRecord s_exit;
static uint32_t s_seed = 12345;

/* sin(k pi / 32) in 4.12 fixed point, k = 0..16. */
static const int16_t k_quarter_sin[17] = {0,    401,  799,  1189, 1567, 1931, 2276, 2598, 2896,
                                          3166, 3406, 3612, 3784, 3920, 4017, 4076, 4096};

static uint32_t rnd(void) {
    s_seed = s_seed * 1103515245u + 12345u;
    return s_seed >> 16;
}

static int32_t fsin(uint32_t a) {
    a &= 63;
    if (a <= 16) return k_quarter_sin[a];
    if (a <= 32) return k_quarter_sin[32 - a];
    if (a <= 48) return -k_quarter_sin[a - 32];
    return -k_quarter_sin[64 - a];
}

static int32_t fcos(uint32_t a) { return fsin(a + 16); }

static uint32_t pack(int32_t lo, int32_t hi) { return (uint32_t)(uint16_t)lo | (uint32_t)hi << 16; }

static void gte_load_matrix(const struct Matrix* m) {
    __asm__ volatile("ctc2 %0, $0" ::"r"(pack(m->m[0][0], m->m[0][1])));
    __asm__ volatile("ctc2 %0, $1" ::"r"(pack(m->m[0][2], m->m[1][0])));
    __asm__ volatile("ctc2 %0, $2" ::"r"(pack(m->m[1][1], m->m[1][2])));
    __asm__ volatile("ctc2 %0, $3" ::"r"(pack(m->m[2][0], m->m[2][1])));
    __asm__ volatile("ctc2 %0, $4" ::"r"((uint32_t)(uint16_t)m->m[2][2]));
    __asm__ volatile("ctc2 %0, $5" ::"r"(m->t[0]));
    __asm__ volatile("ctc2 %0, $6" ::"r"(m->t[1]));
    __asm__ volatile("ctc2 %0, $7" ::"r"(m->t[2]));
}

static void gte_screen(void) {
    __asm__ volatile("ctc2 %0, $24" ::"r"(160 << 16));
    __asm__ volatile("ctc2 %0, $25" ::"r"(120 << 16));
    __asm__ volatile("ctc2 %0, $26" ::"r"(200));
}

/* RTPS of v; the view vector, the depth and the screen point come back. */
static void gte_project(const int16_t v[3], int32_t view[3], uint32_t* sz, uint32_t* sxy) {
    __asm__ volatile("mtc2 %0, $0" ::"r"(pack(v[0], v[1])));
    __asm__ volatile("mtc2 %0, $1" ::"r"((int32_t)v[2]));
    __asm__ volatile("cop2 0x0180001");
    __asm__ volatile("mfc2 %0, $25" : "=r"(view[0]));
    __asm__ volatile("mfc2 %0, $26" : "=r"(view[1]));
    __asm__ volatile("mfc2 %0, $27" : "=r"(view[2]));
    __asm__ volatile("mfc2 %0, $19" : "=r"(*sz));
    __asm__ volatile("mfc2 %0, $14" : "=r"(*sxy));
}

/* A turn about Y by a, then one about X by b, and the translation t. */
static __attribute__((noinline)) void build_matrix(struct Matrix* m, uint32_t a, uint32_t b, const int32_t t[3]) {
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
    for (int i = 0; i < 3; ++i) m->t[i] = t[i];
}

static void bounce(int32_t* p, int16_t* v, int32_t lo, int32_t hi) {
    *p += *v;
    if (*p < lo || *p > hi) {
        *v = (int16_t)-*v;
        *p += 2 * *v;
    }
}

static __attribute__((noinline)) void move_entity(struct Entity* e) {
    bounce(&e->pos[0], &e->vel[0], -1500, 1500);
    bounce(&e->pos[1], &e->vel[1], -1000, 1000);
    bounce(&e->pos[2], &e->vel[2], 1000, 4000);
    e->angle = (uint16_t)(e->angle + e->spin);
}

static __attribute__((noinline)) void place_entity(struct Entity* e, uint32_t frame) {
    struct Matrix m;
    build_matrix(&m, e->angle >> 4, frame, e->pos);
    gte_load_matrix(&m);
    gte_project(e->model, e->view, &e->sz, &e->sxy);
    /* The same sums in C: the products stay well inside 32 bits. */
    ++s_checks;
    for (int i = 0; i < 3; ++i) {
        const int32_t mac =
            (m.t[i] * 4096 + m.m[i][0] * e->model[0] + m.m[i][1] * e->model[1] + m.m[i][2] * e->model[2]) >> 12;
        if (mac != e->view[i]) {
            ++s_wrong;
            return;
        }
    }
    if (e->sz != (uint32_t)e->view[2]) ++s_wrong;
}

static __attribute__((noinline)) void step_entity(struct Entity* e, uint32_t frame) {
    move_entity(e);
    place_entity(e, frame);
}

static __attribute__((noinline)) void update_world(uint32_t frame) {
    for (int i = 0; i < ENTITIES; ++i) step_entity(&s_ents[i], frame);
}

/* The depth sum and the count over the list. */
static __attribute__((noinline)) uint32_t walk_list(uint32_t* count) {
    uint32_t sum = 0, n = 0;
    for (const struct Entity* e = s_list; e; e = e->next) {
        sum += e->sz;
        ++n;
    }
    *count = n;
    return sum;
}

/* Far to near, from the list's order every frame. */
static __attribute__((noinline)) void sort_by_depth(void) {
    int n = 0;
    for (struct Entity* e = s_list; e; e = e->next) {
        int j = n++;
        while (j > 0 && s_order[j - 1]->sz < e->sz) {
            s_order[j] = s_order[j - 1];
            --j;
        }
        s_order[j] = e;
    }
}

static void init_world(void) {
    for (int i = 0; i < ENTITIES; ++i) {
        struct Entity* e = &s_ents[i];
        e->pos[0] = (int32_t)(rnd() % 3000) - 1500;
        e->pos[1] = (int32_t)(rnd() % 2000) - 1000;
        e->pos[2] = 1000 + (int32_t)(rnd() % 3000);
        for (int k = 0; k < 3; ++k) {
            e->model[k] = (int16_t)((int32_t)(rnd() % 1024) - 512);
            e->vel[k] = (int16_t)((int32_t)(rnd() % 31) - 15);
        }
        e->angle = (uint16_t)rnd();
        e->spin = (uint16_t)(rnd() % 64);
    }
    /* The list links the entities in a shuffled order. */
    for (int i = 0; i < ENTITIES; ++i) s_order[i] = &s_ents[i];
    for (int i = ENTITIES - 1; i > 0; --i) {
        const int j = (int)(rnd() % (uint32_t)(i + 1));
        struct Entity* t = s_order[i];
        s_order[i] = s_order[j];
        s_order[j] = t;
    }
    s_list = 0;
    for (int i = 0; i < ENTITIES; ++i) {
        s_order[i]->next = s_list;
        s_list = s_order[i];
    }
}

static void irq_handler(void) {
    const uint32_t pending = I_STAT & I_MASK;
    if (pending & 1) ++s_vblanks;
    I_STAT = ~pending;
    ReturnFromException();
}

static void wait_vblank(void) {
#ifndef GAME_FRAME_NO_WAIT
    const uint32_t seen = s_vblanks;
    while (s_vblanks == seen) {
    }
#endif
}

static void report(uint32_t frame, uint32_t list_sum, uint32_t list_count) {
    uint32_t array_sum = 0;
    for (int i = 0; i < ENTITIES; ++i) array_sum += s_ents[i].sz;
    int ordered = 1;
    for (int i = 1; i < ENTITIES; ++i)
        if (s_order[i - 1]->sz < s_order[i]->sz) ordered = 0;
    printf("game_frame: frame %u, gte %u checks %u wrong, depth order %s, list %u entities sum %s, vblanks %u\n",
           (unsigned)frame, (unsigned)s_checks, (unsigned)s_wrong, ordered ? "ok" : "BAD", (unsigned)list_count,
           list_sum == array_sum ? "ok" : "BAD", (unsigned)s_vblanks);
}

int main(void) {
    EnterCriticalSection();
    CdRemove();
    ChangeClearPAD(0);
    ChangeClearRCnt(3, 0);
    s_exit.pc = (uint32_t)irq_handler;
    s_exit.sp = (uint32_t)&s_handler_stack[510];
    s_exit.fp = s_exit.sp;
    SetCustomExitFromException(&s_exit);
    I_STAT = 0;
    I_MASK = 1;
    FlushCache();
    ExitCriticalSection();

    init_world();
    gte_screen();
    for (uint32_t frame = 0;; ++frame) {
        for (int s = 0; s < SUBSTEPS; ++s) update_world(frame);
        uint32_t count = 0;
        const uint32_t sum = walk_list(&count);
        sort_by_depth();
        if (frame == REPORT_FRAME) report(frame, sum, count);
        wait_vblank();
    }
}
