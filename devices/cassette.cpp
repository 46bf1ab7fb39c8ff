// The cassette: CAS and raw tapes, their records on the patched path (with the leader
// routines and the gaps the OS asks for), writing CAS images, and the tape running in real
// time with each byte's and each bit's timing.
#include "devices/cassette.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/log.h"
#include "devices/sio.h"
#include <cerrno>
#include <cstring>

char cassette_filename[UTIL_PATH_SIZE] = "None";
char cassette_description[256];
int cassette_isCAS = 0;
int cassette_savefile = 0;
int cassette_baudrate = 600;
int cassette_max_block = 0;
int cassette_current_block = 1;
int cassette_block_offset[CASSETTE_MAX_BLOCKS];
uint8_t cassette_buffer[CASSETTE_BUFFER_SIZE];
int cassette_current_blockbyte = 0;
int cassette_max_blockbytes = 0;
int cassette_gapdelay = 0;
int cassette_motor = 0;
int cassette_elapsedtime = 0;
int cassette_nextirqevent = 0;
int eof_of_tape = 0;
int hold_start_on_reboot = 0;
FILE *cassette_file = nullptr;

constexpr int SCANLINES_PER_SECOND = 15600;
constexpr int RAW_RECORD_SIZE = 132; // $55 $55, control byte, 128 data bytes, checksum
constexpr int RAW_DATA_SIZE = 128;
// Larger than any tape: a C90 at 600 baud holds about 300 KB. A bigger file is no tape, and its
// length would overflow the block numbers.
constexpr int64_t TAPE_MAX_SIZE = 16 << 20;
constexpr uint8_t RAW_FULL = 0xfc;     // control byte of a full record
constexpr uint8_t RAW_PARTIAL = 0xfa;  // of the last, partial record
constexpr uint8_t RAW_END = 0xfe;      // of the end-of-file record
constexpr int LEADER_LOAD_GAP = 9600;  // ms
constexpr int LEADER_SAVE_GAP = 19200; // ms
constexpr int RAW_FIRST_GAP = 19200;   // ms before the first raw record in real time
constexpr int RAW_GAP = 260;           // ms before each later one
constexpr int CHUNK_HEADER = 8;        // type, length, auxiliary value

static int MSToScanLines(int ms) {
    return ms * SCANLINES_PER_SECOND / 1000;
}
static int baud(void) {
    return cassette_baudrate > 0 ? cassette_baudrate : 600;
}
// One byte (ten bits) in milliseconds, in scanlines; one bit in scanlines.
static int byte_ms(void) {
    return 10000 / baud();
}
static int byte_scanlines(void) {
    return MSToScanLines(byte_ms());
}
static int bit_scanlines(void) {
    return SCANLINES_PER_SECOND / baud();
}

// ---- Tape files ----

static void write_word(uint8_t *p, int v) {
    p[0] = v & 0xff;
    p[1] = (v >> 8) & 0xff;
}

static int index_cas(FILE *fp, char *description) {
    int blocks = 0;
    bool described = false;
    rewind(fp);
    for (;;) {
        long pos = ftell(fp);
        uint8_t h[CHUNK_HEADER];
        if (fread(h, 1, CHUNK_HEADER, fp) != CHUNK_HEADER) break;
        int len = h[4] | h[5] << 8;
        if (memcmp(h, "FUJI", 4) == 0 && !described) {
            size_t keep = len < 255 ? len : 255;
            size_t got = fread(description, 1, keep, fp);
            description[got] = '\0';
            described = true;
        } else if (memcmp(h, "data", 4) == 0 && blocks < CASSETTE_MAX_BLOCKS - 1) {
            // Chunks past the index's end are not counted: they could not be read.
            cassette_block_offset[++blocks] = (int)pos + 4;
        }
        if (fseek(fp, pos + CHUNK_HEADER + len, SEEK_SET) != 0) break;
    }
    return blocks;
}

