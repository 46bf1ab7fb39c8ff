// State files: the header, the order of the sections, the state stream and the error texts.
// Saving streams the sections into a gzip file made beside the target, which replaces the
// target only once it is complete and on the disk. Reading takes the sections after the header
// into a buffer, counts the sections over it (so that every one is there in full for the
// machine the file names), and only then lets the modules restore themselves from it.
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

// Reading: the sections after the header, read whole.
static uint8_t *state_buffer = nullptr;
static size_t state_length = 0;

constexpr size_t STATE_READ_CHUNK = 1 << 20; // the read buffer grows by this much
constexpr size_t STATE_MAX_SIZE = 4u << 20;  // beyond any state (1088 KB and long names); more is ignored

// ---- Errors ----

static void log_system_error(int err) {
    Aprint("The following general file I/O error occurred:");
    Aprint("%s", strerror(err));
}

// Log the current error of a gzip file (none: a system error); its error number.
static int log_gz_error(gzFile file) {
    int err = errno, number = Z_ERRNO;
    if (file == nullptr) {
        log_system_error(err);
        return number;
    }
    const char *text = gzerror(file, &number);
    if (number == Z_ERRNO) {
        log_system_error(err);
        return number;
    }
    Aprint("ZLIB returned the following error: %s", text);
    Aprint("State file I/O failed.");
    return number;
}

void GetGZErrorText(void) {
    nFileError = log_gz_error(StateFile);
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
    state_length = 0;
}

// ---- The stream ----

// A stream is laid out for the running machine until its machine section says otherwise.
StateStream::StateStream(gzFile file) : mode_(SAVE), file_(file) {
    machine = machine_type;
    ram = ram_size;
}

StateStream::StateStream(std::vector<uint8_t> &buffer) : mode_(SAVE), out_(&buffer) {
    machine = machine_type;
    ram = ram_size;
}

StateStream::StateStream(Mode mode, const uint8_t *data, size_t length)
    : mode_(mode == SAVE ? COUNT : mode), bytes_(true), data_(data), length_(length) {
    machine = machine_type;
    ram = ram_size;
}

StateStream::StateStream() : mode_(COUNT) {
    machine = machine_type;
    ram = ram_size;
}

bool StateStream::transfer(uint8_t *b, size_t n) {
    if (error_ != 0) return false;
    if (mode_ == SAVE) {
        if (out_ != nullptr) out_->insert(out_->end(), b, b + n);
        if (file_ != nullptr && n > 0 && gzwrite(file_, b, (unsigned)n) != (int)n) {
            error_ = log_gz_error(file_);
            return false;
        }
    } else if (bytes_) {
        if (length_ - pos_ < n) {
            error_ = Z_BUF_ERROR; // the data ended early
            return false;
        }
        if (b != nullptr && n > 0) memcpy(b, data_ + pos_, n);
    }
    pos_ += n;
    return true;
}

uint8_t StateStream::u8(uint8_t &v) {
    uint8_t b = v;
    if (transfer(&b, 1) && loading()) v = b;
    return b;
}

void StateStream::u8(uint8_t *v, size_t n) {
    // Counting over bytes passes them by; loading copies them straight into place.
    transfer(counting() ? nullptr : v, n);
}

uint16_t StateStream::u16(uint16_t &v) {
    uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    if (!transfer(b, 2)) return v;
    uint16_t value = (uint16_t)(b[0] | (b[1] << 8));
    if (loading()) v = value;
    return value;
}

int StateStream::i32(int &v) {
    uint32_t magnitude = (v < 0 ? 0u - (uint32_t)v : (uint32_t)v) & 0x7fffffff;
    uint8_t b[4] = {(uint8_t)magnitude, (uint8_t)(magnitude >> 8), (uint8_t)(magnitude >> 16),
                    (uint8_t)((magnitude >> 24) | (v < 0 ? 0x80 : 0))};
    if (!transfer(b, 4)) return v;
    int m = b[0] | (b[1] << 8) | (b[2] << 16) | ((b[3] & 0x7f) << 24);
    int value = (b[3] & 0x80) ? -m : m;
    if (loading()) v = value;
    return value;
}

