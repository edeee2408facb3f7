/*
 * This is a RANDOMLY GENERATED PROGRAM.
 *
 * Generator: csmith 2.3.0
 * Git version: 30dccd7
 * Options:   --seed 3957973910 --no-packed-struct --no-bitfields --max-funcs 8 --max-block-depth 4
 * Seed:      3957973910
 */

#include "csmith.h"


/* Drives a set of global variables through one deeply nested expression and prints a CRC-32 of the
   scalar ones, so that builds of the program can be compared. main calls func_1, whose expression
   runs func_24, func_19, func_8 and func_2 in that order, each using the result or the global
   state left by the one before. func_26, func_45 and func_49 form a second chain behind the right
   side of an || whose left side is true, so they do not run from there. g_53[0] and g_121 are the
   main shared state: several functions overwrite them, and the last write is what gets hashed. */
static long __undefined;

/* --- Struct/Union Declarations --- */
/* --- GLOBAL VARIABLES --- */
static volatile uint16_t g_16 = 0x82D8L;/* VOLATILE GLOBAL g_16 */
static int32_t g_21 = 1L;
/* func_49 uses this both as its branch selector and as a loop counter, and it leaves 0 here after
   a full run. A second call in a row therefore takes the other branch. */
static int8_t g_40 = 8L;
/* 0xF689 is 63113 as uint16_t, but its low byte 0x89 reads as -119 when converted to int8_t.
   func_49 depends on that conversion, and func_1 returns the low byte of element 3. */
static uint16_t g_42[4] = {0xF689L,0xF689L,0xF689L,0xF689L};
/* Element 0 is the shared result slot. func_24, func_19, func_45 and func_49 write it, and func_1
   writes it through g_552 with the result of func_2. With the present values it ends at 0 and the
   other three elements stay at 5. */
static int32_t g_53[4] = {5L,5L,5L,5L};
static uint32_t g_59 = 0x870C387CL;
/* The largest 32-bit value. func_1 compares it with the 64-bit result of func_19, so a negative
   int32_t that was sign-extended compares as larger than this. */
static uint32_t g_69 = 4294967295UL;
static uint8_t g_78[10] = {3UL,3UL,3UL,3UL,3UL,3UL,3UL,3UL,3UL,3UL};
static uint8_t g_86 = 6UL;
static uint64_t g_90 = 0xA133A5B7DFF937B1LL;
static uint64_t g_92 = 18446744073709551615UL;
/* All three entries refer to the same g_92, so a write through one of them is seen through the
   others. */
static uint64_t *g_91[3] = {&g_92,&g_92,&g_92};
/* Elements 2 and 4 are the ones func_1 uses in its comparison. Element 2 is 0, which makes a safe
   division return its dividend, and element 4 is so large that a 0 or 1 cannot reach it. */
static uint64_t g_99[10] = {0UL,0xB0F81A6866C5D899LL,0UL,0UL,0xB0F81A6866C5D899LL,0UL,0UL,0xB0F81A6866C5D899LL,0UL,0UL};
static int16_t g_119 = 0x9312L;
/* Rewritten by three functions in turn: func_24 stores 0xC8CD, which is -14131, func_8 then leaves
   -1, and func_2 counts it from 0 to 2. The checksum sees the 2. */
static int16_t g_121 = 0L;
static uint16_t g_167 = 0x7AF9L;
static int32_t g_183 = 1L;
/* Null until func_26 stores the address returned by func_45. It has to be set before it is
   followed, and func_26 does so in that order. */
static int32_t *g_225 = (void*)0;
static int8_t g_278 = 6L;
static int32_t g_308[2][9] = {{0L,4L,0xCFBD6B6CL,4L,0L,0L,4L,0xCFBD6B6CL,4L},{4L,0x0E725F73L,0xCFBD6B6CL,0xCFBD6B6CL,0x0E725F73L,4L,0L,0x0E725F73L,0x0E725F73L}};
static uint16_t g_327 = 0UL;
static int8_t **g_335 = (void*)0;
static int64_t g_404 = 1L;
static int8_t ***g_415 = &g_335;
/* The volatile qualifier applies to this pointer itself, not to what it refers to, so the address
   has to be reloaded at each use. */
static int8_t **** volatile g_414 = &g_415;/* VOLATILE GLOBAL g_414 */
static int32_t * volatile g_452 = &g_53[3];/* VOLATILE GLOBAL g_452 */
static int32_t ** volatile g_541 = &g_225;/* VOLATILE GLOBAL g_541 */
static int32_t * volatile g_550[3] = {&g_53[2],&g_53[2],&g_53[2]};
static int32_t * volatile g_551 = (void*)0;/* VOLATILE GLOBAL g_551 */
/* The pointer is both const and volatile: it cannot be redirected, yet it is loaded from memory at
   each use. func_1 stores the result of func_2 through it, into g_53[0]. */
static int32_t * const  volatile g_552 = &g_53[0];/* VOLATILE GLOBAL g_552 */


/* --- FORWARD DECLARATIONS --- */
static uint8_t  func_1(void);
/* Returns p_3 as an int32_t, so the result lies between 0 and 255. The lasting effect of the call
   is on g_121. */
static const int32_t  func_2(uint8_t  p_3, int64_t  p_4);
/* Overwrites p_12 as its loop counter and returns from inside the first pass with a fixed local
   value, so the result does not depend on the arguments. */
static int16_t  func_8(const int64_t  p_9, int64_t  p_10, uint64_t  p_11, uint16_t  p_12, int16_t  p_13);
static uint64_t  func_19(int32_t  p_20);
static int8_t  func_24(int16_t  p_25);
static int8_t  func_26(const int16_t  p_27, uint16_t  p_28, uint64_t  p_29, uint16_t  p_30);
/* The returned address is that of g_53[0], a global, so it remains valid for the caller. Each call
   rewrites g_53[0] as a side effect, and earlier values seen through the same pointer are lost. */
static int32_t * func_45(uint8_t  p_46);
static uint64_t  func_49(uint16_t * p_50);


/* --- FUNCTIONS --- */
/* ------------------------------------------ */
/* 
 * reads : g_16 g_21 g_40 g_42 g_59 g_53 g_69 g_92 g_90 g_167 g_225 g_121 g_86 g_99 g_278 g_119 g_308 g_327 g_183 g_78 g_414 g_552
 * writes: g_40 g_42 g_53 g_59 g_167 g_225 g_121 g_78 g_278 g_119 g_92 g_308 g_90 g_327 g_91 g_335 g_404 g_415
 */
