// Cartridges: loading images (raw ROM dumps and files with a 16-byte "CART" header), mapping
// them into the address space when the machine starts, the control page 0xD500-0xD5FF and the
// bank switching of 42 cartridge types of the computers and the 5200. A bank is switched by
// copying 4, 8 or 16 KB of the image into memory and opening or closing the windows at
// 0x8000-0x9FFF and 0xA000-0xBFFF. The R-Time 8 clock answers two addresses of the control page.
// Not emulated: writing to flash cartridges (their banks switch, their contents never change).
// State files keep the type and file name only: a restored cartridge starts from its power-on
// banks.
// A raw image of a size several types share is typed by probing (devices/cart_probe); a
// cartridge of the other machine family switches the machine when it is loaded as a file.
// Needs: memory, attrib and the window operations (core/memory), machine_type, ram_size, the
// BASIC settings and the machine's power-on (core/atari), the probe (devices/cart_probe), the
// R-Time 8 (devices/rtime), the state-file encoders (core/statesav), the log and allocators.
// Gives: cart_type, CART_Insert/CART_Remove/CART_Start, the 0xD5 page, the two-bank switches,
// CART_Checksum and CART_WriteHeader, CART_IsFor5200, the option -cart-type, CART_LoadFile and
// CART_SwitchMachineFor for the file opener, the cartridge section of the state file.
#pragma once
#include <cstdint>
#include <cstdio>
#include "core/util.h"
#include "devices/cart_probe.h"

// Cartridge types, the numbers of CART files.
constexpr int CART_NONE = 0;
constexpr int CART_STD_8 = 1;             // Standard 8 KB
constexpr int CART_STD_16 = 2;            // Standard 16 KB
constexpr int CART_OSS_034M = 3;          // OSS '034M' 16 KB
constexpr int CART_5200_32 = 4;           // Standard 32 KB 5200
constexpr int CART_DB_32 = 5;             // DB 32 KB
constexpr int CART_5200_TWO_CHIP_16 = 6;  // Two chip 16 KB 5200
constexpr int CART_5200_BOUNTY_BOB = 7;   // Bounty Bob 40 KB 5200
constexpr int CART_WILLIAMS_64 = 8;       // 64 KB Williams
constexpr int CART_EXPRESS_64 = 9;        // Express 64 KB
constexpr int CART_DIAMOND_64 = 10;       // Diamond 64 KB
constexpr int CART_SDX_64 = 11;           // SpartaDOS X 64 KB
constexpr int CART_XEGS_32 = 12;          // XEGS 32 KB
constexpr int CART_XEGS_64 = 13;          // XEGS 64 KB
constexpr int CART_XEGS_128 = 14;         // XEGS 128 KB
constexpr int CART_OSS_M091 = 15;         // OSS 'M091' 16 KB
constexpr int CART_5200_ONE_CHIP_16 = 16; // One chip 16 KB 5200
constexpr int CART_ATRAX_128 = 17;        // Atrax 128 KB
constexpr int CART_BOUNTY_BOB = 18;       // Bounty Bob 40 KB (computers)
constexpr int CART_5200_8 = 19;           // Standard 8 KB 5200
constexpr int CART_5200_4 = 20;           // Standard 4 KB 5200
constexpr int CART_RIGHT_8 = 21;          // Right slot 8 KB
constexpr int CART_WILLIAMS_32 = 22;      // 32 KB Williams
constexpr int CART_XEGS_256 = 23;         // XEGS 256 KB
constexpr int CART_XEGS_512 = 24;         // XEGS 512 KB
constexpr int CART_XEGS_1M = 25;          // XEGS 1 MB
constexpr int CART_MEGA_16 = 26;          // MegaCart 16 KB
constexpr int CART_MEGA_32 = 27;          // MegaCart 32 KB
constexpr int CART_MEGA_64 = 28;          // MegaCart 64 KB
constexpr int CART_MEGA_128 = 29;         // MegaCart 128 KB
constexpr int CART_MEGA_256 = 30;         // MegaCart 256 KB
constexpr int CART_MEGA_512 = 31;         // MegaCart 512 KB
constexpr int CART_MEGA_1M = 32;          // MegaCart 1 MB
constexpr int CART_SWXEGS_32 = 33;        // Switchable XEGS 32 KB
constexpr int CART_SWXEGS_64 = 34;        // Switchable XEGS 64 KB
constexpr int CART_SWXEGS_128 = 35;       // Switchable XEGS 128 KB
constexpr int CART_SWXEGS_256 = 36;       // Switchable XEGS 256 KB
constexpr int CART_SWXEGS_512 = 37;       // Switchable XEGS 512 KB
constexpr int CART_SWXEGS_1M = 38;        // Switchable XEGS 1 MB
constexpr int CART_PHOENIX_8 = 39;        // Phoenix 8 KB
constexpr int CART_BLIZZARD_16 = 40;      // Blizzard 16 KB
constexpr int CART_ATARIMAX_128 = 41;     // Atarimax 128 KB Flash
constexpr int CART_ATARIMAX_1M = 42;      // Atarimax 1 MB Flash
constexpr int CART_LAST_SUPPORTED = 42;

