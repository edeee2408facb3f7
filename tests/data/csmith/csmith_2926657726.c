/*
 * This is a RANDOMLY GENERATED PROGRAM.
 *
 * Generator: csmith 2.3.0
 * Git version: 30dccd7
 * Options:   --seed 2926657726 --no-packed-struct --no-bitfields --max-funcs 8 --max-block-depth 4
 * Seed:      2926657726
 */

#include "csmith.h"


/* Runs a fixed sequence of updates on global variables, then reduces the scalar globals to one
   CRC-32 value, so that builds of the program can be compared by a single number. Control goes
   from main into func_1, which resets g_4[0] and g_91 and reads g_269 through two pointers; it
   calls no other func_ function, so the rest of the checksum comes from the initializers. func_59
   feeds the result of func_78 into func_72 and shares g_83, g_94, g_98 and g_27 with them. These
   functions work largely by side effects on the g_ variables, so the order of evaluation inside
   the long expressions matters. main has to build the CRC table before hashing and has to hash in
   a fixed order. */
static long __undefined;

/* --- Struct/Union Declarations --- */
/* --- GLOBAL VARIABLES --- */
static volatile int32_t g_2[7][8][4] = {{{0x583DC0E3L,0L,0L,1L},{(-4L),0L,0x746A1C17L,0x11738AB6L},{(-1L),5L,5L,(-1L)},{0x61C71BC7L,0xA473EB90L,(-2L),(-3L)},{1L,(-1L),(-8L),0x3244D513L},{1L,(-1L),0L,0x3244D513L},{0x8588D0D3L,(-1L),0L,(-3L)},{8L,0xA473EB90L,0L,(-1L)}},{{0x746A1C17L,5L,1L,0x11738AB6L},{0x3606DE71L,0L,(-1L),1L},{1L,0L,1L,0L},{0xA473EB90L,(-1L),0L,0L},{(-2L),(-1L),1L,(-1L)},{1L,0x7207182BL,(-8L),0x583DC0E3L},{0x583DC0E3L,0xCD66A075L,(-1L),0x7BB7AB61L},{0x583DC0E3L,1L,(-8L),0x1615E82AL}},{{1L,0x7BB7AB61L,1L,0L},{(-2L),0x3AE35568L,0L,0x8588D0D3L},{1L,5L,0x583DC0E3L,0L},{(-1L),(-1L),(-4L),6L},{0L,1L,(-1L),(-1L)},{0x3606DE71L,0x3606DE71L,0x61C71BC7L,0xCD66A075L},{(-1L),0x1615E82AL,1L,1L},{0x7207182BL,0L,1L,1L}},{{(-3L),0L,0x8588D0D3L,1L},{0L,0x1615E82AL,8L,0xCD66A075L},{(-1L),0x3606DE71L,0x746A1C17L,(-1L)},{0L,1L,0x3606DE71L,6L},{1L,(-1L),1L,0L},{1L,5L,0xA473EB90L,0x8588D0D3L},{0x7BB7AB61L,0x3AE35568L,0x7BB7AB61L,0L},{0x3009CE45L,0x7BB7AB61L,0x3244D513L,0x1615E82AL}},{{0x8588D0D3L,1L,1L,0x7BB7AB61L},{(-4L),0xCD66A075L,1L,0x583DC0E3L},{0x8588D0D3L,0x7207182BL,0x3244D513L,(-1L)},{0x3009CE45L,(-1L),0x7BB7AB61L,0L},{0x7BB7AB61L,0L,0xA473EB90L,1L},{1L,0x61C71BC7L,1L,(-8L)},{1L,0xA473EB90L,0x3606DE71L,0x3244D513L},{0L,0x746A1C17L,0x746A1C17L,0L}},{{(-1L),1L,8L,0x3AE35568L},{0L,(-4L),0x8588D0D3L,1L},{(-3L),0L,1L,1L},{0x7207182BL,(-4L),1L,0x3AE35568L},{(-1L),1L,0x61C71BC7L,0L},{0x3606DE71L,0x746A1C17L,(-1L),0x3244D513L},{0L,0xA473EB90L,(-4L),(-8L)},{(-1L),0x61C71BC7L,0x583DC0E3L,1L}},{{1L,0L,0L,0L},{(-2L),(-1L),1L,(-1L)},{1L,0x7207182BL,(-8L),0x583DC0E3L},{0x583DC0E3L,0xCD66A075L,(-1L),0x7BB7AB61L},{0x583DC0E3L,1L,(-8L),0x1615E82AL},{1L,0x7BB7AB61L,1L,0L},{(-2L),0x3AE35568L,0L,0x8588D0D3L},{1L,5L,0x583DC0E3L,0L}}};
static volatile int32_t g_3 = 6L;/* VOLATILE GLOBAL g_3 */
/* 0xCB8F2BA1 is above the int32_t maximum, so on two's complement targets it is held as
   -879809631. func_1 overwrites element 0 with 0 before testing it, while element 1 keeps this
   value up to the checksum. */
static int32_t g_4[2] = {0xCB8F2BA1L,0xCB8F2BA1L};
static uint8_t g_13 = 2UL;
/* 0xE7 is 231, which does not fit in int8_t and becomes 231 - 256 = -25. */
static int8_t g_19 = 0xE7L;
/* Gives a read-only view of g_4[0] at start-up. func_20 and func_59 store null here through g_26,
   so code that runs after them has to test or reassign the pointer before it follows it. */
static const int32_t *g_27 = &g_4[0];
static const int32_t **g_26 = &g_27;
static int16_t g_31 = (-1L);
static int8_t g_52 = (-1L);
static int16_t g_66 = 0x7E55L;
static int16_t *g_65 = &g_66;
static uint8_t g_83 = 255UL;
static uint32_t g_91 = 1UL;
/* The 9 by 3 shape is tied to the literal limits in func_72 and in main. Changing a dimension
   means changing those loops too, or they will miss elements or run past the end. */
static uint16_t g_94[9][3] = {{0xAE94L,0xAE94L,0xAE94L},{0xBA84L,0xBA84L,0xBA84L},{0xAE94L,0xAE94L,0xAE94L},{0xBA84L,0xBA84L,0xBA84L},{0xAE94L,0xAE94L,0xAE94L},{0xBA84L,0xBA84L,0xBA84L},{0xAE94L,0xAE94L,0xAE94L},{0xBA84L,0xBA84L,0xBA84L},{0xAE94L,0xAE94L,0xAE94L}};
static int32_t g_98[1] = {(-1L)};
static uint8_t g_117 = 0UL;
/* The pointer is fixed but the byte behind it is writable. Reading *g_116 therefore gives the
   current g_117, including any value that the last loop of func_59 has left there. */