static uint8_t  func_1(void)
{ /* block id: 0 */
    /* Also serves as a shift count in func_1. Converted to int it keeps the low half, 0x8CD54673,
       which is negative, and the safe shift helpers return the left operand unchanged for a
       negative count. The shifts in the expression therefore do nothing with this constant. As the
       last two arguments of func_8 it is cut to 0x4673. */
    const int64_t l_31 = 0x78D8EF068CD54673LL;
    /* Target of a store that sits inside the arguments of func_26. Since 0x76 || ... is already
       true, the right side is not evaluated, the store does not happen, and g_40 is still 8 when
       func_24 divides by it. */
    int8_t *l_39 = &g_40;
    /* Belongs to the same skipped right side, so g_42[3] keeps 0xF689 up to the return. Replacing
       the || with an operator that evaluates both sides would change g_40, g_42 and everything
       func_26 touches. */
    uint16_t *l_41 = &g_42[3];
    /* The statement below unwinds from the inside. func_24(1) runs first; 0 != the quotient is 1,
       and 1 >= g_99[4] is 0, so func_19(0) follows. Its result exceeds g_69, giving 1, and g_278
       becomes 6 & 1 = 0. func_8 then returns -2489, whose complement is 2488; 2488 <= g_86 is
       false, so func_2 receives 0 and g_53[0] ends at 0. */
    int8_t l_277 = (-5L);
    (*g_552) = func_2(((~(safe_rshift_func_int16_t_s_s(func_8(((g_278 &= (safe_lshift_func_uint16_t_u_s(((g_16 , (safe_lshift_func_int16_t_s_s((func_19((((g_16 <= g_21) != (safe_div_func_uint32_t_u_u((((func_24((0x76L || func_26(l_31, g_21, (g_21 || g_21), ((*l_41) = (safe_sub_func_uint8_t_u_u((safe_rshift_func_int8_t_s_s(((*l_39) = (safe_sub_func_int8_t_s_s((!9UL), g_21))), l_31)), g_21)))))) ^ l_31) , g_90) , l_31), g_99[2]))) >= g_99[4])) >= g_69), l_31))) != l_277), l_31))) | g_99[4]), g_69, l_31, l_31, l_31), l_31))) <= g_86), l_31);
    /* The uint8_t return type keeps the low byte of 0xF689, so the result is 0x89, or 137. */
    return g_42[3];
}


/* ------------------------------------------ */
/* 
 * reads : g_121
 * writes: g_121 g_167 g_53
 */
static const int32_t  func_2(uint8_t  p_3, int64_t  p_4)
{ /* block id: 184 */
    int8_t *l_442 = &g_278;
    int8_t *l_447 = &g_278;
    int32_t l_451 = 0x145DA8ABL;
    int8_t *** const * const l_459 = &g_415;
    int32_t l_474 = 0x8537087AL;
    int32_t l_479 = 7L;
    uint8_t l_497 = 5UL;
    uint8_t l_508 = 0xEDL;
    const uint8_t l_521 = 0x89L;
    int32_t l_545 = 0x1AC80163L;
    int32_t l_546[1];
    int i;
    /* The array has a size but no initializer, so the single element is set here. */
    for (i = 0; i < 1; i++)
        l_546[i] = (-4L);
    /* Sets g_121 to 0 and ends, because 0 >= 26 is false. The nested writes to g_167 and g_53 are
       therefore not made, and both keep what earlier calls left in them. */
    for (g_121 = 0; (g_121 >= 26); g_121 = safe_add_func_uint32_t_u_u(g_121, 7))
    { /* block id: 187 */
        for (g_167 = 0; g_167 < 4; g_167 += 1)
        {
            g_53[g_167] = 0x1CE6E0EEL;
        }
    }
    /* Runs for g_121 = 0 and 1 and leaves it at 2, which is the number main hashes. The body
       prepares locals that are rebuilt on each pass, so the counter is the one thing that outlives
       the loop. */
    for (g_121 = 0; (g_121 <= 1); g_121 += 1)
    { /* block id: 192 */
        uint64_t l_437 = 18446744073709551614UL;
        int8_t **l_443 = (void*)0;
        int8_t **l_444 = (void*)0;
        int8_t **l_445 = (void*)0;
        int8_t **l_446 = &l_442;
        int8_t **l_448[7];
        uint16_t *l_449 = (void*)0;
        uint16_t *l_450 = &g_42[1];
        int32_t *l_503 = (void*)0;
        int32_t *l_504 = &l_451;
        int32_t *l_505 = &g_308[1][2];
        int32_t *l_506 = (void*)0;
        int32_t *l_507[9][6][4] = {{{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474}},{{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474}},{{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474}},{{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474}},{{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474}},{{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474}},{{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474}},{{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474}},{{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474},{&l_474,&l_474,&l_474,&l_474}}};
        uint32_t *l_522 = &g_59;
        int32_t l_523[6][1] = {{(-3L)},{(-5L)},{(-3L)},{(-5L)},{(-3L)},{(-5L)}};
        uint64_t l_540 = 0x8AB1C09BBEDB2E7ELL;
        uint64_t l_547 = 3UL;
        int i, j, k;
        /* Gives the seven uninitialized pointers a valid target before the pass ends. */
        for (i = 0; i < 7; i++)
            l_448[i] = &l_447;
    }
    /* p_3 is unsigned and narrower than the return type, so the widening cannot change it. The
       expression in func_1 passes 0. */
    return p_3;
}


/* ------------------------------------------ */
/* 
 * reads : g_119 g_90 g_308 g_42 g_167 g_327 g_86 g_92 g_59 g_278 g_183 g_16 g_78 g_53 g_121 g_414 g_99
 * writes: g_121 g_167 g_119 g_53 g_92 g_308 g_90 g_327 g_91 g_335 g_78 g_404 g_415
 */
