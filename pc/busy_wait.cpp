// The counted-loop instruction: one decrement and jump per iteration.
#include "output/pc_ops.h"

__attribute__((noinline)) void busy_wait(uint32_t count) {
    for (uint32_t left = count; left != 0; --left) {
        // An empty asm the compiler must keep: the loop can be neither removed nor shortened.
        asm volatile("" ::: "memory");
    }
}
