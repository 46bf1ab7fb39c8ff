// BASIC loading: for a BASIC program started by the executable loader, the screen editor E:
// is hooked so that BASIC's READY is swallowed, RUN "E:" or ENTER "E:" is typed, and the
// file is read through E: with its line ends converted; a listed program is then RUN. Each
// hook takes the place of one of E:'s entries and gives it back after the next RTS.
// Not here: the hooks are not part of the state file.
// Needs: the escape codes and machine type (core/atari), the registers and rts_handler
// (core/cpu), memory and the unpatched OS image (core/memory), bin_file and loading_basic
// (devices/binload), the CIO status (devices/devices).
// Gives: E:'s entry addresses and Device_WatchReady to the patches (devices/devices).
#pragma once
#include <cstdint>

// BASIC loading state (bin_file and loading_basic are the loader's).
extern uint16_t ehopen_addr, ehclos_addr, ehread_addr, ehwrit_addr; // E:'s entry points

// Watch E:'s put byte for BASIC's READY (E:'s entry points set).
void Device_WatchReady(void);

// Escape routines (registers in, registers out; the status in Y with N set for an error).
void Device_IgnoreReady(void);
void Device_GetBasicCommand(void);
void Device_OpenBasicFile(void);
void Device_ReadBasicFile(void);
void Device_CloseBasicFile(void);
// Run once after the next RTS: restore one of E:'s entries, or hook its put byte again.
void Device_RestoreEHOPEN(void);
void Device_RestoreEHCLOS(void);
void Device_RestoreEHREAD(void);
void Device_RestoreEHWRIT(void);
void Device_InstallIgnoreReady(void);

// Pointers: positions in the texts being watched and typed (no state file holds them).
extern const uint8_t *ready_ptr;         // position in the READY text being watched, or null
extern const uint8_t *basic_command_ptr; // position in the command being typed, or null