static uint8_t * const g_116 = &g_117;
static int8_t g_134 = (-1L);
/* Entries 0, 3 and 6 hold &g_98[0] and the other six are null. A caller that receives the address
   of an entry must check the entry before a second dereference: &g_139[3] leads to an int,
   &g_139[4] leads to null. */
static int32_t *g_139[9] = {&g_98[0],(void*)0,(void*)0,&g_98[0],(void*)0,(void*)0,&g_98[0],(void*)0,(void*)0};
static int32_t **g_138[8][1] = {{&g_139[0]},{&g_139[7]},{&g_139[0]},{&g_139[0]},{&g_139[7]},{&g_139[0]},{&g_139[0]},{&g_139[7]}};
static int32_t g_212 = 0xF77FB085L;
static uint64_t g_269 = 0xDF1BCE807D02AF47LL;
static int32_t g_270 = 0L;
static volatile uint32_t g_275 = 0x96C0DC9BL;/* VOLATILE GLOBAL g_275 */
static volatile uint32_t *g_274 = &g_275;
/* The volatile qualifier belongs to the integer at the end of the chain, not to the two pointers,
   so **g_273 has to be a real read of g_275 each time. */
static volatile uint32_t **g_273 = &g_274;
static int16_t g_314 = 0x9D23L;
static uint8_t *g_324 = (void*)0;
static int64_t g_331 = 0L;
static const int8_t g_362 = (-1L);
static int64_t g_414 = 0x4DCE4CCBD88AC58ALL;
static int32_t g_415 = 0L;
static uint32_t g_513 = 4294967290UL;
static uint32_t g_556 = 1UL;
static int8_t **g_569 = (void*)0;
static volatile int8_t g_572 = (-1L);/* VOLATILE GLOBAL g_572 */
static volatile int8_t *g_571 = &g_572;
static volatile int8_t **g_570 = &g_571;
static int16_t g_616 = (-1L);
static int16_t *g_615 = &g_616;
static uint64_t *g_646 = &g_269;
/* Two steps lead from here to g_269. func_1 returns **g_645, so redirecting either pointer changes
   the result of func_1 without touching g_269. */
static uint64_t **g_645 = &g_646;
static uint8_t g_652 = 0x49L;
static int8_t *g_690 = &g_52;
static int8_t * const *g_689 = &g_690;
static int8_t * const **g_688[5][4] = {{&g_689,&g_689,&g_689,&g_689},{&g_689,&g_689,&g_689,&g_689},{&g_689,&g_689,&g_689,&g_689},{&g_689,&g_689,&g_689,&g_689},{&g_689,&g_689,&g_689,&g_689}};
static volatile uint8_t **g_724 = (void*)0;
static volatile uint8_t ***g_723 = &g_724;
static const uint64_t g_823 = 18446744073709551615UL;
/* The 64-bit maximum is reduced modulo 2^32 on its way into this 32-bit variable, which leaves
   4294967295. */
static uint32_t g_897 = 18446744073709551615UL;


/* --- FORWARD DECLARATIONS --- */
static uint64_t  func_1(void);
/* Copies **p_21 into g_98[0] and uses that number to choose the return value: non-zero gives
   g_117, zero gives *p_25. Both p_21 and the pointer it refers to must be non-null, since they are
   followed before any test; p_25 is followed on the zero path. */
static uint8_t  func_20(const int32_t ** p_21, int16_t  p_22, uint32_t  p_23, int32_t  p_24, uint8_t * p_25);
static uint16_t  func_32(int64_t  p_33, int32_t  p_34, const uint8_t * p_35, int64_t  p_36);
static const uint32_t  func_38(int16_t  p_39, uint64_t  p_40, uint16_t  p_41);
static int16_t  func_42(const int8_t  p_43, int32_t ** p_44);
/* Uses p_60 as a loop counter, so the value passed in is overwritten before it is read. p_61 must
   be non-null, because the condition in the innermost loop reads through it. */
static int32_t ** func_59(int16_t  p_60, int16_t * p_61);
static uint8_t  func_72(uint16_t  p_73, int8_t * p_74, int32_t  p_75, int16_t * p_76, uint8_t * const  p_77);
static uint16_t  func_78(int32_t  p_79, uint8_t * p_80);


/* --- FUNCTIONS --- */
/* ------------------------------------------ */
/* 
 * reads : g_4 g_91 g_645 g_646 g_269
 * writes: g_4 g_91
 */
static uint64_t  func_1(void)
{ /* block id: 0 */
    uint8_t l_16 = 1UL;
    int32_t l_48 = (-4L);
    /* Just the initial store takes effect. The test asks whether g_4[0] equals -14 straight after
       it was set to 0, so the body and the step are skipped. That store still matters, because the
       next loop tests g_4[0] and relies on finding 0 there. */
    for (g_4[0] = 0; (g_4[0] == (-14)); g_4[0] = safe_sub_func_uint8_t_u_u(g_4[0], 1))
    { /* block id: 3 */
        volatile int32_t **l_7 = (void*)0;
        volatile int32_t *l_9 = (void*)0;
        volatile int32_t **l_8 = &l_9;
        uint8_t *l_12 = &g_13;
        int8_t *l_17 = (void*)0;
        int8_t *l_18 = &g_19;
        int16_t *l_30 = &g_31;
        int32_t l_47 = 0x3ECB407CL;
        int32_t *l_50 = &g_4[1];
        int32_t **l_49 = &l_50;
        (*l_8) = &g_2[5][5][3];
    }
    /* Leaves on its first pass. With g_91 at 0 the element tested is g_4[0], which was just
       cleared, so the break is not taken and the return follows. g_91 thus ends at 0 instead of
       its initial 1, and the checksum sees that change. */
    for (g_91 = 0; (g_91 <= 1); g_91 += 1)
    { /* block id: 428 */
        int i;
        /* The upper limit of 1 in the loop header keeps this index inside the two elements of g_4. */
        if (g_4[g_91])
            break;
        /* Follows g_645 to g_646 to g_269 and yields 0xDF1BCE807D02AF47 with the initial pointers. */
        return (**g_645);
    }
    /* Serves the path where the break is taken. It reaches the same g_269 with one dereference
       fewer, so both exits agree as long as g_645 still points at g_646. */
    return (*g_646);
}


/* ------------------------------------------ */
/* 
 * reads : g_616 g_27 g_4 g_98 g_26 g_116 g_117 g_690 g_331
 * writes: g_98 g_616 g_27 g_52 g_331
 */
