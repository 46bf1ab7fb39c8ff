// Utilities shared by all modules: allocators that end the program when memory runs out.
#include "core/util.h"
#include "core/atari.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void out_of_memory(void) {
    Zelmorix_Exit(0);
    printf("Fatal error: out of memory\n");
    exit(1);
}

void *Util_malloc(size_t size) {
    void *ptr = calloc(1, size ? size : 1);
    if (ptr == nullptr) out_of_memory();
    return ptr;
}

void *Util_realloc(void *ptr, size_t size) {
    void *p = realloc(ptr, size ? size : 1);
    if (p == nullptr) out_of_memory();
    return p;
}

char *Util_strdup(const char *s) {
    char *p = strdup(s);
    if (p == nullptr) out_of_memory();
    return p;
}