// What an open tape file holds (see CASSETTE_CheckFile); the stream is kept in *fp or closed.
static int check_open_tape(FILE *f, const char *filename, FILE **fp, char *description, int *last_block,
                           int *isCAS) {
    if (f == nullptr) return 0;
    if (Util_flen(f) > TAPE_MAX_SIZE) {
        Aprint("Cannot insert tape '%s': too large for a tape", filename);
        fclose(f);
        return 0;
    }
    rewind(f);
    uint8_t magic[4];
    bool cas = fread(magic, 1, 4, f) == 4 && memcmp(magic, "FUJI", 4) == 0;
    if (description) description[0] = '\0';
    char scratch[256];
    int blocks;
    if (cas) {
        blocks = index_cas(f, description ? description : scratch);
    } else {
        int64_t size = Util_flen(f); // the position stays at the end: a raw tape is not overwritten
        blocks = (int)((size + RAW_DATA_SIZE - 1) / RAW_DATA_SIZE) + 1;
    }
    if (last_block) *last_block = blocks;
    if (isCAS) *isCAS = cas;
    if (fp)
        *fp = f;
    else
        fclose(f);
    return 1;
}

int CASSETTE_CheckFile(const char *filename, FILE **fp, char *description, int *last_block, int *isCAS) {
    return check_open_tape(Util_fopenRegular(filename, "rb"), filename, fp, description, last_block, isCAS);
}

void CASSETTE_Remove(void) {
    if (cassette_file != nullptr) fclose(cassette_file);
    cassette_file = nullptr;
    strcpy(cassette_filename, "None");
    cassette_description[0] = '\0';
    cassette_max_block = 0;
    cassette_current_block = 1;
    cassette_isCAS = 0;
    cassette_savefile = 0;
}

int CASSETTE_Insert(const char *filename) {
    if (strlen(filename) >= UTIL_PATH_SIZE) return 0;
    return CASSETTE_InsertFile(Util_fopenRegular(filename, "rb"), filename);
}

int CASSETTE_InsertFile(FILE *fp, const char *filename) {
    if (strlen(filename) >= UTIL_PATH_SIZE) {
        if (fp != nullptr) fclose(fp);
        return 0;
    }
    const int open_error = errno; // a caller tells a missing file from others by it
    CASSETTE_Remove();
    strcpy(cassette_filename, filename);
    cassette_current_block = 1;
    cassette_savefile = 0;
    cassette_gapdelay = 0;
    cassette_elapsedtime = 0;
    cassette_nextirqevent = 0;
    cassette_current_blockbyte = 0;
    cassette_max_blockbytes = 0;
    eof_of_tape = 0;
    errno = open_error;
    return check_open_tape(fp, filename, &cassette_file, cassette_description, &cassette_max_block,
                           &cassette_isCAS);
}

// ---- Records ----

// CAS record n into the buffer (at most its size); its length, or -1; *gap its gap in ms.
static int read_cas_record(int n, int *gap) {
    uint8_t h[4];
    if (fseek(cassette_file, cassette_block_offset[n], SEEK_SET) != 0 || fread(h, 1, 4, cassette_file) != 4)
        return -1;
    int len = h[0] | h[1] << 8;
    *gap = h[2] | h[3] << 8;
    if (len > CASSETTE_BUFFER_SIZE) len = CASSETTE_BUFFER_SIZE;
    return (int)fread(cassette_buffer, 1, len, cassette_file);
}

// Raw record n: 128 bytes of the file from (n - 1) x 128, or the end-of-file record.
static void build_raw_record(int n) {
    memset(cassette_buffer, 0, RAW_RECORD_SIZE);
    cassette_buffer[0] = cassette_buffer[1] = 0x55;
    if (n >= cassette_max_block) {
        cassette_buffer[2] = RAW_END;
    } else {
        size_t got = 0;
        if (fseek(cassette_file, (long)(n - 1) * RAW_DATA_SIZE, SEEK_SET) == 0)
            got = fread(cassette_buffer + 3, 1, RAW_DATA_SIZE, cassette_file);
        cassette_buffer[2] = got == RAW_DATA_SIZE ? RAW_FULL : RAW_PARTIAL;
        if (got < RAW_DATA_SIZE) cassette_buffer[3 + RAW_DATA_SIZE - 1] = (uint8_t)got;
    }
    cassette_buffer[RAW_RECORD_SIZE - 1] = (uint8_t)SIO_ChkSum(cassette_buffer, RAW_RECORD_SIZE - 1);
}