static int16_t  func_8(const int64_t  p_9, int64_t  p_10, uint64_t  p_11, uint16_t  p_12, int16_t  p_13)
{ /* block id: 115 */
    uint64_t l_298 = 0x6D8AFBEA2D04D0B8LL;
    int32_t l_354 = 0x0C15073BL;
    uint16_t l_385 = 1UL;
    int8_t **l_388 = (void*)0;
    uint64_t **l_405[7][3] = {{(void*)0,(void*)0,&g_91[1]},{&g_91[2],&g_91[1],&g_91[1]},{&g_91[1],(void*)0,(void*)0},{&g_91[2],(void*)0,&g_91[2]},{(void*)0,&g_91[1],(void*)0},{(void*)0,(void*)0,&g_91[1]},{&g_91[2],&g_91[1],&g_91[1]}};
    int32_t *l_423[2];
    int32_t l_424 = 0xF155D4CCL;
    uint16_t l_425[3][9][2] = {{{0xE107L,0xF20FL},{0x77BBL,0xF20FL},{0xE107L,0xF20FL},{0x77BBL,0xF20FL},{0xE107L,0xF20FL},{0x77BBL,0xF20FL},{0xE107L,0xF20FL},{0x77BBL,0xF20FL},{0xE107L,0xF20FL}},{{0x77BBL,0xF20FL},{0xE107L,0xF20FL},{0x77BBL,0xF20FL},{0xE107L,0xF20FL},{0x77BBL,0xF20FL},{0xE107L,0xF20FL},{0x77BBL,0xF20FL},{0xE107L,0xF20FL},{0x77BBL,0xF20FL}},{{0xE107L,0xF20FL},{0x77BBL,0xF20FL},{0xE107L,0xF20FL},{0x77BBL,0xF20FL},{0xE107L,0xF20FL},{0x77BBL,0xF20FL},{0xE107L,0xF20FL},{0x77BBL,0xF20FL},{0xE107L,0xF20FL}}};
    int i, j, k;
    /* Both slots are uninitialized until this point; afterwards they refer to the same element,
       g_308[1][2]. */
    for (i = 0; i < 2; i++)
        l_423[i] = &g_308[1][2];
    /* The test is != and not <, so the step has to land exactly on 12, as 0, 3, 6, 9, 12 does. A
       step of 5 would jump over it. In practice the first pass ends the function, at the return
       inside the l_336 loop. */
    for (p_12 = 0; (p_12 != 12); p_12 = safe_add_func_uint64_t_u_u(p_12, 3))
    { /* block id: 118 */
        uint32_t l_304 = 5UL;
        int32_t l_336 = 0x79AD7BDDL;
        int32_t l_337 = 0x54982881L;
        int32_t l_409[3];
        int8_t ***l_413 = &l_388;
        int i;
        /* Has to come before that return, since the value handed back is read from this array. */
        for (i = 0; i < 3; i++)
            l_409[i] = 0x3AFEF647L;
        /* Starts at -1 and asks for -3 or less, so the body is skipped and g_121 is left at -1.
           The writes nested inside, such as those to g_167, g_90, g_327 and g_415, depend on this
           start value and limit; changing either would bring them all into play and alter the
           checksum. */
        for (g_121 = (-1); (g_121 <= (-3)); --g_121)
        { /* block id: 121 */
            uint8_t l_305 = 0x3DL;
            int32_t l_331 = 1L;
            uint64_t l_370 = 18446744073709551606UL;
            uint8_t l_376 = 0x13L;
            int8_t *l_390 = &g_40;
            int8_t **l_389 = &l_390;
            int32_t l_407[3];
            int i;
            for (i = 0; i < 3; i++)
                l_407[i] = 7L;
            /* The start value 3 is below the limit of 40, so entering this loop header would do no
               more than set g_167 to 3. */
            for (g_167 = 3; (g_167 >= 40); g_167 = safe_add_func_int16_t_s_s(g_167, 5))
            { /* block id: 124 */
                uint8_t l_301 = 247UL;
                for (g_119 = 0; (g_119 <= 3); g_119 += 1)
                { /* block id: 127 */
                    uint16_t l_285 = 65535UL;
                    int i;
                    g_53[g_119] = l_285;
                    if (p_12)
                        continue;
                    return g_90;
                }
                /* Begins at 0 and requires at least 40. As g_92 is unsigned and starts below the
                   limit, the body is not entered and just the reset of g_92 would remain. */
                for (g_92 = 0; (g_92 >= 40); ++g_92)
                { /* block id: 134 */
                    int32_t *l_288 = (void*)0;
                    int32_t *l_289 = (void*)0;
                    int32_t *l_290 = &g_53[0];
                    int32_t *l_306 = (void*)0;
                    int32_t *l_307 = &g_308[1][2];
                    (*l_290) = (-10L);
                    (*l_307) ^= (p_11 , ((safe_unary_minus_func_uint32_t_u((safe_add_func_int32_t_s_s(((safe_rshift_func_int8_t_s_u((safe_sub_func_int32_t_s_s(((*l_290) = l_298), (1L & p_13))), 7)) < ((safe_add_func_int32_t_s_s(p_11, l_301)) <= 0xF1477426L)), (safe_sub_func_uint8_t_u_u(((l_301 && p_12) && 1L), l_304)))))) , l_305));
                    return l_304;
                }
            }
            /* Another header whose first test fails: 0 > 18 is false, so g_90 would be cleared and
               the long expressions below passed over. */
            for (g_90 = 0; (g_90 > 18); ++g_90)
            { /* block id: 143 */
                int16_t l_311[10] = {0xDB14L,0xDB14L,0xDB14L,0xDB14L,0xDB14L,0xDB14L,0xDB14L,0xDB14L,0xDB14L,0xDB14L};
                const int8_t l_312 = 1L;
                uint16_t *l_321 = &g_167;
                uint16_t *l_326[4][3] = {{&g_42[3],&g_327,&g_327},{&g_42[3],&g_327,&g_327},{&g_42[3],&g_327,&g_327},{&g_42[3],&g_327,&g_327}};
                uint64_t **l_330[6][5] = {{(void*)0,&g_91[1],(void*)0,&g_91[1],(void*)0},{&g_91[1],&g_91[1],&g_91[1],&g_91[1],&g_91[1]},{&g_91[2],&g_91[1],&g_91[2],&g_91[1],&g_91[2]},{&g_91[1],&g_91[1],&g_91[1],&g_91[1],&g_91[1]},{(void*)0,&g_91[1],(void*)0,&g_91[1],(void*)0},{&g_91[1],&g_91[1],&g_91[1],&g_91[1],&g_91[1]}};
                int8_t *l_334 = &g_278;
                int8_t **l_333[9][1] = {{&l_334},{&l_334},{&l_334},{&l_334},{&l_334},{&l_334},{&l_334},{&l_334},{&l_334}};
                int8_t ***l_332[4];
                int32_t l_406 = (-6L);
                int32_t l_408 = (-1L);
                uint64_t l_410 = 0x69F4B49045EB92D0LL;
                int i, j;
                for (i = 0; i < 4; i++)
                    l_332[i] = &l_333[3][0];
                if (((l_311[6] |= p_11) & (l_312 <= (safe_rshift_func_uint16_t_u_s((((((l_337 = (l_336 = (((((safe_rshift_func_int16_t_s_s(0x7182L, 2)) != ((safe_sub_func_uint8_t_u_u((g_42[3] || (((safe_mul_func_uint16_t_u_u(((*l_321) |= g_42[2]), (safe_add_func_int8_t_s_s((safe_mul_func_uint16_t_u_u((++g_327), 0x2392L)), ((g_335 = ((l_331 = (((g_91[1] = (void*)0) == (void*)0) , (((-1L) ^ g_86) | p_9))) , (void*)0)) != (void*)0))))) && p_11) >= p_13)), g_92)) && l_331)) , (-9L)) || 0L) , g_59))) == l_305) > 1UL) == p_10) | l_312), p_12)))))
                { /* block id: 152 */
                    const int8_t l_340 = 1L;
                    int32_t *l_353 = &l_336;
                    int16_t *l_371 = (void*)0;
                    int16_t *l_372 = &l_311[6];
                    uint8_t *l_373[6];
                    int32_t *l_374[10][9] = {{&l_337,&g_308[1][2],(void*)0,&g_53[0],(void*)0,&g_308[1][2],&l_337,&g_53[0],&g_53[0]},{&g_308[0][4],&g_53[2],&l_336,&g_53[0],&g_53[2],&l_337,(void*)0,&g_308[1][2],&g_53[0]},{&l_337,&g_308[1][2],&g_308[1][2],&g_308[0][4],&g_308[0][6],&l_337,&g_308[1][2],&g_308[1][1],&g_53[2]},{&g_53[2],(void*)0,&g_53[0],&l_337,&g_308[1][2],&l_337,&g_53[0],(void*)0,&g_53[2]},{&l_337,&l_336,&g_53[0],(void*)0,&g_53[2],&g_53[0],(void*)0,&g_308[1][2],&g_53[0]},{&l_337,&g_53[0],&g_308[1][2],(void*)0,&g_53[0],&g_53[2],(void*)0,&g_53[0],&l_336},{&l_337,&g_53[2],(void*)0,&g_53[0],&l_337,&g_308[1][2],&l_337,&g_53[0],(void*)0},{&g_53[2],&g_53[2],&g_308[1][1],&g_308[1][2],&l_337,&g_308[0][6],&g_308[0][4],&g_308[1][2],&g_308[1][2]},{&l_337,&g_53[0],&g_53[2],&g_308[1][2],&g_308[1][2],(void*)0,&l_336,&l_337,(void*)0},{(void*)0,&l_336,&g_308[1][1],(void*)0,&g_53[0],&l_336,&g_53[0],&l_336,&g_53[0]}};
                    int64_t *l_403 = &g_404;
                    int i, j;
                    for (i = 0; i < 6; i++)
                        l_373[i] = (void*)0;
                    g_53[0] ^= (safe_sub_func_uint32_t_u_u(l_340, ((((*l_321)++) & (((safe_add_func_int16_t_s_s((g_86 > (g_78[7] &= (safe_add_func_uint32_t_u_u((safe_mul_func_int8_t_s_s(((((p_11 &= (((l_354 = (safe_mul_func_int8_t_s_s(g_278, ((l_298 , &g_53[3]) == l_353)))) && (g_183 < ((*l_372) = (((l_331 = (safe_mod_func_uint8_t_u_u(((safe_rshift_func_uint8_t_u_u((((((safe_mul_func_uint8_t_u_u((safe_rshift_func_int16_t_s_u(((safe_div_func_uint16_t_u_u(((safe_add_func_int64_t_s_s(((~(safe_mul_func_int16_t_s_s(l_305, 0UL))) && l_312), l_370)) > 0x94C6L), (-1L))) > p_9), (*l_353))), p_9)) && p_9) <= g_86) == 1L) , 0x40L), 6)) <= g_16), p_9))) && p_13) <= g_308[1][2])))) , p_12)) >= 6UL) > p_10) || l_305), 0x7BL)), 4L)))), 9UL)) , p_13) ^ p_13)) < l_337)));
                    l_337 ^= (1UL <= (((+l_376) , ((safe_div_func_uint32_t_u_u((g_53[0] && (safe_mod_func_int16_t_s_s((((safe_rshift_func_uint8_t_u_s((safe_add_func_uint64_t_u_u((((*l_403) = ((l_385 &= (-3L)) || ((((safe_rshift_func_uint8_t_u_u((l_388 != l_389), (safe_add_func_uint32_t_u_u(g_121, ((safe_sub_func_uint32_t_u_u(((safe_mod_func_uint8_t_u_u((safe_div_func_uint16_t_u_u((safe_rshift_func_int8_t_s_u(p_10, (safe_add_func_uint8_t_u_u(l_304, p_12)))), g_90)), p_11)) , 0UL), 1L)) > l_376))))) <= 0xA97AA35D865009F6LL) , 0UL) < p_13))) < p_12), 0xAF54CC7CD23BE1CALL)), p_10)) && p_9) > (*l_353)), g_92))), p_10)) != p_10)) >= (*l_353)));
                    (*l_353) &= (l_405[5][2] != &g_91[1]);
                    ++l_410;
                }
                else
                { /* block id: 165 */
                    (*g_414) = l_413;
                }
            }
        }
        /* The first test, 9 >= 5, holds, so the body runs at once and the function ends during the
           first p_12 pass. Code after the outer loop depends on this test failing. */
        for (l_336 = 9; (l_336 >= 5); l_336 = safe_sub_func_uint16_t_u_u(l_336, 3))
        { /* block id: 172 */
            /* The int32_t 0x3AFEF647 is narrowed to int16_t, keeping 0xF647, which is 63047 -
               65536 = -2489. func_1 complements it to 2488 and compares that with g_86. */
            return l_409[2];
        }
    }
    for (g_92 = 0; (g_92 > 4); g_92 = safe_add_func_int16_t_s_s(g_92, 8))
    { /* block id: 178 */
        uint64_t l_420[5][4][3] = {{{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL}},{{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL}},{{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL}},{{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL}},{{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL},{1UL,18446744073709551614UL,18446744073709551614UL}}};
        int i, j, k;
        --l_420[0][1][0];
        if (l_420[0][0][1])
            continue;
    }
    l_425[0][5][0]++;
    return g_99[7];
}