static uint8_t  func_20(const int32_t ** p_21, int16_t  p_22, uint32_t  p_23, int32_t  p_24, uint8_t * p_25)
{ /* block id: 293 */
    int32_t *l_732 = &g_98[0];
    int32_t l_737 = 6L;
    int32_t l_738 = 3L;
    int32_t l_739 = (-4L);
    int32_t l_740 = 0x6351BBEDL;
    int32_t l_741 = 0x1F465B90L;
    int32_t l_742[8] = {(-1L),(-1L),(-1L),(-1L),(-1L),(-1L),(-1L),(-1L)};
    uint32_t l_767 = 0xC6471EB5L;
    uint32_t *l_802 = (void*)0;
    uint32_t **l_801[6];
    int i;
    /* The array has no initializer, so its six slots hold indeterminate pointers until this loop
       fills them. */
    for (i = 0; i < 6; i++)
        l_801[i] = &l_802;
    (*l_732) = 0x1342A895L;
    /* Steps through 0, 9, 18 and 27 and stops with g_616 at 36, which still fits in int16_t. The
       four passes repeat the same copy of **p_21 into g_98[0], replacing the 0x1342A895 stored
       just before. If **p_21 is g_98[0] itself, that constant is what survives and the branch
       below sees a non-zero value. */
    for (g_616 = 0; (g_616 <= 29); g_616 = safe_add_func_int16_t_s_s(g_616, 9))
    { /* block id: 297 */
        (*l_732) = (**p_21);
    }
    /* Tests the value copied from **p_21. The non-zero branch sets g_27 to null through g_26; this
       is harmless to the copy, since **p_21 was read earlier and is not read again on this path,
       even when p_21 is &g_27. */
    if ((*l_732))
    { /* block id: 300 */
        int32_t *l_735 = &g_98[0];
        int32_t *l_736[3];
        uint32_t l_743 = 4294967286UL;
        int32_t *l_746 = &l_739;
        int i;
        for (i = 0; i < 3; i++)
            l_736[i] = (void*)0;
        l_743--;
        (*g_26) = (void*)0;
        l_746 = (void*)0;
        /* The first pass returns, so the loop acts as a plain return of g_117. The fall-through to
           the final return is left to the zero branch. */
        for (l_741 = 0; (l_741 <= 2); l_741 += 1)
        { /* block id: 306 */
            return (*g_116);
        }
    }
    else
    { /* block id: 309 */
        int32_t *l_747 = &g_212;
        int32_t l_748 = 0xB15487F7L;
        int32_t *l_749 = &l_742[2];
        int32_t *l_750 = &l_742[5];
        int32_t *l_751 = &g_212;
        int32_t *l_752 = &l_748;
        int32_t *l_753 = &l_742[0];
        int32_t *l_754 = &g_98[0];
        int32_t *l_755 = (void*)0;
        int32_t *l_756 = (void*)0;
        int32_t *l_757 = &l_741;
        int32_t *l_758 = (void*)0;
        int32_t *l_759 = &l_738;
        int32_t *l_760 = &l_741;
        int32_t *l_761 = &l_742[2];
        int32_t *l_762 = &g_98[0];
        int32_t *l_763 = &l_737;
        int32_t *l_764 = &l_739;
        int32_t *l_765 = &l_740;
        int32_t *l_766[8] = {&l_740,&l_740,&l_740,&l_740,&l_740,&l_740,&l_740,&l_740};
        int64_t *l_774 = (void*)0;
        uint64_t *l_781 = &g_269;
        uint32_t *l_799[10] = {&g_513,&g_513,&g_91,&g_513,&g_513,&g_91,&g_513,&g_513,&g_91,&g_513};
        uint32_t **l_798 = &l_799[8];
        uint16_t *l_813 = &g_94[8][2];
        int8_t l_848 = 0x1DL;
        uint16_t l_855 = 0xCC21L;
        int16_t l_856 = 0L;
        int16_t **l_882 = &g_615;
        int8_t ***l_883 = (void*)0;
        uint64_t l_886 = 0x930C5F0E29E01F84LL;
        uint32_t l_931 = 4294967289UL;
        int i;
        (*l_732) |= (**p_21);
        /* In the statement after this increment g_98[0] is 0, so g_52 and l_742[5] are both set to
           0 and the inner shift gives 0. The safe modulo returns its left operand when the divisor
           is 0, so 1 mod 0 gives 1, and 1 ^ 0 stays 1. Taking that modulo p_24 gives 0 if the low
           16 bits of p_24 equal 1, and 1 otherwise. l_748 is masked with the result, keeping at
           most its lowest bit. */
        l_767++;
        (*l_752) &= (safe_mod_func_uint16_t_u_u(((safe_mod_func_int64_t_s_s((l_774 == l_774), (safe_lshift_func_int8_t_s_s(((safe_lshift_func_uint16_t_u_s(((((safe_rshift_func_uint16_t_u_u(0x9E7BL, 11)) , l_781) == l_774) < ((-3L) <= 0x20L)), 5)) , ((*g_690) = (*l_732))), ((*l_750) = (*l_732)))))) ^ (*l_732)), p_24));
        /* Counts from -4 down to -16 in 13 passes and leaves g_331 at -17. The body just sets up
           locals, so that final counter value is the lasting effect. */
        for (g_331 = (-4); (g_331 >= (-16)); g_331--)
        { /* block id: 317 */
            const int16_t l_791 = 0xE306L;
            int32_t l_804 = 0xD3BCFEEDL;
            uint64_t **l_818 = &g_646;
            int64_t *l_857[8] = {&g_331,&g_414,&g_414,&g_331,&g_414,&g_414,&g_331,&g_414};
            int32_t l_858 = 9L;
            const uint32_t *l_912 = &g_513;
            const uint32_t **l_911 = &l_912;
            int32_t l_936[8][8] = {{0xE5B375C3L,0xE5B375C3L,0xF65DCBCAL,(-4L),0L,0xF65DCBCAL,0L,(-4L)},{0L,(-4L),0L,0L,(-4L),(-4L),(-4L),(-4L)},{(-4L),(-4L),(-4L),(-4L),0L,0L,(-4L),0L},{(-4L),0L,0xF65DCBCAL,0L,(-4L),0xF65DCBCAL,0xE5B375C3L,0xE5B375C3L},{0L,0L,0L,0L,0L,0L,(-4L),0L},{0xE5B375C3L,(-4L),0L,0xE5B375C3L,0L,(-4L),0xE5B375C3L,0L},{0L,(-4L),0xF65DCBCAL,0xE5B375C3L,0xE5B375C3L,0xF65DCBCAL,(-4L),0L},{0L,0xE5B375C3L,(-4L),0L,0xE5B375C3L,0L,(-4L),0xE5B375C3L}};
            int8_t l_939 = 0x10L;
            int32_t l_942 = 0L;
            int16_t ***l_962 = &l_882;
            int i, j;
        }
    }
    /* Reached when g_98[0] was 0. The byte is read after the updates above, so if p_25 points at a
       global they changed, the new value is returned. */
    return (*p_25);
}


