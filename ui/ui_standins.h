// FIXME: not yet built: the calls of the emulator menu into the disk drives, the compressed
// images, the state files and the host devices that are not there yet, declared with their
// final names so that the menu is written against them. Each goes when its module lands.
// Needs: nothing.
// Gives: the drive table and its operations, the two decompressors, SaveAtariState and the H:
//        device's executable path, current directories and open files, to ui/ui.
#pragma once
#include "core/util.h"
#include <cstdint>
#include <cstdio>

constexpr int SIO_MAX_DRIVES = 8;                         // D1: to D8:
constexpr int DRIVE_OFF = 0;                              // switched off
constexpr int DRIVE_EMPTY = 1;                            // on, without a disk
constexpr int DRIVE_READ_ONLY = 2;                        // a disk that refuses writes
constexpr int DRIVE_READ_WRITE = 3;                       // a disk that takes writes
extern char sio_filename[SIO_MAX_DRIVES][UTIL_PATH_SIZE]; // image path, "Off" or "Empty"
extern int drive_status[SIO_MAX_DRIVES];                  // DRIVE_*
void SIO_Dismount(int diskno);
void SIO_DisableDrive(int diskno);
int Rotate_Disks(void);

int CompressedFile_ExtractGZ(const char *filename, FILE *outfp);
int CompressedFile_DCMtoATR(FILE *inf, FILE *outfp);

int SaveAtariState(const char *filename, const char *mode, uint8_t SaveVerbose);

extern char h_exe_path[UTIL_PATH_SIZE];       // search path of binary loads through H:
extern char h_current_dir[4][UTIL_PATH_SIZE]; // each H: drive's current directory
int Device_H_CountOpen(void);
void Device_H_CloseAll(void);