/* ------------------------------------------ */
/* 
 * reads : g_53
 * writes: g_53
 */
static uint64_t  func_19(int32_t  p_20)
{ /* block id: 110 */
    /* Several pointers here refer to the same g_53[0], so the OR made through l_263 is visible
       when the result is read through l_262. */
    int32_t *l_262 = &g_53[0];
    int32_t *l_263 = &g_53[0];
    int32_t *l_264 = (void*)0;
    int32_t *l_265 = &g_53[0];
    int32_t *l_266 = &g_53[2];
    int32_t *l_267 = &g_53[0];
    int32_t *l_268 = &g_53[0];
    int32_t *l_269 = &g_53[3];
    int32_t *l_270[1];
    int16_t l_271 = (-1L);
    int32_t l_272 = 0L;
    int32_t l_273 = (-5L);
    uint8_t l_274 = 0xBEL;
    int i;
    for (i = 0; i < 1; i++)
        l_270[i] = &g_53[1];
    /* The next statement sets bits in g_53[0] and clears none. Following func_24 it finds
       0x870C387C, and ORing in 0xCEF0DF06 gives 0xCFFCFF7E, a negative int32_t. */
    l_274++;
    (*l_263) |= 0xCEF0DF06L;
    /* Converting the negative int32_t to uint64_t extends the sign, so 0xCFFCFF7E is returned as
       0xFFFFFFFFCFFCFF7E. That is why the comparison with g_69 in func_1 is true; a 32-bit return
       type would make it false. */
    return (*l_262);
}


