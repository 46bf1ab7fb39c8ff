// libFuzzer's entry points, linked into every target (not into the seed maker).
#include "fuzz/fuzz_support.h"

// libFuzzer's calls: every target starts the same way, and the guard is armed only while
// the target's own code runs (libFuzzer writes its corpus and findings elsewhere).
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    Fuzz_Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int result = Fuzz_One(data, size);
    Fuzz_Guard(false);
    return result;
}
