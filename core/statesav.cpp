// State files: the header, the order of the sections, the field encoders and the error texts.
// Saving streams the sections into a gzip file made beside the target, which replaces the
// target only once it is complete and on the disk. Reading takes the sections after the header
// into a buffer, checks that every section is there in full for the machine the file names,
// and only then lets the modules restore themselves from it.
#include "core/statesav.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/pia.h"
#include "core/util.h"
#include "devices/cartridge.h"
#include "devices/sio.h"
#include "sound/pokey.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int nFileError = 0;
gzFile StateFile = nullptr;

// Reading: the sections after the header, read whole, and the position of the next field.
static uint8_t *state_buffer = nullptr;
static size_t state_length = 0;
static size_t state_pos = 0;

static constexpr char STATE_MAGIC[8] = {'Z', 'E', 'L', 'M', 'O', 'R', 'I', 'X'};
constexpr uint8_t OLDEST_VERSION = 3;        // a version 3 file has no cartridge or disk section
constexpr size_t STATE_READ_CHUNK = 1 << 20; // the read buffer grows by this much
constexpr size_t STATE_MAX_SIZE = 4u << 20;  // beyond any state (1088 KB and long names); more is ignored

// Bytes of the sections of fixed size.
constexpr size_t MACHINE_SECTION = 18; // television, machine code, four INTs
constexpr size_t INT_FIELD = 4;        // a cartridge type or a drive status
constexpr size_t FNAME_COUNT = 2;      // the character count of a name
constexpr size_t ANTIC_SECTION = 30;   // 14 registers and counters, 2 addresses, 3 positions
constexpr size_t CPU_REGISTERS = 6;    // A, P, S, X, Y, IRQ (the memory section follows)
constexpr size_t CPU_PC = 2;           // the program counter, after the memory section
constexpr size_t GTIA_SECTION = 51;    // 43 registers and collisions, 2 INTs
constexpr size_t PIA_SECTION = 22;     // 4 registers, 4 INTs, 2 masks
constexpr size_t POKEY_SECTION = 69;   // 4 registers, 5 INTs, 9 sound registers, 9 INTs

// ---- Errors ----

static void log_system_error(int err) {
    Aprint("The following general file I/O error occurred:");
    Aprint("%s", strerror(err));
}

void GetGZErrorText(void) {
    int err = errno;
    if (StateFile == nullptr) {
        nFileError = Z_ERRNO;
        log_system_error(err);
        return;
    }
    const char *text = gzerror(StateFile, &nFileError);
    if (nFileError == Z_ERRNO) {
        log_system_error(err);
        return;
    }
    Aprint("ZLIB returned the following error: %s", text);
    Aprint("State file I/O failed.");
}

// Report a failed read: zlib's error when it has one (a clean end of the data has none).
static void report_read_error(void) {
    int err = Z_OK;
    gzerror(StateFile, &err);
    if (err != Z_OK && err != Z_STREAM_END)
        GetGZErrorText();
    else
        nFileError = Z_BUF_ERROR; // the data ended early
}

static void close_state_file(void) {
    if (StateFile != nullptr) gzclose(StateFile);
    StateFile = nullptr;
    free(state_buffer);
    state_buffer = nullptr;
    state_length = state_pos = 0;
}

// ---- Field encoders ----

static void write_bytes(const void *data, size_t n) {
    if (StateFile == nullptr || nFileError != 0 || n == 0) return;
    if (gzwrite(StateFile, data, (unsigned)n) != (int)n) GetGZErrorText();
}

static bool read_bytes(void *data, size_t n) {
    if (state_buffer == nullptr || nFileError != 0) return false;
    if (state_length - state_pos < n) {
        nFileError = Z_BUF_ERROR;
        return false;
    }
    memcpy(data, state_buffer + state_pos, n);
    state_pos += n;
    return true;
}

static int decode_int(const uint8_t *b) {
    int magnitude = b[0] | (b[1] << 8) | (b[2] << 16) | ((b[3] & 0x7f) << 24);
    return (b[3] & 0x80) ? -magnitude : magnitude;
}

void SaveUBYTE(const uint8_t *data, int num) {
    if (num > 0) write_bytes(data, num);
}

