/* The console programs' string calls (rt.c). */
#ifndef POPULATION_STRING_H
#define POPULATION_STRING_H
#include <stddef.h>
void* memcpy(void* dst, const void* src, size_t n);
/* The ranges may overlap: rt.c copies upward when dst lies below src, otherwise downward from the
   last byte. */
void* memmove(void* dst, const void* src, size_t n);
void* memset(void* dst, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);
int strcmp(const char* a, const char* b);
size_t strlen(const char* s);
#endif
