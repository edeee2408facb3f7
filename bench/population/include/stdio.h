/* The console programs' stdio: printf alone, to the TTY (rt.c). */
#ifndef POPULATION_STDIO_H
#define POPULATION_STDIO_H
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif
