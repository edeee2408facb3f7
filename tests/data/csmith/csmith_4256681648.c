/*
 * This is a RANDOMLY GENERATED PROGRAM.
 *
 * Generator: csmith 2.3.0
 * Git version: 30dccd7
 * Options:   --seed 4256681648 --no-packed-struct --no-bitfields --max-funcs 8 --max-block-depth 4
 * Seed:      4256681648
 */

#include "csmith.h"


/* Runs a fixed amount of work on global state and boils that state down to one checksum, so builds
   of the same source can be compared by their output. main prepares the CRC table, calls func_1,
   then feeds global values one at a time into a running CRC in a fixed order. The func_* routines
   share data mainly through the g_* variables, often by way of pointers that alias one another, so
   a store through one name can change what another name reads. The safe_* helpers come from the
   csmith runtime and wrap arithmetic whose plain C form could be undefined, such as division by
   zero or an overlong shift. */
static long __undefined;

/* --- Struct/Union Declarations --- */
struct S0 {
   /* One const member is enough to make a whole struct S0 unassignable in C. Objects must get this
      value from their initialiser, and code that needs a different struct has to redirect a
      pointer such as those in g_371. */
   const uint16_t  f0;
   /* The qualifier sits on the member, so accesses to f1 are volatile even in objects not
      themselves declared volatile, such as the elements of g_369. */
   volatile int32_t  f1;
   /* Initialisers wider than 32 bits are reduced modulo 2^32. In g_765, for instance,
      18446744073709551615UL is stored as 4294967295 and 18446744073709551613UL as 4294967293. */
   uint32_t  f2;
};

/* --- GLOBAL VARIABLES --- */
static uint8_t g_2[6][9] = {{255UL,1UL,255UL,0x45L,1UL,0x3BL,0x3BL,1UL,0x45L},{255UL,1UL,255UL,0x45L,1UL,0x3BL,0x3BL,1UL,0x45L},{255UL,1UL,255UL,0x45L,1UL,0x3BL,0x3BL,1UL,0x45L},{255UL,1UL,255UL,0x45L,1UL,0x3BL,0x3BL,1UL,0x45L},{255UL,1UL,255UL,0x45L,1UL,0x3BL,0x3BL,1UL,0x45L},{255UL,0x3BL,3UL,0xEAL,0x3BL,0xEDL,0xEDL,0x3BL,0xEAL}};
/* Starts at 82 (0x52) and is overwritten by func_1 with g_2[5][0], which is 255. main hashes it
   after that call, so the new value is the one that counts. */
static uint8_t g_4 = 0x52L;
/* The non-null entries of g_72, and g_208, point into this array. A store through them therefore
   alters elements that main later hashes. The middle dimension is 1, so its only valid index is 0. */
static int32_t g_17[6][1][7] = {{{5L,5L,0x35A7AB5BL,0x35A7AB5BL,5L,5L,0x35A7AB5BL}},{{0x221EBC5FL,0xA5277201L,0x221EBC5FL,0xA5277201L,0x221EBC5FL,0xA5277201L,0x221EBC5FL}},{{5L,0x35A7AB5BL,0x35A7AB5BL,5L,5L,0x35A7AB5BL,0x35A7AB5BL}},{{0L,0xA5277201L,0L,0xA5277201L,0L,0xA5277201L,0L}},{{5L,5L,0x35A7AB5BL,0x35A7AB5BL,5L,5L,0x35A7AB5BL}},{{0x221EBC5FL,0xA5277201L,0x221EBC5FL,0xA5277201L,0x221EBC5FL,0xA5277201L,0x221EBC5FL}}};
static int32_t g_63 = 0L;
/* Null entries are mixed with pointers to g_63, so an entry has to be known non-null before it is
   dereferenced. Index [0][0] is null, for example, while [0][1] is &g_63. */
static int32_t *g_69[4][9] = {{(void*)0,&g_63,&g_63,&g_63,&g_63,&g_63,&g_63,(void*)0,(void*)0},{&g_63,(void*)0,&g_63,(void*)0,&g_63,(void*)0,&g_63,(void*)0,&g_63},{(void*)0,&g_63,&g_63,&g_63,&g_63,(void*)0,&g_63,&g_63,(void*)0},{&g_63,(void*)0,&g_63,(void*)0,&g_63,(void*)0,&g_63,(void*)0,&g_63}};
static int32_t g_70 = 1L;
/* Element [8][1][3] matters most: it starts as &g_17[0][0][4] and is the slot whose address g_71,
   g_114, g_117, g_258 and g_462 hold. Redirecting it through one of them is seen through the
   others. */
static int32_t *g_72[10][2][5] = {{{(void*)0,&g_17[3][0][6],&g_17[4][0][2],(void*)0,(void*)0},{(void*)0,&g_17[3][0][0],&g_17[3][0][0],(void*)0,&g_17[4][0][3]}},{{&g_17[4][0][5],&g_17[3][0][6],&g_17[5][0][1],&g_17[2][0][6],&g_17[2][0][2]},{&g_17[3][0][6],&g_17[3][0][6],(void*)0,&g_17[3][0][6],&g_17[3][0][0]}},{{&g_17[3][0][6],&g_17[4][0][5],&g_17[2][0][6],&g_17[2][0][6],&g_17[4][0][5]},{&g_17[5][0][0],(void*)0,&g_17[5][0][3],(void*)0,&g_17[3][0][6]}},{{&g_17[5][0][5],(void*)0,&g_17[3][0][6],(void*)0,&g_17[5][0][1]},{(void*)0,&g_17[0][0][4],&g_17[3][0][1],&g_17[3][0][6],&g_17[3][0][6]}},{{&g_17[5][0][5],&g_17[3][0][6],&g_17[5][0][5],&g_17[3][0][6],&g_17[2][0][1]},{&g_17[5][0][0],&g_17[5][0][3],&g_17[3][0][6],(void*)0,&g_17[4][0][2]}},{{&g_17[3][0][6],(void*)0,&g_17[2][0][2],&g_17[3][0][6],&g_17[2][0][0]},{&g_17[3][0][6],&g_17[4][0][2],&g_17[3][0][6],&g_17[4][0][2],&g_17[3][0][6]}},{{&g_17[4][0][5],&g_17[5][0][5],&g_17[5][0][5],(void*)0,&g_17[3][0][6]},{(void*)0,&g_17[3][0][6],&g_17[3][0][1],&g_17[3][0][6],(void*)0}},{{(void*)0,&g_17[5][0][5],&g_17[3][0][6],&g_17[5][0][5],&g_17[3][0][6]},{&g_17[3][0][6],&g_17[3][0][6],&g_17[5][0][3],&g_17[3][0][1],&g_17[3][0][6]}},{{&g_17[3][0][6],&g_17[5][0][1],&g_17[2][0][6],&g_17[2][0][2],&g_17[2][0][0]},{&g_17[3][0][6],&g_17[2][0][5],(void*)0,&g_17[0][0][4],&g_17[4][0][2]}},{{&g_17[3][0][0],&g_17[5][0][1],&g_17[5][0][1],&g_17[3][0][0],&g_17[2][0][1]},{&g_17[3][0][6],&g_17[3][0][6],&g_17[3][0][0],&g_17[3][0][6],&g_17[3][0][6]}}};
/* The qualifier applies to g_71 itself, not to the slot it addresses. Each use must reload g_71,
   while the g_72 element behind it is an ordinary object. */
static int32_t ** volatile g_71 = &g_72[8][1][3];/* VOLATILE GLOBAL g_71 */
static uint16_t g_95 = 1UL;
static uint16_t g_98 = 0xA67FL;
/* 0x8F1A is 36634, above the int16_t maximum of 32767. On the usual two's complement targets the
   conversion wraps to 36634 - 65536 = -28902, and that negative value is what readers see. */
static int16_t g_100 = 0x8F1AL;
static int32_t ** volatile g_114 = &g_72[8][1][3];/* VOLATILE GLOBAL g_114 */
static int32_t ** volatile g_117 = &g_72[8][1][3];/* VOLATILE GLOBAL g_117 */
static int32_t g_128 = 0x419D3951L;
/* *g_127 and g_128 are the same object, so func_32 changes g_128 when it stores through this
   pointer, and func_10 reads g_128 back the same way. */
