/* game_frame.c with no wait for the VBlank: each frame's work starts as soon
   as the one before ends, as a game behind its frame rate runs. */
#define GAME_FRAME_NO_WAIT 1
#include "game_frame.c"
