/*
 * This is a RANDOMLY GENERATED PROGRAM.
 *
 * Generator: csmith 2.3.0
 * Git version: 30dccd7
 * Options:   --seed 3976527939 --no-packed-struct --no-bitfields --max-funcs 8 --max-block-depth 4
 * Seed:      3976527939
 */

#include "csmith.h"


static long __undefined;

/* --- Struct/Union Declarations --- */
/* --- GLOBAL VARIABLES --- */
static int16_t g_6[1] = {0x923EL};
static int64_t g_8 = 0x9B7928FBC781CED8LL;
static int64_t g_10 = 0L;
static int64_t g_12 = 0x00F68029989D221ELL;
static int64_t g_26 = 1L;
static int64_t *g_25 = &g_26;
static int32_t g_38 = 0x4B082B00L;
static volatile uint64_t g_40 = 0x5C935CB51404FC4BLL;/* VOLATILE GLOBAL g_40 */
static const int64_t g_60 = 0x9794902820A3D576LL;
static int8_t g_128 = 0x88L;
static int8_t g_130 = (-1L);
static int32_t g_131 = 0L;
static int32_t g_170 = 0xE3E8DDC7L;
static int32_t *g_173 = &g_131;
static uint8_t g_181 = 255UL;
static uint8_t g_199 = 0xE6L;
static const uint8_t * const g_198 = &g_199;
static uint32_t g_221 = 0UL;
static int32_t * volatile g_261[7] = {&g_170,&g_170,&g_170,&g_170,&g_170,&g_170,&g_170};
static int32_t * volatile g_262 = (void*)0;/* VOLATILE GLOBAL g_262 */
static int32_t * volatile g_265[6][5][5] = {{{&g_131,&g_38,&g_38,&g_131,&g_38},{&g_131,(void*)0,&g_38,&g_38,&g_170},{&g_170,&g_38,&g_38,&g_38,&g_170},{&g_170,&g_170,&g_131,&g_38,&g_170},{&g_131,(void*)0,&g_131,&g_131,&g_38}},{{(void*)0,&g_170,&g_38,(void*)0,&g_131},{(void*)0,&g_131,&g_170,&g_38,&g_38},{&g_38,&g_170,(void*)0,&g_170,&g_131},{&g_38,&g_131,&g_131,&g_170,&g_131},{&g_38,&g_170,(void*)0,&g_38,&g_38}},{{(void*)0,&g_170,&g_38,&g_38,&g_38},{&g_38,&g_38,&g_170,&g_170,&g_170},{&g_38,&g_170,&g_131,&g_170,&g_170},{(void*)0,&g_131,&g_170,&g_38,&g_38},{&g_170,(void*)0,(void*)0,&g_170,&g_170}},{{&g_170,&g_170,&g_170,&g_170,&g_170},{&g_38,&g_170,&g_38,&g_38,&g_170},{&g_38,&g_170,&g_38,&g_170,&g_131},{&g_131,(void*)0,&g_38,&g_170,&g_131},{&g_38,&g_170,&g_170,(void*)0,&g_131}},{{&g_131,&g_38,(void*)0,&g_38,&g_38},{&g_170,&g_170,&g_170,&g_170,&g_38},{&g_38,&g_170,&g_131,&g_170,&g_38},{&g_38,&g_170,&g_170,&g_170,&g_38},{&g_170,&g_170,&g_38,&g_170,&g_170}},{{&g_38,&g_38,(void*)0,&g_170,&g_38},{&g_38,&g_170,&g_131,&g_38,&g_38},{&g_38,&g_131,&g_170,(void*)0,&g_38},{&g_131,&g_131,(void*)0,&g_131,&g_38},{&g_131,&g_170,&g_131,(void*)0,&g_131}}};
static int16_t g_274 = 0x9448L;
static uint64_t g_286[5][4] = {{18446744073709551613UL,0x7632F3C2238E3D9CLL,18446744073709551613UL,0xF8A5E6A3A859A467LL},{18446744073709551613UL,0xF8A5E6A3A859A467LL,0xF8A5E6A3A859A467LL,18446744073709551613UL},{9UL,0xF8A5E6A3A859A467LL,2UL,0xF8A5E6A3A859A467LL},{0xF8A5E6A3A859A467LL,0x7632F3C2238E3D9CLL,2UL,2UL},{9UL,9UL,0xF8A5E6A3A859A467LL,2UL}};
static int32_t * volatile g_288[6][4][5] = {{{&g_131,&g_131,&g_131,&g_38,&g_38},{&g_170,(void*)0,&g_38,&g_38,(void*)0},{&g_38,&g_170,&g_131,&g_38,&g_170},{&g_131,&g_170,&g_38,&g_131,&g_38}},{{&g_170,&g_38,&g_38,&g_170,&g_170},{&g_131,&g_38,&g_170,&g_170,&g_131},{&g_38,&g_38,(void*)0,&g_131,(void*)0},{&g_170,&g_170,&g_131,&g_170,&g_170}},{{&g_131,&g_38,&g_170,&g_170,&g_38},{&g_38,&g_131,&g_38,&g_131,&g_38},{&g_38,&g_38,&g_170,&g_38,&g_131},{&g_170,&g_170,(void*)0,&g_38,(void*)0}},{{&g_131,&g_38,&g_131,&g_170,&g_170},{&g_38,(void*)0,&g_131,&g_170,&g_38},{&g_170,&g_170,&g_38,&g_38,&g_170},{(void*)0,&g_170,&g_131,&g_38,&g_38}},{{&g_38,&g_170,&g_131,&g_38,&g_131},{&g_170,(void*)0,(void*)0,&g_170,&g_131},{&g_38,&g_38,(void*)0,&g_38,&g_38},{(void*)0,&g_170,&g_131,&g_131,&g_131}},{{&g_170,&g_170,&g_38,&g_38,(void*)0},{&g_38,&g_170,&g_131,&g_170,(void*)0},{&g_131,&g_38,&g_131,&g_38,&g_131},{&g_131,&g_170,&g_38,&g_38,&g_131}}};
static int32_t * volatile g_289 = &g_170;/* VOLATILE GLOBAL g_289 */
static uint32_t g_302 = 0xEB02DE7CL;
static volatile int32_t g_311 = 0L;/* VOLATILE GLOBAL g_311 */
static volatile int32_t * volatile g_310 = &g_311;/* VOLATILE GLOBAL g_310 */
static int32_t g_328 = 0x8DA6E6B9L;


