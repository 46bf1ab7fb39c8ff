// placeholder, replaced by the processor
#include "core/cpu.h"
uint16_t regPC; uint8_t regA, regX, regY, regS, regP, N, Z, V, C, IRQ;
const int cycles[256] = {};
uint16_t remember_PC[REMEMBER_PC_STEPS]; int remember_xpos[REMEMBER_PC_STEPS]; int remember_PC_curpos;
uint16_t remember_JMP[REMEMBER_JMP_STEPS]; int remember_jmp_curpos;
uint16_t break_addr = 0xd000; int break_ypos = 999; uint8_t break_step, break_brk, break_ret;
int ret_nesting; int crash_code = -1; uint16_t crash_address, crash_afterCIM;
void (*rts_handler)(void);
void GO(int) {}
void NMI(void) {}
void CPU_Reset(void) {}
void CPU_GetStatus(void) {}
void CPU_PutStatus(void) {}
void CPU_Initialise(void) {}