static int32_t * volatile g_127 = &g_128;/* VOLATILE GLOBAL g_127 */
static int64_t g_132 = 0x58CDCFD110C5E2D5LL;
static int64_t g_134 = 0xC76149A46C974F60LL;
static uint8_t g_149 = 0UL;
static int32_t g_152 = (-1L);
/* Starts at g_152, but the pointer can be changed: g_402 and g_526 hold its address, and func_20
   assigns it. What *g_151 refers to thus depends on which code ran before. */
static int32_t *g_151 = &g_152;
static volatile struct S0 g_157[1][1] = {{{1UL,-1L,1UL}}};
static uint32_t g_178 = 0UL;
static uint32_t g_180 = 0xB4AE9B51L;
/* This is 2^64 - 9, so adding 9 or more wraps round past zero, which is well defined for unsigned
   types. */
static uint64_t g_202 = 18446744073709551607UL;
static int32_t * volatile g_206 = (void*)0;/* VOLATILE GLOBAL g_206 */
static int32_t * volatile g_208 = &g_17[5][0][3];/* VOLATILE GLOBAL g_208 */
static int64_t g_227[6][7][6] = {{{0xB158159E85B977ACLL,0L,2L,0x0C10409340F2FB42LL,2L,(-1L)},{0xF36FFF55306404F5LL,0xF36FFF55306404F5LL,0x2883F161DF2DE5E5LL,0L,0L,0x0C10409340F2FB42LL},{0x2883F161DF2DE5E5LL,0xCDA19F3F7CD451E0LL,0x937B62A77DD4E24FLL,0L,7L,0x2883F161DF2DE5E5LL},{0x1D9BD75CEE96C84CLL,0x2883F161DF2DE5E5LL,0x937B62A77DD4E24FLL,0xB158159E85B977ACLL,0xF36FFF55306404F5LL,0x0C10409340F2FB42LL},{1L,0xB158159E85B977ACLL,0x2883F161DF2DE5E5LL,(-1L),(-1L),(-1L)},{(-1L),(-1L),(-1L),0x2883F161DF2DE5E5LL,0xB158159E85B977ACLL,1L},{0x0C10409340F2FB42LL,0xF36FFF55306404F5LL,0xB158159E85B977ACLL,0x937B62A77DD4E24FLL,0x2883F161DF2DE5E5LL,0x1D9BD75CEE96C84CLL}},{{0x2883F161DF2DE5E5LL,7L,0L,0x937B62A77DD4E24FLL,0xCDA19F3F7CD451E0LL,0x2883F161DF2DE5E5LL},{0x0C10409340F2FB42LL,0L,0L,0x2883F161DF2DE5E5LL,0xF36FFF55306404F5LL,0xF36FFF55306404F5LL},{(-1L),2L,2L,(-1L),(-5L),0xF61C7C29BA30310DLL},{1L,0x960D399AF9C28862LL,(-1L),0xB158159E85B977ACLL,(-5L),0xC9CEF6D558A1B903LL},{0x1D9BD75CEE96C84CLL,0xF36FFF55306404F5LL,0L,0L,(-5L),8L},{0x2883F161DF2DE5E5LL,0x960D399AF9C28862LL,0x8F57C2B75BE74CFFLL,0L,(-5L),0x2883F161DF2DE5E5LL},{0xF36FFF55306404F5LL,2L,7L,2L,0xF36FFF55306404F5LL,(-1L)}},{{0xF61C7C29BA30310DLL,0L,(-5L),(-1L),0xCDA19F3F7CD451E0LL,(-1L)},{0xC9CEF6D558A1B903LL,7L,(-1L),0L,0x2883F161DF2DE5E5LL,(-1L)},{8L,0xF36FFF55306404F5LL,(-5L),0x8F57C2B75BE74CFFLL,0xB158159E85B977ACLL,(-1L)},{0x2883F161DF2DE5E5LL,(-1L),7L,7L,(-1L),0x2883F161DF2DE5E5LL},{(-1L),0xB158159E85B977ACLL,0x8F57C2B75BE74CFFLL,(-5L),0xF36FFF55306404F5LL,8L},{(-1L),0x2883F161DF2DE5E5LL,0L,(-1L),7L,0xC9CEF6D558A1B903LL},{(-1L),0xCDA19F3F7CD451E0LL,(-1L),(-5L),0L,0xF61C7C29BA30310DLL}},{{(-1L),0xF36FFF55306404F5LL,2L,7L,2L,0xF36FFF55306404F5LL},{0x2883F161DF2DE5E5LL,(-5L),0L,0x8F57C2B75BE74CFFLL,0x960D399AF9C28862LL,0x2883F161DF2DE5E5LL},{8L,(-5L),0L,0L,0xF36FFF55306404F5LL,0x1D9BD75CEE96C84CLL},{0xC9CEF6D558A1B903LL,(-5L),0xB158159E85B977ACLL,(-1L),0x960D399AF9C28862LL,1L},{0xF61C7C29BA30310DLL,(-5L),(-1L),2L,2L,(-1L)},{0xF36FFF55306404F5LL,0xF36FFF55306404F5LL,0x2883F161DF2DE5E5LL,0L,0L,0x0C10409340F2FB42LL},{0x2883F161DF2DE5E5LL,0xCDA19F3F7CD451E0LL,0x937B62A77DD4E24FLL,0L,7L,0x2883F161DF2DE5E5LL}},{{0x1D9BD75CEE96C84CLL,0x2883F161DF2DE5E5LL,0x937B62A77DD4E24FLL,0xB158159E85B977ACLL,0xF36FFF55306404F5LL,0x0C10409340F2FB42LL},{1L,0xB158159E85B977ACLL,0x2883F161DF2DE5E5LL,(-1L),(-1L),(-1L)},{(-1L),(-1L),(-1L),0x2883F161DF2DE5E5LL,0xB158159E85B977ACLL,1L},{0x0C10409340F2FB42LL,0xF36FFF55306404F5LL,0xB158159E85B977ACLL,0x937B62A77DD4E24FLL,0x2883F161DF2DE5E5LL,0x1D9BD75CEE96C84CLL},{0x2883F161DF2DE5E5LL,7L,(-5L),0x960D399AF9C28862LL,8L,0xC9CEF6D558A1B903LL},{2L,1L,0xCDA19F3F7CD451E0LL,0xC9CEF6D558A1B903LL,0x2883F161DF2DE5E5LL,0x2883F161DF2DE5E5LL},{0L,(-1L),(-1L),0L,(-1L),0x8F57C2B75BE74CFFLL}},{{0x937B62A77DD4E24FLL,0x0C10409340F2FB42LL,0L,0xF61C7C29BA30310DLL,(-1L),0L},{(-5L),0x2883F161DF2DE5E5LL,1L,(-5L),(-1L),0L},{0xC9CEF6D558A1B903LL,0x0C10409340F2FB42LL,7L,0xCDA19F3F7CD451E0LL,(-1L),0xC9CEF6D558A1B903LL},{0x2883F161DF2DE5E5LL,(-1L),(-1L),(-1L),0x2883F161DF2DE5E5LL,0xB158159E85B977ACLL},{0x8F57C2B75BE74CFFLL,1L,(-1L),0L,8L,7L},{0L,0x1D9BD75CEE96C84CLL,0L,1L,0xC9CEF6D558A1B903LL,7L},{0L,0x2883F161DF2DE5E5LL,(-1L),7L,0xF61C7C29BA30310DLL,0xB158159E85B977ACLL}}};
static uint16_t g_230 = 0xF49AL;
static uint32_t g_234 = 0x68CCABFCL;
static uint16_t *g_240 = &g_230;
static int16_t *** volatile g_254 = (void*)0;/* VOLATILE GLOBAL g_254 */
static int16_t *g_257 = &g_100;
/* Middle link of a chain: g_255 addresses g_256, which addresses g_257, which addresses g_100.
   Changing g_257 moves the target for anyone who comes in from the top. */
static int16_t **g_256 = &g_257;
static int16_t *** volatile g_255 = &g_256;/* VOLATILE GLOBAL g_255 */
static int32_t ** volatile g_258 = &g_72[8][1][3];/* VOLATILE GLOBAL g_258 */
static int8_t g_279 = (-4L);
/* The four entries are the same address, so the index picks no separate byte; a write through
   g_298[0] is read back through g_298[3] and through g_149. */
