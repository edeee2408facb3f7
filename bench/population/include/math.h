/* The generated programs use no floating point; their header includes this. */
#ifndef POPULATION_MATH_H
#define POPULATION_MATH_H
#endif
