// State files: the whole emulated machine (processor, memory with its banking, the chips, the
// mounted disks' paths and the cartridge) saved into one gzip stream and restored from it, in
// the fixed order of the modules' sections; the field encoders every module's section uses.
// A save writes a temporary file beside the target and renames it over the target only when
// it is complete, so a failed save leaves the previous file as it was. A file is read whole and
// checked before anything of the machine changes: a file that is not a state file, has an
// unknown version, or is truncated or damaged is refused and the running machine is left as it
// was. Not saved: the contents of disk images and cartridges, the cassette, the host devices,
// transfers under way on the serial bus, and the chips' hidden counters (POKEY's random
// number generator and pot scan, GTIA's trigger inputs).
//
// Needs: zlib's gzip file functions; every module's section pair (MainStateSave/Read,
//        CARTStateSave/Read, SIOStateSave/Read, AnticStateSave/Read, CpuStateSave/Read with
//        MemStateSave/Read, GTIAStateSave/Read, PIAStateSave/Read, POKEYStateSave/Read); the machine code
//        rule (MainStateMachine) and memory section size (MemStateSize) to check a file;
//        Zelmorix_UpdatePatches; Aprint.
// Gives: SaveAtariState and ReadAtariState to the file loader, the front end's save slots and
//        the emulator menu; the field encoders to the modules' sections.
#pragma once
#include <cstdint>
#include <zlib.h>

constexpr int STATE_VERSION = 4;      // the version written
constexpr int STATE_FNAME_MAX = 4096; // buffer of ReadFNAME; longer names are not read

// Error state of the file functions: 0 while all is well; after a failure the error number
// zlib gives (-1 a system I/O error), and every further field write or read does nothing.
extern int nFileError;
// Pointers (state files skip them).
extern gzFile StateFile; // the file being written or read, or null

// Save the machine to filename (mode "wb"; SaveVerbose 1 includes the XL/XE ROM images);
// 1 on success. The previous file stays as it was unless the new one was written whole.
int SaveAtariState(const char *filename, const char *mode, uint8_t SaveVerbose);
// Restore the machine from filename (mode "rb"); 1 on success. On failure the machine is
// left as it was.
int ReadAtariState(const char *filename, const char *mode);
// The same from a descriptor already open on filename (-1: it could not be opened), which is closed.
int ReadAtariStateFile(int fd, const char *filename, const char *mode);

// Field encoders: arrays of num values. UBYTE is a byte, UWORD 16 bits low byte first, INT
// 32-bit sign and magnitude (bits 0-30 of the magnitude, bit 31 the sign), FNAME a UWORD count
// and the characters. Each does nothing when no file is open or nFileError is set.
void SaveUBYTE(const uint8_t *data, int num);
void SaveUWORD(const uint16_t *data, int num);
void SaveINT(const int *data, int num);
void SaveFNAME(const char *filename);
void ReadUBYTE(uint8_t *data, int num);
void ReadUWORD(uint16_t *data, int num);
void ReadINT(int *data, int num);
// Read a name into a STATE_FNAME_MAX buffer; a longer one is skipped and read as empty.
void ReadFNAME(char *filename);
// Record the current error of StateFile in nFileError and log it.
void GetGZErrorText(void);