static uint8_t *g_298[4] = {&g_149,&g_149,&g_149,&g_149};
static volatile struct S0 g_334[1][9] = {{{0xBC03L,1L,0x76D7F5B2L},{0xBC03L,1L,0x76D7F5B2L},{0xBC03L,1L,0x76D7F5B2L},{0xBC03L,1L,0x76D7F5B2L},{0xBC03L,1L,0x76D7F5B2L},{0xBC03L,1L,0x76D7F5B2L},{0xBC03L,1L,0x76D7F5B2L},{0xBC03L,1L,0x76D7F5B2L},{0xBC03L,1L,0x76D7F5B2L}}};
static struct S0 g_369[1][7] = {{{0xFC06L,1L,0x830615C7L},{0xFC06L,1L,0x830615C7L},{0xFC06L,1L,0x830615C7L},{0xFC06L,1L,0x830615C7L},{0xFC06L,1L,0x830615C7L},{0xFC06L,1L,0x830615C7L},{0xFC06L,1L,0x830615C7L}}};
/* The nine entries lead to just two elements of g_369, index 5 or index 2. An update through
   g_371[0] therefore shows up through g_371[1] as well. */
static struct S0 *g_371[9] = {&g_369[0][5],&g_369[0][5],&g_369[0][2],&g_369[0][5],&g_369[0][5],&g_369[0][2],&g_369[0][5],&g_369[0][5],&g_369[0][2]};
static struct S0 ** volatile g_370 = &g_371[5];/* VOLATILE GLOBAL g_370 */
static int8_t *g_375 = &g_279;
static uint16_t g_376 = 0xCE7EL;
static uint32_t * const g_384 = (void*)0;
static uint32_t * const *g_383[2][2][2] = {{{&g_384,&g_384},{&g_384,&g_384}},{{&g_384,&g_384},{&g_384,&g_384}}};
/* Fixed for good to the f2 member of g_369[0][2], the cell that g_512 also addresses at start.
   **g_385 and **g_511 thus both begin as 0x830615C7, but g_512 can be redirected and this pointer
   cannot. */
static uint32_t * const g_386 = &g_369[0][2].f2;
static uint32_t * const *g_385 = &g_386;
static volatile uint16_t ***g_392 = (void*)0;
static int32_t ** volatile g_402[5] = {&g_151,&g_151,&g_151,&g_151,&g_151};
static int16_t g_410[6][5] = {{0x8C01L,(-2L),(-2L),0x8C01L,(-2L)},{(-1L),(-1L),7L,(-1L),(-1L)},{(-2L),0x8C01L,(-2L),(-2L),0x8C01L},{(-1L),0L,0L,(-1L),0L},{0x8C01L,0x8C01L,(-1L),0x8C01L,0x8C01L},{0L,(-1L),0L,0L,(-1L)}};
static int16_t g_433 = 0x5BA1L;
static uint64_t g_459 = 0x93201184098E15A5LL;
static int32_t ** volatile g_462 = &g_72[8][1][3];/* VOLATILE GLOBAL g_462 */
static volatile uint32_t g_495 = 0UL;/* VOLATILE GLOBAL g_495 */
static int8_t g_498 = 0x27L;
static uint32_t *g_512 = &g_369[0][2].f2;
static uint32_t **g_511 = &g_512;
static int32_t ** volatile g_526 = &g_151;/* VOLATILE GLOBAL g_526 */
static volatile int8_t g_541 = 1L;/* VOLATILE GLOBAL g_541 */
static volatile int16_t g_547[1][6][5] = {{{(-1L),(-1L),(-1L),(-1L),(-1L)},{(-1L),(-1L),(-1L),(-1L),(-1L)},{(-1L),(-1L),(-1L),(-1L),(-1L)},{(-1L),(-1L),(-1L),(-1L),(-1L)},{(-1L),(-1L),(-1L),(-1L),(-1L)},{(-1L),(-1L),(-1L),(-1L),(-1L)}}};
static volatile uint8_t g_549 = 0x5FL;/* VOLATILE GLOBAL g_549 */
static int32_t ** volatile g_567 = &g_72[6][1][2];/* VOLATILE GLOBAL g_567 */
/* func_1 returns whatever this pointer addresses. It begins at g_134, and g_607 holds its address,
   so redirecting it through g_607 would change the result of func_1. */
static int64_t *g_608 = &g_134;
static int64_t **g_607 = &g_608;
static int8_t **g_664 = &g_375;
static volatile struct S0 g_708 = {65535UL,5L,0x10E19B23L};/* VOLATILE GLOBAL g_708 */
static volatile struct S0 g_716 = {1UL,0xA83252DEL,0UL};/* VOLATILE GLOBAL g_716 */
static int32_t g_762 = 0x4BC75C97L;
/* Six blocks of four rows of five structs, 120 in total. The loop limits in main repeat these
   dimensions as literals, so a change of shape has to be made in both places. */
static volatile struct S0 g_765[6][4][5] = {{{{0UL,0xEFDEBEF4L,8UL},{0UL,0L,0xAF561DCFL},{0x8ABEL,0x5D44562BL,18446744073709551615UL},{0UL,0L,0xA6A4ECE8L},{9UL,0x3D5CFE65L,18446744073709551615UL}},{{1UL,1L,8UL},{6UL,0x9E430EFAL,0x1B6DAD98L},{6UL,0x9E430EFAL,0x1B6DAD98L},{1UL,1L,8UL},{0UL,0x73F3F520L,18446744073709551613UL}},{{0UL,0xEFDEBEF4L,8UL},{0UL,0L,0xAF561DCFL},{0x8ABEL,0x5D44562BL,18446744073709551615UL},{0UL,0L,0xA6A4ECE8L},{9UL,0x3D5CFE65L,18446744073709551615UL}},{{1UL,1L,8UL},{6UL,0x9E430EFAL,0x1B6DAD98L},{6UL,0x9E430EFAL,0x1B6DAD98L},{1UL,1L,8UL},{0UL,0x73F3F520L,18446744073709551613UL}}},{{{0UL,0xEFDEBEF4L,8UL},{0UL,0L,0xAF561DCFL},{0x8ABEL,0x5D44562BL,18446744073709551615UL},{0UL,0L,0xA6A4ECE8L},{9UL,0x3D5CFE65L,18446744073709551615UL}},{{1UL,1L,8UL},{6UL,0x9E430EFAL,0x1B6DAD98L},{6UL,0x9E430EFAL,0x1B6DAD98L},{1UL,1L,8UL},{0UL,0x73F3F520L,18446744073709551613UL}},{{0UL,0xEFDEBEF4L,8UL},{0UL,0L,0xA6A4ECE8L},{0UL,0xEFDEBEF4L,8UL},{8UL,1L,4UL},{0x79E5L,-1L,0xD808050FL}},{{0xF676L,0x93DFF677L,0x7743CFE8L},{1UL,1L,8UL},{1UL,1L,8UL},{0xF676L,0x93DFF677L,0x7743CFE8L},{0x9E75L,0x73D40313L,0x876F4916L}}},{{{65535UL,0x83F6C407L,0x316F55BCL},{0UL,0L,0xA6A4ECE8L},{0UL,0xEFDEBEF4L,8UL},{8UL,1L,4UL},{0x79E5L,-1L,0xD808050FL}},{{0xF676L,0x93DFF677L,0x7743CFE8L},{1UL,1L,8UL},{1UL,1L,8UL},{0xF676L,0x93DFF677L,0x7743CFE8L},{0x9E75L,0x73D40313L,0x876F4916L}},{{65535UL,0x83F6C407L,0x316F55BCL},{0UL,0L,0xA6A4ECE8L},{0UL,0xEFDEBEF4L,8UL},{8UL,1L,4UL},{0x79E5L,-1L,0xD808050FL}},{{0xF676L,0x93DFF677L,0x7743CFE8L},{1UL,1L,8UL},{1UL,1L,8UL},{0xF676L,0x93DFF677L,0x7743CFE8L},{0x9E75L,0x73D40313L,0x876F4916L}}},{{{65535UL,0x83F6C407L,0x316F55BCL},{0UL,0L,0xA6A4ECE8L},{0UL,0xEFDEBEF4L,8UL},{8UL,1L,4UL},{0x79E5L,-1L,0xD808050FL}},{{0xF676L,0x93DFF677L,0x7743CFE8L},{1UL,1L,8UL},{1UL,1L,8UL},{0xF676L,0x93DFF677L,0x7743CFE8L},{0x9E75L,0x73D40313L,0x876F4916L}},{{65535UL,0x83F6C407L,0x316F55BCL},{0UL,0L,0xA6A4ECE8L},{0UL,0xEFDEBEF4L,8UL},{8UL,1L,4UL},{0x79E5L,-1L,0xD808050FL}},{{0xF676L,0x93DFF677L,0x7743CFE8L},{1UL,1L,8UL},{1UL,1L,8UL},{0xF676L,0x93DFF677L,0x7743CFE8L},{0x9E75L,0x73D40313L,0x876F4916L}}},{{{65535UL,0x83F6C407L,0x316F55BCL},{0UL,0L,0xA6A4ECE8L},{0UL,0xEFDEBEF4L,8UL},{8UL,1L,4UL},{0x79E5L,-1L,0xD808050FL}},{{0xF676L,0x93DFF677L,0x7743CFE8L},{1UL,1L,8UL},{1UL,1L,8UL},{0xF676L,0x93DFF677L,0x7743CFE8L},{0x9E75L,0x73D40313L,0x876F4916L}},{{65535UL,0x83F6C407L,0x316F55BCL},{0UL,0L,0xA6A4ECE8L},{0UL,0xEFDEBEF4L,8UL},{8UL,1L,4UL},{0x79E5L,-1L,0xD808050FL}},{{0xF676L,0x93DFF677L,0x7743CFE8L},{1UL,1L,8UL},{1UL,1L,8UL},{0xF676L,0x93DFF677L,0x7743CFE8L},{0x9E75L,0x73D40313L,0x876F4916L}}},{{{65535UL,0x83F6C407L,0x316F55BCL},{0UL,0L,0xA6A4ECE8L},{0UL,0xEFDEBEF4L,8UL},{8UL,1L,4UL},{0x79E5L,-1L,0xD808050FL}},{{0xF676L,0x93DFF677L,0x7743CFE8L},{1UL,1L,8UL},{1UL,1L,8UL},{0xF676L,0x93DFF677L,0x7743CFE8L},{0x9E75L,0x73D40313L,0x876F4916L}},{{65535UL,0x83F6C407L,0x316F55BCL},{0UL,0L,0xA6A4ECE8L},{0UL,0xEFDEBEF4L,8UL},{8UL,1L,4UL},{0x79E5L,-1L,0xD808050FL}},{{0xF676L,0x93DFF677L,0x7743CFE8L},{1UL,1L,8UL},{1UL,1L,8UL},{0xF676L,0x93DFF677L,0x7743CFE8L},{0x9E75L,0x73D40313L,0x876F4916L}}}};