/* ------------------------------------------ */
/* 
 * reads :
 * writes:
 */
static uint16_t  func_32(int64_t  p_33, int32_t  p_34, const uint8_t * p_35, int64_t  p_36)
{ /* block id: 291 */
    /* The 64-bit argument is cut to its low 16 bits: 0x12345 comes back as 0x2345, and -1 as
       65535. */
    return p_36;
}


/* ------------------------------------------ */
/* 
 * reads :
 * writes:
 */
static const uint32_t  func_38(int16_t  p_39, uint64_t  p_40, uint16_t  p_41)
{ /* block id: 11 */
    int8_t l_64 = 9L;
    int32_t *l_211 = &g_212;
    int32_t l_236 = 0x2FBC8BBDL;
    uint8_t *l_245 = &g_117;
    uint8_t **l_244 = &l_245;
    uint64_t l_263 = 1UL;
    int16_t *l_264 = &g_66;
    int8_t *l_265[8];
    int32_t l_266[6][7][1] = {{{(-1L)},{0L},{(-1L)},{0x12AC16E9L},{5L},{(-1L)},{(-6L)}},{{0x397DB686L},{0x12AC16E9L},{0x12AC16E9L},{0x397DB686L},{(-6L)},{(-1L)},{5L}},{{0x12AC16E9L},{(-1L)},{0L},{(-1L)},{0x12AC16E9L},{5L},{(-1L)}},{{(-6L)},{0x397DB686L},{0x12AC16E9L},{0x12AC16E9L},{0x397DB686L},{(-6L)},{(-1L)}},{{5L},{0x12AC16E9L},{(-1L)},{0L},{(-1L)},{0x12AC16E9L},{5L}},{{(-1L)},{(-6L)},{0x397DB686L},{0xF53B5BA0L},{0xF53B5BA0L},{0x80A07FC5L},{5L}}};
    uint8_t l_267 = 255UL;
    uint64_t *l_268 = &g_269;
    uint32_t l_299 = 0xE26F982CL;
    const int8_t l_417 = (-1L);
    int32_t l_424 = 1L;
    int32_t l_427[9][4][3] = {{{(-8L),(-1L),0xB949E8AFL},{8L,0x0CBF2E0BL,0x0CBF2E0BL},{0xB949E8AFL,(-8L),0x176133DBL},{0x7875A409L,8L,1L}},{{0xB949E8AFL,0xB949E8AFL,(-4L)},{8L,0x7875A409L,(-4L)},{(-8L),0xB949E8AFL,(-8L)},{0x0CBF2E0BL,8L,0x150657BCL}},{{(-1L),(-8L),(-8L)},{0x150657BCL,0x0CBF2E0BL,(-4L)},{1L,(-1L),(-4L)},{0x150657BCL,0x150657BCL,1L}},{{(-1L),1L,0x176133DBL},{0x0CBF2E0BL,0x150657BCL,0x0CBF2E0BL},{(-8L),(-1L),0xB949E8AFL},{8L,0x0CBF2E0BL,0x0CBF2E0BL}},{{0xB949E8AFL,(-8L),0x176133DBL},{0x7875A409L,8L,1L},{0xB949E8AFL,0xB949E8AFL,(-4L)},{8L,0x7875A409L,(-4L)}},{{(-8L),0xB949E8AFL,(-8L)},{0x0CBF2E0BL,8L,0x150657BCL},{(-1L),(-8L),(-8L)},{0x150657BCL,0x0CBF2E0BL,(-4L)}},{{1L,(-1L),(-4L)},{0x150657BCL,0x150657BCL,1L},{(-1L),1L,0x176133DBL},{0x0CBF2E0BL,0x150657BCL,0x0CBF2E0BL}},{{(-8L),(-1L),0xB949E8AFL},{8L,0x0CBF2E0BL,0x0CBF2E0BL},{0xB949E8AFL,(-8L),0x176133DBL},{0x7875A409L,8L,1L}},{{0xB949E8AFL,0xB949E8AFL,(-4L)},{8L,0x7875A409L,(-4L)},{(-8L),0xB949E8AFL,(-8L)},{0x0CBF2E0BL,8L,0x150657BCL}}};
    uint32_t *l_512 = &g_513;
    uint32_t * const *l_511[9] = {(void*)0,&l_512,(void*)0,&l_512,(void*)0,&l_512,(void*)0,&l_512,(void*)0};
    int8_t l_519 = 1L;
    int16_t l_573 = 0xF146L;
    uint32_t l_583[7] = {0xD16CB2ADL,4294967293UL,4294967293UL,0xD16CB2ADL,4294967293UL,4294967293UL,0xD16CB2ADL};
    uint16_t l_653 = 0x184AL;
    int32_t l_654 = 0xAD31C2B0L;
    int16_t l_698[5][8] = {{1L,1L,1L,1L,(-1L),0xDACEL,1L,0xDACEL},{0xBFD1L,(-8L),1L,(-8L),0xBFD1L,0x49BEL,1L,0xDACEL},{(-8L),(-1L),1L,1L,1L,1L,(-1L),(-8L)},{1L,0x49BEL,1L,0x8210L,1L,0xBFD1L,1L,0x8210L},{1L,0x1ED3L,1L,0xDACEL,0x8210L,0xBFD1L,1L,1L}};
    const int16_t *l_729 = &g_314;
    const int16_t **l_728[2];
    const int16_t ** const *l_727 = &l_728[1];
    const int16_t ** const **l_730 = &l_727;
    const int16_t l_731 = 0x74AAL;
    int i, j, k;
    /* Both pointer arrays are declared without initializers, so the two loops have to run before
       an element is used. The limits 8 and 2 repeat the declared sizes. */
    for (i = 0; i < 8; i++)
        l_265[i] = &g_52;
    for (i = 0; i < 2; i++)
        l_728[i] = &l_729;
    /* The result does not depend on the arguments. 0x74AA is 29866, which is positive as int16_t,
       so widening to uint32_t leaves the number unchanged; a negative constant would turn into a
       value near 4294967295. */
    return l_731;
}


/* ------------------------------------------ */
/* 
 * reads :
 * writes:
 */