/* --- FORWARD DECLARATIONS --- */
static int8_t  func_1(void);
static const uint64_t  func_13(int32_t  p_14, int64_t * p_15);
static uint8_t  func_16(int64_t * p_17, int64_t * p_18);
static int64_t * func_19(int64_t * p_20, const int32_t  p_21, uint16_t  p_22, uint32_t  p_23, int16_t  p_24);
static int32_t  func_27(int64_t * p_28, int16_t  p_29);
static const int16_t  func_35(const uint64_t  p_36);
static uint8_t  func_48(uint16_t  p_49, int32_t  p_50);
static int32_t * const  func_52(int32_t  p_53, int32_t * p_54, uint8_t  p_55, const int64_t * p_56);


/* --- FUNCTIONS --- */
/* ------------------------------------------ */
/* 
 * reads : g_6 g_8 g_12 g_25 g_26 g_40 g_38 g_60 g_128 g_131 g_130 g_181 g_198 g_199 g_170 g_221 g_173 g_289 g_286 g_310 g_328
 * writes: g_8 g_10 g_12 g_40 g_26 g_38 g_128 g_130 g_131 g_173 g_181 g_170 g_221 g_274 g_302 g_310 g_328
 */
static int8_t  func_1(void)
{ /* block id: 0 */
    int64_t *l_7 = &g_8;
    int64_t *l_9 = &g_10;
    int64_t *l_11 = &g_12;
    int32_t l_32 = 9L;
    uint8_t l_236 = 0x50L;
    int32_t *l_327 = &g_328;
    (*l_327) &= (((safe_div_func_int64_t_s_s((safe_add_func_int64_t_s_s(0xBECCCE1E2C0D37ADLL, ((*l_11) |= ((*l_9) = ((*l_7) ^= g_6[0]))))), func_13(((g_6[0] >= func_16(l_7, func_19(g_25, func_27(((&g_26 == (((g_26 != (g_26 != (0UL >= l_32))) , g_6[0]) , &g_26)) , (void*)0), g_26), l_32, g_6[0], g_6[0]))) , l_236), l_11))) >= 1UL) == l_236);
    return (*l_327);
}


/* ------------------------------------------ */
/* 
 * reads : g_38 g_198 g_199 g_128 g_131 g_26 g_181 g_173 g_170 g_60 g_6 g_289 g_286 g_221 g_25 g_310
 * writes: g_38 g_130 g_131 g_170 g_274 g_302 g_26 g_310
 */