/* --- FORWARD DECLARATIONS --- */
static int64_t  func_1(void);
/* Returns g_128, read through g_127; the three arguments have no influence on the result. With the
   starting value of g_128 the result is 0x419D3951. */
static int32_t  func_10(uint8_t  p_11, int32_t * p_12, int32_t  p_13);
/* Stores 0 in g_128, redirects g_151 and returns g_132. The const on the return type means nothing
   to a caller, because the value is handed over as a plain int64_t. */
static const int64_t  func_20(int32_t  p_21, int32_t * p_22, const int32_t  p_23);
/* Points g_72[8][1][3] at g_17[3][0][6], then writes that element twice. First it and g_128 get
   p_33 & 0xF633; last it alone becomes p_33 | 1. With p_33 = 4, the first value is 0 and the final
   one is 5. In between, g_132 and g_134 both receive p_34, zero-extended from 32 bits, and g_149
   receives the outcome of a comparison, so 0 or 1. */
static int16_t  func_32(uint32_t  p_33, uint32_t  p_34);
/* Stores p_36 in g_72[8][1][3] through g_114, so a later reader of that slot gets the caller's
   pointer. The result is g_100 sign-extended to 64 bits, -28902 at the starting value; the other
   arguments do not affect it. */
static int64_t  func_35(int32_t * p_36, uint32_t  p_37, uint32_t  p_38, int32_t * p_39);
/* Resets g_98 to 0 and returns &g_17[2][0][4] from the first loop pass. The target has static
   storage, so the pointer remains valid after the call. */
static int32_t * func_40(int16_t  p_41, int32_t * p_42, int32_t  p_43, int32_t  p_44, int32_t * p_45);
/* The result is &g_17[5][0][4] for any arguments, and no global is changed. A caller that writes
   through the pointer modifies an element main hashes. */
static int32_t * func_47(int32_t * p_48, int8_t  p_49, uint16_t  p_50, uint32_t  p_51, int64_t  p_52);
/* Returns &g_17[3][0][6] and stores the same address in g_72[8][1][3]. On the way it sets g_100 to
   1, XORs a computed value into g_98 and clears g_69[2][8]. p_54 is dereferenced on every call, so
   it must be non-null. */
static int32_t * func_53(int32_t * p_54, int32_t  p_55, int16_t  p_56, uint64_t  p_57, uint8_t  p_58);


/* --- FUNCTIONS --- */
/* ------------------------------------------ */
/* 
 * reads : g_2 g_608 g_134
 * writes: g_4
 */
static int64_t  func_1(void)
{ /* block id: 0 */
    int32_t *l_3[4];
    int32_t *l_16 = &g_17[3][0][6];
    /* Pointer to const because f0 is a const member; a plain uint16_t pointer would discard the
       qualifier. */
    const uint16_t *l_426 = &g_369[0][2].f0;
    const struct S0 *l_499 = &g_369[0][2];
    int16_t l_536[4][6][1] = {{{0x8853L},{(-1L)},{0x21CBL},{(-1L)},{0x8853L},{(-1L)}},{{(-1L)},{0x5814L},{0x5814L},{(-1L)},{(-1L)},{0x8853L}},{{(-1L)},{0x21CBL},{(-1L)},{0x8853L},{(-1L)},{(-1L)}},{{0x5814L},{0x5814L},{(-1L)},{(-1L)},{0x8853L},{(-1L)}}};
    int32_t l_540 = (-1L);
    uint32_t l_542 = 0x4807B26FL;
    const uint32_t l_613[5][3][9] = {{{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL},{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL},{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL}},{{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL},{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL},{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL}},{{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL},{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL},{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL}},{{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL},{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL},{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL}},{{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL},{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL},{0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL,0x716619DAL}}};
    int64_t **l_628 = &g_608;
    uint16_t **l_631[1][7][3] = {{{&g_240,&g_240,&g_240},{&g_240,(void*)0,&g_240},{&g_240,&g_240,&g_240},{&g_240,(void*)0,&g_240},{&g_240,&g_240,&g_240},{&g_240,(void*)0,&g_240},{&g_240,&g_240,&g_240}}};
    /* Each entry takes three dereferences to reach a number: l_631[0][6][1] first, then g_240,
       then g_230. Position [0][6][1] of l_631 holds &g_240, not null, so the chain is complete. */
    uint16_t ***l_630[3][6] = {{&l_631[0][6][1],&l_631[0][6][1],&l_631[0][6][1],&l_631[0][6][1],&l_631[0][6][1],&l_631[0][6][1]},{&l_631[0][6][1],&l_631[0][6][1],&l_631[0][6][1],&l_631[0][6][1],&l_631[0][6][1],&l_631[0][6][1]},{&l_631[0][6][1],&l_631[0][6][1],&l_631[0][6][1],&l_631[0][6][1],&l_631[0][6][1],&l_631[0][6][1]}};
    int32_t l_635 = 0L;
    int16_t l_645 = 0x1629L;
    uint16_t l_689 = 8UL;
    uint32_t l_696 = 0UL;
    uint32_t l_703 = 0xEFAB9134L;
    int32_t l_758 = 0xEFEF1760L;
    const int8_t *l_771 = &g_279;
    const int8_t **l_770[8][1][10] = {{{(void*)0,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,(void*)0,(void*)0}},{{&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771}},{{&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771}},{{&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771}},{{&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771}},{{&l_771,&l_771,&l_771,(void*)0,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771}},{{(void*)0,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,(void*)0,&l_771}},{{(void*)0,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771,&l_771}}};
    int8_t **l_772 = &g_375;
    struct S0 **l_773 = &g_371[1];
    uint8_t l_776 = 1UL;
    uint64_t *l_779 = &g_202;
    /* 0xDF is 223, beyond the int8_t range, and wraps to 223 - 256 = -33 on the usual targets. */
    int8_t l_780 = 0xDFL;
    int i, j, k;
    /* l_3 has automatic storage and no initialiser, so its elements are indeterminate until this
       loop has set all four. */
    for (i = 0; i < 4; i++)
        l_3[i] = (void*)0;
    /* Row 5, column 0 of g_2 holds 255, so g_4 goes from 82 to 255. This is the one global store
       in func_1, which makes g_4 the value in which the final checksum reflects this call. */
    g_4 = g_2[5][0];
    /* With g_608 still at &g_134 this yields the 64-bit value of g_134. main discards the result,
       but hashes g_134 itself later on. */
    return (*g_608);
}