static int16_t  func_42(const int8_t  p_43, int32_t ** p_44)
{ /* block id: 9 */
    uint64_t l_51 = 0x4730E92F9E84EBF8LL;
    /* Narrowing to int16_t keeps the low 16 bits of the constant. 0x4730E92F9E84EBF8 ends in
       0xEBF8, which is 60408, so the caller receives 60408 - 65536 = -5128. */
    return l_51;
}


/* ------------------------------------------ */
/* 
 * reads : g_52 g_66 g_83 g_4 g_65 g_94 g_116 g_117 g_26 g_27 g_134 g_138 g_98
 * writes: g_52 g_66 g_83 g_91 g_94 g_27 g_98 g_134 g_117
 */
static int32_t ** func_59(int16_t  p_60, int16_t * p_61)
{ /* block id: 12 */
    /* Supplies the values that later reach g_98[0]. Entries 2 and 5 are 1 and the rest are 0.
       Entry 0 is the last one copied, so it decides how the g_117 loop near the end behaves. */
    uint16_t l_69[6] = {0UL,0UL,1UL,0UL,0UL,1UL};
    int8_t *l_81 = &g_52;
    int32_t l_120 = 0xC4A50673L;
    uint8_t *l_144 = (void*)0;
    uint8_t ** const l_143 = &l_144;
    int32_t *l_151 = &l_120;
    uint16_t l_156 = 65532UL;
    uint32_t l_201 = 4294967294UL;
    int32_t *l_204 = &g_98[0];
    int32_t *l_207[5][8] = {{&l_120,&g_4[0],&g_98[0],&g_4[0],&l_120,&l_120,&l_120,&l_120},{&g_4[0],&l_120,&l_120,&g_4[0],(void*)0,&l_120,(void*)0,&g_4[0]},{&l_120,(void*)0,&l_120,&g_98[0],(void*)0,(void*)0,&g_98[0],&l_120},{(void*)0,(void*)0,(void*)0,&l_120,&g_4[0],&l_120,(void*)0,(void*)0},{(void*)0,&l_120,&g_98[0],(void*)0,(void*)0,&g_98[0],&l_120,(void*)0}};
    uint8_t l_208 = 0x9FL;
    int i, j;
    /* Takes the values 0, -3, -6, -9, -12 and -15, then stops with g_52 at -18. The body compares
       the address of g_52 and hands it to func_72, which does not write through it, so the six
       passes are not disturbed. */
    for (g_52 = 0; (g_52 >= (-15)); g_52 = safe_sub_func_int32_t_s_s(g_52, 3))
    { /* block id: 15 */
        const uint8_t l_92[7][6][6] = {{{0UL,0x43L,255UL,0xE3L,255UL,0x43L},{5UL,5UL,0x94L,0x5EL,0x3DL,0xD1L},{5UL,0xECL,0x3DL,0xE3L,252UL,1UL},{0UL,0xECL,0x63L,0xCDL,0x3DL,0xC5L},{249UL,5UL,0x63L,0x4DL,255UL,1UL},{0x7EL,0x43L,0x3DL,0x4DL,249UL,0xD1L}},{{249UL,1UL,0x94L,0xCDL,249UL,0x43L},{0UL,0x43L,255UL,0xE3L,255UL,0x43L},{5UL,5UL,0x94L,0x5EL,0x3DL,0xD1L},{5UL,0xECL,0x3DL,0xE3L,252UL,1UL},{0UL,0xECL,0x63L,0xCDL,0x3DL,0xC5L},{249UL,5UL,0x63L,0x4DL,255UL,1UL}},{{0x7EL,0x43L,0x3DL,0x4DL,249UL,0xD1L},{249UL,1UL,0x94L,0xCDL,249UL,0x43L},{0UL,0x43L,255UL,0xE3L,255UL,0x43L},{5UL,5UL,0x94L,0x5EL,0x3DL,0xD1L},{5UL,0xECL,0x3DL,0xE3L,252UL,1UL},{0UL,0xECL,0x63L,0xCDL,0x3DL,0xC5L}},{{249UL,5UL,0x63L,0x4DL,255UL,1UL},{0x7EL,0x43L,0x3DL,0x4DL,249UL,0xD1L},{249UL,1UL,0x94L,0xCDL,249UL,0x43L},{0UL,0x43L,255UL,0xE3L,255UL,0x43L},{5UL,5UL,0x94L,0x5EL,0x3DL,0xD1L},{5UL,0xECL,0x3DL,0xE3L,252UL,1UL}},{{0UL,0xECL,0x63L,0xCDL,0x3DL,0xC5L},{249UL,5UL,0x63L,0x4DL,255UL,1UL},{0x7EL,0x43L,0x3DL,0x4DL,249UL,0xD1L},{249UL,1UL,0x94L,0xCDL,249UL,0x43L},{249UL,0UL,0xDCL,0xD1L,0xDCL,0UL},{252UL,0x00L,0UL,0xECL,0xCAL,0xF4L}},{{252UL,1UL,0xCAL,0xD1L,0x99L,0x77L},{249UL,1UL,0x70L,0xC5L,0xCAL,0xF3L},{0x63L,0x00L,0x70L,5UL,0xDCL,0x77L},{0x94L,0UL,0xCAL,5UL,0xABL,0xF4L},{0x63L,0x77L,0UL,0xC5L,0xABL,0UL},{249UL,0UL,0xDCL,0xD1L,0xDCL,0UL}},{{252UL,0x00L,0UL,0xECL,0xCAL,0xF4L},{252UL,1UL,0xCAL,0xD1L,0x99L,0x77L},{249UL,1UL,0x70L,0xC5L,0xCAL,0xF3L},{0x63L,0x00L,0x70L,5UL,0xDCL,0x77L},{0x94L,0UL,0xCAL,5UL,0xABL,0xF4L},{0x63L,0x77L,0UL,0xC5L,0xABL,0UL}}};
        int32_t *l_118 = &g_4[0];
        int8_t *l_132 = &g_52;
        int8_t *l_133[2];
        uint32_t l_135 = 1UL;
        uint8_t **l_145[9][7] = {{(void*)0,&l_144,&l_144,&l_144,(void*)0,&l_144,&l_144},{&l_144,&l_144,(void*)0,&l_144,&l_144,&l_144,(void*)0},{&l_144,&l_144,&l_144,&l_144,&l_144,&l_144,&l_144},{&l_144,&l_144,&l_144,&l_144,&l_144,&l_144,&l_144},{(void*)0,&l_144,&l_144,(void*)0,&l_144,&l_144,(void*)0},{&l_144,&l_144,&l_144,&l_144,&l_144,&l_144,&l_144},{&l_144,&l_144,(void*)0,&l_144,(void*)0,&l_144,&l_144},{&l_144,&l_144,&l_144,&l_144,&l_144,&l_144,&l_144},{&l_144,&l_144,&l_144,&l_144,&l_144,&l_144,&l_144}};
        int32_t *l_146 = &g_98[0];
        const int32_t *l_152 = &g_98[0];
        uint32_t l_166 = 4294967294UL;
        int i, j, k;
        for (i = 0; i < 2; i++)
            l_133[i] = &g_134;
        /* Restarts p_60 at 5 for each outer pass and ends with it at -1. All bits of -1 are set,
           so the AND with g_98[0] after this loop leaves that value as it is. Ending on another
           value would clear bits. */
        for (p_60 = 5; (p_60 >= 0); p_60 -= 1)
        { /* block id: 18 */
            uint8_t *l_95 = (void*)0;
            int32_t * const l_123 = (void*)0;
            int32_t *l_141 = &g_98[0];
            int32_t l_142 = 0x32069CC7L;
            int i;
            /* g_66 gets no further than 4, since the body breaks out during its first pass. The
               index l_69[g_66] is therefore l_69[4], which is 0. */
            for (g_66 = 4; (g_66 >= 1); g_66 -= 1)
            { /* block id: 21 */
                uint8_t *l_82 = &g_83;
                /* Receives the outcome of a comparison, so g_91 becomes 0 or 1. It is 0 just when
                   the product XOR *g_65 is 65534 or 65535. */
                uint32_t *l_90 = &g_91;
                /* Written several times in one condition. A bit flip comes first: the inner
                   comparison is 0 or 1, below l_92[1][4][2] = 0x63, so the XOR operand is 1 and
                   0xAE94 becomes 0xAE95. The result of func_78 is stored next, and func_72 then
                   overwrites the whole table with 1. */
                uint16_t *l_93 = &g_94[2][1];
                int32_t **l_140 = &l_118;
                int i;
                /* Works out to 0 whatever func_72 returns, so control goes to the else branch. The
                   || gives 0 or 1, either is <= 255, and the resulting 1 shifted right by 15 is 0.
                   The condition is evaluated for its side effects: g_83, g_91 and g_94 change
                   here. Because g_83 is first set to l_69[4] = 0, the left side of the || inside
                   the func_78 argument is false and the right side, which holds the writes to g_91
                   and g_94[2][1], does run. */
                if ((safe_rshift_func_int16_t_s_u(((func_72(((*l_93) = func_78((((*l_82) = ((&g_52 != l_81) , l_69[g_66])) || (((*l_93) ^= ((l_69[1] >= (safe_sub_func_uint32_t_u_u(l_69[g_66], ((*l_90) = (g_83 , (((safe_mul_func_uint16_t_u_u((safe_lshift_func_int16_t_s_u((*p_61), p_60)), g_4[1])) ^ (*g_65)) <= 65533UL)))))) < l_92[1][4][2])) <= l_69[g_66])), l_95)), &g_52, l_92[1][4][2], &g_66, g_116) || l_92[5][0][3]) <= 255UL), 15)))
                { /* block id: 33 */
                    (*g_26) = l_118;
                }
                else
                { /* block id: 35 */
                    int32_t *l_119[10] = {&g_4[0],&g_98[0],(void*)0,&g_98[0],&g_4[0],&g_4[0],&g_98[0],(void*)0,&g_98[0],&g_4[0]};
                    int32_t **l_131 = &l_119[4];
                    int32_t ***l_130 = &l_131;
                    int i;
                    /* The next statement XORs this value with 127, since ~1 is -2, or 254 as a
                       byte, and 254 >> 1 is 127; l_120 becomes 0x820CEA4F. The modulo divides by
                       g_83, which func_72 has left at 9. The shifted number is 0, below 0x923A, so
                       1 is ORed into g_94[2][1]. The final comma operator discards all this and
                       stores null in g_27. */
                    l_120 = 0x820CEA30L;
                    (*g_26) = ((((*l_93) |= (safe_rshift_func_uint16_t_u_s((((*g_26) != l_123) & (safe_mod_func_uint64_t_u_u(((p_60 < (l_120 ^= (safe_rshift_func_uint8_t_u_u((+(~(&l_118 != ((*l_130) = (void*)0)))), 1)))) , ((*l_118) , ((l_132 == (l_133[0] = &g_52)) < 0x80997563L))), g_83))), 3))) < 0x923AL) , (void*)0);
                    /* l_135 is set to 1 at the top of each g_52 pass and is unchanged at this
                       point, so the break is taken. It leaves just the g_66 loop; control
                       continues with the l_69 copy below, and g_98[0] does not receive the
                       constant that follows. */
                    if (l_135)
                        break;
                    g_98[0] = 0xC760432CL;
                }
                for (g_134 = 0; (g_134 < 2); g_134 = safe_add_func_uint8_t_u_u(g_134, 2))
                { /* block id: 47 */
                    (*g_26) = &l_120;
                    return g_138[7][0];
                }
                return &g_139[3];
            }
            /* As p_60 falls from 5 to 0, g_98[0] takes 1, 0, 0, 1, 0, 0. The last copy, from
               l_69[0], leaves 0, and the exit test on *l_204 depends on it. */
            l_142 ^= ((*l_141) = l_69[p_60]);
            l_145[8][3] = l_143;
        }
        (*l_146) &= p_60;
        /* Sets l_135 to 6 and stops there, because 6 is not 47. The change does not carry over,
           since l_135 is declared inside the outer loop and starts again at 1. */
        for (l_135 = 6; (l_135 == 47); l_135 = safe_add_func_int16_t_s_s(l_135, 1))
        { /* block id: 60 */
            int32_t l_149 = 1L;
            uint8_t *l_159 = &g_83;
            int32_t l_200 = 0L;
            int32_t l_202 = 5L;
            int32_t **l_203 = &l_151;
            if (l_149)
            { /* block id: 61 */
                int32_t *l_150 = &g_4[1];
                uint16_t *l_174[6][4][5] = {{{&g_94[5][1],&l_156,&l_156,(void*)0,&g_94[2][1]},{&g_94[2][1],(void*)0,&l_156,&l_156,&g_94[5][1]},{&g_94[2][1],&l_156,&l_69[4],&l_156,&g_94[2][1]},{&g_94[5][1],&l_156,&l_156,(void*)0,&g_94[2][1]}},{{&g_94[2][1],(void*)0,&l_156,&l_156,&g_94[5][1]},{&g_94[2][1],&l_156,&l_69[4],&l_156,&g_94[2][1]},{&g_94[5][1],&l_156,&l_156,(void*)0,(void*)0},{(void*)0,&g_94[2][1],(void*)0,(void*)0,&l_69[4]}},{{(void*)0,(void*)0,&g_94[2][1],(void*)0,(void*)0},{&l_69[4],(void*)0,(void*)0,&g_94[2][1],(void*)0},{(void*)0,&g_94[2][1],(void*)0,(void*)0,&l_69[4]},{(void*)0,(void*)0,&g_94[2][1],(void*)0,(void*)0}},{{&l_69[4],(void*)0,(void*)0,&g_94[2][1],(void*)0},{(void*)0,&g_94[2][1],(void*)0,(void*)0,&l_69[4]},{(void*)0,(void*)0,&g_94[2][1],(void*)0,(void*)0},{&l_69[4],(void*)0,(void*)0,&g_94[2][1],(void*)0}},{{(void*)0,&g_94[2][1],(void*)0,(void*)0,&l_69[4]},{(void*)0,(void*)0,&g_94[2][1],(void*)0,(void*)0},{&l_69[4],(void*)0,(void*)0,&g_94[2][1],(void*)0},{(void*)0,&g_94[2][1],(void*)0,(void*)0,&l_69[4]}},{{(void*)0,(void*)0,&g_94[2][1],(void*)0,(void*)0},{&l_69[4],(void*)0,(void*)0,&g_94[2][1],(void*)0},{(void*)0,&g_94[2][1],(void*)0,(void*)0,&l_69[4]},{(void*)0,(void*)0,&g_94[2][1],(void*)0,(void*)0}}};
                int i, j, k;
                (*l_146) = (((l_151 = (l_150 = l_150)) != l_152) , ((~0x130D0C7FC06333AFLL) ^ (((0xF6D28FF0L <= ((l_149 = (safe_lshift_func_uint8_t_u_s(((p_60 <= l_156) , 0x3CL), (((safe_mul_func_uint16_t_u_u(g_98[0], (((*l_143) = l_159) == l_159))) <= (*l_118)) >= (*l_152))))) || (*l_150))) && p_60) >= p_60)));
                (*l_146) = ((p_60 , ((safe_rshift_func_uint16_t_u_u((g_94[6][2] = (safe_mod_func_uint16_t_u_u(((safe_mul_func_int16_t_s_s(l_166, (safe_rshift_func_int8_t_s_s((safe_sub_func_int8_t_s_s((safe_add_func_int32_t_s_s((*l_151), (!0xE17C192CL))), ((**l_143) &= (*l_150)))), 5)))) < g_66), g_117))), 7)) == (safe_mul_func_int8_t_s_s(8L, (safe_sub_func_uint32_t_u_u(p_60, 1UL)))))) , 9L);
                l_202 &= (((0xD352L & (safe_rshift_func_int8_t_s_s((l_149 = (safe_mul_func_uint8_t_u_u(l_149, (p_60 <= (safe_mod_func_uint16_t_u_u((p_60 != (safe_lshift_func_int8_t_s_s((safe_mod_func_int16_t_s_s((safe_rshift_func_uint8_t_u_s(((*l_159) = (*g_116)), 7)), g_117)), (0xCEL <= (safe_add_func_uint16_t_u_u(((safe_lshift_func_int8_t_s_s((~(-1L)), 2)) >= ((safe_mul_func_uint16_t_u_u((safe_lshift_func_uint16_t_u_u((p_60 || 18446744073709551615UL), g_134)), (*p_61))) ^ p_60)), (-1L))))))), g_117)))))), l_200))) , l_201) , (-1L));
                return &g_139[7];
            }
            else
            { /* block id: 74 */
                (*g_26) = l_204;
            }
            return &g_139[2];
        }
    }
    /* With g_98[0] at 0 the break is not taken, so the loop counts to the end and leaves g_117 at
       17. A non-zero g_98[0] would stop it at 0. The value is visible through g_116 as well. */
    for (g_117 = 0; (g_117 < 17); g_117++)
    { /* block id: 82 */
        if ((*l_204))
            break;
    }
    ++l_208;
    /* Hands back the address of a global array slot, so it stays valid after the call. The slot
       holds null unless it has been reassigned. */
    return &g_139[4];
}