void SaveUWORD(const uint16_t *data, int num) {
    for (int i = 0; i < num; i++) {
        uint8_t b[2] = {(uint8_t)data[i], (uint8_t)(data[i] >> 8)};
        write_bytes(b, 2);
    }
}

void SaveINT(const int *data, int num) {
    for (int i = 0; i < num; i++) {
        uint32_t magnitude = (data[i] < 0 ? 0u - (uint32_t)data[i] : (uint32_t)data[i]) & 0x7fffffff;
        uint8_t b[4] = {(uint8_t)magnitude, (uint8_t)(magnitude >> 8), (uint8_t)(magnitude >> 16),
                        (uint8_t)((magnitude >> 24) | (data[i] < 0 ? 0x80 : 0))};
        write_bytes(b, 4);
    }
}

void SaveFNAME(const char *filename) {
    size_t n = strlen(filename);
    uint16_t count = n > 0xffff ? 0xffff : (uint16_t)n;
    SaveUWORD(&count, 1);
    write_bytes(filename, count);
}

void ReadUBYTE(uint8_t *data, int num) {
    if (num > 0) read_bytes(data, num);
}

void ReadUWORD(uint16_t *data, int num) {
    for (int i = 0; i < num; i++) {
        uint8_t b[2];
        if (!read_bytes(b, 2)) return;
        data[i] = (uint16_t)(b[0] | (b[1] << 8));
    }
}

void ReadINT(int *data, int num) {
    for (int i = 0; i < num; i++) {
        uint8_t b[4];
        if (!read_bytes(b, 4)) return;
        data[i] = decode_int(b);
    }
}

void ReadFNAME(char *filename) {
    uint16_t count = 0;
    filename[0] = '\0';
    ReadUWORD(&count, 1);
    if (count >= STATE_FNAME_MAX) {
        // Skipped whole, so that the fields after it are read from their places.
        Aprint("Filenames of %d characters not supported on this platform", count);
        if (state_buffer != nullptr && nFileError == 0)
            state_pos += count <= state_length - state_pos ? count : state_length - state_pos;
        return;
    }
    if (read_bytes(filename, count)) filename[count] = '\0';
}

// ---- Sections ----

// Whether the buffer holds every section in full, for the machine the machine section names
// and the version and verbose flag of the header. Changes nothing.
static bool sections_complete(int version, int verbose) {
    const uint8_t *b = state_buffer;
    size_t pos = 0;
    auto take = [&](size_t n) {
        if (state_length - pos < n) return false;
        pos += n;
        return true;
    };
    auto take_name = [&]() { return take(FNAME_COUNT) && take(b[pos - 2] | (b[pos - 1] << 8)); };
    if (!take(MACHINE_SECTION)) return false;
    int machine, ram;
    MainStateMachine(b[1], decode_int(b + 2), &machine, &ram);
    if (version > OLDEST_VERSION) {
        if (!take(INT_FIELD)) return false;
        if (decode_int(b + pos - INT_FIELD) != 0 && !take_name()) return false;
        for (int i = 0; i < SIO_MAX_DRIVES; i++)
            if (!take(INT_FIELD) || !take_name()) return false;
    }
    return take(ANTIC_SECTION) && take(CPU_REGISTERS) && take(MemStateSize(machine, ram, verbose)) &&
           take(CPU_PC) && take(GTIA_SECTION) && take(PIA_SECTION) && take(POKEY_SECTION);
}

// The rest of the stream into the buffer (at most STATE_MAX_SIZE bytes); false when zlib
// reports an error, such as a stream cut short or damaged.
static bool read_sections(void) {
    size_t capacity = STATE_READ_CHUNK;
    state_buffer = (uint8_t *)Util_malloc(capacity);
    state_length = state_pos = 0;
    for (;;) {
        if (state_length == capacity) {
            if (capacity >= STATE_MAX_SIZE) break;
            capacity += STATE_READ_CHUNK;
            state_buffer = (uint8_t *)Util_realloc(state_buffer, capacity);
        }
        unsigned want = (unsigned)(capacity - state_length);
        int got = gzread(StateFile, state_buffer + state_length, want);
        if (got < 0) return false;
        state_length += got;
        if ((unsigned)got < want) break; // the end of the data
    }
    int err = Z_OK;
    gzerror(StateFile, &err);
    return err == Z_OK || err == Z_STREAM_END;
}