/* ------------------------------------------ */
/* 
 * reads : g_127 g_128
 * writes:
 */
static int32_t  func_10(uint8_t  p_11, int32_t * p_12, int32_t  p_13)
{ /* block id: 2 */
    uint16_t l_46 = 0x5F5AL;
    int32_t *l_59[2];
    int32_t *l_60 = (void*)0;
    int32_t *l_61 = (void*)0;
    int32_t *l_62[10] = {&g_63,&g_63,&g_63,&g_63,&g_63,&g_63,&g_63,&g_63,&g_63,&g_63};
    /* Pointers to pointers: after the loop below, each entry addresses l_62[1], which in turn
       holds &g_63. Assigning through an entry would redirect l_62[1]; a second dereference is
       needed to touch g_63. */
    int32_t **l_68[4];
    uint32_t *l_232 = (void*)0;
    uint32_t *l_233 = &g_234;
    uint16_t *l_238 = &g_230;
    /* Nine separate elements that all lead to the single variable l_238, and from there to g_230.
       Redirecting l_238 would move the target of all nine at once. */
    uint16_t **l_237[9][1] = {{&l_238},{&l_238},{&l_238},{&l_238},{&l_238},{&l_238},{&l_238},{&l_238},{&l_238}};
    uint16_t *l_239[1][5] = {{&l_46,&l_46,&l_46,&l_46,&l_46}};
    int64_t *l_241[3];
    int32_t l_247[6][7][2];
    const uint64_t l_259 = 18446744073709551615UL;
    uint16_t l_275 = 0xA59FL;
    uint8_t l_285 = 0x65L;
    int32_t l_319 = 0L;
    int16_t ***l_322 = &g_256;
    uint32_t * const l_381 = &g_369[0][2].f2;
    /* The first const protects the pointer l_381 against change through these entries, while the
       uint32_t at the end, f2 of g_369[0][2], stays writable. */
    uint32_t * const *l_380[6] = {&l_381,&l_381,&l_381,&l_381,&l_381,&l_381};
    int i, j, k;
    /* This loop and the ones after it fill the local arrays declared without an initialiser. Their
       limits 2, 4 and 3 match the lengths of l_59, l_68 and l_241. */
    for (i = 0; i < 2; i++)
        l_59[i] = &g_17[2][0][1];
    for (i = 0; i < 4; i++)
        l_68[i] = &l_62[1];
    for (i = 0; i < 3; i++)
        l_241[i] = &g_227[3][1][0];
    for (i = 0; i < 6; i++)
    {
        /* Together with the loops around and inside it, this covers the 6 x 7 x 2 = 84 elements of
           l_247, each of which becomes -1. */
        for (j = 0; j < 7; j++)
        {
            for (k = 0; k < 2; k++)
                l_247[i][j][k] = (-1L);
        }
    }
    /* Two loads take place: the volatile pointer g_127 first, then the int32_t it addresses. */
    return (*g_127);
}


/* ------------------------------------------ */
/* 
 * reads : g_128 g_63 g_157 g_151 g_152 g_95 g_98 g_149 g_2 g_208 g_132
 * writes: g_128 g_63 g_152 g_95 g_98 g_178 g_149 g_202 g_17 g_180 g_134 g_151
 */
