// Host devices reached through patched OS handlers:
// - H: (host files): four host directories as drives H1: to H4:, the same four in text mode as
//   H6: to H9: (the Atari end of line $9B and the host's line ends translated); open, read,
//   write, close, directory listings in the two forms DOS programs print, and the DOS special
//   commands (rename, delete, make, remove and change directory, note and point, file length,
//   binary load with a search path, disk information, absolute path). A name never reaches
//   outside its drive's directory, neither through its syntax nor through symbolic links: it
//   is walked component by component from a descriptor of the directory, links included, and
//   every change is made relative to the directory that holds the entry. A host write that
//   fails is reported to the Atari program (162 disk full, 144 any other failure).
// - P: (printer): the OS's printer handler is taken over; what is printed is spooled into a
//   host file that goes to the print command when the printer is closed. The command is a
//   program with its arguments, started without a shell.
// - BASIC loading: for a BASIC program started by the executable loader, the screen editor E:
//   is hooked so that BASIC's READY is swallowed, RUN "E:" or ENTER "E:" is typed, and the
//   file is read through E: with its line ends converted; a listed program is then RUN.
// Not here: the 5200 (no HATABS; Device_PatchOS does nothing there). H: files are not part of
// the state file.
// Needs: the escape codes and machine type (core/atari), the registers and rts_handler
// (core/cpu), memory, attributes and the unpatched OS image (core/memory), the path and file
// helpers (core/util), the log, the executable loader's segment reader and bin_file
// (devices/binload).
// Gives: Device_Initialise, Device_PatchOS, Device_UpdatePatches and Device_Frame to machine
// set-up and the frame driver; Device_SetPrintCommand to the configuration file and the menu;
// Device_H_CountOpen, Device_H_CloseAll and the current directories to the menu.
#pragma once
#include "core/util.h"
#include <cstdint>
#include <cstdio>
#include <dirent.h>

// Settings kept in the configuration file and changed by the menu.
extern int enable_h_patch;                  // H: present
extern int enable_p_patch;                  // P: present
extern int h_read_only;                     // H: refuses every change to host files
extern char atari_h_dir[4][UTIL_PATH_SIZE]; // host directories of H1: to H4:
extern char h_exe_path[UTIL_PATH_SIZE];     // search path of binary loads, elements split by ";"
extern char print_command[256];             // host print program and its words, "%s" the spool file
extern int devbug;                          // debugging messages through Aprint

// Escape codes of the devices.
constexpr uint8_t ESC_EHOPEN = 0x01; // E: open, while a BASIC program loads
constexpr uint8_t ESC_EHCLOS = 0x02; // E: close
constexpr uint8_t ESC_EHREAD = 0x03; // E: get byte
constexpr uint8_t ESC_EHWRIT = 0x04; // E: put byte
constexpr uint8_t ESC_PHOPEN = 0xb0; // P: open
constexpr uint8_t ESC_PHCLOS = 0xb1; // P: close
constexpr uint8_t ESC_PHWRIT = 0xb3; // P: put byte
constexpr uint8_t ESC_PHSTAT = 0xb4; // P: status
constexpr uint8_t ESC_PHINIT = 0xb6; // P: initialisation
constexpr uint8_t ESC_HHOPEN = 0xc0; // H: open
constexpr uint8_t ESC_HHCLOS = 0xc1; // H: close
constexpr uint8_t ESC_HHREAD = 0xc2; // H: get byte
constexpr uint8_t ESC_HHWRIT = 0xc3; // H: put byte
constexpr uint8_t ESC_HHSTAT = 0xc4; // H: status
constexpr uint8_t ESC_HHSPEC = 0xc5; // H: special commands

// H:'s handler table in the parallel-bus page (marked ROM while H: is present).
constexpr uint16_t H_TABLE = 0xd140;     // six vectors, then the entry points
constexpr uint16_t H_TABLE_END = 0xd161; // its last byte

