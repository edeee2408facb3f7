/* Game-shaped: a script interpreter as games carry for their events and AI,
   a loop dispatching bytecode through a switch, whose CALL runs the callee
   by recursion of the interpreter itself; the scripts compute recursive
   Fibonacci numbers, a table hash and a sieve. Scripts, stack and memory
   live right after the code. PASSES passes (0: for ever), then the checksum. */
#include <stdint.h>
#include <stdio.h>

#ifndef PASSES
#define PASSES 0
#endif

enum Op {
    OP_PUSH, /* imm */
    OP_LOAD, /* local */
    OP_STORE, /* local */
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_LT,
    OP_AND,
    OP_XOR,
    OP_SHR, /* imm */
    OP_JMP, /* target */
    OP_JZ, /* target */
    OP_CALL, /* function, arguments */
    OP_RET,
    OP_PEEK, /* memory[pop] */
    OP_POKE, /* memory[pop] = pop */
    OP_DUP,
    OP_DROP,
};

#define STACK 512
#define MEMORY 1024
#define LOCALS 4

static int32_t s_stack[STACK];
static int s_sp;
static int32_t s_memory[MEMORY];
static uint32_t s_calls;

/* Functions: 0 fib(n), 1 hash(n) over memory, 2 sieve(n) marks memory, 3 main. */
static const int16_t k_fib[] = {
    OP_LOAD, 0, OP_PUSH, 2, OP_LT, OP_JZ, 10, OP_LOAD, 0, OP_RET,
    /* 10: */ OP_LOAD, 0, OP_PUSH, 1, OP_SUB, OP_CALL, 0, 1, OP_LOAD, 0, OP_PUSH, 2, OP_SUB, OP_CALL, 0, 1, OP_ADD,
    OP_RET,
};
/* h = 0x1505; for (i = 0; i < n; i++) h = h * 33 ^ memory[i]; */
static const int16_t k_hash[] = {
    OP_PUSH, 0, OP_STORE, 1, OP_PUSH, 0x1505, OP_STORE, 2,
    /* 8: */ OP_LOAD, 1, OP_LOAD, 0, OP_LT, OP_JZ, 35,
    OP_LOAD, 2, OP_PUSH, 33, OP_MUL, OP_LOAD, 1, OP_PEEK, OP_XOR, OP_STORE, 2,
    OP_LOAD, 1, OP_PUSH, 1, OP_ADD, OP_STORE, 1, OP_JMP, 8,
    /* 35: */ OP_LOAD, 2, OP_RET,
};
/* Counts the unmarked i in 2..n-1, marking the multiples of each. */
static const int16_t k_sieve[] = {
    OP_PUSH, 2, OP_STORE, 1, OP_PUSH, 0, OP_STORE, 3,
    /* 8: */ OP_LOAD, 1, OP_LOAD, 0, OP_LT, OP_JZ, 66,
    OP_LOAD, 1, OP_PEEK, OP_JZ, 22, OP_JMP, 57,
    /* 22: */ OP_LOAD, 3, OP_PUSH, 1, OP_ADD, OP_STORE, 3,
    OP_LOAD, 1, OP_LOAD, 1, OP_ADD, OP_STORE, 2,
    /* 36: */ OP_LOAD, 2, OP_LOAD, 0, OP_LT, OP_JZ, 57,
    OP_PUSH, 1, OP_LOAD, 2, OP_POKE,
    OP_LOAD, 2, OP_LOAD, 1, OP_ADD, OP_STORE, 2, OP_JMP, 36,
    /* 57: */ OP_LOAD, 1, OP_PUSH, 1, OP_ADD, OP_STORE, 1, OP_JMP, 8,
    /* 66: */ OP_LOAD, 3, OP_RET,
};
static const int16_t k_main[] = {
    OP_LOAD, 0, OP_CALL, 0, 1, /* fib(n) */
    OP_PUSH, MEMORY, OP_CALL, 1, 1, OP_XOR, /* ^ hash(MEMORY) */
    OP_PUSH, MEMORY, OP_CALL, 2, 1, OP_ADD, /* + sieve(MEMORY) */
    OP_PUSH, MEMORY, OP_CALL, 1, 1, OP_ADD, /* + hash again */
    OP_RET,
};
static const int16_t* const k_functions[] = {k_fib, k_hash, k_sieve, k_main};

static void push(int32_t v) { s_stack[s_sp++ & (STACK - 1)] = v; }
static int32_t pop(void) { return s_stack[--s_sp & (STACK - 1)]; }

static int32_t run(int fn, const int32_t* args, int nargs) {
    const int16_t* code = k_functions[fn];
    int32_t local[LOCALS] = {0, 0, 0, 0};
    for (int i = 0; i < nargs && i < LOCALS; i++) local[i] = args[i];
    s_calls++;
    for (int pc = 0;;) {
        const int op = code[pc++];
        switch (op) {
        case OP_PUSH: push(code[pc++]); break;
        case OP_LOAD: push(local[code[pc++] & (LOCALS - 1)]); break;
        case OP_STORE: local[code[pc++] & (LOCALS - 1)] = pop(); break;
        case OP_ADD: { const int32_t b = pop(); push((int32_t)((uint32_t)pop() + (uint32_t)b)); break; }
        case OP_SUB: { const int32_t b = pop(); push((int32_t)((uint32_t)pop() - (uint32_t)b)); break; }
        case OP_MUL: { const int32_t b = pop(); push((int32_t)((uint32_t)pop() * (uint32_t)b)); break; }
        case OP_LT: { const int32_t b = pop(); push(pop() < b); break; }
        case OP_AND: { const int32_t b = pop(); push(pop() & b); break; }
        case OP_XOR: { const int32_t b = pop(); push(pop() ^ b); break; }
        case OP_SHR: push((int32_t)((uint32_t)pop() >> code[pc++])); break;
        case OP_JMP: pc = code[pc]; break;
        case OP_JZ: {
            const int target = code[pc++];
            if (!pop()) pc = target;
            break;
        }
        case OP_CALL: {
            const int callee = code[pc++];
            const int n = code[pc++];
            int32_t a[LOCALS];
            for (int i = n - 1; i >= 0; i--) a[i & (LOCALS - 1)] = pop();
            push(run(callee, a, n));
            break;
        }
        case OP_RET: return pop();
        case OP_PEEK: push(s_memory[pop() & (MEMORY - 1)]); break;
        case OP_POKE: { const int32_t at = pop(); s_memory[at & (MEMORY - 1)] = pop(); break; }
        case OP_DUP: { const int32_t v = pop(); push(v); push(v); break; }
        case OP_DROP: pop(); break;
        default: return 0;
        }
    }
}

int main(int argc, char* argv[]) {
    (void)argc;
    (void)argv;
    uint32_t sum = 0;
    for (uint32_t pass = 0; PASSES == 0 || pass < PASSES * 4; pass++) {
        for (int i = 0; i < MEMORY; i++) s_memory[i] = (int32_t)((pass * 7 + (uint32_t)i * 13) & 255) > 200;
        const int32_t n = 14 + (int32_t)(pass % 6);
        sum = sum * 31 + (uint32_t)run(3, &n, 1);
    }
    printf("checksum = %X\n", (unsigned)(sum ^ s_calls));
    return 0;
}