static const int64_t  func_20(int32_t  p_21, int32_t * p_22, const int32_t  p_23)
{ /* block id: 40 */
    /* Tested as a stop flag in the innermost loop below; at its starting value of 0 it lets that
       loop go on. */
    uint32_t l_164 = 0UL;
    uint16_t *l_198 = (void*)0;
    int32_t l_200 = 2L;
    int64_t *l_224[10][7][3] = {{{&g_132,&g_132,&g_134},{&g_134,(void*)0,&g_134},{&g_134,&g_132,&g_132},{&g_134,(void*)0,&g_132},{(void*)0,(void*)0,&g_134},{&g_132,&g_134,&g_134},{&g_134,&g_134,(void*)0}},{{(void*)0,(void*)0,&g_134},{(void*)0,&g_134,&g_134},{(void*)0,&g_134,&g_132},{&g_134,&g_134,&g_132},{&g_134,(void*)0,&g_134},{&g_134,(void*)0,&g_134},{(void*)0,(void*)0,(void*)0}},{{&g_134,&g_134,&g_134},{&g_134,&g_132,&g_134},{(void*)0,(void*)0,&g_132},{(void*)0,&g_134,&g_132},{&g_132,&g_134,&g_134},{(void*)0,&g_134,&g_134},{&g_132,&g_132,(void*)0}},{{&g_132,&g_132,&g_134},{&g_134,(void*)0,&g_134},{&g_134,&g_132,&g_132},{&g_134,(void*)0,&g_132},{(void*)0,(void*)0,&g_134},{&g_132,&g_134,&g_134},{&g_134,&g_134,(void*)0}},{{(void*)0,(void*)0,&g_134},{(void*)0,&g_134,&g_134},{(void*)0,&g_134,&g_132},{&g_134,&g_134,&g_132},{&g_134,(void*)0,&g_134},{&g_134,(void*)0,&g_134},{(void*)0,(void*)0,(void*)0}},{{&g_134,&g_134,&g_134},{&g_134,&g_132,&g_134},{(void*)0,(void*)0,&g_132},{(void*)0,&g_134,&g_132},{&g_132,&g_134,&g_134},{(void*)0,&g_134,&g_134},{&g_132,&g_132,(void*)0}},{{&g_132,&g_132,&g_134},{&g_134,(void*)0,&g_134},{&g_134,&g_132,&g_132},{&g_134,(void*)0,&g_132},{(void*)0,(void*)0,&g_134},{&g_132,&g_134,&g_134},{&g_134,&g_134,(void*)0}},{{(void*)0,(void*)0,&g_134},{(void*)0,&g_134,&g_134},{(void*)0,&g_134,&g_132},{&g_134,&g_134,&g_132},{&g_134,(void*)0,&g_134},{&g_134,(void*)0,&g_134},{(void*)0,(void*)0,(void*)0}},{{&g_134,&g_134,&g_134},{&g_134,&g_132,&g_134},{(void*)0,(void*)0,&g_134},{&g_134,&g_134,&g_134},{(void*)0,&g_132,&g_134},{&g_132,&g_132,(void*)0},{&g_134,(void*)0,&g_134}},{{(void*)0,&g_134,(void*)0},{&g_132,&g_132,&g_134},{&g_132,(void*)0,&g_134},{&g_134,&g_134,&g_134},{(void*)0,&g_132,&g_134},{&g_134,&g_134,(void*)0},{&g_132,&g_132,&g_134}}};
    int32_t l_225 = (-8L);
    uint32_t *l_226 = &l_164;
    uint32_t l_228 = 4UL;
    int32_t **l_229 = &g_151;
    int i, j, k;
    /* The condition is checked before the first pass. 0 <= -10 is false, so the statement leaves
       g_128 at 0 and control moves on to the assignment after the loop. Changing the start value
       or the comparison would bring the whole body into play, including its writes through p_22,
       which would then have to be non-null. */
    for (g_128 = 0; (g_128 <= (-10)); g_128--)
    { /* block id: 43 */
        /* Declared inside the loop body, so a pass begins with the value 1 again and nothing
           carries over from the previous pass. */
        uint64_t l_181 = 1UL;
        /* 2 > 26 fails on the first test, so reaching this loop amounts to setting g_63 to 2. */
        for (g_63 = 2; (g_63 > 26); g_63 = safe_add_func_uint8_t_u_u(g_63, 8))
        { /* block id: 46 */
            /* As int16_t this is 49585 - 65536 = -15951. Comparing it with 1UL converts it to a
               huge unsigned number, so the comparison gives 0 and ~0 gives -1. The comma operator
               discards the struct operand on its left. */
            int16_t l_159 = 0xC1B1L;
            (*g_151) = (g_157[0][0] , (~((l_159 , l_159) < 1UL)));
        }
        /* Both branches are followed by *p_22 ^= -5, which flips every bit except bit 2. A value
           of 0 becomes -5, and a second XOR brings it back to 0, so such a value would take the
           two branches in turn. */
        if ((*p_22))
        { /* block id: 49 */
            uint16_t l_169 = 0x5124L;
            uint16_t *l_197 = &g_98;
            /* The start value fails the test, since 24 >= 59 is false. g_95 is thus left at 24
               without a pass through the body. */
            for (g_95 = 24; (g_95 >= 59); g_95 = safe_add_func_uint8_t_u_u(g_95, 8))
            { /* block id: 52 */
                uint32_t l_199 = 0x910136EAL;
                int32_t l_203 = 1L;
                /* Only element [3][0][5], which is 255, is used, as an XOR mask on *p_22. */
                uint8_t l_204[4][1][10] = {{{1UL,1UL,6UL,0xD1L,1UL,255UL,1UL,0xD1L,6UL,1UL}},{{1UL,0x5BL,0xC4L,0xD1L,0x5BL,8UL,1UL,0xC4L,0xC4L,1UL}},{{8UL,1UL,0xC4L,0xC4L,1UL,8UL,0x5BL,0xD1L,0xC4L,0x5BL}},{{1UL,1UL,6UL,0xD1L,1UL,255UL,1UL,0xD1L,6UL,1UL}}};
                int i, j, k;
                /* Counts down from 0 and stops on reaching -8, so a full run is eight passes, with
                   g_63 going from 0 to -7 in the body. */
                for (g_63 = 0; (g_63 > (-8)); g_63--)
                { /* block id: 55 */
                    /* The pointers declared here are aliases for globals: writing *l_174, *l_177,
                       *l_191 or *l_201 changes g_98, g_178, g_149 or g_202. */
                    uint16_t *l_174 = &g_98;
                    uint32_t *l_177 = &g_178;
                    uint32_t *l_179[8] = {&g_180,&g_180,&g_180,&g_180,&g_180,&g_180,&g_180,&g_180};
                    int32_t *l_184[7] = {&g_70,&g_70,&g_70,&g_70,&g_70,&g_70,&g_70};
                    uint8_t *l_191 = &g_149;
                    uint64_t *l_201 = &g_202;
                    int32_t *l_205 = (void*)0;
                    int32_t *l_207 = (void*)0;
                    int i;
                    /* Has to come before the large expression, because a nonzero l_164 must leave
                       the loop without the updates to g_98, g_178 and g_202. */
                    if (l_164)
                        break;
                    /* Decrements g_98, stores 0x51F0 minus it, modulo 65536, in g_178, and masks
                       l_181 with that. With g_98 at 0xA67F, g_178 becomes 0x51F0 - 0xA67E = 0xAB72
                       and l_181 becomes 1 & 0xAB72 = 0. The shift works on 1 and gives 0, so &&
                       skips its right side, and with it the assignment to l_199 and the decrement
                       of g_149. g_202 therefore receives the old l_169. The outermost >= gives 0
                       or 1, so l_203 stays 0 or 1 too. */
                    l_203 &= ((safe_sub_func_uint32_t_u_u((safe_div_func_uint64_t_u_u(g_152, ((*l_201) = ((l_169++) ^ ((l_181 &= ((*l_177) = (safe_sub_func_uint16_t_u_u(0x51F0L, (--(*l_174)))))) , ((safe_rshift_func_int8_t_s_u((18446744073709551615UL > (l_184[4] == &p_21)), 1)) && (safe_mod_func_int16_t_s_s(1L, (safe_lshift_func_uint16_t_u_u(((safe_mul_func_uint16_t_u_u(((l_199 = (g_157[0][0].f0 == ((((((((*l_191)--) && (safe_mod_func_uint64_t_u_u((~(&g_70 == (void*)0)), (-1L)))) && g_2[5][0]) ^ g_152) , l_197) != l_198) & 0x50A762820C098CBDLL))) && l_200), 0xAFE7L)) ^ 0x00L), 2)))))))))), (*p_22))) >= 8L);
                    (*g_208) = ((*p_22) ^= l_204[3][0][5]);
                    /* Depends on the l_181 just masked above. The XOR with 255 on the line before
                       flips the low eight bits of *p_22 and copies the result to g_17[5][0][3]
                       through g_208; a second pass would flip those bits back. */
                    if (l_181)
                        continue;
                }
            }
        }
        else
        { /* block id: 70 */
            /* Globals serve as loop counters, so clearing g_17 has side effects: afterwards g_180
               is 6, g_95 is 1 and g_134 is 7. Replacing them with locals would change the state
               left behind. */
            for (g_180 = 0; g_180 < 6; g_180 += 1)
            {
                for (g_95 = 0; g_95 < 1; g_95 += 1)
                {
                    for (g_134 = 0; g_134 < 7; g_134 += 1)
                    {
                        /* The limits 6, 1 and 7 equal the dimensions of g_17, so 42 elements are
                           cleared and the counters stay within bounds here. */
                        g_17[g_180][g_95][g_134] = 0L;
                    }
                }
            }
        }
        (*p_22) ^= (-5L);
    }
    (*l_229) = &l_225;
    /* g_132 is read after the assignment to g_151, and that assignment does not touch it. */
    return g_132;
}


/* ------------------------------------------ */
/* 
 * reads : g_117 g_127 g_17 g_128 g_100 g_2
 * writes: g_72 g_17 g_128 g_132 g_134 g_149
 */
static int16_t  func_32(uint32_t  p_33, uint32_t  p_34)
{ /* block id: 30 */
    /* Since this pointer also goes into g_72[8][1][3], the element can be reached from outside
       through g_71, g_114 or g_117 once the function has returned. */
    int32_t *l_116 = &g_17[3][0][6];
    int16_t *l_124 = &g_100;
    int16_t *l_126[1];
    /* Gives the first large expression a way to assign l_126[0] while comparing. Assigning l_124
       and comparing it with the same value yields 1; 1 < 0UL is 0, shifting keeps 0, and 0 == 0UL
       supplies the 1 that is added to the low half of the other operand. */
    int16_t **l_125 = &l_126[0];
    /* g_132 is written through this pointer and its value is passed straight on to g_134 through
       l_133, so both end up equal to p_34. */
    int64_t *l_131 = &g_132;
    int64_t *l_133 = &g_134;
    /* Element [1] is nonzero, so the || in the last expression yields 1 whatever its left side
       gives. The left side is still evaluated first, and its stores to g_132, g_134 and g_149
       depend on that; swapping the operands would lose them. */
    uint16_t l_150[10] = {0xAC1AL,0xE2EBL,3UL,3UL,0xE2EBL,0xAC1AL,0xE2EBL,3UL,3UL,0xE2EBL};
    int i;
    for (i = 0; i < 1; i++)
        l_126[i] = (void*)0;
    (*g_117) = l_116;
    (*g_127) = ((*l_116) = (p_33 & (safe_add_func_uint16_t_u_u(((safe_rshift_func_uint16_t_u_s(p_34, 13)) , ((safe_lshift_func_int16_t_s_s(((l_124 == ((*l_125) = l_124)) < 0UL), 8)) == 0UL)), (0x2ACCF633L ^ (((void*)0 == &g_70) < p_33))))));
    (*l_116) = ((safe_mod_func_uint64_t_u_u((((((*l_133) = ((*l_131) = p_34)) | (1UL & (safe_div_func_uint8_t_u_u(0x5FL, (safe_unary_minus_func_int32_t_s((p_33 ^ (0xE6655169L | (safe_mul_func_uint16_t_u_u(((g_149 = ((safe_add_func_uint16_t_u_u((((safe_div_func_int16_t_s_s(((-3L) > (((safe_lshift_func_uint8_t_u_s((safe_unary_minus_func_int64_t_s((((((*l_116) == (p_34 | (safe_add_func_int8_t_s_s((p_33 < (*l_116)), p_33)))) >= p_33) ^ (*l_116)) < g_128))), (*l_116))) , (*l_116)) || p_33)), (*l_116))) >= p_33) | p_33), g_100)) <= (*l_116))) , p_34), p_34)))))))))) == 0xEDL) || l_150[1]), 0xD7A91C2E77F79E9FLL)) | p_33);
    /* Gives 255, which fits int16_t unchanged. The parameters influence globals, not this return
       value. */
    return g_2[5][0];
}


