// The controller ports: joysticks with their triggers, opposite-direction blocking and autofire,
// paddles, the 5200's analog sticks, pointer-driven devices (paddles, touch tablet, Koala pad,
// light pen and gun, Amiga and ST mice, trak-ball, joystick), the MultiJoy4 interface, and the
// hand-over of the frame's key to POKEY. Not here: reading the host's buttons (the front end
// fills joystick_states and key_code) and a pointer of its own: the handheld has none, so the
// pointer deltas and buttons stay 0 unless a host writes them.
//
// Needs: key_code and machine_type; POKEY_KeyboardScan, POT_input and SKSTAT; GTIA's TRIG;
//   the PIA's PORT_input; ANTIC's light-pen inputs; the cartridge line (cartA0BF_enabled);
//   nframes for autofire; the screen buffer for the light pen's cross-hair.
// Gives: INPUT_Frame to the frame driver, INPUT_Scanline to POKEY, INPUT_SelectMultiJoy to the
//   PIA, the pointer device's mode and port to ANTIC, key_consol and press_space to GTIA.
#pragma once
#include <cstdint>

// Autofire modes of joy_autofire.
constexpr int AUTOFIRE_OFF = 0;  // trigger as pressed
constexpr int AUTOFIRE_FIRE = 1; // pulse while the trigger is held
constexpr int AUTOFIRE_CONT = 2; // pulse always

// Devices driven by the pointer (mouse_mode).
constexpr int MOUSE_OFF = 0;   // none
constexpr int MOUSE_PAD = 1;   // paddles
constexpr int MOUSE_TOUCH = 2; // Atari Touch Tablet
constexpr int MOUSE_KOALA = 3; // Koala Pad
constexpr int MOUSE_PEN = 4;   // light pen
constexpr int MOUSE_GUN = 5;   // light gun
constexpr int MOUSE_AMIGA = 6; // Amiga mouse
constexpr int MOUSE_ST = 7;    // Atari ST mouse
constexpr int MOUSE_TRAK = 8;  // Atari Trak-Ball
constexpr int MOUSE_JOY = 9;   // joystick driven by the pointer

// Settings.
extern int key_consol;                    // console keys for GTIA (bit 0 START, 1 SELECT, 2 OPTION; 0 = held)
extern int key_shift;                     // a Shift key is held (the handheld never holds one)
extern int press_space;                   // type Space once: the end of a START hold for a cassette boot
extern int joy_autofire[4];               // AUTOFIRE_* per port
extern int joy_block_opposite_directions; // never report left+right or up+down together
extern int joy_5200_min;                  // 5200 pot value for full left / up
extern int joy_5200_center;               // 5200 pot value for centre
extern int joy_5200_max;                  // 5200 pot value for full right / down
extern int joy_multijoy;                  // emulate the MultiJoy4 interface
extern int mouse_mode;                    // MOUSE_*
extern int mouse_port;                    // controller port of the pointer device, 0..3
extern int mouse_speed;                   // pointer speed factor, 1..9
extern int mouse_pot_min;                 // lowest pot value of paddle-like devices
extern int mouse_pot_max;                 // highest pot value of paddle-like devices
extern int mouse_pen_ofs_h;               // light pen/gun horizontal calibration
extern int mouse_pen_ofs_v;               // light pen/gun vertical calibration
extern int mouse_joy_inertia;             // pointer joystick: pending movement above 16 x this is halved
extern int mouse_pen_show_pointer;        // draw the light-pen cross-hair
extern int mouse_delta_x;                 // pointer movement of the frame, from the host
extern int mouse_delta_y;
extern int mouse_buttons;      // pointer buttons: bit 0 first, bit 1 second
extern int kbd_joy_0_enabled;  // port 0's stick and trigger follow joystick_states
extern int kbd_joy_1_enabled;  // port 1's trigger follows joystick_states[5]
extern int joystick_states[6]; // front end's joystick: up, down, left, right, fire 1, fire 2
// Key symbols of the keyboard joysticks (host key numbers; only described, never read).
extern int KBD_STICK_0_LEFT, KBD_STICK_0_RIGHT, KBD_STICK_0_UP, KBD_STICK_0_DOWN, KBD_TRIG_0;
extern int KBD_STICK_1_LEFT, KBD_STICK_1_RIGHT, KBD_STICK_1_UP, KBD_STICK_1_DOWN, KBD_TRIG_1;

// State of the input step.
extern uint8_t STICK[4];               // this frame's stick per port
extern uint8_t TRIG_input[4];          // this frame's trigger per port
extern uint8_t last_stick[4];          // directions remembered for opposite-direction blocking
extern int last_mouse_buttons;         // pointer buttons of the previous frame
extern int mouse_x, mouse_y;           // pointer position, in sixteenths of a device unit
extern int mouse_move_x, mouse_move_y; // pending movement, in sixteenths
extern int mouse_step_error;           // error term of the pointer's Bresenham step
extern int joy_multijoy_no;            // selected MultiJoy4 stick
extern int scanline_counter;           // scanlines to the next pointer step (10000: none)
extern int max_scanline_counter;       // its reload value

// Take the options of the input devices and centre the chosen device.
int INPUT_Initialise(int *argc, char *argv[]);
// Per-frame input step: key to POKEY, sticks, triggers, pots, the pointer device, the ports.
void INPUT_Frame(void);
// Per-scanline step of the quadrature devices.
void INPUT_Scanline(void);
// Opposite-direction blocking of STICK[n]: the newer of two opposite directions is kept, as
// last_stick remembers which was held before (INPUT_Frame runs it for every port).
void block_opposite_directions(int n);
// MultiJoy4 selection from the high nibble of port A.
void INPUT_SelectMultiJoy(int no);
// Paint the light-pen cross-hair into the screen buffer.
void INPUT_DrawMousePointer(void);
// The host's byte for PIA port byte `num` (0: ports 0 and 1, 1: ports 2 and 3).
int Atari_PORT(int num);
// The host's trigger of port `num`: 0 pressed, 1 released.
int Atari_TRIG(int num);
// Descriptions of the keyboard joysticks' keys, written into buffer (size bytes).
char *joy_0_description(char *buffer, int size);
char *joy_1_description(char *buffer, int size);