/* ------------------------------------------ */
/* 
 * reads : g_59 g_40 g_90 g_53 g_86
 * writes: g_59 g_121 g_53 g_78
 */
static int8_t  func_24(int16_t  p_25)
{ /* block id: 101 */
    uint32_t *l_238 = (void*)0;
    /* The XOR with 0 through this pointer leaves g_59 as it was, but the value read is the base of
       the sum stored in g_53[0]. */
    uint32_t *l_239 = &g_59;
    int16_t *l_244[6][9][4] = {{{&g_121,&g_121,&g_119,&g_121},{&g_121,&g_121,&g_121,(void*)0},{(void*)0,&g_121,&g_119,&g_121},{(void*)0,(void*)0,&g_121,(void*)0},{&g_121,&g_121,&g_119,&g_121},{&g_121,&g_119,&g_119,&g_119},{&g_121,&g_121,(void*)0,&g_121},{&g_119,&g_121,&g_119,&g_121},{&g_121,&g_121,&g_119,&g_119}},{{&g_121,(void*)0,&g_119,&g_121},{&g_121,&g_119,(void*)0,(void*)0},{&g_119,&g_119,&g_119,&g_121},{(void*)0,&g_121,&g_119,&g_119},{&g_119,&g_121,&g_121,&g_119},{&g_121,&g_121,&g_121,&g_119},{&g_119,(void*)0,&g_121,&g_121},{&g_119,&g_121,&g_119,&g_121},{&g_119,&g_121,&g_119,&g_119}},{{(void*)0,&g_119,&g_119,(void*)0},{&g_119,&g_119,&g_121,&g_121},{&g_119,&g_121,&g_121,&g_121},{&g_121,&g_119,&g_121,&g_119},{&g_121,&g_121,&g_121,&g_121},{(void*)0,&g_119,(void*)0,&g_119},{(void*)0,&g_119,&g_121,&g_119},{&g_119,&g_121,&g_121,&g_121},{(void*)0,&g_121,(void*)0,&g_121}},{{(void*)0,(void*)0,&g_121,&g_119},{&g_121,&g_119,&g_121,(void*)0},{&g_121,&g_119,&g_121,&g_119},{&g_119,(void*)0,&g_121,&g_119},{&g_119,(void*)0,&g_119,&g_121},{(void*)0,&g_121,&g_119,&g_119},{&g_119,&g_119,&g_119,&g_119},{&g_119,&g_119,&g_121,&g_121},{&g_119,&g_121,&g_121,&g_121}},{{&g_121,&g_119,&g_119,&g_121},{&g_121,&g_121,(void*)0,&g_121},{&g_119,&g_119,(void*)0,&g_119},{&g_121,&g_119,&g_121,&g_119},{&g_119,&g_121,&g_121,&g_121},{&g_121,(void*)0,(void*)0,&g_119},{&g_119,(void*)0,&g_119,&g_119},{&g_121,&g_119,&g_119,(void*)0},{(void*)0,&g_119,&g_121,&g_119}},{{&g_119,(void*)0,&g_121,&g_121},{&g_119,&g_121,&g_121,&g_121},{&g_119,&g_121,&g_119,&g_119},{&g_119,&g_119,&g_121,&g_119},{&g_119,&g_119,&g_121,&g_121},{&g_119,&g_121,&g_121,&g_119},{(void*)0,&g_119,&g_119,&g_121},{&g_121,&g_121,&g_119,&g_121},{&g_119,&g_119,(void*)0,(void*)0}}};
    int32_t l_250 = (-6L);
    int8_t *l_251[5][3][1];
    int8_t *l_253 = &g_40;
    /* Points at l_253 and is used to store &g_40 again, so the target does not change. The store
       is there for the comparison it takes part in. */
    int8_t **l_252 = &l_253;
    int32_t l_254[3];
    /* Receives g_59 plus a small quotient. The dividend is 0 or 1: -14131 / 26665 is 0, and for
       p_25 = 1 it is compared with 1, so the dividend is 1. Divided by g_40 = 8 this gives 0, and
       g_53[0] becomes 0x870C387C. This has to be written before func_19 ORs into it. */
    int32_t *l_256 = &g_53[0];
    /* Takes the low byte of the new g_53[0] XOR g_86. The comma operator puts the store to g_53[0]
       first, so 0x7C ^ 0x06 = 0x7A lands in g_78[6]. */
    uint8_t *l_257 = &g_78[6];
    /* The AND with -1 keeps this value whole, so it is the left factor of the 16-bit product;
       l_259 is the right one. Cut to 16 bits they are 0x5A23 and 0x8A0E, and the product modulo
       65536 is 52202. */
    uint32_t l_258 = 0x17F35A23L;
    uint32_t l_259 = 0x49C78A0EL;
    int32_t *l_260 = (void*)0;
    /* Negating 52202 as uint16_t gives 13334, and its complement is -13335. A negative left
       operand passes through the safe right shift unchanged, so l_250 receives -13335 whatever
       p_25 is. */
    int32_t *l_261 = &l_250;
    int i, j, k;
    /* Sets all 15 pointers to null, so the comparison with &g_40 in the long statement reads a
       defined value and comes out as different. */
    for (i = 0; i < 5; i++)
    {
        for (j = 0; j < 3; j++)
        {
            for (k = 0; k < 1; k++)
                l_251[i][j][k] = (void*)0;
        }
    }
    /* Fills the array before the long statement masks element 2 in place, which reads the old
       value first. */
    for (i = 0; i < 3; i++)
        l_254[i] = 0xB750B924L;
    (*l_261) = (safe_rshift_func_int16_t_s_u((~(safe_unary_minus_func_uint16_t_u((safe_mul_func_uint16_t_u_u((((((((*l_257) = ((((((((-1L) | (safe_add_func_int32_t_s_s(((*l_256) = (safe_add_func_uint32_t_u_u(((*l_239) ^= 0UL), (safe_div_func_uint16_t_u_u(((safe_div_func_int16_t_s_s((g_121 = 0xC8CDL), 0x6829L)) != ((safe_mod_func_int8_t_s_s(((((!(safe_mul_func_int16_t_s_s((l_250 <= ((l_251[2][2][0] != ((*l_252) = &g_40)) == (l_254[2] &= 0xEDL))), (!0xABEF08A7B99C51B1LL)))) == p_25) > l_250) > l_250), 0x4FL)) <= p_25)), g_40))))), g_90))) > p_25) >= (-4L)) || 1L) <= p_25) , (*l_256)) ^ g_86)) < g_86) <= 0UL) != l_250) , (-1L)) & l_258), l_259))))), p_25));
    /* Narrows int16_t to int8_t. The 1 passed by func_1 is returned unchanged, while 300 would
       come back as 44. */
    return p_25;
}


