// The leak checker's own tracer crashes at exit in these processes now and then
// ("Tracer caught signal 11" after every case passed; they end with the render
// and present threads just joined over Mesa's software driver), often several
// runs in a row, so this binary alone skips the leak check. AddressSanitizer's
// other checks stay on.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