void CASSETTE_AddGap(int gaptime) {
    cassette_gapdelay += gaptime;
    if (cassette_gapdelay < 0) cassette_gapdelay = 0;
}

int CASSETTE_Read(void) {
    if (cassette_file == nullptr || cassette_savefile || cassette_current_block > cassette_max_block)
        return -1;
    if (!cassette_isCAS) {
        build_raw_record(cassette_current_block++);
        return RAW_RECORD_SIZE;
    }
    // Records that passed while the program waited for the gap are skipped.
    int passed = 0, len = -1;
    while (passed <= cassette_gapdelay) {
        if (cassette_current_block > cassette_max_block) {
            len = -1;
            break;
        }
        int gap;
        len = read_cas_record(cassette_current_block++, &gap);
        if (len < 0) break;
        passed += gap + len * 1000 / 60;
    }
    cassette_gapdelay = 0;
    return len;
}

static bool write_chunk(const char *type, int len, int aux, const void *data) {
    uint8_t h[CHUNK_HEADER];
    memcpy(h, type, 4);
    write_word(h + 4, len);
    write_word(h + 6, aux);
    if (fwrite(h, 1, CHUNK_HEADER, cassette_file) != CHUNK_HEADER) return false;
    return len == 0 || fwrite(data, 1, len, cassette_file) == (size_t)len;
}

// The first write turns the tape into a new CAS image, written from its beginning. Raw data
// is never overwritten; an empty file or a name that could not be opened becomes the image.
static bool start_new_tape(void) {
    bool empty = cassette_file == nullptr || ftell(cassette_file) == 0;
    if (cassette_file != nullptr && !cassette_isCAS && !empty) return false;
    if (cassette_file != nullptr) fclose(cassette_file);
    // Only a regular file (or a new one) becomes the tape: a FIFO or a device put at the name
    // since it was given is neither waited on nor written.
    cassette_file = Util_fopenRegular(cassette_filename, "wb");
    if (cassette_file == nullptr) return false;
    cassette_isCAS = 1;
    cassette_max_block = 0;
    cassette_current_block = 1;
    cassette_savefile = 1;
    return write_chunk("FUJI", (int)strlen(cassette_description), 0, cassette_description) &&
           write_chunk("baud", 0, cassette_baudrate, nullptr);
}

int CASSETTE_Write(int length) {
    if (strcmp(cassette_filename, "None") == 0) return -1;
    if (length < 0 || length > CASSETTE_BUFFER_SIZE) return -1;
    if (!cassette_savefile && !start_new_tape()) return -1;
    if (cassette_file == nullptr) return -1;
    int gap = cassette_gapdelay > 0xffff ? 0xffff : cassette_gapdelay;
    cassette_gapdelay = 0;
    uint8_t h[CHUNK_HEADER];
    memcpy(h, "data", 4);
    write_word(h + 4, length);
    write_word(h + 6, gap);
    if (fwrite(h, 1, CHUNK_HEADER, cassette_file) != CHUNK_HEADER) return -1;
    int written = (int)fwrite(cassette_buffer, 1, length, cassette_file);
    fflush(cassette_file);
    cassette_max_block++;
    cassette_current_block++;
    return written;
}

static void leader_registers(void) {
    regA = 3;
    regX = 0;
    regY = 5;
}

void CASSETTE_LeaderLoad(void) {
    cassette_gapdelay = LEADER_LOAD_GAP;
    leader_registers();
}

void CASSETTE_LeaderSave(void) {
    cassette_gapdelay = LEADER_SAVE_GAP;
    leader_registers();
}

// ---- Real time ----

void CASSETTE_TapeMotor(int onoff) {
    if (cassette_file != nullptr) cassette_motor = onoff;
}

static bool tape_running(void) {
    return cassette_motor && cassette_file != nullptr && !eof_of_tape && !cassette_savefile;
}

