// Dynamic resolution's render-thread step until it is built: the display
// values a recorded step publishes have no reader and the step does nothing.
int s_dyn_rth_disp[5] = {};
int s_dyn_rth_disp_valid = 0;
void dyn_apply(int) {}
