/* transform.c with its data on pages of its own. */
#define DATA_APART
#include "transform.c"