static const uint64_t  func_13(int32_t  p_14, int64_t * p_15)
{ /* block id: 89 */
    uint8_t l_237[1];
    int32_t l_254 = 0x7EE634B2L;
    const int32_t *l_259 = &g_38;
    int16_t *l_282[2];
    int32_t l_287 = 0xC932F838L;
    int64_t l_309 = 0xCA4D4BF2FAA02679LL;
    int i;
    for (i = 0; i < 1; i++)
        l_237[i] = 0xFEL;
    for (i = 0; i < 2; i++)
        l_282[i] = &g_6[0];
    for (g_38 = 0; (g_38 <= 0); g_38 += 1)
    { /* block id: 92 */
        int8_t *l_255 = &g_130;
        int i;
        if ((1L || (((((*l_255) = (safe_mod_func_int32_t_s_s(((l_237[g_38] > l_237[g_38]) , (safe_div_func_uint16_t_u_u((&p_15 != (void*)0), (safe_mod_func_uint8_t_u_u(((safe_mul_func_uint8_t_u_u((&p_14 != &g_131), l_237[g_38])) <= (((safe_div_func_uint64_t_u_u(((safe_div_func_uint16_t_u_u((safe_lshift_func_uint8_t_u_s((safe_div_func_uint64_t_u_u(((p_14 , p_15) == &g_60), 18446744073709551608UL)), 1)), 65531UL)) || 1UL), l_254)) <= p_14) <= l_237[g_38])), (*g_198)))))), l_237[0]))) < (*g_198)) == p_14) < g_128)))
        { /* block id: 94 */
            uint16_t l_260[5][10][5] = {{{65535UL,0x96BEL,1UL,0UL,1UL},{0x375CL,65535UL,0UL,65526UL,0x282EL},{65535UL,0xC13AL,1UL,0x4057L,0UL},{0x9522L,0x282EL,1UL,65535UL,65535UL},{0x00E2L,0xC58CL,0xB12DL,0xB008L,0xFD75L},{65526UL,65534UL,0xEB50L,65535UL,1UL},{0x4AB8L,65535UL,0x1267L,0x96BEL,0x98DBL},{0x5C53L,0x9522L,65535UL,0xE801L,65526UL},{0x74D3L,0xC13AL,65535UL,0x98DBL,1UL},{0x74D3L,65530UL,0x7D20L,0x1814L,65531UL}},{{0x5C53L,1UL,65527UL,1UL,0x282EL},{0x4AB8L,65528UL,0x5C53L,0xFDFDL,65526UL},{65526UL,65535UL,0UL,1UL,0x9522L},{0x00E2L,65532UL,0x910DL,0x867DL,0x74D3L},{0x9522L,1UL,0xC13AL,65526UL,1UL},{65535UL,65535UL,0xBBA9L,0xFD75L,0xFD75L},{0x375CL,0x4544L,0x375CL,0x867DL,4UL},{65535UL,0x91A4L,65535UL,0x96BEL,1UL},{65532UL,65529UL,0UL,0UL,65535UL},{1UL,0xFDFDL,65535UL,1UL,0x4E76L}},{{65531UL,65534UL,0x375CL,65535UL,0UL},{0UL,1UL,0xBBA9L,0x0B30L,0x9522L},{0xFF4DL,0x96BEL,0xC13AL,0xE801L,0x96BEL},{65526UL,65534UL,0x910DL,65535UL,0xDC75L},{65535UL,0UL,0UL,0x7DF5L,0x74D3L},{65535UL,0x9522L,0x5C53L,0xB008L,0x910DL},{1UL,0UL,2UL,0xD15AL,0x7D27L},{0xD15AL,0x5917L,0x96BEL,65534UL,1UL},{65535UL,0UL,65533UL,0UL,1UL},{0xDC75L,0xFB57L,65533UL,0xDC75L,0x7D27L}},{{0xB12DL,0xDC75L,9UL,1UL,0x910DL},{0UL,1UL,0x70B6L,65533UL,0xFF4DL},{1UL,1UL,0x7D20L,0x91A4L,65535UL},{0xB008L,0xC13AL,65529UL,65535UL,0x5C53L},{65530UL,65534UL,0UL,0UL,0UL},{1UL,0UL,3UL,0x00E2L,3UL},{1UL,1UL,65529UL,65528UL,0UL},{0x9C66L,0UL,2UL,0x7D27L,65526UL},{65526UL,65531UL,65530UL,65535UL,0xC907L},{0xEB50L,0UL,9UL,0xE801L,0x91A4L}},{{4UL,1UL,0xFB57L,0UL,0xD15AL},{0xB12DL,0UL,0UL,0x91A4L,1UL},{65527UL,65534UL,0x96BEL,1UL,0xFF4DL},{4UL,0xC13AL,65535UL,0xC907L,0UL},{0x375CL,1UL,0UL,65535UL,0UL},{0xD15AL,1UL,65535UL,0xC13AL,0x867DL},{0x9C66L,0xDC75L,3UL,1UL,65527UL},{0x867DL,0xFB57L,4UL,65526UL,1UL},{65534UL,0UL,0xFD75L,65526UL,65528UL},{65530UL,0x5917L,0x70B6L,1UL,0x1F7AL}}};
            int16_t *l_283[2][3];
            int32_t *l_290 = &g_131;
            int32_t *l_291 = &g_170;
            int32_t **l_292 = &l_291;
            int i, j, k;
            for (i = 0; i < 2; i++)
            {
                for (j = 0; j < 3; j++)
                    l_283[i][j] = (void*)0;
            }
            for (g_131 = (-25); (g_131 < (-12)); g_131++)
            { /* block id: 97 */
                int64_t l_267 = 0xF5A9DCD68DE2A517LL;
                int16_t *l_273 = &g_274;
                int32_t *l_279 = &g_170;
                uint8_t *l_280[9] = {&l_237[0],&g_181,&g_181,&l_237[0],&g_181,&g_181,&l_237[0],&g_181,&g_181};
                int32_t l_281 = 1L;
                uint64_t *l_284 = (void*)0;
                uint64_t *l_285[8] = {&g_286[4][0],&g_286[0][2],&g_286[4][0],&g_286[0][2],&g_286[4][0],&g_286[0][2],&g_286[4][0],&g_286[0][2]};
                int i;
                if (((safe_unary_minus_func_int8_t_s(p_14)) > g_26))
                { /* block id: 98 */
                    return g_181;
                }
                else
                { /* block id: 100 */
                    int32_t *l_263 = (void*)0;
                    int32_t *l_264 = (void*)0;
                    int32_t *l_266 = &g_170;
                    if ((*g_173))
                        break;
                    l_259 = l_259;
                    (*l_266) = (l_260[1][3][4] , (p_14 = p_14));
                }
                if (l_267)
                    break;
                (*g_289) |= (safe_lshift_func_uint8_t_u_s((safe_unary_minus_func_int8_t_s((safe_rshift_func_int16_t_s_u(5L, (((((*l_273) = 0x17F4L) | (p_14 , (((((void*)0 == &g_60) , ((safe_div_func_uint16_t_u_u(((safe_rshift_func_uint8_t_u_u(((l_279 = &g_131) == &p_14), (l_281 = p_14))) & ((l_287 = (l_282[1] == l_283[0][2])) , (-1L))), g_60)) , (*g_198))) | p_14) >= g_6[0]))) , 0xE6L) >= 0x15L))))), 6));
            }
            (*l_291) = ((*l_290) |= (((-7L) <= (*l_259)) == g_286[0][2]));
            (*l_292) = (void*)0;
        }
        else
        { /* block id: 116 */
            int64_t **l_296 = &g_25;
            int64_t **l_297[4] = {&g_25,&g_25,&g_25,&g_25};
            int32_t l_303 = 0xB66FB3F3L;
            int32_t *l_304 = &l_287;
            int32_t **l_326 = &l_304;
            int i;
            (*l_304) = ((safe_unary_minus_func_int64_t_s((g_221 || (((((safe_add_func_int32_t_s_s(((((l_296 == (l_297[1] = &p_15)) == ((((~(*l_259)) , ((*l_259) == 1UL)) , ((((!((safe_div_func_uint16_t_u_u((g_302 = 0x2F43L), l_237[g_38])) >= (0xB871F7C4095CDC65LL | (*g_25)))) | (*g_198)) >= p_14) == 0xC0EF0C6DL)) > g_26)) != 0xAA33L) , (*g_289)), p_14)) , l_303) < (*g_198)) > (*g_198)) >= 0x4505418CL)))) <= 0x58F21F2FL);
            for (g_26 = (-24); (g_26 > 28); g_26 = safe_add_func_uint32_t_u_u(g_26, 4))
            { /* block id: 122 */
                for (l_254 = 0; (l_254 >= 8); l_254++)
                { /* block id: 125 */
                    volatile int32_t * volatile *l_312 = &g_310;
                    if (l_309)
                        break;
                    (*l_312) = g_310;
                }
                if (p_14)
                    break;
                return l_237[g_38];
            }
            (*l_326) = ((safe_unary_minus_func_int16_t_s((safe_mul_func_uint16_t_u_u(65535UL, (g_6[0] != ((((*l_255) = ((&g_128 != &g_128) && ((((safe_add_func_uint64_t_u_u((safe_mul_func_int8_t_s_s((safe_div_func_int8_t_s_s(((safe_mod_func_uint16_t_u_u(((void*)0 != &l_259), ((&g_288[5][2][0] != (void*)0) , (safe_div_func_int8_t_s_s(0x91L, 5UL))))) >= 0xAE75D5ED675E894CLL), 0xFAL)), 0x03L)), p_14)) > 1L) , g_199) , p_14))) == 0xEAL) || p_14)))))) , &g_38);
        }
    }
    return g_286[3][2];
}


