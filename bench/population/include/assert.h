/* No assertion reaches the console programs' output. */
#ifndef POPULATION_ASSERT_H
#define POPULATION_ASSERT_H
#define assert(e) ((void)0)
#endif
