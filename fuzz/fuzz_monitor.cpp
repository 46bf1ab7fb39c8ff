// The monitor's command line: the input is typed into the monitor line by line. When a command
// leaves it (CONT, G, O, R, a reset), a frame runs and the monitor is entered again, at most
// eight times. Names stay in the work directory and nothing reaches the shell: "!", "/" and
// "~" are typed as "?", "_" and "_".
#include "core/atari.h"
#include "fuzz/fuzz_support.h"
#include "monitor/monitor.h"
#include <cstdio>
#include <vector>

static FILE *null_out; // what the monitor prints goes nowhere

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    if (null_out == nullptr) {
        Fuzz_Guard(false);
        null_out = fopen("/dev/null", "w");
        Fuzz_Guard(true);
    }
    old_s[0] = '\0'; // no earlier line to repeat
    search_length = 0;
    std::vector<char> text(data, data + size);
    for (char &c : text)
        c = c == '!' ? '?' : c == '/' || c == '~' ? '_' : c;
    text.push_back('\n');
    FILE *in = fmemopen(text.data(), text.size(), "r");
    if (in == nullptr) return 0;
    monitor_in = in;
    monitor_out = null_out;
    for (int entry = 0; entry < 8 && !feof(in); entry++) {
        if (!monitor()) break;
        Fuzz_RunFrames(1); // break points met in the frame go straight on (the host's monitor call)
    }
    monitor_in = nullptr;
    monitor_out = nullptr;
    fclose(in);
    free_user_labels();
    return 0;
}
