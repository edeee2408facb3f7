// The filtered textured program: the same stage as the plain one with the
// bilinear, stable, xBR, level-of-detail and HD replacement paths. Batches
// that use none of them draw with the plain program.
#pragma once
#include "render/gl/gl_entry.h"

// Builds the program in the current context and sets its fixed uniforms; on
// failure logs one line and filtered batches sample nearest.
void gl_filters_setup(void);
// The program, or 0 when it is not available.
GLuint gl_filters_program(void);
