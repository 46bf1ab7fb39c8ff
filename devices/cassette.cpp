// Cassette stand-in.
// FIXME: not yet built: CAS and raw tapes come later.
#include "devices/cassette.h"
#include "core/cpu.h"

// FIXME: not yet built: without a tape the line stays idle and no byte is due.
void CASSETTE_AddScanLine(void) {}
int CASSETTE_IOLineStatus(void) { return 1; }
int CASSETTE_GetInputIRQDelay(void) { return 0; }
int CASSETTE_Initialise(int *, char *[]) { return 1; }

// FIXME: not yet built: no tape can be inserted, and the leader routines set only the
// registers (no gap is added to a tape).
int (*CASSETTE_Insert_standin_hook)(const char *) = nullptr;

int CASSETTE_Insert(const char *filename) {
    return CASSETTE_Insert_standin_hook ? CASSETTE_Insert_standin_hook(filename) : 0;
}

static void leader_registers(void) {
    regA = 3;
    regX = 0;
    regY = 5;
}

void CASSETTE_LeaderLoad(void) { leader_registers(); }
void CASSETTE_LeaderSave(void) { leader_registers(); }
int hold_start_on_reboot = 0;

// FIXME: not yet built: without a tape no record can be read or written, and the motor and
// the real-time bytes do nothing.
uint8_t cassette_buffer[4096];
void CASSETTE_AddGap(int) {}
int CASSETTE_Read(void) {
    return -1;
}
int CASSETTE_Write(int) {
    return -1;
}
void CASSETTE_TapeMotor(int) {}
int CASSETTE_GetByte(void) {
    return 0;
}