void StateStream::i32(int *v, size_t n) {
    for (size_t i = 0; i < n; i++)
        i32(v[i]);
}

void StateStream::fname(char *name) {
    size_t n = has_bytes() ? 0 : strlen(name);
    uint16_t count = n > 0xffff ? 0xffff : (uint16_t)n;
    count = u16(count);
    if (saving()) {
        transfer((uint8_t *)name, count);
        return;
    }
    if (loading()) name[0] = '\0';
    if (count >= STATE_FNAME_MAX && has_bytes()) {
        // Skipped whole, so that the fields after it are read from their places.
        if (loading()) Aprint("Filenames of %d characters not supported on this platform", count);
        transfer(nullptr, count);
        return;
    }
    if (transfer(loading() ? (uint8_t *)name : nullptr, count) && loading()) name[count] = '\0';
}

void StateStream::zeros(size_t n) {
    if (!saving()) {
        transfer(nullptr, n);
        return;
    }
    uint8_t none[256] = {};
    while (n > 0 && transfer(none, n < sizeof(none) ? n : sizeof(none)))
        n -= n < sizeof(none) ? n : sizeof(none);
}

// ---- Sections ----

// Every section in the file's order, in the stream's direction: the machine section, for
// version 4 the cartridge and the drives, then ANTIC, the processor with the memory, GTIA, the
// PIA and POKEY, and for version 5 the second POKEY. state_file is the path of the state read (the drives
// trust images beside it); the result is what MainState gives.
static int state_sections(StateStream &s, const char *state_file) {
    int roms_loaded = MainState(s);
    if (s.version > STATE_OLDEST_VERSION) {
        CARTState(s);
        SIOState(s, state_file);
    }
    AnticState(s);
    CpuState(s);
    GTIAState(s);
    PIAState(s);
    POKEYState(s);
    if (s.version >= STATE_VERSION) POKEYStereoState(s);
    return roms_loaded;
}

// The rest of the stream into the buffer (at most STATE_MAX_SIZE bytes); false when zlib
// reports an error, such as a stream cut short or damaged.
static bool read_sections(void) {
    size_t capacity = STATE_READ_CHUNK;
    state_buffer = (uint8_t *)Util_malloc(capacity);
    state_length = 0;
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
    StateStream s(StateFile);
    s.with_roms = SaveVerbose;
    // Only a machine with the second POKEY needs the newer version: the others' files stay
    // readable by the builds that read version 4.
    s.version = stereo_enabled ? STATE_VERSION : STATE_MONO_VERSION;
    uint8_t header[sizeof(STATE_MAGIC) + 2];
    memcpy(header, STATE_MAGIC, sizeof(STATE_MAGIC));
    header[sizeof(STATE_MAGIC)] = (uint8_t)s.version;
    header[sizeof(STATE_MAGIC) + 1] = SaveVerbose;
    s.u8(header, sizeof(header));
    state_sections(s, nullptr);
    nFileError = s.error();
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
    if (version < STATE_OLDEST_VERSION || version > STATE_VERSION) {
        Aprint("Cannot read this state file because it is an incompatible version.");
        close_state_file();
        return 0;
    }
    // Everything is read, and the sections counted over it for the machine the file names,
    // before the first module changes.
    bool complete = read_sections();
    if (complete) {
        StateStream check(StateStream::COUNT, state_buffer, state_length);
        check.version = version;
        check.with_roms = verbose;
        state_sections(check, filename);
        complete = !check.failed();
    }
    if (!complete) {
        Aprint("Failed read from Atari state file.");
        report_read_error();
        close_state_file();
        return 0;
    }
    StateStream s(StateStream::LOAD, state_buffer, state_length);
    s.version = version;
    s.with_roms = verbose;
    // The escape routines behind the restored OS, by the current patch settings: the table
    // belonged to the machine that ran before.
    if (state_sections(s, filename)) Zelmorix_UpdatePatches();
    nFileError = s.error();
    int ok = nFileError == 0;
    close_state_file();
    return ok;
}