/* ------------------------------------------ */
/* 
 * reads : g_40 g_42 g_59 g_53 g_69 g_92 g_90 g_167 g_225 g_121
 * writes: g_53 g_59 g_40 g_167 g_225
 */
static int8_t  func_26(const int16_t  p_27, uint16_t  p_28, uint64_t  p_29, uint16_t  p_30)
{ /* block id: 3 */
    uint32_t l_44 = 0x328129ECL;
    int32_t *l_224 = &g_53[2];
    /* Lets the function redirect l_224 with *l_223 and reach its integer with **l_223. After the
       first func_45 call l_224 has moved from g_53[2] to g_53[0]. */
    int32_t **l_223 = &l_224;
    (*l_223) = ((!(l_44 = 1L)) , func_45(p_30));
    /* Stores one address in both l_224 and g_225, so the two are aliases of g_53[0] from here on.
       The loop below writes through one and masks through the other. */
    g_225 = ((*l_223) = func_45((g_92 != g_90)));
    /* p_29 is unsigned, so -5 becomes 18446744073709551611, which is greater than 12, and the body
       is entered. It sets g_53[0] to 1 and then ANDs it with p_28, which keeps just the lowest bit
       of p_28: 5 leaves 1 and 6 leaves 0. */
    for (p_29 = (-5); (p_29 > 12); ++p_29)
    { /* block id: 94 */
        (**l_223) = 1L;
        (*g_225) &= p_28;
        /* Ends the function on the first pass, with p_27 narrowed to int8_t. */
        return p_27;
    }
    (*l_223) = func_45(g_121);
    return p_28;
}


/* ------------------------------------------ */
/* 
 * reads : g_40 g_42 g_59 g_53 g_69 g_92 g_90 g_167
 * writes: g_53 g_59 g_40 g_167
 */
static int32_t * func_45(uint8_t  p_46)
{ /* block id: 5 */
    uint16_t *l_51[1];
    int8_t *l_213 = &g_40;
    int8_t **l_214 = &l_213;
    int8_t *l_215 = &g_40;
    /* The quotient computed below is stored through this pointer, and the same address is the
       return value, so the caller finds the result by following what it receives. */
    int32_t *l_219 = &g_53[0];
    int32_t **l_218 = &l_219;
    uint16_t *l_220 = &g_167;
    int32_t l_221 = 7L;
    uint16_t l_222 = 0x1171L;
    int i;
    /* Makes the argument for func_49 a null pointer instead of an indeterminate one. func_49
       compares its parameter with null but does not follow it. */
    for (i = 0; i < 1; i++)
        l_51[i] = (void*)0;
    /* func_49 runs first because of the comma operator, so its writes to g_53[0] are then replaced
       here. The comparison 1 < (1 + low byte of g_90) holds unless that byte is 0 or 0xFF, and 1
       << 4 is 16. From the initial 0x7AF9, g_167 & 16 is 16, and 16 / 7 stores 2 in g_53[0].
       Further calls keep g_167 at 16 while g_90 is unchanged. */
    l_222 = ((*l_219) = (safe_div_func_uint16_t_u_u(((*l_220) &= (func_49((l_51[0] = l_51[0])) , (safe_lshift_func_uint8_t_u_u(((((((l_215 = ((*l_214) = l_213)) != (void*)0) >= 0x1387L) , (*l_214)) != (void*)0) < (safe_add_func_uint8_t_u_u((l_218 == &l_219), g_90))), 4)))), l_221)));
    return &g_53[0];
}


/* ------------------------------------------ */
/* 
 * reads : g_40 g_42 g_59 g_53 g_69 g_92
 * writes: g_53 g_59 g_40
 */