// H: state.
extern int h_textmode[8];                     // per IOCB: line ends are translated
extern int h_wascr[8];                        // per IOCB, text mode: the last byte delivered was a CR
extern char h_lastop[8];                      // per IOCB: 'o' opened, 'r' read, 'w' written last
extern uint8_t h_write_error[8];              // per IOCB: status of a host write that failed, 0 if none
extern int h_written[8];                      // per IOCB: bytes were written since the open
extern char h_current_dir[4][UTIL_PATH_SIZE]; // per drive: "" or components each ending in "/"
extern int h_iocb;                            // IOCB (0-7) of the current call
extern int h_devnum;                          // drive (0-3) of the current call, -1 after a refusal
extern char atari_filename[UTIL_PATH_SIZE];   // the name as given (after a search-path prefix)
extern char atari_path[UTIL_PATH_SIZE];       // the resolved path below the drive's directory
extern char host_path[UTIL_PATH_SIZE];        // the full host path
extern char dir_path[UTIL_PATH_SIZE];         // directory of a scan
extern char filename_pattern[UTIL_PATH_SIZE]; // pattern of a scan
extern char new_filename[UTIL_PATH_SIZE];     // RENAME's new name
extern uint16_t h_entry_address;              // H:'s entry in HATABS, 0 while unknown
extern int scan_drive;                        // drive whose directory dp scans
extern char scan_atari_dir[UTIL_PATH_SIZE];   // that directory below the drive's: "" or ending in "/"
extern int runBinFile;                        // a load through H: starts the program at its end
extern int initBinFile;                       // a load through H: calls the initialisation routines
// P: state.
extern char spool_file[UTIL_PATH_SIZE]; // name of the spool file
extern uint8_t p_write_error;           // status of a spool write that failed, 0 if none
// BASIC loading state (bin_file and loading_basic are the loader's).
extern uint16_t ehopen_addr, ehclos_addr, ehread_addr, ehwrit_addr; // E:'s entry points

// Take the options of the host and printer devices; current directories back to the roots and
// every H: file closed. Returns 1.
int Device_Initialise(int *argc, char *argv[]);
// Install the device handler patches in the OS just copied into memory; 1 when it patched.
int Device_PatchOS(void);
// Install or remove H:'s handler table after a change of settings.
void Device_UpdatePatches(void);
// Once a frame: put H: back into HATABS when the OS has rebuilt it.
void Device_Frame(void);
// Take a new print command; 0 when refused (a "%" not followed by "%" or "s", two "%s", a
// quote left open, or too long), print_command unchanged.
int Device_SetPrintCommand(const char *command);
// Number of IOCBs with an H: file; close them all.
int Device_H_CountOpen(void);
void Device_H_CloseAll(void);

// Escape routines (registers in, registers out; the status in Y with N set for an error).
void Device_H_Open(void);
void Device_H_Close(void);
void Device_H_Read(void);
void Device_H_Write(void);
void Device_H_Status(void);
void Device_H_Special(void);
void Device_H_BinLoaderCont(void);
void Device_P_Open(void);
void Device_P_Close(void);
void Device_P_Write(void);
void Device_P_Status(void);
void Device_P_Init(void);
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

// Resolve the name at ICBALZ/ICBAHZ for drive (0-3), stored at atari_filename + offset, into
// atari_path; the address of the character that ended it, 0 after an error (status set).
uint16_t Device_GetAtariPath(int drive, int offset);
// Next entry of the scan set up in dir_path/filename_pattern that matches; 1 for an entry,
// 0 at the end (the scan is closed). Each output may be null.
int Device_ReadDir(char *fullpath, char *filename, int *isdir, int *readonly, int *size, char *timetext);
// Binary load through H: (option flag: options from ICAX1Z as for command 0x27).
void Device_H_Load(int opt);

// Pointers (state files skip them).
extern FILE *h_fp[8];                    // per IOCB: the open host file, or null
extern DIR *dp;                          // the directory being scanned, or null
extern FILE *binf;                       // the file of a binary load through H:, or null
extern FILE *phf;                        // the spool file, or null
extern const uint8_t *ready_ptr;         // position in the READY text being watched, or null
extern const uint8_t *basic_command_ptr; // position in the command being typed, or null