/* ------------------------------------------ */
/* 
 * reads : g_114 g_100
 * writes: g_72
 */
static int64_t  func_35(int32_t * p_36, uint32_t  p_37, uint32_t  p_38, int32_t * p_39)
{ /* block id: 26 */
    int32_t l_115 = 1L;
    (*g_114) = p_36;
    l_115 = 0x6E4515CBL;
    /* Read after the store through g_114. That store changes a pointer slot, not g_100, so the two
       statements do not affect each other. */
    return g_100;
}


/* ------------------------------------------ */
/* 
 * reads : g_98 g_71 g_72
 * writes: g_98
 */
static int32_t * func_40(int16_t  p_41, int32_t * p_42, int32_t  p_43, int32_t  p_44, int32_t * p_45)
{ /* block id: 17 */
    int32_t *l_107[9] = {&g_17[2][0][4],&g_17[4][0][3],&g_17[2][0][4],&g_17[2][0][4],&g_17[4][0][3],&g_17[2][0][4],&g_17[2][0][4],&g_17[4][0][3],&g_17[2][0][4]};
    int16_t l_109 = 0xD46AL;
    int32_t l_110[8][5] = {{0xF02422DCL,0x2DC6FEDBL,1L,0xF1956382L,1L},{1L,1L,0x6356B4AEL,0xF1956382L,0L},{0x2DC6FEDBL,0xF02422DCL,0xF02422DCL,0x2DC6FEDBL,1L},{0x2DC6FEDBL,0xF1956382L,1L,1L,0xF1956382L},{1L,0xF02422DCL,1L,0x6356B4AEL,0x6356B4AEL},{0xF02422DCL,1L,0xF02422DCL,1L,0x6356B4AEL},{0xF1956382L,0x2DC6FEDBL,0x6356B4AEL,0x2DC6FEDBL,0xF1956382L},{0xF02422DCL,0x2DC6FEDBL,1L,0xF1956382L,1L}};
    uint32_t l_111 = 0x3B5975D7L;
    int i, j;
    /* 0 != 16 holds, so the body is entered. It returns before ++g_98 can run, which is why g_98
       is left at 0 and not at 16. */
    for (g_98 = 0; (g_98 != 16); ++g_98)
    { /* block id: 20 */
        /* Entry 8 is &g_17[2][0][4]. The pointer is copied out of the local array, so the end of
           l_107 does not matter to the caller. */
        return l_107[8];
    }
    p_43 = (+p_44);
    l_111++;
    return (*g_71);
}


/* ------------------------------------------ */
/* 
 * reads :
 * writes:
 */
static int32_t * func_47(int32_t * p_48, int8_t  p_49, uint16_t  p_50, uint32_t  p_51, int64_t  p_52)
{ /* block id: 15 */
    int32_t *l_104 = &g_17[5][0][4];
    /* The local holds only the address; the int32_t behind it is global and outlives the call. */
    return l_104;
}


/* ------------------------------------------ */
/* 
 * reads : g_71 g_72 g_17 g_95 g_2 g_98 g_4
 * writes: g_72 g_69 g_98 g_100
 */
static int32_t * func_53(int32_t * p_54, int32_t  p_55, int16_t  p_56, uint64_t  p_57, uint8_t  p_58)
{ /* block id: 5 */
    int32_t *l_88 = &g_70;
    /* Address of a slot in g_69, not of an int32_t. Storing null through l_89 clears that table
       entry and leaves g_63 alone. */
    int32_t **l_89 = &g_69[2][8];
    int32_t * const l_92[5] = {&g_17[5][0][6],&g_17[5][0][6],&g_17[5][0][6],&g_17[5][0][6],&g_17[5][0][6]};
    int32_t **l_93 = (void*)0;
    int32_t *l_94 = (void*)0;
    /* Used as a shift count. Converted to unsigned it is far beyond a valid shift, a case in which
       the csmith wrapper returns its left operand unshifted. */
    int64_t l_96 = (-3L);
    uint16_t *l_97 = &g_98;
    int16_t *l_99 = &g_100;
    int32_t l_101[3];
    uint32_t l_102 = 0xB2FD71B9L;
    int32_t *l_103 = &g_17[3][0][6];
    int i;
    for (i = 0; i < 3; i++)
        l_101[i] = 0L;
    (*g_71) = &g_17[3][0][6];
    /* The multiplication by 0 makes the outer result 0, so l_101[0] ends as 0; the work lies in
       the side effects. With g_95 at 1 the inner subtraction is 1 - (1 ^ 255) = -253, or 0xFF03 in
       16 bits, so g_98 goes from 0xA67F to 0x597C. The comma expressions then put 1 in g_100. l_94
       reads g_72[8][1][3], which the statement before has just set. */
    l_101[0] = (safe_rshift_func_uint16_t_u_u(((safe_mul_func_int32_t_s_s((safe_mod_func_uint64_t_u_u(0xCEA4F543A9B16E5DLL, (safe_sub_func_int8_t_s_s(p_57, (((*l_99) = ((((*l_97) ^= (safe_lshift_func_int16_t_s_u((safe_sub_func_int64_t_s_s((+(safe_sub_func_int8_t_s_s(((l_88 = &p_55) == ((*l_89) = (void*)0)), 255UL))), (((safe_div_func_int32_t_s_s((l_92[3] != (((p_54 == (l_94 = (*g_71))) != (*p_54)) , (void*)0)), g_95)) || 0UL) ^ g_2[5][0]))), l_96))) , g_98) , 1L)) , 0L))))), 0L)) > g_2[0][6]), g_4));
    /* Converting -1 to uint32_t is well defined and gives 4294967295. */
    l_102 = (-1L);
    return l_103;
}