static uint64_t  func_49(uint16_t * p_50)
{ /* block id: 7 */
    /* Starts at g_53[0] but can be moved: the non-zero branch points it at g_53[1]. The later
       writes and the return value go through l_64 and follow that move. */
    int32_t *l_52 = &g_53[0];
    int32_t **l_63 = (void*)0;
    int32_t **l_64 = &l_52;
    uint32_t *l_68[8][5] = {{&g_69,&g_69,&g_59,&g_69,&g_69},{&g_69,&g_69,&g_59,&g_69,&g_69},{&g_69,&g_69,&g_59,&g_69,&g_69},{&g_69,&g_69,&g_59,&g_69,&g_69},{&g_69,&g_69,&g_59,&g_69,&g_69},{&g_69,&g_69,&g_59,&g_69,&g_69},{&g_69,&g_69,&g_59,&g_69,&g_69},{&g_69,&g_69,&g_69,&g_69,&g_69}};
    uint8_t * const l_113 = &g_78[3];
    int32_t l_138[3][1];
    int8_t l_142[9] = {0x04L,0x04L,0x04L,0x04L,0x04L,0x04L,0x04L,0x04L,0x04L};
    const uint32_t *l_209[6][9] = {{&g_59,&g_69,&g_69,(void*)0,&g_59,&g_69,&g_69,&g_69,&g_69},{(void*)0,(void*)0,&g_69,(void*)0,(void*)0,&g_69,&g_69,&g_69,&g_69},{&g_69,&g_69,(void*)0,(void*)0,&g_69,(void*)0,(void*)0,&g_69,&g_69},{&g_69,&g_69,&g_59,(void*)0,&g_69,&g_69,&g_59,&g_69,&g_69},{&g_69,&g_59,&g_59,&g_69,(void*)0,&g_69,&g_69,&g_69,&g_59},{&g_69,&g_69,&g_59,&g_69,&g_69,&g_59,&g_69,&g_69,&g_69}};
    int8_t *l_210 = &g_40;
    int i, j;
    /* Fills the three elements, which are declared without an initializer. */
    for (i = 0; i < 3; i++)
    {
        for (j = 0; j < 1; j++)
            l_138[i][j] = 8L;
    }
    /* An assignment used as a test: g_40 is copied into g_53[0], and the branch is chosen by
       whether the copied value is non-zero. */
    if (((*l_52) = g_40))
    { /* block id: 9 */
        /* Through this, l_52 is moved to g_53[1] within the statement below. The two addresses
           compared there differ, so g_59 becomes 0, the AND gives 0, and the safe division returns
           its dividend 0x8F. g_53[0] is thus 143. */
        int32_t **l_56 = &l_52;
        int32_t *l_57 = &g_53[0];
        uint32_t *l_58 = &g_59;
        int32_t *l_60 = &g_53[0];
        (*l_60) = (safe_div_func_uint8_t_u_u(0x8FL, (g_42[2] & ((*l_58) = (((*l_56) = &g_53[1]) == (l_57 = &g_53[2]))))));
    }
    else
    { /* block id: 14 */
        /* Taken when g_40 is 0. Since 16 < 52 holds, the first pass returns, with g_59 left at 16. */
        for (g_59 = 16; (g_59 < 52); g_59++)
        { /* block id: 17 */
            /* l_52 still refers to g_53[0] on this path, which was just set from g_40, so the
               result is 0. */
            return (*l_52);
        }
    }
    (*l_64) = l_52;
    /* Uses the global g_59 as an index, and the limit of 3 matches the four elements of g_42. Each
       pass stores into g_53[1] the low byte of an element: 0x89 is -119 as int8_t, and the safe
       left shift returns a negative operand unchanged. g_59 ends at 4. */
    for (g_59 = 0; (g_59 <= 3); g_59 += 1)
    { /* block id: 24 */
        uint32_t *l_67 = &g_59;
        uint64_t *l_94 = &g_92;
        uint64_t *l_95[5] = {(void*)0,(void*)0,(void*)0,(void*)0,(void*)0};
        const int32_t l_96 = 9L;
        uint8_t *l_102[8][2][4] = {{{&g_78[7],&g_86,&g_86,&g_78[9]},{&g_78[7],&g_78[1],(void*)0,&g_78[7]}},{{&g_78[7],&g_78[0],&g_86,&g_78[7]},{&g_78[7],&g_78[7],&g_78[7],&g_78[7]}},{{&g_78[5],&g_86,&g_78[7],&g_78[7]},{&g_78[1],&g_78[7],&g_86,&g_86}},{{&g_78[7],&g_78[7],&g_86,&g_86},{&g_78[9],&g_78[7],&g_78[9],&g_78[7]}},{{&g_86,(void*)0,&g_78[7],&g_78[9]},{&g_78[0],(void*)0,&g_78[4],&g_78[7]}},{{(void*)0,&g_78[7],&g_78[7],&g_86},{&g_86,&g_78[7],&g_78[9],&g_86}},{{&g_78[4],&g_78[7],&g_86,&g_78[7]},{&g_78[7],&g_86,&g_78[7],&g_78[7]}},{{&g_78[7],&g_78[7],&g_78[1],&g_78[7]},{&g_78[7],&g_78[0],&g_78[7],&g_78[7]}}};
        int32_t l_136 = 0x77DDA0CFL;
        int32_t l_137 = (-9L);
        int32_t l_140 = (-8L);
        int32_t l_141 = 0x86021B9AL;
        uint32_t l_178 = 18446744073709551615UL;
        int32_t l_198 = 0x936D0663L;
        int32_t l_199[6] = {(-3L),(-9L),(-3L),(-3L),(-9L),(-3L)};
        int i, j, k;
        (**l_64) = (safe_lshift_func_int8_t_s_s(g_42[g_59], 5));
        /* Counts g_40 from 0 to 3 and leaves it at 4 on each outer pass. The statement after the
           loops replaces that 4 with 0, because l_209[4][1] is not null. */
        for (g_40 = 0; (g_40 <= 3); g_40 += 1)
        { /* block id: 28 */
            uint8_t *l_85 = &g_86;
            uint64_t *l_89 = &g_90;
            uint64_t **l_93[7][5] = {{&g_91[1],&g_91[0],&g_91[1],(void*)0,&l_89},{&g_91[1],&g_91[0],&g_91[2],&g_91[1],&g_91[1]},{&g_91[1],&l_89,&g_91[2],&g_91[1],&g_91[1]},{&g_91[1],&g_91[1],&g_91[2],&g_91[1],&g_91[1]},{&l_89,&g_91[1],&g_91[1],&g_91[1],&g_91[1]},{&g_91[1],&l_89,(void*)0,&g_91[1],&l_89},{&g_91[2],&g_91[1],&g_91[1],&g_91[1],&g_91[1]}};
            int32_t l_139 = (-9L);
            uint8_t l_143 = 0xC8L;
            int32_t l_202 = (-8L);
            int32_t l_203 = 0x5B142145L;
            int i, j;
        }
    }
    (**l_64) |= (((0UL && ((void*)0 == p_50)) , ((*l_210) = (safe_sub_func_int64_t_s_s(((void*)0 == l_209[4][1]), 0UL)))) == (g_69 ^ ((((void*)0 == p_50) , 0xBAL) | g_92)));
    /* With the initial g_69 and g_92, the comparison just above is 0 == 0xFFFFFFFF00000000, so its
       OR adds nothing. The value -119 in g_53[1] is sign-extended to 0xFFFFFFFFFFFFFF89; func_45
       discards it. */
    return (**l_64);
}