/* ------------------------------------------ */
/* 
 * reads : g_38 g_181 g_26 g_130 g_25 g_221 g_198 g_199 g_40 g_131 g_173 g_170
 * writes: g_38 g_181 g_221 g_131 g_26 g_170
 */
static uint8_t  func_16(int64_t * p_17, int64_t * p_18)
{ /* block id: 70 */
    uint32_t l_226 = 18446744073709551615UL;
    int32_t l_232 = (-3L);
    for (g_38 = 0; (g_38 == (-12)); g_38--)
    { /* block id: 73 */
        uint8_t *l_211 = &g_181;
        int32_t l_219 = 0xEF0018B1L;
        uint32_t *l_220 = &g_221;
        int32_t *l_231 = &g_131;
        (*l_231) &= ((safe_lshift_func_uint8_t_u_u((safe_div_func_int64_t_s_s((safe_rshift_func_uint8_t_u_s(((*l_211)--), 2)), (*p_18))), ((+(safe_add_func_int32_t_s_s(((safe_rshift_func_int8_t_s_u(((g_130 || ((*g_25) != (((*l_220)++) == 0xA57A25A1L))) && (((*g_198) && (safe_div_func_uint64_t_u_u(l_226, 0x350D549ECA2F01B2LL))) , ((safe_mul_func_int8_t_s_s(0L, (safe_mul_func_int16_t_s_s((-7L), 0x2CA7L)))) , g_40))), 7)) < 0UL), (-8L)))) || l_226))) > l_219);
        l_232 = l_226;
    }
    for (g_221 = 0; (g_221 != 20); g_221 = safe_add_func_uint16_t_u_u(g_221, 5))
    { /* block id: 81 */
        uint64_t l_235 = 18446744073709551615UL;
        if (l_235)
            break;
        if (l_235)
            continue;
        if (l_235)
            continue;
    }
    (*g_173) ^= (l_226 <= ((*g_25) = (l_232 > l_232)));
    return (*g_198);
}