/* ------------------------------------------ */
/* 
 * reads : g_116 g_117
 * writes: g_83 g_94
 */
static uint8_t  func_72(uint16_t  p_73, int8_t * p_74, int32_t  p_75, int16_t * p_76, uint8_t * const  p_77)
{ /* block id: 30 */
    /* Uses the global g_83 itself as the row counter, so after the call it is 9 whatever it held
       before. func_59 relies on this when it divides by g_83 later on. */
    for (g_83 = 0; g_83 < 9; g_83 += 1)
    {
        /* Reuses the parameter p_75 as the column counter, which discards the value passed in.
           Together the loops set all 27 entries of g_94 to 1. */
        for (p_75 = 0; p_75 < 3; p_75 += 1)
        {
            g_94[g_83][p_75] = 1UL;
        }
    }
    /* Read after the fill, though the fill does not touch g_117, so the result is the value g_117
       had on entry. */
    return (*g_116);
}


/* ------------------------------------------ */
/* 
 * reads :
 * writes:
 */
static uint16_t  func_78(int32_t  p_79, uint8_t * p_80)
{ /* block id: 25 */
    int32_t *l_96 = (void*)0;
    int32_t *l_97 = &g_98[0];
    int32_t *l_99 = &g_98[0];
    int32_t *l_100 = (void*)0;
    int32_t *l_101 = &g_98[0];
    int32_t *l_102 = &g_98[0];
    int32_t *l_103 = &g_98[0];
    int32_t *l_104 = &g_98[0];
    int32_t *l_105 = &g_98[0];
    int32_t *l_106 = &g_98[0];
    int32_t *l_107[7][1] = {{(void*)0},{&g_98[0]},{&g_98[0]},{(void*)0},{&g_98[0]},{&g_98[0]},{(void*)0}};
    uint32_t l_108[5][1][1];
    int32_t l_111[10][5][3];
    int8_t l_112[8] = {0x47L,0x47L,0x47L,0x47L,0x47L,0x47L,0x47L,0x47L};
    uint16_t l_113[5] = {0x028CL,0x028CL,0x028CL,0x028CL,0x028CL};
    int i, j, k;
    /* The two tables lack initializers and are filled here. The 64-bit constant is reduced to
       4294967295 in the uint32_t table, so the decrement further down gives 4294967294. */
    for (i = 0; i < 5; i++)
    {
        for (j = 0; j < 1; j++)
        {
            for (k = 0; k < 1; k++)
                l_108[i][j][k] = 18446744073709551615UL;
        }
    }
    for (i = 0; i < 10; i++)
    {
        for (j = 0; j < 5; j++)
        {
            for (k = 0; k < 3; k++)
                l_111[i][j][k] = 1L;
        }
    }
    --l_108[2][0][0];
    l_113[1]++;
    /* Changes no global; the updates above are confined to locals. The int32_t argument is reduced
       modulo 65536, so -1 returns 65535 and 70000 returns 4464. func_59 passes 0 or 1, which come
       back unchanged. */
    return p_79;
}




