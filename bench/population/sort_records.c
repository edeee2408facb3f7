/* Game-shaped: a table of records sorted again and again by a generic
   quicksort that compares through a function pointer, as a game sorts its
   actors, its menu entries or its high scores. The table lives in the BSS,
   right after the code. PASSES passes (0: for ever), then the checksum. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#ifndef PASSES
#define PASSES 0
#endif
#define RECORDS 2000

struct Record {
    int32_t score;
    uint16_t id;
    int16_t x, y;
    char name[6];
};

typedef int (*Compare)(const void*, const void*);

static struct Record s_table[RECORDS];
static uint32_t s_seed = 2024;
static uint32_t s_crc = 0xFFFFFFFFu;

static uint32_t rnd(void) {
    s_seed = s_seed * 1103515245u + 12345u;
    return s_seed >> 8;
}

static void crc_word(uint32_t v) {
    for (int i = 0; i < 32; i++) {
        const uint32_t bit = (s_crc ^ v) & 1;
        s_crc = (s_crc >> 1) ^ (bit ? 0xEDB88320u : 0);
        v >>= 1;
    }
}

static void swap_bytes(char* a, char* b, size_t size) {
    for (size_t i = 0; i < size; i++) {
        const char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

/* Median of three, then Hoare's partition; insertion sort below 8. */
static void sort(void* base, size_t n, size_t size, Compare cmp) {
    char* a = base;
    while (n > 8) {
        char* mid = a + (n / 2) * size;
        char* last = a + (n - 1) * size;
        if (cmp(mid, a) < 0) swap_bytes(mid, a, size);
        if (cmp(last, mid) < 0) {
            swap_bytes(last, mid, size);
            if (cmp(mid, a) < 0) swap_bytes(mid, a, size);
        }
        swap_bytes(mid, a, size);
        size_t i = 0, j = n;
        for (;;) {
            do i++;
            while (i < n && cmp(a + i * size, a) < 0);
            do j--;
            while (cmp(a + j * size, a) > 0);
            if (i >= j) break;
            swap_bytes(a + i * size, a + j * size, size);
        }
        swap_bytes(a, a + j * size, size);
        /* The smaller side by recursion, the larger by the loop. */
        if (j < n - j - 1) {
            sort(a, j, size, cmp);
            a += (j + 1) * size;
            n -= j + 1;
        } else {
            sort(a + (j + 1) * size, n - j - 1, size, cmp);
            n = j;
        }
    }
    for (size_t i = 1; i < n; i++)
        for (size_t k = i; k > 0 && cmp(a + (k - 1) * size, a + k * size) > 0; k--)
            swap_bytes(a + (k - 1) * size, a + k * size, size);
}

static int by_score(const void* p, const void* q) {
    const struct Record* a = p;
    const struct Record* b = q;
    if (a->score != b->score) return a->score < b->score ? 1 : -1;
    return a->id - b->id;
}

static int by_name(const void* p, const void* q) {
    const struct Record* a = p;
    const struct Record* b = q;
    const int c = memcmp(a->name, b->name, sizeof a->name);
    return c ? c : a->id - b->id;
}

static int by_distance(const void* p, const void* q) {
    const struct Record* a = p;
    const struct Record* b = q;
    const int32_t da = a->x * a->x + a->y * a->y;
    const int32_t db = b->x * b->x + b->y * b->y;
    if (da != db) return da < db ? -1 : 1;
    return a->id - b->id;
}

static const Compare k_orders[3] = {by_score, by_name, by_distance};

static void fill(void) {
    for (int i = 0; i < RECORDS; i++) {
        struct Record* r = &s_table[i];
        r->score = (int32_t)(rnd() % 100000) - 20000;
        r->id = (uint16_t)i;
        r->x = (int16_t)(rnd() % 2001 - 1000);
        r->y = (int16_t)(rnd() % 2001 - 1000);
        for (int k = 0; k < (int)sizeof r->name; k++) r->name[k] = (char)('A' + rnd() % 26);
    }
}

int main(int argc, char* argv[]) {
    (void)argc;
    (void)argv;
    for (uint32_t pass = 0; PASSES == 0 || pass < PASSES; pass++) {
        fill();
        for (int o = 0; o < 3; o++) {
            sort(s_table, RECORDS, sizeof s_table[0], k_orders[(pass + o) % 3]);
            for (int i = 0; i < RECORDS; i += 7) crc_word(s_table[i].id);
            /* The table is sorted: every neighbour in order. */
            for (int i = 1; i < RECORDS; i++)
                if (k_orders[(pass + o) % 3](&s_table[i - 1], &s_table[i]) > 0) crc_word(0xBADu);
        }
    }
    printf("checksum = %X\n", (unsigned)(s_crc ^ 0xFFFFFFFFu));
    return 0;
}