/* ------------------------------------------ */
/* 
 * reads :
 * writes:
 */
static int64_t * func_19(int64_t * p_20, const int32_t  p_21, uint16_t  p_22, uint32_t  p_23, int16_t  p_24)
{ /* block id: 68 */
    int64_t *l_202 = &g_26;
    return l_202;
}


/* ------------------------------------------ */
/* 
 * reads : g_6 g_40 g_26 g_25 g_38 g_60 g_128 g_131 g_130 g_181 g_198 g_199 g_170
 * writes: g_40 g_26 g_38 g_128 g_130 g_131 g_173 g_181 g_170
 */
static int32_t  func_27(int64_t * p_28, int16_t  p_29)
{ /* block id: 4 */
    int64_t l_188 = (-10L);
    uint64_t l_201 = 0x911447C33E8CD857LL;
    for (p_29 = 0; (p_29 >= 13); p_29 = safe_add_func_uint8_t_u_u(p_29, 8))
    { /* block id: 7 */
        uint8_t l_51 = 0xE6L;
        uint8_t *l_180[6][2][6] = {{{&l_51,&g_181,&g_181,(void*)0,(void*)0,&g_181},{(void*)0,(void*)0,&g_181,(void*)0,(void*)0,&g_181}},{{&l_51,&l_51,&l_51,&g_181,&g_181,&g_181},{&g_181,&l_51,&l_51,(void*)0,&g_181,&l_51}},{{&g_181,&g_181,&l_51,(void*)0,&l_51,&g_181},{(void*)0,(void*)0,&l_51,&l_51,(void*)0,&g_181}},{{&l_51,(void*)0,&g_181,&l_51,&g_181,&g_181},{(void*)0,(void*)0,&g_181,&g_181,(void*)0,(void*)0}},{{(void*)0,&l_51,&g_181,&l_51,&g_181,(void*)0},{&g_181,&g_181,(void*)0,(void*)0,&g_181,&g_181}},{{&g_181,&l_51,(void*)0,&l_51,&g_181,&g_181},{&g_181,&g_181,&g_181,&g_181,&g_181,&g_181}}};
        uint8_t *l_197 = (void*)0;
        int64_t **l_200[4][2] = {{&g_25,&g_25},{&g_25,&g_25},{&g_25,&g_25},{&g_25,&g_25}};
        int i, j, k;
        g_170 ^= ((func_35(g_6[0]) != (safe_mod_func_uint16_t_u_u(p_29, ((safe_mul_func_uint8_t_u_u((g_181 |= func_48(g_26, l_51)), (((safe_mul_func_int16_t_s_s(((((((safe_lshift_func_uint8_t_u_u((((safe_div_func_int16_t_s_s((l_188 , (safe_lshift_func_int16_t_s_s((((safe_mod_func_uint16_t_u_u((((safe_add_func_uint64_t_u_u(0x39733121430DB7C7LL, (safe_mod_func_int8_t_s_s(p_29, 0x17L)))) , l_197) != g_198), g_6[0])) , l_200[2][1]) != l_200[3][0]), p_29))), p_29)) >= l_188) < g_199), l_201)) , g_6[0]) , 0x8EL) > p_29) || 0xEAA374F6L) > l_201), g_60)) , g_6[0]) <= (-1L)))) , 1UL)))) || g_60);
        return l_51;
    }
    return l_188;
}


/* ------------------------------------------ */
/* 
 * reads : g_40
 * writes: g_40
 */
static const int16_t  func_35(const uint64_t  p_36)
{ /* block id: 8 */
    int32_t *l_37 = &g_38;
    int32_t *l_39[1][5];
    const int16_t l_43 = (-1L);
    int i, j;
    for (i = 0; i < 1; i++)
    {
        for (j = 0; j < 5; j++)
            l_39[i][j] = (void*)0;
    }
    ++g_40;
    return l_43;
}


/* ------------------------------------------ */
/* 
 * reads : g_25 g_26 g_6 g_38 g_60 g_128 g_131 g_130
 * writes: g_26 g_38 g_128 g_130 g_131 g_173
 */
