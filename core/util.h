// Utilities shared by all modules.
#pragma once
#include <cstddef>

// Allocators that end the program on failure; Util_malloc zero-fills.
void *Util_malloc(size_t size);
void *Util_realloc(void *ptr, size_t size);
char *Util_strdup(const char *s);