/* ---------------------------------------- */
int main (int argc, char* argv[])
{
    int i, j;
    int print_hash_value = 0;
    /* Checks the argument count before touching argv[1]. The single argument 1 asks for a line of
       output per hashed variable. */
    if (argc == 2 && strcmp(argv[1], "1") == 0) print_hash_value = 1;
    platform_main_begin();
    /* The lookup table must exist before the first value is hashed below. */
    crc32_gentab();
    /* Called for its effect on the globals; the returned byte is not used. */
    func_1();
    transparent_crc(g_16, "g_16", print_hash_value);
    transparent_crc(g_21, "g_21", print_hash_value);
    transparent_crc(g_40, "g_40", print_hash_value);
    /* The limit repeats the declared size of g_42. Such literals have to be kept in step with the
       declarations, as nothing ties the two together. */
    for (i = 0; i < 4; i++)
    {
        transparent_crc(g_42[i], "g_42[i]", print_hash_value);
        /* Printed after the hash line because the label there carries the letter i and not its
           value. */
        if (print_hash_value) printf("index = [%d]\n", i);

    }
    for (i = 0; i < 4; i++)
    {
        transparent_crc(g_53[i], "g_53[i]", print_hash_value);
        if (print_hash_value) printf("index = [%d]\n", i);

    }
    transparent_crc(g_59, "g_59", print_hash_value);
    transparent_crc(g_69, "g_69", print_hash_value);
    for (i = 0; i < 10; i++)
    {
        transparent_crc(g_78[i], "g_78[i]", print_hash_value);
        if (print_hash_value) printf("index = [%d]\n", i);

    }
    transparent_crc(g_86, "g_86", print_hash_value);
    transparent_crc(g_90, "g_90", print_hash_value);
    transparent_crc(g_92, "g_92", print_hash_value);
    for (i = 0; i < 10; i++)
    {
        transparent_crc(g_99[i], "g_99[i]", print_hash_value);
        if (print_hash_value) printf("index = [%d]\n", i);

    }
    transparent_crc(g_119, "g_119", print_hash_value);
    transparent_crc(g_121, "g_121", print_hash_value);
    transparent_crc(g_167, "g_167", print_hash_value);
    transparent_crc(g_183, "g_183", print_hash_value);
    transparent_crc(g_278, "g_278", print_hash_value);
    /* Hashes row by row. The CRC depends on the order of its input, so exchanging the two loops
       would change the result for the same contents. */
    for (i = 0; i < 2; i++)
    {
        for (j = 0; j < 9; j++)
        {
            transparent_crc(g_308[i][j], "g_308[i][j]", print_hash_value);
            if (print_hash_value) printf("index = [%d][%d]\n", i, j);

        }
    }
    transparent_crc(g_327, "g_327", print_hash_value);
    transparent_crc(g_404, "g_404", print_hash_value);
    /* Applies the closing inversion of CRC-32 to the running value. The pointer globals are not
       part of it, since their addresses can vary between builds and runs. */
    platform_main_end(crc32_context ^ 0xFFFFFFFFUL, print_hash_value);
    return 0;
}

/************************ statistics *************************
XXX max struct depth: 0
breakdown:
   depth: 0, occurrence: 114
XXX total union variables: 0

XXX max expression depth: 42
breakdown:
   depth: 1, occurrence: 51
   depth: 2, occurrence: 18
   depth: 4, occurrence: 2
   depth: 7, occurrence: 1
   depth: 12, occurrence: 1
   depth: 14, occurrence: 1
   depth: 17, occurrence: 1
   depth: 29, occurrence: 1
   depth: 35, occurrence: 2
   depth: 37, occurrence: 1
   depth: 42, occurrence: 1

XXX total number of pointers: 132

XXX times a variable address is taken: 293
XXX times a pointer is dereferenced on RHS: 17
breakdown:
   depth: 1, occurrence: 15
   depth: 2, occurrence: 2
XXX times a pointer is dereferenced on LHS: 60
breakdown:
   depth: 1, occurrence: 55
   depth: 2, occurrence: 5
XXX times a pointer is compared with null: 4
XXX times a pointer is compared with address of another variable: 3
XXX times a pointer is compared with another pointer: 1
XXX times a pointer is qualified to be dereferenced: 1556

XXX max dereference level: 3
breakdown:
   level: 0, occurrence: 0
   level: 1, occurrence: 162
   level: 2, occurrence: 19
   level: 3, occurrence: 1
XXX number of pointers point to pointers: 31
XXX number of pointers point to scalars: 101
XXX number of pointers point to structs: 0
XXX percent of pointers has null in alias set: 30.3
XXX average alias set size: 1.27

XXX times a non-volatile is read: 312
XXX times a non-volatile is write: 194
XXX times a volatile is read: 4
XXX    times read thru a pointer: 0
XXX times a volatile is write: 6
XXX    times written thru a pointer: 0
XXX times a volatile is available for access: 158
XXX percentage of non-volatile access: 98.1

XXX forward jumps: 0
XXX backward jumps: 2

XXX stmts: 56
XXX max block depth: 4
breakdown:
   depth: 0, occurrence: 26
   depth: 1, occurrence: 12
   depth: 2, occurrence: 4
   depth: 3, occurrence: 3
   depth: 4, occurrence: 11

XXX percentage a fresh-made variable is used: 16.2
XXX percentage an existing variable is used: 83.8
********************* end of statistics **********************/