static uint8_t  func_48(uint16_t  p_49, int32_t  p_50)
{ /* block id: 11 */
    int64_t *l_57 = &g_26;
    const int64_t *l_59 = &g_60;
    const int64_t **l_58 = &l_59;
    int32_t *l_62 = &g_38;
    int32_t **l_61 = &l_62;
    int16_t l_79 = 0xB873L;
    int32_t **l_174 = (void*)0;
    int32_t **l_175 = (void*)0;
    int32_t **l_176 = (void*)0;
    int32_t **l_177 = (void*)0;
    int32_t **l_178[6][6][4] = {{{&g_173,&l_62,&l_62,&l_62},{&l_62,&l_62,(void*)0,&l_62},{&l_62,&g_173,(void*)0,&g_173},{&l_62,&l_62,&l_62,&g_173},{&g_173,&l_62,&g_173,&g_173},{&g_173,&g_173,&l_62,&l_62}},{{&g_173,&l_62,&g_173,&l_62},{&g_173,&l_62,&l_62,&l_62},{&l_62,&l_62,(void*)0,&l_62},{&l_62,&g_173,(void*)0,&g_173},{&l_62,&l_62,&l_62,&g_173},{&g_173,&l_62,&g_173,&g_173}},{{&g_173,&g_173,&l_62,&l_62},{&g_173,&l_62,&g_173,&l_62},{&g_173,&l_62,&l_62,&l_62},{&l_62,&l_62,(void*)0,&l_62},{&l_62,&g_173,(void*)0,&g_173},{&l_62,&l_62,&l_62,&g_173}},{{&g_173,&l_62,&g_173,&g_173},{&g_173,&g_173,&l_62,&l_62},{&g_173,&l_62,&g_173,&l_62},{&g_173,&l_62,&l_62,&l_62},{&l_62,&l_62,(void*)0,&l_62},{&l_62,&g_173,(void*)0,&g_173}},{{&l_62,&l_62,&l_62,&g_173},{&g_173,&l_62,&g_173,&g_173},{&g_173,&g_173,&l_62,&l_62},{&g_173,&l_62,&g_173,&l_62},{&g_173,&l_62,&l_62,&l_62},{&l_62,&l_62,(void*)0,&l_62}},{{&l_62,&g_173,(void*)0,&g_173},{&l_62,&l_62,&l_62,&g_173},{&g_173,&l_62,&g_173,&g_173},{&g_173,&g_173,&l_62,&l_62},{&g_173,&l_62,&g_173,&l_62},{&g_173,&l_62,&l_62,&l_62}}};
    int32_t **l_179 = &g_173;
    int i, j, k;
    (*l_179) = func_52(((l_57 == ((*l_58) = l_57)) , (-7L)), ((*l_61) = &g_38), (safe_add_func_uint64_t_u_u((safe_add_func_uint16_t_u_u((safe_div_func_uint64_t_u_u(4UL, (((safe_mod_func_uint8_t_u_u((((*g_25) < (safe_mul_func_uint16_t_u_u((((safe_sub_func_uint64_t_u_u((safe_div_func_uint16_t_u_u((safe_sub_func_int32_t_s_s(0xC5F514FCL, 0xF2A6BC67L)), 4L)), p_50)) , (*g_25)) != (*g_25)), g_6[0]))) || g_38), 0xD6L)) > p_49) , p_49))), p_50)), l_79)), l_57);
    return g_130;
}


/* ------------------------------------------ */
/* 
 * reads : g_26 g_60 g_6 g_38 g_128 g_131 g_130
 * writes: g_26 g_38 g_128 g_130 g_131 g_173
 */