/* ---------------------------------------- */
int main (int argc, char* argv[])
{
    int i, j, k;
    int print_hash_value = 0;
    /* The argc test comes first so that strcmp is not given a missing argument. Just the exact
       text 1 as the sole argument turns on the per-variable output; anything else leaves the final
       checksum alone. */
    if (argc == 2 && strcmp(argv[1], "1") == 0) print_hash_value = 1;
    platform_main_begin();
    /* Has to come before the first transparent_crc call, because the hashing looks bytes up in the
       table built here. */
    crc32_gentab();
    /* The return value is dropped. What counts is the state left in the globals, which is why the
       hashing comes after this call. */
    func_1();
    for (i = 0; i < 7; i++)
    {
        for (j = 0; j < 8; j++)
        {
            for (k = 0; k < 4; k++)
            {
                /* The running CRC depends on order, so swapping calls or loop levels gives a
                   different final number even if all the variables are the same. */
                transparent_crc(g_2[i][j][k], "g_2[i][j][k]", print_hash_value);
                /* The name passed above is literal text with i, j and k in it, so this line is
                   needed to tell which element a printed value belongs to. */
                if (print_hash_value) printf("index = [%d][%d][%d]\n", i, j, k);

            }
        }
    }
    transparent_crc(g_3, "g_3", print_hash_value);
    for (i = 0; i < 2; i++)
    {
        transparent_crc(g_4[i], "g_4[i]", print_hash_value);
        if (print_hash_value) printf("index = [%d]\n", i);

    }
    transparent_crc(g_13, "g_13", print_hash_value);
    transparent_crc(g_19, "g_19", print_hash_value);
    transparent_crc(g_31, "g_31", print_hash_value);
    transparent_crc(g_52, "g_52", print_hash_value);
    transparent_crc(g_66, "g_66", print_hash_value);
    transparent_crc(g_83, "g_83", print_hash_value);
    transparent_crc(g_91, "g_91", print_hash_value);
    for (i = 0; i < 9; i++)
    {
        for (j = 0; j < 3; j++)
        {
            transparent_crc(g_94[i][j], "g_94[i][j]", print_hash_value);
            if (print_hash_value) printf("index = [%d][%d]\n", i, j);

        }
    }
    for (i = 0; i < 1; i++)
    {
        transparent_crc(g_98[i], "g_98[i]", print_hash_value);
        if (print_hash_value) printf("index = [%d]\n", i);

    }
    transparent_crc(g_117, "g_117", print_hash_value);
    transparent_crc(g_134, "g_134", print_hash_value);
    transparent_crc(g_212, "g_212", print_hash_value);
    transparent_crc(g_269, "g_269", print_hash_value);
    transparent_crc(g_270, "g_270", print_hash_value);
    transparent_crc(g_275, "g_275", print_hash_value);
    transparent_crc(g_314, "g_314", print_hash_value);
    transparent_crc(g_331, "g_331", print_hash_value);
    transparent_crc(g_362, "g_362", print_hash_value);
    transparent_crc(g_414, "g_414", print_hash_value);
    transparent_crc(g_415, "g_415", print_hash_value);
    transparent_crc(g_513, "g_513", print_hash_value);
    transparent_crc(g_556, "g_556", print_hash_value);
    transparent_crc(g_572, "g_572", print_hash_value);
    transparent_crc(g_616, "g_616", print_hash_value);
    transparent_crc(g_652, "g_652", print_hash_value);
    transparent_crc(g_823, "g_823", print_hash_value);
    transparent_crc(g_897, "g_897", print_hash_value);
    /* The XOR with all ones is the usual last step of CRC-32. Pointer globals are left out of the
       hash: their addresses depend on the memory layout, and including them would make equal runs
       differ. */
    platform_main_end(crc32_context ^ 0xFFFFFFFFUL, print_hash_value);
    return 0;
}