// The next record into the buffer, its first byte complete after the record's gap and one
// byte time; false (the tape at its end) past the last record.
static bool next_record(void) {
    if (cassette_current_block > cassette_max_block) {
        eof_of_tape = 1;
        cassette_nextirqevent = -1;
        return false;
    }
    int wait_ms;
    if (cassette_isCAS) {
        int gap = 0;
        int len = read_cas_record(cassette_current_block, &gap);
        cassette_max_blockbytes = len < 0 ? 0 : len;
        wait_ms = gap + byte_ms();
    } else {
        build_raw_record(cassette_current_block);
        cassette_max_blockbytes = RAW_RECORD_SIZE;
        wait_ms = byte_ms() + (cassette_current_block == 1 ? RAW_FIRST_GAP : RAW_GAP);
    }
    cassette_nextirqevent = cassette_elapsedtime + MSToScanLines(wait_ms);
    cassette_current_blockbyte = 0;
    cassette_current_block++;
    return true;
}

void CASSETTE_AddScanLine(void) {
    if (!tape_running()) return;
    cassette_elapsedtime++;
    // A byte the program did not collect passes by.
    if (cassette_nextirqevent >= 0 && cassette_nextirqevent < cassette_elapsedtime - 1) {
        if (cassette_current_blockbyte + 1 < cassette_max_blockbytes) {
            cassette_current_blockbyte++;
            cassette_nextirqevent += byte_scanlines() - 1;
        } else if (next_record()) {
            cassette_nextirqevent -= 2;
        }
    }
}

int CASSETTE_GetInputIRQDelay(void) {
    if (!tape_running() || cassette_nextirqevent < 0) return 0;
    if (cassette_elapsedtime >= cassette_nextirqevent) {
        if (cassette_current_blockbyte + 1 < cassette_max_blockbytes) {
            cassette_current_blockbyte++;
            cassette_nextirqevent = cassette_elapsedtime + byte_scanlines();
        } else if (!next_record()) {
            return 0;
        }
    }
    int delay = cassette_nextirqevent - cassette_elapsedtime;
    if (delay < 40) delay += (15599 / baud()) * 10;
    return delay;
}

int CASSETTE_GetByte(void) {
    if (cassette_current_blockbyte < cassette_max_blockbytes)
        return cassette_buffer[cassette_current_blockbyte];
    return 0;
}

int CASSETTE_IOLineStatus(void) {
    if (!tape_running()) return 1;
    int to_event = cassette_nextirqevent - cassette_elapsedtime;
    int bit = bit_scanlines();
    if (to_event > 10 * bit) return 1;
    int c = to_event / bit;
    if (c == 9) return 0;                                             // the start bit
    if (c >= 1 && c <= 8) return (CASSETTE_GetByte() >> (8 - c)) & 1; // data, least significant bit first
    return 1;                                                         // the stop bit
}

// ---- Options ----

// A tape named on the command line that exists but is not a regular file (a directory, a FIFO,
// a device) is refused with a message, and the result is 0.
int CASSETTE_Initialise(int *argc, char *argv[]) {
    CASSETTE_Remove();
    bool refused = false;
    int j = 1;
    for (int i = 1; i < *argc; i++) {
        const char *opt = argv[i];
        bool tape = strcmp(opt, "-tape") == 0, boot = strcmp(opt, "-boottape") == 0;
        if (tape || boot) {
            if (i + 1 >= *argc) {
                Aprint("Missing argument for '%s'", opt);
                continue;
            }
            const char *path = argv[++i];
            // A name that does not exist yet is kept, for a tape to be written; one that names
            // a directory or anything else but a regular file is refused.
            errno = strlen(path) >= (size_t)UTIL_PATH_SIZE ? ENAMETOOLONG : 0;
            if (!CASSETTE_Insert(path) && errno != ENOENT) {
                Aprint("Cannot insert tape '%s': %s", path, Util_OpenError(errno));
                CASSETTE_Remove();
                refused = true;
                continue;
            }
            if (boot) hold_start = 1;
        } else {
            if (strcmp(opt, "-help") == 0) {
                Aprint("\t-tape <file>     Insert cassette image");
                Aprint("\t-boottape <file> Insert cassette image and boot it");
            }
            argv[j++] = argv[i];
        }
    }
    *argc = j;
    return refused ? 0 : 1;
}
