// The calls the machine makes to the program around it. The core declares them and keeps a
// default that needs no display; a windowed program fills in its own at start-up
// (Host_UseWindow in host/). Tests, the headless runner and the fuzzers keep the default, so
// nothing waits there for a key that nobody presses: a crash is recorded and the frame driver
// reports it.
// Needs: the processor's crash record (core/cpu) for the default crash.
// Gives: the interface and its default to the frame driver, start-up, the processor's crash
// path and the exit path.
#pragma once
#include <cstdint>

// Host key numbers the core names (the keyboard joysticks' keys); the host's keyboard uses the
// same numbers (they are SDL 1.2's key symbols).
constexpr int HOST_KEY_TAB = 9;     // Tab
constexpr int HOST_KEY_A = 97;      // A
constexpr int HOST_KEY_D = 100;     // D
constexpr int HOST_KEY_W = 119;     // W
constexpr int HOST_KEY_X = 120;     // X
constexpr int HOST_KEY_KP2 = 258;   // keypad 2
constexpr int HOST_KEY_KP4 = 260;   // keypad 4
constexpr int HOST_KEY_KP6 = 262;   // keypad 6
constexpr int HOST_KEY_KP8 = 264;   // keypad 8
constexpr int HOST_KEY_LCTRL = 306; // left Control

// What an emulated frame ended with.
enum FrameResult {
    FRAME_RAN = 0,        // the frame ran; nothing to act on
    FRAME_QUIT = 1,       // the user asked to leave the program
    FRAME_CRASH = 2,      // a halting opcode or a stray escape that no dialog dealt with
    FRAME_POWERED_OFF = 3 // the machine has no OS or BIOS to run: the screen says so
};

struct Host {
    // Start-up, before the configuration file: the front end's defaults and its settings file.
    void (*load_settings)(void);
    // Start-up, among the core's modules: open the display and sound (taking their options).
    // 0 when an option was refused.
    int (*open)(int *argc, char *argv[]);
    // Start-up, after the core's modules: the options of the layers above (the monitor's).
    int (*options)(int *argc, char *argv[]);
    // A crash (crash_code, crash_address, crash_afterCIM are set): the dialog, which may set
    // regPC to go on, reset the machine or leave; without one the crash is recorded for the
    // frame to report and regPC stays on the opcode.
    void (*crash)(void);
    // The built-in menu, on its key.
    void (*menu)(void);
    // The monitor; 1 when emulation goes on, 0 when the user leaves the program from it.
    int (*monitor)(void);
    // Sound around the menu and the monitor: the pause returns once no sound is produced.
    void (*pause_sound)(void);
    void (*resume_sound)(void);
    // Once per emulated frame: show the picture when the frame was drawn, then pace the loop.
    void (*present)(void);
    // Leaving: close the display and flush the log.
    void (*quit)(void);
    // The name of a host key number, for the descriptions of the keyboard joysticks.
    const char *(*key_name)(int key);
};

extern Host host; // the calls in use; starts as the default

// The calls that need no display.
extern const Host headless_host;

// The first crash that the default left unhandled since the last Host_TakeCrash.
extern int host_crash_pending;      // 1 when one is recorded
extern uint8_t host_crash_opcode;   // its opcode
extern uint16_t host_crash_address; // where it stands

// Use the calls that need no display.
void Host_UseHeadless(void);
// Take the recorded crash: 1 (and the pending flag cleared) when there was one.
int Host_TakeCrash(void);
