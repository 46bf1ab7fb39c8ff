// H: (host files): four host directories as drives H1: to H4:, the same four in text mode as
// H6: to H9: (the Atari end of line $9B and the host's line ends translated); open, read,
// write, close, directory listings in the two forms DOS programs print, and the DOS special
// commands (rename, delete, make, remove and change directory, note and point, file length,
// binary load with a search path, disk information, absolute path). A name never reaches
// outside its drive's directory, neither through its syntax nor through symbolic links: it
// is walked component by component from a descriptor of the directory, links included, and
// every change is made relative to the directory that holds the entry. A host write that
// fails is reported to the Atari program (162 disk full, 144 any other failure).
// Not here: H: files are not part of the state file; the settings (drive directories, search
// path, read-only) are devices/devices's.
// Needs: the registers (core/cpu), memory (core/memory), the path and file helpers
// (core/util), the log, the executable loader's segment reader (devices/binload), the settings
// and the CIO status (devices/devices).
// Gives: the escape routines to the patches (devices/devices); Device_H_CountOpen,
// Device_H_CloseAll and the current directories to the menu and the options; Device_ReadDir
// and Device_GetAtariPath to the tests.
#pragma once
#include "core/util.h"
#include <cstdint>
#include <cstdio>
#include <dirent.h>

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
extern int scan_drive;                        // drive whose directory dp scans
extern char scan_atari_dir[UTIL_PATH_SIZE];   // that directory below the drive's: "" or ending in "/"
extern int runBinFile;                        // a load through H: starts the program at its end
extern int initBinFile;                       // a load through H: calls the initialisation routines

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

// Resolve the name at ICBALZ/ICBAHZ for drive (0-3), stored at atari_filename + offset, into
// atari_path; the address of the character that ended it, 0 after an error (status set).
uint16_t Device_GetAtariPath(int drive, int offset);
// Next entry of the scan set up in dir_path/filename_pattern that matches; 1 for an entry,
// 0 at the end (the scan is closed). Each output may be null.
int Device_ReadDir(char *fullpath, char *filename, int *isdir, int *readonly, int *size, char *timetext);
// Binary load through H: (option flag: options from ICAX1Z as for command 0x27).
void Device_H_Load(int opt);

// Pointers: the open host files and the scan (no state file holds them).
extern FILE *h_fp[8]; // per IOCB: the open host file, or null
extern DIR *dp;       // the directory being scanned, or null
extern FILE *binf;    // the file of a binary load through H:, or null