static int32_t * const  func_52(int32_t  p_53, int32_t * p_54, uint8_t  p_55, const int64_t * p_56)
{ /* block id: 14 */
    uint8_t l_90 = 1UL;
    int32_t * const l_137 = (void*)0;
    uint8_t l_165[5] = {0xC3L,0xC3L,0xC3L,0xC3L,0xC3L};
    int i;
    for (g_26 = 9; (g_26 <= (-25)); g_26--)
    { /* block id: 17 */
        uint64_t l_91 = 0x5E4BBA6C15A2D128LL;
        int32_t *l_119 = &g_38;
        (*p_54) = ((safe_mod_func_int32_t_s_s((((safe_lshift_func_int16_t_s_u((0L || (safe_mod_func_uint16_t_u_u(g_60, 0xCEC6L))), ((1L | (l_91 = ((l_90 >= ((void*)0 != &g_60)) == 0x54028E04799C819BLL))) , (safe_add_func_uint32_t_u_u((safe_rshift_func_uint8_t_u_u(g_6[0], 1)), g_6[0]))))) ^ p_53) , l_90), 0x949F72E7L)) >= l_90);
        for (g_38 = 14; (g_38 > (-2)); g_38--)
        { /* block id: 22 */
            int64_t l_125 = 0x8BB409C3C7D9ACC9LL;
            int32_t *l_138 = &g_131;
            int8_t l_166[8][5][3] = {{{0x44L,1L,1L},{1L,1L,0x68L},{0x6BL,0x9BL,0xE2L},{(-1L),0L,7L},{8L,0xE2L,0x44L}},{{(-4L),0x0DL,(-1L)},{0x6BL,(-4L),0x9BL},{0x5DL,1L,0x9DL},{0x6BL,8L,(-4L)},{(-4L),1L,1L}},{{8L,0xDCL,0xDCL},{7L,0L,1L},{0x44L,1L,(-4L)},{(-1L),0xE5L,0x9DL},{0x9BL,0xCBL,0x9BL}},{{0x9DL,0xE5L,(-1L)},{(-4L),1L,0x44L},{1L,0L,7L},{0xDCL,0xDCL,8L},{1L,1L,(-4L)}},{{(-4L),8L,0x6BL},{0x9DL,1L,0x5DL},{0x9BL,(-4L),0x6BL},{(-1L),0x0DL,(-4L)},{0x44L,0xE2L,8L}},{{7L,1L,7L},{8L,0xE2L,0x44L},{(-4L),0x0DL,(-1L)},{0x6BL,(-4L),0x9BL},{0x5DL,1L,0x9DL}},{{0x6BL,8L,(-4L)},{(-4L),1L,1L},{8L,0xDCL,0xDCL},{7L,0L,1L},{0x44L,1L,(-4L)}},{{(-1L),0xE5L,0x9DL},{0x9BL,0xCBL,0x9BL},{0x9DL,0xE5L,(-1L)},{(-4L),1L,0x44L},{1L,0L,7L}}};
            int i, j, k;
            for (p_55 = 0; (p_55 >= 14); p_55++)
            { /* block id: 25 */
                int64_t l_126 = 3L;
                for (p_53 = (-19); (p_53 > (-5)); p_53 = safe_add_func_int32_t_s_s(p_53, 9))
                { /* block id: 28 */
                    int32_t *l_105 = &g_38;
                    int8_t *l_127 = &g_128;
                    int8_t *l_129 = &g_130;
                    g_131 = (safe_mul_func_int8_t_s_s(((((*l_129) = ((0L <= (+((void*)0 != l_105))) , (safe_sub_func_uint64_t_u_u((safe_div_func_int64_t_s_s((*l_105), (((safe_mul_func_uint8_t_u_u((safe_div_func_int8_t_s_s((((*l_127) = (!(((safe_mul_func_uint8_t_u_u((p_55 ^ ((safe_mod_func_uint16_t_u_u(((l_119 == ((g_6[0] < (g_6[0] > (safe_div_func_uint64_t_u_u((safe_unary_minus_func_int64_t_s(((((((safe_add_func_int32_t_s_s((*p_54), (*p_54))) & p_53) | g_60) & l_125) && (*p_54)) >= 0L))), 0xFE0BD880D91824DALL)))) , p_54)) || 0x570C98F2C1609A65LL), p_53)) , 0x75L)), g_26)) ^ l_126) && 0x20513F0F01F95A7FLL))) || g_38), 0x86L)), g_26)) , p_53) && g_6[0]))), 0x3A51F8956685BA07LL)))) <= g_6[0]) < 0xF8A02582781EE239LL), g_38));
                }
            }
            if ((g_131 &= (safe_add_func_int16_t_s_s(0x619AL, (g_128 || (*l_119))))))
            { /* block id: 35 */
                for (l_125 = (-24); (l_125 <= 24); ++l_125)
                { /* block id: 38 */
                    uint32_t l_136 = 4294967292UL;
                    if (l_136)
                        break;
                    l_138 = l_137;
                }
            }
            else
            { /* block id: 42 */
                int16_t l_163 = 0x1005L;
                for (p_55 = (-21); (p_55 > 17); p_55 = safe_add_func_uint16_t_u_u(p_55, 2))
                { /* block id: 45 */
                    int8_t *l_164 = &g_128;
                    const int32_t *l_168 = (void*)0;
                    const int32_t **l_167 = &l_168;
                    const int32_t *l_169 = &g_170;
                    l_169 = ((*l_167) = ((safe_lshift_func_int16_t_s_s((safe_mul_func_uint8_t_u_u(((-9L) & (p_56 != (((safe_mod_func_int8_t_s_s((((safe_rshift_func_uint8_t_u_u(((safe_mul_func_int8_t_s_s(((((0xA1BBCF58L && p_55) , (safe_add_func_uint64_t_u_u((safe_rshift_func_uint8_t_u_s((safe_lshift_func_int8_t_s_s((((g_6[0] > (safe_add_func_uint32_t_u_u(((safe_rshift_func_int8_t_s_u(((*l_164) = ((((*p_56) >= (((g_131 = (p_55 | ((((0UL == l_163) != (*l_138)) , g_26) ^ g_6[0]))) , 0x480AB10EL) , 0xAF6034A10173A068LL)) , 5UL) < p_55)), p_53)) != l_165[4]), (*p_54)))) != 0x26L) || g_6[0]), 6)), 5)), (*l_119)))) , &g_38) != (void*)0), l_166[2][3][1])) ^ p_53), 3)) >= 0x2031C6990D6E1A5DLL) >= p_53), 1UL)) == 0UL) , &g_26))), 0x49L)), g_130)) , (void*)0));
                }
            }
        }
    }
    for (g_38 = 0; (g_38 <= 4); g_38 += 1)
    { /* block id: 56 */
        int32_t *l_172 = &g_131;
        int32_t **l_171[1][9][10] = {{{&l_172,(void*)0,&l_172,&l_172,(void*)0,&l_172,&l_172,&l_172,(void*)0,(void*)0},{&l_172,&l_172,&l_172,(void*)0,(void*)0,&l_172,&l_172,&l_172,(void*)0,&l_172},{&l_172,(void*)0,&l_172,&l_172,(void*)0,&l_172,&l_172,&l_172,(void*)0,(void*)0},{&l_172,&l_172,&l_172,(void*)0,(void*)0,&l_172,&l_172,&l_172,(void*)0,&l_172},{&l_172,(void*)0,&l_172,&l_172,(void*)0,&l_172,&l_172,&l_172,(void*)0,(void*)0},{&l_172,&l_172,&l_172,(void*)0,(void*)0,&l_172,&l_172,&l_172,(void*)0,&l_172},{&l_172,(void*)0,&l_172,&l_172,(void*)0,&l_172,&l_172,&l_172,(void*)0,(void*)0},{&l_172,&l_172,&l_172,(void*)0,(void*)0,&l_172,&l_172,&l_172,(void*)0,&l_172},{&l_172,(void*)0,&l_172,&l_172,&l_172,&l_172,(void*)0,&l_172,&l_172,&l_172}}};
        int i, j, k;
        g_173 = p_54;
        return p_54;
    }
    return &g_170;
}




