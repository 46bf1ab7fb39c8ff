// P: (printer): the OS's printer handler is taken over; what is printed is spooled into a
// host file that goes to the print command when the printer is closed. The command is a
// program with its arguments, started without a shell.
// Not here: the printer is not part of the state file; print_command, the setting, is
// devices/devices's.
// Needs: the registers (core/cpu), the unique temporary file (core/util), the log, the setting
// and the CIO status (devices/devices).
// Gives: the escape routines to the patches (devices/devices); Device_SetPrintCommand to the
// configuration file and the menu.
#pragma once
#include "core/util.h"
#include <cstdint>
#include <cstdio>

// P: state.
extern char spool_file[UTIL_PATH_SIZE]; // name of the spool file
extern uint8_t p_write_error;           // status of a spool write that failed, 0 if none

// Take a new print command; 0 when refused (a "%" not followed by "%" or "s", two "%s", a
// quote left open, or too long), print_command unchanged.
int Device_SetPrintCommand(const char *command);

// Escape routines (registers in, registers out; the status in Y with N set for an error).
void Device_P_Open(void);
void Device_P_Close(void);
void Device_P_Write(void);
void Device_P_Status(void);
void Device_P_Init(void);

// Pointers: the open spool file (no state file holds it).
extern FILE *phf; // the spool file, or null