// ---- Saving ----

static void write_sections(uint8_t verbose) {
    uint8_t version = STATE_VERSION;
    SaveUBYTE(&version, 1);
    SaveUBYTE(&verbose, 1);
    MainStateSave();
    CARTStateSave();
    SIOStateSave();
    AnticStateSave();
    CpuStateSave(verbose);
    GTIAStateSave();
    PIAStateSave();
    POKEYStateSave();
}

int SaveAtariState(const char *filename, const char *mode, uint8_t SaveVerbose) {
    close_state_file();
    nFileError = 0;
    Util_SafeFile out;
    bool begun = Util_SafeBegin(&out, filename, false);
    // zlib closes its own descriptor; out.fd stays open to put the data on the disk afterwards.
    int gz_fd = begun ? dup(out.fd) : -1;
    if (gz_fd >= 0) StateFile = gzdopen(gz_fd, mode);
    if (StateFile == nullptr) {
        int err = errno;
        if (gz_fd >= 0) close(gz_fd);
        if (begun) Util_SafeAbort(&out);
        Aprint("Could not open %s for state save.", filename);
        errno = err;
        GetGZErrorText();
        return 0;
    }
    if (gzwrite(StateFile, STATE_MAGIC, sizeof(STATE_MAGIC)) != (int)sizeof(STATE_MAGIC))
        GetGZErrorText();
    else
        write_sections(SaveVerbose);
    bool ok = nFileError == 0;
    int closed = gzclose(StateFile);
    int err = errno;
    StateFile = nullptr;
    if (closed != Z_OK && ok) {
        ok = false;
        log_system_error(err);
    }
    // The new file is on the disk before it takes the old one's place.
    if (!Util_SafeCommit(&out, ok) && ok) {
        ok = false;
        log_system_error(errno);
    }
    return ok ? 1 : 0;
}

// ---- Reading ----

// Restore every section from the checked buffer, in the file's order.
static void restore_sections(int version, uint8_t verbose, const char *filename) {
    int roms_loaded = MainStateRead();
    if (version > OLDEST_VERSION) {
        CARTStateRead();
        SIOStateRead(filename); // the drives trust images beside the state file only
    }
    AnticStateRead();
    CpuStateRead(verbose);
    GTIAStateRead();
    PIAStateRead();
    POKEYStateRead();
    // The escape routines behind the restored OS, by the current patch settings: the table
    // belonged to the machine that ran before.
    if (roms_loaded) Zelmorix_UpdatePatches();
}

int ReadAtariState(const char *filename, const char *mode) {
    return ReadAtariStateFile(Util_OpenRegular(filename, O_RDONLY), filename, mode);
}

int ReadAtariStateFile(int fd, const char *filename, const char *mode) {
    close_state_file();
    nFileError = 0;
    StateFile = fd >= 0 ? gzdopen(fd, mode) : nullptr;
    if (StateFile == nullptr) {
        int err = errno;
        if (fd >= 0) close(fd);
        Aprint("Could not open %s for state read.", filename);
        errno = err;
        GetGZErrorText();
        return 0;
    }
    char magic[sizeof(STATE_MAGIC)];
    if (gzread(StateFile, magic, sizeof(magic)) != (int)sizeof(magic)) {
        report_read_error();
        close_state_file();
        return 0;
    }
    if (memcmp(magic, STATE_MAGIC, sizeof(magic)) != 0) {
        Aprint("This is not an Zelmorix state save file.");
        close_state_file();
        return 0;
    }
    uint8_t version = 0, verbose = 0;
    if (gzread(StateFile, &version, 1) != 1 || gzread(StateFile, &verbose, 1) != 1) {
        Aprint("Failed read from Atari state file.");
        report_read_error();
        close_state_file();
        return 0;
    }
    if (version != OLDEST_VERSION && version != STATE_VERSION) {
        Aprint("Cannot read this state file because it is an incompatible version.");
        close_state_file();
        return 0;
    }
    // Everything is read and checked before the first module changes.
    if (!read_sections() || !sections_complete(version, verbose)) {
        Aprint("Failed read from Atari state file.");
        report_read_error();
        close_state_file();
        return 0;
    }
    restore_sections(version, verbose, filename);
    int ok = nFileError == 0;
    close_state_file();
    return ok;
}
