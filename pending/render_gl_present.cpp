// Neighbours of the OpenGL presentation that are not built yet: no stereo
// pair is ever available.

extern "C" int gl_renderer_stereo_available(void) { return 0; }