/* ---------------------------------------- */
int main (int argc, char* argv[])
{
    int i, j, k;
    int print_hash_value = 0;
    if (argc == 2 && strcmp(argv[1], "1") == 0) print_hash_value = 1;
    platform_main_begin();
    crc32_gentab();
    func_1();
    for (i = 0; i < 1; i++)
    {
        transparent_crc(g_6[i], "g_6[i]", print_hash_value);
        if (print_hash_value) printf("index = [%d]\n", i);

    }
    transparent_crc(g_8, "g_8", print_hash_value);
    transparent_crc(g_10, "g_10", print_hash_value);
    transparent_crc(g_12, "g_12", print_hash_value);
    transparent_crc(g_26, "g_26", print_hash_value);
    transparent_crc(g_38, "g_38", print_hash_value);
    transparent_crc(g_40, "g_40", print_hash_value);
    transparent_crc(g_60, "g_60", print_hash_value);
    transparent_crc(g_128, "g_128", print_hash_value);
    transparent_crc(g_130, "g_130", print_hash_value);
    transparent_crc(g_131, "g_131", print_hash_value);
    transparent_crc(g_170, "g_170", print_hash_value);
    transparent_crc(g_181, "g_181", print_hash_value);
    transparent_crc(g_199, "g_199", print_hash_value);
    transparent_crc(g_221, "g_221", print_hash_value);
    transparent_crc(g_274, "g_274", print_hash_value);
    for (i = 0; i < 5; i++)
    {
        for (j = 0; j < 4; j++)
        {
            transparent_crc(g_286[i][j], "g_286[i][j]", print_hash_value);
            if (print_hash_value) printf("index = [%d][%d]\n", i, j);

        }
    }
    transparent_crc(g_302, "g_302", print_hash_value);
    transparent_crc(g_311, "g_311", print_hash_value);
    transparent_crc(g_328, "g_328", print_hash_value);
    platform_main_end(crc32_context ^ 0xFFFFFFFFUL, print_hash_value);
    return 0;
}

/************************ statistics *************************
XXX max struct depth: 0
breakdown:
   depth: 0, occurrence: 49
XXX total union variables: 0

XXX max expression depth: 40
breakdown:
   depth: 1, occurrence: 47
   depth: 2, occurrence: 15
   depth: 3, occurrence: 1
   depth: 4, occurrence: 3
   depth: 16, occurrence: 1
   depth: 21, occurrence: 2
   depth: 22, occurrence: 1
   depth: 23, occurrence: 1
   depth: 24, occurrence: 2
   depth: 28, occurrence: 1
   depth: 31, occurrence: 1
   depth: 34, occurrence: 1
   depth: 40, occurrence: 1

XXX total number of pointers: 72

XXX times a variable address is taken: 225
XXX times a pointer is dereferenced on RHS: 29
breakdown:
   depth: 1, occurrence: 29
XXX times a pointer is dereferenced on LHS: 28
breakdown:
   depth: 1, occurrence: 28
XXX times a pointer is compared with null: 6
XXX times a pointer is compared with address of another variable: 0
XXX times a pointer is compared with another pointer: 3
XXX times a pointer is qualified to be dereferenced: 226

XXX max dereference level: 2
breakdown:
   level: 0, occurrence: 0
   level: 1, occurrence: 90
   level: 2, occurrence: 2
XXX number of pointers point to pointers: 16
XXX number of pointers point to scalars: 56
XXX number of pointers point to structs: 0
XXX percent of pointers has null in alias set: 31.9
XXX average alias set size: 1.31

XXX times a non-volatile is read: 225
XXX times a non-volatile is write: 85
XXX times a volatile is read: 3
XXX    times read thru a pointer: 0
XXX times a volatile is write: 3
XXX    times written thru a pointer: 1
XXX times a volatile is available for access: 123
XXX percentage of non-volatile access: 98.1

XXX forward jumps: 0
XXX backward jumps: 0

XXX stmts: 57
XXX max block depth: 4
breakdown:
   depth: 0, occurrence: 18
   depth: 1, occurrence: 12
   depth: 2, occurrence: 8
   depth: 3, occurrence: 9
   depth: 4, occurrence: 10

XXX percentage a fresh-made variable is used: 21.3
XXX percentage an existing variable is used: 78.7
********************* end of statistics **********************/

