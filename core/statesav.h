// State files: the whole emulated machine (processor, memory with its banking, the chips, the
// mounted disks' paths and the cartridge) saved into one gzip stream and restored from it, in
// the fixed order of the modules' sections; the state stream every module's state goes through.
// A save writes a temporary file beside the target and renames it over the target only when
// it is complete, so a failed save leaves the previous file as it was. A file is read whole and
// checked before anything of the machine changes: a file that is not a state file, has an
// unknown version, or is truncated or damaged is refused and the running machine is left as it
// was. Not saved: the contents of disk images and cartridges, the cassette, the host devices,
// transfers under way on the serial bus, and the chips' hidden counters (POKEY's random
// number generator and pot scan, GTIA's trigger inputs).
//
// Every module's state goes through one function that names each field once, in the file's
// order, and knows the stream's direction: a StateStream saves the fields, loads them from
// bytes already read and checked, or counts them (over a file's bytes: the check that every
// section is there in full, with the sizes the functions themselves give).
//
// Needs: zlib's gzip file functions; every module's state function (MainState, CARTState,
//        SIOState, AnticState, CpuState with MemState, GTIAState, PIAState, POKEYState);
//        Zelmorix_UpdatePatches; Aprint.
// Gives: SaveAtariState and ReadAtariState to the file loader, the front end's save slots and
//        the emulator menu; StateStream to the modules' state functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include <zlib.h>

// The file's first bytes.
constexpr char STATE_MAGIC[8] = {'Z', 'E', 'L', 'M', 'O', 'R', 'I', 'X'};
constexpr int STATE_VERSION = 5;        // the newest version: 4 with the second POKEY's registers
constexpr int STATE_MONO_VERSION = 4;   // what a machine with one POKEY writes, as before
constexpr int STATE_OLDEST_VERSION = 3; // the oldest read: it has no cartridge or disk section
constexpr int STATE_FNAME_MAX = 4096;   // buffer of a name loaded; longer names are not read

// Error state of the file functions: 0 while all is well; after a failure the error number
// zlib gives (-1 a system I/O error, Z_BUF_ERROR data that ended early).
extern int nFileError;
// Pointers and open files (the state file itself).
extern gzFile StateFile; // the file being written or read, or null

// Save the machine to filename (mode "wb"; SaveVerbose 1 includes the XL/XE ROM images);
// 1 on success. The previous file stays as it was unless the new one was written whole.
int SaveAtariState(const char *filename, const char *mode, uint8_t SaveVerbose);
// Restore the machine from filename (mode "rb"); 1 on success. On failure the machine is
// left as it was.
int ReadAtariState(const char *filename, const char *mode);
// The same from a descriptor already open on filename (-1: it could not be opened), which is closed.
int ReadAtariStateFile(int fd, const char *filename, const char *mode);
// Record the current error of StateFile in nFileError and log it.
void GetGZErrorText(void);

// The fields of a state file in one direction. Encodings: UBYTE a byte, UWORD 16 bits low
// byte first, INT 32-bit sign and magnitude (bits 0-30 of the magnitude, bit 31 the sign),
// FNAME a UWORD count and the characters. Every field call returns the value as it stands in
// the stream: saving and counting the running machine, the variable's; loading, the value
// read (also stored); counting over bytes, the value there (NOT stored: counting changes
// nothing). A section whose layout depends on a field takes the value from the return.
// After a failure (a write that failed, bytes that ended) every further field does nothing.
class StateStream {
  public:
    enum Mode { SAVE, LOAD, COUNT };
    // Saving into an open gzip file (none: nothing is written), or appended to a buffer.
    explicit StateStream(gzFile file);
    explicit StateStream(std::vector<uint8_t> &buffer);
    // Loading (LOAD) or counting (COUNT) the fields over length bytes of data.
    StateStream(Mode mode, const uint8_t *data, size_t length);
    // Counting the bytes a save of the running machine would write.
    StateStream();

    bool saving() const { return mode_ == SAVE; }
    bool loading() const { return mode_ == LOAD; }
    bool counting() const { return mode_ == COUNT; }
    // Loading or counting over bytes: the values come from them, not from the machine.
    bool has_bytes() const { return bytes_; }

    uint8_t u8(uint8_t &v);
    void u8(uint8_t *v, size_t n);
    uint16_t u16(uint16_t &v);
    int i32(int &v);
    void i32(int *v, size_t n);
    // A name; loading fills a STATE_FNAME_MAX buffer, and a longer name is skipped and read
    // as empty.
    void fname(char *name);
    // n bytes that are always zero: written as zeros, skipped otherwise.
    void zeros(size_t n);

    size_t size() const { return pos_; } // bytes written, read or counted so far
    int error() const { return error_; } // 0, or the failure's error number (as nFileError)
    bool failed() const { return error_ != 0; }

    // What the header and the machine section say, for the sections after them (set by
    // ReadAtariState/SaveAtariState and MainState; at first the running machine's).
    int version = STATE_VERSION; // the file's version
    uint8_t with_roms = 1;       // the XL/XE ROM images are in the memory section
    int machine = 0, ram = 0;    // the machine type and memory size the sections are laid out for

  private:
    // Saving: write the bytes. Loading or counting over bytes: the next n bytes into b (none
    // when b is null). Counting the machine: only count. False on a failure.
    bool transfer(uint8_t *b, size_t n);

    Mode mode_;
    bool bytes_ = false; // over bytes (the data below)
    int error_ = 0;
    size_t pos_ = 0;
    // Where the bytes go or come from.
    std::vector<uint8_t> *out_ = nullptr;
    gzFile file_ = nullptr;
    const uint8_t *data_ = nullptr;
    size_t length_ = 0;
};