/* ---------------------------------------- */
int main (int argc, char* argv[])
{
    /* The three indices are shared by all the loops below. Each loop sets its own index to 0
       first, so leftovers from an earlier block do no harm. */
    int i, j, k;
    int print_hash_value = 0;
    /* The argc test must come first: && then keeps strcmp from running when there is no argv[1].
       Anything other than exactly one argument equal to "1" leaves the detailed output off. */
    if (argc == 2 && strcmp(argv[1], "1") == 0) print_hash_value = 1;
    platform_main_begin();
    /* Builds the lookup table used by the CRC routines, so it has to run before the first
       transparent_crc call. */
    crc32_gentab();
    /* Must stay ahead of the hashing below; otherwise the checksum would describe the initial
       values and miss the store to g_4. */
    func_1();
    for (i = 0; i < 6; i++)
    {
        for (j = 0; j < 9; j++)
        {
            /* A CRC depends on the order of its input. Reordering, adding or dropping calls in
               main changes the final number even if the globals are unchanged. */
            transparent_crc(g_2[i][j], "g_2[i][j]", print_hash_value);
            /* The label given to transparent_crc is literal text with the letters i and j in it,
               so the actual indices have to be printed separately to locate a difference. */
            if (print_hash_value) printf("index = [%d][%d]\n", i, j);

        }
    }
    transparent_crc(g_4, "g_4", print_hash_value);
    for (i = 0; i < 6; i++)
    {
        for (j = 0; j < 1; j++)
        {
            for (k = 0; k < 7; k++)
            {
                /* Hashes the values stored in g_17. The pointers in g_72 that lead here are left
                   out; addresses can differ from run to run and would make the checksum unstable. */
                transparent_crc(g_17[i][j][k], "g_17[i][j][k]", print_hash_value);
                if (print_hash_value) printf("index = [%d][%d][%d]\n", i, j, k);

            }
        }
    }
    transparent_crc(g_63, "g_63", print_hash_value);
    transparent_crc(g_70, "g_70", print_hash_value);
    transparent_crc(g_95, "g_95", print_hash_value);
    transparent_crc(g_98, "g_98", print_hash_value);
    transparent_crc(g_100, "g_100", print_hash_value);
    transparent_crc(g_128, "g_128", print_hash_value);
    transparent_crc(g_132, "g_132", print_hash_value);
    transparent_crc(g_134, "g_134", print_hash_value);
    transparent_crc(g_149, "g_149", print_hash_value);
    /* transparent_crc takes a 64-bit unsigned value, so a negative number is sign-extended first.
       The -1 in g_152 goes in as 64 one bits. */
    transparent_crc(g_152, "g_152", print_hash_value);
    for (i = 0; i < 1; i++)
    {
        for (j = 0; j < 1; j++)
        {
            /* Members are hashed one by one instead of as raw struct bytes. Padding, likely
               between the 16-bit f0 and the 32-bit f1, has no dependable content and would
               otherwise leak into the result. */
            transparent_crc(g_157[i][j].f0, "g_157[i][j].f0", print_hash_value);
            transparent_crc(g_157[i][j].f1, "g_157[i][j].f1", print_hash_value);
            transparent_crc(g_157[i][j].f2, "g_157[i][j].f2", print_hash_value);
            if (print_hash_value) printf("index = [%d][%d]\n", i, j);

        }
    }
    transparent_crc(g_178, "g_178", print_hash_value);
    transparent_crc(g_180, "g_180", print_hash_value);
    transparent_crc(g_202, "g_202", print_hash_value);
    for (i = 0; i < 6; i++)
    {
        for (j = 0; j < 7; j++)
        {
            for (k = 0; k < 6; k++)
            {
                /* Contributes 6 x 7 x 6 = 252 values; the limits must keep matching the
                   declaration of g_227. */
                transparent_crc(g_227[i][j][k], "g_227[i][j][k]", print_hash_value);
                if (print_hash_value) printf("index = [%d][%d][%d]\n", i, j, k);

            }
        }
    }
    transparent_crc(g_230, "g_230", print_hash_value);
    transparent_crc(g_234, "g_234", print_hash_value);
    /* Reads the variable directly, though it is also reachable as *g_375 and **g_664, so a change
       made by either route would appear here. */
    transparent_crc(g_279, "g_279", print_hash_value);
    for (i = 0; i < 1; i++)
    {
        for (j = 0; j < 9; j++)
        {
            transparent_crc(g_334[i][j].f0, "g_334[i][j].f0", print_hash_value);
            transparent_crc(g_334[i][j].f1, "g_334[i][j].f1", print_hash_value);
            transparent_crc(g_334[i][j].f2, "g_334[i][j].f2", print_hash_value);
            if (print_hash_value) printf("index = [%d][%d]\n", i, j);

        }
    }
    for (i = 0; i < 1; i++)
    {
        for (j = 0; j < 7; j++)
        {
            transparent_crc(g_369[i][j].f0, "g_369[i][j].f0", print_hash_value);
            transparent_crc(g_369[i][j].f1, "g_369[i][j].f1", print_hash_value);
            /* For j = 2 this is the cell shared by g_386 and g_512, so a store through either
               pointer would be caught at this point. */
            transparent_crc(g_369[i][j].f2, "g_369[i][j].f2", print_hash_value);
            if (print_hash_value) printf("index = [%d][%d]\n", i, j);

        }
    }
    transparent_crc(g_376, "g_376", print_hash_value);
    for (i = 0; i < 6; i++)
    {
        for (j = 0; j < 5; j++)
        {
            transparent_crc(g_410[i][j], "g_410[i][j]", print_hash_value);
            if (print_hash_value) printf("index = [%d][%d]\n", i, j);

        }
    }
    transparent_crc(g_433, "g_433", print_hash_value);
    transparent_crc(g_459, "g_459", print_hash_value);
    transparent_crc(g_495, "g_495", print_hash_value);
    transparent_crc(g_498, "g_498", print_hash_value);
    transparent_crc(g_541, "g_541", print_hash_value);
    for (i = 0; i < 1; i++)
    {
        for (j = 0; j < 6; j++)
        {
            for (k = 0; k < 5; k++)
            {
                /* The elements are volatile, so each of the 30 reads really takes place. */
                transparent_crc(g_547[i][j][k], "g_547[i][j][k]", print_hash_value);
                if (print_hash_value) printf("index = [%d][%d][%d]\n", i, j, k);

            }
        }
    }
    transparent_crc(g_549, "g_549", print_hash_value);
    transparent_crc(g_708.f0, "g_708.f0", print_hash_value);
    transparent_crc(g_708.f1, "g_708.f1", print_hash_value);
    transparent_crc(g_708.f2, "g_708.f2", print_hash_value);
    transparent_crc(g_716.f0, "g_716.f0", print_hash_value);
    transparent_crc(g_716.f1, "g_716.f1", print_hash_value);
    transparent_crc(g_716.f2, "g_716.f2", print_hash_value);
    transparent_crc(g_762, "g_762", print_hash_value);
    for (i = 0; i < 6; i++)
    {
        for (j = 0; j < 4; j++)
        {
            for (k = 0; k < 5; k++)
            {
                /* The three calls per element make 360 inputs for g_765, the largest share of any
                   global in the checksum. */
                transparent_crc(g_765[i][j][k].f0, "g_765[i][j][k].f0", print_hash_value);
                transparent_crc(g_765[i][j][k].f1, "g_765[i][j][k].f1", print_hash_value);
                transparent_crc(g_765[i][j][k].f2, "g_765[i][j][k].f2", print_hash_value);
                if (print_hash_value) printf("index = [%d][%d][%d]\n", i, j, k);

            }
        }
    }
    /* Inverting all 32 bits is the usual closing step of CRC-32. It belongs after the last
       transparent_crc call, since crc32_context is the running state that those calls update. */
    platform_main_end(crc32_context ^ 0xFFFFFFFFUL, print_hash_value);
    /* The exit status is 0 whatever the checksum is, so a comparison between builds has to look at
       the printed output. */
    return 0;
}

/************************ statistics *************************
XXX max struct depth: 1
breakdown:
   depth: 0, occurrence: 208
   depth: 1, occurrence: 5
XXX total union variables: 0

XXX max expression depth: 32
breakdown:
   depth: 1, occurrence: 39
   depth: 2, occurrence: 6
   depth: 4, occurrence: 1
   depth: 14, occurrence: 1
   depth: 25, occurrence: 1
   depth: 31, occurrence: 1
   depth: 32, occurrence: 1

XXX total number of pointers: 156

XXX times a variable address is taken: 508
XXX times a pointer is dereferenced on RHS: 136
breakdown:
   depth: 1, occurrence: 122
   depth: 2, occurrence: 12
   depth: 3, occurrence: 2
XXX times a pointer is dereferenced on LHS: 103
breakdown:
   depth: 1, occurrence: 102
   depth: 2, occurrence: 1
XXX times a pointer is compared with null: 16
XXX times a pointer is compared with address of another variable: 2
XXX times a pointer is compared with another pointer: 2
XXX times a pointer is qualified to be dereferenced: 3875

XXX max dereference level: 3
breakdown:
   level: 0, occurrence: 0
   level: 1, occurrence: 442
   level: 2, occurrence: 48
   level: 3, occurrence: 7
XXX number of pointers point to pointers: 63
XXX number of pointers point to scalars: 90
XXX number of pointers point to structs: 3
XXX percent of pointers has null in alias set: 28.8
XXX average alias set size: 1.37

XXX times a non-volatile is read: 647
XXX times a non-volatile is write: 295
XXX times a volatile is read: 33
XXX    times read thru a pointer: 0
XXX times a volatile is write: 17
XXX    times written thru a pointer: 0
XXX times a volatile is available for access: 2.48e+03
XXX percentage of non-volatile access: 95

XXX forward jumps: 0
XXX backward jumps: 4

XXX stmts: 34
XXX max block depth: 4
breakdown:
   depth: 0, occurrence: 22
   depth: 1, occurrence: 4
   depth: 2, occurrence: 3
   depth: 3, occurrence: 1
   depth: 4, occurrence: 4

XXX percentage a fresh-made variable is used: 14.7
XXX percentage an existing variable is used: 85.3
********************* end of statistics **********************/