constexpr int CART_HEADER_SIZE = 16; // a CART file's header: "CART", type, checksum, four zero bytes

// Results of CART_Insert besides 0 (inserted) and a size in KB (a raw image of several types).
constexpr int CART_CANT_OPEN = -1;    // the file cannot be opened or read
constexpr int CART_BAD_FORMAT = -2;   // unknown format or size
constexpr int CART_BAD_CHECKSUM = -3; // inserted, but the CART checksum is wrong

extern const int cart_kb[CART_LAST_SUPPORTED + 1];           // size in KB of each type (0: none)
extern const char *const cart_name[CART_LAST_SUPPORTED + 1]; // name of each type, as menus show it

extern int cart_type;                      // the inserted type, CART_NONE when none
extern char cart_filename[UTIL_PATH_SIZE]; // path of the inserted file, also kept in state files
extern int bank;                           // current bank; its meaning depends on the type
extern int cart_type_option;               // type named by -cart-type for raw images (0: none)
extern int cart_image_size;                // bytes of cart_image (0 when none)
extern int cart_switch_machine; // a cartridge of the other family switches the machine (1) or not (0)
extern int cart_probed;         // the inserted type was found by probing the raw image
extern int machine_before_5200; // the machine a cartridge switched to the 5200 from (-1: none)
extern int ram_before_5200;     // its memory size
extern CartProbe cart_probe;    // what the last probe found (its candidates when it could not decide)
// Pointers (state files skip them).
extern uint8_t *cart_image; // the image bytes, or null

// Take the option -cart-type.
int CART_Initialise(int *argc, char *argv[]);
// Insert a CART file or raw image: 0, a CART_* error, or the size in KB of an image that fits
// more than one type (cart_type then holds the first of them and nothing is mapped).
int CART_Insert(const char *filename);
// The same for a file already open (null: it could not be opened), named for the messages and
// kept as cart_filename; the stream is closed.
int CART_InsertFile(FILE *fp, const char *filename);
// Insert as the file opener does: an image of several types takes the type of -cart-type, or
// is refused with its candidate types in the log. 1 when a cartridge is in.
int CART_Load(const char *filename);
// The same for a file already open (null: it could not be opened); the stream is closed.
int CART_LoadFile(FILE *fp, const char *filename);
// Switch the machine to the 5200 (for_5200) or back to the computer it was switched from (the
// XL/XE when none) when it is of the other family and cart_switch_machine is set; 1 when it
// switched (the machine is powered on anew; the caller cold-starts it).
int CART_SwitchMachineFor(int for_5200);
// Take the cartridge out: type 0, image freed, windows closed.
void CART_Remove(void);
// Map the cartridge's power-on banks (every cold start, insertion and removal).
void CART_Start(void);
// The control page 0xD5xx: the R-Time 8 at 0xD5B8/0xD5B9, else bank switching (reads 0xFF).
uint8_t CART_GetByte(uint16_t addr);
void CART_PutByte(uint16_t addr, uint8_t byte);
// The bank switch that reads and writes of the control page share.
void CART_Access(uint16_t addr);
// Bank switches of the two 4 KB windows of the 40 KB two-bank types.
void CART_BountyBob1(uint16_t addr);
void CART_BountyBob2(uint16_t addr);
// Write the 16-byte header of a CART file holding length bytes of data of the type; 1 when
// it was written.
int CART_WriteHeader(FILE *fp, int type, const uint8_t *data, int length);
// Unsigned byte sum of the data, the checksum of CART files.
uint32_t CART_Checksum(const uint8_t *data, int length);
// The type is one of the 5200's.
int CART_IsFor5200(int type);
class StateStream; // core/statesav.h
// The cartridge's section of the state file: the type and the file's path.
void CARTState(StateStream &s);