/************************ statistics *************************
XXX max struct depth: 0
breakdown:
   depth: 0, occurrence: 218
XXX total union variables: 0

XXX max expression depth: 27
breakdown:
   depth: 1, occurrence: 62
   depth: 2, occurrence: 12
   depth: 15, occurrence: 2
   depth: 18, occurrence: 1
   depth: 19, occurrence: 1
   depth: 22, occurrence: 1
   depth: 27, occurrence: 1

XXX total number of pointers: 196

XXX times a variable address is taken: 340
XXX times a pointer is dereferenced on RHS: 130
breakdown:
   depth: 1, occurrence: 115
   depth: 2, occurrence: 15
XXX times a pointer is dereferenced on LHS: 126
breakdown:
   depth: 1, occurrence: 119
   depth: 2, occurrence: 5
   depth: 3, occurrence: 2
XXX times a pointer is compared with null: 15
XXX times a pointer is compared with address of another variable: 7
XXX times a pointer is compared with another pointer: 5
XXX times a pointer is qualified to be dereferenced: 3422

XXX max dereference level: 3
breakdown:
   level: 0, occurrence: 0
   level: 1, occurrence: 514
   level: 2, occurrence: 59
   level: 3, occurrence: 6
XXX number of pointers point to pointers: 63
XXX number of pointers point to scalars: 133
XXX number of pointers point to structs: 0
XXX percent of pointers has null in alias set: 26
XXX average alias set size: 1.29

XXX times a non-volatile is read: 778
XXX times a non-volatile is write: 369
XXX times a volatile is read: 1
XXX    times read thru a pointer: 0
XXX times a volatile is write: 0
XXX    times written thru a pointer: 0
XXX times a volatile is available for access: 11
XXX percentage of non-volatile access: 99.9

XXX forward jumps: 0
XXX backward jumps: 4

XXX stmts: 56
XXX max block depth: 4
breakdown:
   depth: 0, occurrence: 19
   depth: 1, occurrence: 16
   depth: 2, occurrence: 6
   depth: 3, occurrence: 8
   depth: 4, occurrence: 7

XXX percentage a fresh-made variable is used: 15.9
XXX percentage an existing variable is used: 84.1
********************* end of statistics **********************/

