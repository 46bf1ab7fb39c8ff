// The controller ports, once per frame (and per scanline for the quadrature mice): the host's
// joystick and keys become stick, trigger and pot values, the key becomes POKEY's KBCODE and
// keyboard interrupt, and a pointer-driven device (when chosen) moves by the pointer's deltas.
// The handheld supplies no pointer, so its deltas and buttons stay 0 unless a host writes them.
#include "devices/input.h"
#include "core/atari.h"
#include "core/host.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/pia.h"
#include "core/util.h"
#include "sound/pokey.h"
#include "video/antic.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

int key_consol = 7;
int key_shift = 0;
int press_space = 0;
int joy_autofire[4] = {AUTOFIRE_OFF, AUTOFIRE_OFF, AUTOFIRE_OFF, AUTOFIRE_OFF};
int joy_block_opposite_directions = 1;
// On a 5200 these are the pot values of a stick pushed left or up, released, and pushed right or
// down. The first and last also bound the deflection that a pointer produces in MOUSE_JOY mode.
int joy_5200_min = 6;
int joy_5200_center = 114;
int joy_5200_max = 220;
int joy_multijoy = 0;
int mouse_mode = MOUSE_OFF;
int mouse_port = 0;
int mouse_speed = 3;
// Limits in pot units. pointer_paddles holds the position in sixteenths of a unit, so it clamps to
// 16 times these values.
int mouse_pot_min = 1;
int mouse_pot_max = 228;
int mouse_pen_ofs_h = 42;
int mouse_pen_ofs_v = 2;
// Pending movement, in whole steps, above which pointer_joystick halves it.
int mouse_joy_inertia = 10;
int mouse_pen_show_pointer = 0;
// INPUT_Frame reads the deltas without clearing them, so a host that writes them has to refresh
// them every frame or the device keeps moving.
int mouse_delta_x = 0;
int mouse_delta_y = 0;
int mouse_buttons = 0;
int kbd_joy_0_enabled = 1;
int kbd_joy_1_enabled = 0;
// Nonzero means pressed, in the order up, down, left, right, trigger 0, trigger 1.
int joystick_states[6] = {0, 0, 0, 0, 0, 0};
int KBD_STICK_0_LEFT = HOST_KEY_KP4, KBD_STICK_0_RIGHT = HOST_KEY_KP6, KBD_STICK_0_UP = HOST_KEY_KP8,
    KBD_STICK_0_DOWN = HOST_KEY_KP2, KBD_TRIG_0 = HOST_KEY_LCTRL;
int KBD_STICK_1_LEFT = HOST_KEY_A, KBD_STICK_1_RIGHT = HOST_KEY_D, KBD_STICK_1_UP = HOST_KEY_W,
    KBD_STICK_1_DOWN = HOST_KEY_X, KBD_TRIG_1 = HOST_KEY_TAB;

// The sticks of the current frame, one per low nibble with 0 for pushed. The pointer devices
// change them before they are packed into PORT_input.
uint8_t STICK[4];
uint8_t TRIG_input[4];
// Per axis, the last state in which the two opposite directions were not both pushed;
// block_opposite_directions uses it to tell which one is newer.
uint8_t last_stick[4] = {0x0f, 0x0f, 0x0f, 0x0f};
int last_mouse_buttons = 0;
// The unit depends on the device: sixteenths of a position for paddles, tablets, pen and gun, but
// whole steps for the quadrature devices and the joystick.
int mouse_x = 0, mouse_y = 0;
// Movement still to be made, in sixteenths of a step; step_x and step_y use it up.
int mouse_move_x = 0, mouse_move_y = 0;
// Bresenham remainder, carried from one step to the next. It stays at 0 or above between steps,
// which is why the minor axis is not stepped when it has no pending movement.
int mouse_step_error = 0;
int joy_multijoy_no = 0;
int scanline_counter = 10000;
int max_scanline_counter = 10000;

// Stick bits (0 = pushed).
constexpr uint8_t STICK_UP = 0x01;
constexpr uint8_t STICK_DOWN = 0x02;
constexpr uint8_t STICK_LEFT = 0x04;
constexpr uint8_t STICK_RIGHT = 0x08;
constexpr uint8_t STICK_CENTRE = 0x0f;
constexpr int BUTTON_1 = 0x01;     // mouse_buttons: the pointer's first button
constexpr int BUTTON_2 = 0x02;     // and its second
// Far more than the scanlines of one frame, so the countdown cannot reach 0 before INPUT_Frame
// reloads it.
constexpr int NO_STEPPING = 10000; // scanline_counter while no quadrature device moves
constexpr int POT_IDLE = 228;      // pot value of a computer's idle paddle

// Quadrature codes by (mouse_y & 3) * 4 + (mouse_x & 3).
constexpr uint8_t mouse_amiga_codes[16] = {
    0x0, 0x2, 0xa, 0x8, // y phase 0
    0x1, 0x3, 0xb, 0x9, // y phase 1
    0x5, 0x7, 0xf, 0xd, // y phase 2
    0x4, 0x6, 0xe, 0xc, // y phase 3
};
// In both tables neighbouring phases differ in one bit, also from phase 3 back to 0, so the
// direction can be read from the order of the codes. Here x uses bits 0-1 and y bits 2-3; the
// Amiga table has x in bits 1 and 3 and y in bits 0 and 2.
constexpr uint8_t mouse_st_codes[16] = {
    0x0, 0x2, 0x3, 0x1, // y phase 0
    0x8, 0xa, 0xb, 0x9, // y phase 1
    0xc, 0xe, 0xf, 0xd, // y phase 2
    0x4, 0x6, 0x7, 0x5, // y phase 3
};

// Option words of the devices, in MOUSE_* order.
static const char *const mouse_mode_words[] = {"off", "pad",   "touch", "koala", "pen",
                                               "gun", "amiga", "st",    "trak",  "joy"};

static bool is_5200(void) {
    return machine_type == MACHINE_5200;
}

// A whole number from an option's value; -1 after a message naming the option when it is not
// one (a number out of the option's range gets its own message and the default).
static int option_number(const char *option, const char *value) {
    int n = Util_sscandec(value);
    if (n < 0) Aprint("Invalid argument for '%s': '%s' is not a number", option, value);
    return n;
}

// 0 when a value was not a number (the setting then stays as it was).
int INPUT_Initialise(int *argc, char *argv[]) {
    bool refused = false;
    // Next free place in argv. Options handled here are dropped and the rest move down: "prog
    // -mouse st -x" becomes "prog -x" with *argc 2.
    int j = 1;
    for (int i = 1; i < *argc; i++) {
        bool has_value = i + 1 < *argc;
        if (strcmp(argv[i], "-mouse") == 0 && has_value) {
            const char *word = argv[++i];
            // The index of the word is the mode itself, so the table has to keep the order of the
            // constants up to MOUSE_JOY. A word that is not in it leaves the mode as it was.
            for (int m = 0; m <= MOUSE_JOY; m++)
                if (strcmp(word, mouse_mode_words[m]) == 0) mouse_mode = m;
        } else if (strcmp(argv[i], "-mouseport") == 0 && has_value) {
            int port = option_number(argv[i], argv[i + 1]);
            // The value is passed over even when it is refused, so it is not taken for an option
            // of its own.
            i++;
            if (port < 0) {
                refused = true;
                continue;
            }
            // Ports are 1-4 for the user and 0-3 inside: 2 is stored as 1, while 0 becomes -1 and
            // falls back to the first port.
            mouse_port = port - 1;
            if (mouse_port < 0 || mouse_port > 3) {
                Aprint("Invalid mouse port, using 1");
                mouse_port = 0;
            }
        } else if (strcmp(argv[i], "-mousespeed") == 0 && has_value) {
            int speed = option_number(argv[i], argv[i + 1]);
            i++;
            if (speed < 0) {
                refused = true;
                continue;
            }
            mouse_speed = speed;
            if (mouse_speed < 1 || mouse_speed > 9) {
                Aprint("Invalid mouse speed, using 3");
                mouse_speed = 3;
            }
        } else if (strcmp(argv[i], "-multijoy") == 0) {
            joy_multijoy = 1;
        } else if (strcmp(argv[i], "-mouse") == 0 || strcmp(argv[i], "-mouseport") == 0 ||
                   strcmp(argv[i], "-mousespeed") == 0) {
            // a value-taking option given last is ignored
        } else {
            // The option is still copied to argv below, so that it remains there for whoever reads
            // the arguments next.
            if (strcmp(argv[i], "-help") == 0) {
                Aprint("\t-mouse off       Do not use mouse");
                Aprint("\t-mouse pad       Emulate paddles");
                Aprint("\t-mouse touch     Emulate Atari Touch Tablet");
                Aprint("\t-mouse koala     Emulate Koala Pad");
                Aprint("\t-mouse pen       Emulate Light Pen");
                Aprint("\t-mouse gun       Emulate Light Gun");
                Aprint("\t-mouse amiga     Emulate Amiga mouse");
                Aprint("\t-mouse st        Emulate Atari ST mouse");
                Aprint("\t-mouse trak      Emulate Atari Trak-Ball");
                Aprint("\t-mouse joy       Emulate joystick using mouse");
                Aprint("\t-mouseport <n>   Set mouse port 1-4 (default 1)");
                Aprint("\t-mousespeed <n>  Set mouse speed 1-9 (default 3)");
                Aprint("\t-multijoy        Emulate MultiJoy4 interface");
            }
            argv[j++] = argv[i];
        }
    }
    *argc = j;
    // Centre the chosen device.
    switch (mouse_mode) {
    case MOUSE_PAD:
    case MOUSE_TOUCH:
    case MOUSE_KOALA: mouse_x = mouse_y = 114 * 16; break;
    case MOUSE_PEN:
    case MOUSE_GUN:
        // The middle of the pen's range of 168 by 120 positions, in sixteenths.
        mouse_x = 84 * 16;
        mouse_y = 60 * 16;
        break;
    case MOUSE_AMIGA:
    case MOUSE_ST:
    case MOUSE_TRAK:
    case MOUSE_JOY: mouse_move_x = mouse_move_y = 0; break;
    default: break;
    }
    return refused ? 0 : 1;
}

// Two sticks in one byte, the even one in the low nibble, 0 for pushed. The host supplies stick 0
// alone, so the high nibble and the whole of port 1 read as centred. Left and up together give
// 0x0f less 0x04 and 0x01, that is 0xfa.
int Atari_PORT(int num) {
    if (num != 0 || !kbd_joy_0_enabled) return 0xff;
    // Right wins over left and down over up, as the host joystick never reports both.
    uint8_t stick = STICK_CENTRE;
    if (joystick_states[3])
        stick &= ~STICK_RIGHT;
    else if (joystick_states[2])
        stick &= ~STICK_LEFT;
    if (joystick_states[1])
        stick &= ~STICK_DOWN;
    else if (joystick_states[0])
        stick &= ~STICK_UP;
    return 0xf0 | stick;
}

// 0 is pressed and 1 released, as in the hardware register; triggers 2 and 3 have no host key and
// read as released.
int Atari_TRIG(int num) {
    if (num == 0) return kbd_joy_0_enabled && joystick_states[4] ? 0 : 1;
    if (num == 1) return kbd_joy_1_enabled && joystick_states[5] ? 0 : 1;
    return 1;
}

static char *joy_description(char *buffer, int size, int left, int right, int up, int down, int trig) {
    // The five names are read together, so each must still be valid when the last one has been
    // fetched. Text that does not fit in size is cut off.
    snprintf(buffer, (size_t)size, " (L=%s R=%s U=%s D=%s B=%s)", host.key_name(left), host.key_name(right),
             host.key_name(up), host.key_name(down), host.key_name(trig));
    return buffer;
}

char *joy_0_description(char *buffer, int size) {
    return joy_description(buffer, size, KBD_STICK_0_LEFT, KBD_STICK_0_RIGHT, KBD_STICK_0_UP,
                           KBD_STICK_0_DOWN, KBD_TRIG_0);
}

char *joy_1_description(char *buffer, int size) {
    return joy_description(buffer, size, KBD_STICK_1_LEFT, KBD_STICK_1_RIGHT, KBD_STICK_1_UP,
                           KBD_STICK_1_DOWN, KBD_TRIG_1);
}

// When both directions of an axis are pushed, the newer one wins. With left held, last_stick has
// the left bit at 0; if right is then pushed too, the left bit is set to 1 again and right
// remains. last_stick is not updated while both are held, so the choice stays the same until one
// is released.
void block_opposite_directions(int n) {
    uint8_t s = STICK[n];
    if ((s & (STICK_LEFT | STICK_RIGHT)) == 0)
        s |= (last_stick[n] & STICK_LEFT) ? STICK_RIGHT : STICK_LEFT;
    else
        last_stick[n] =
            (uint8_t)((last_stick[n] & ~(STICK_LEFT | STICK_RIGHT)) | (s & (STICK_LEFT | STICK_RIGHT)));
    if ((s & (STICK_UP | STICK_DOWN)) == 0)
        s |= (last_stick[n] & STICK_UP) ? STICK_DOWN : STICK_UP;
    else
        last_stick[n] = (uint8_t)((last_stick[n] & ~(STICK_UP | STICK_DOWN)) | (s & (STICK_UP | STICK_DOWN)));
    STICK[n] = s;
}

static int clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Move one unit along x towards the pending movement; returns the stick code of the move.
static uint8_t step_x(void) {
    // Sixteen units make a step, and a smaller remainder counts as a whole one: 20 pending gives
    // two steps, leaving 4 and then 0. A pending movement of 0 would step right, so mouse_step
    // must not call this without movement on the axis.
    if (mouse_move_x < 0) {
        mouse_x--;
        mouse_move_x += 16;
        if (mouse_move_x > 0) mouse_move_x = 0;
        return 0x0b;
    }
    mouse_x++;
    mouse_move_x -= 16;
    if (mouse_move_x < 0) mouse_move_x = 0;
    return 0x07;
}

static uint8_t step_y(void) {
    if (mouse_move_y < 0) {
        mouse_y--;
        mouse_move_y += 16;
        if (mouse_move_y > 0) mouse_move_y = 0;
        return 0x0e;
    }
    mouse_y++;
    mouse_move_y -= 16;
    if (mouse_move_y < 0) mouse_move_y = 0;
    return 0x0d;
}

// One Bresenham step of the pointer device towards its pending movement.
static uint8_t mouse_step(void) {
    // The axis with more pending movement steps on each call, the other when the remainder goes
    // below 0. With 48 in x, 16 in y and a remainder of 0, the first call moves both (0x07 & 0x0d
    // = 0x05, right and down) and the next two move x alone.
    int dx = abs(mouse_move_x), dy = abs(mouse_move_y);
    uint8_t result;
    if (dx >= dy) {
        // x is the larger axis here, so 0 means that neither has anything left.
        if (mouse_move_x == 0) return STICK_CENTRE;
        result = step_x();
        mouse_step_error -= dy;
        if (mouse_step_error < 0) {
            mouse_step_error += dx;
            result &= step_y();
        }
    } else {
        result = step_y();
        mouse_step_error -= dx;
        if (mouse_step_error < 0) {
            mouse_step_error += dy;
            result &= step_x();
        }
    }
    return result;
}

// The port value of a quadrature device after a step with result r.
static uint8_t quadrature_code(uint8_t r) {
    // The Trak-Ball sends a direction and a toggling bit per axis: x in bits 0 and 1, y in bits 2
    // and 3. The direction bit is 0 for left or up. A step right from 0,0 has r = 0x07 and mouse_x
    // = 1, which gives 0x07.
    if (mouse_mode == MOUSE_TRAK)
        return (uint8_t)(((mouse_y & 1) << 3) | ((r & 1) << 2) | ((mouse_x & 1) << 1) | ((r >> 2) & 1));
    const uint8_t *codes = mouse_mode == MOUSE_AMIGA ? mouse_amiga_codes : mouse_st_codes;
    // The masks also give the right phase for negative positions: -1 & 3 is 3, the phase before 0.
    return codes[(mouse_y & 3) * 4 + (mouse_x & 3)];
}

static void pointer_paddles(int p) {
    // The position is kept in sixteenths so that slow movement adds up: a delta of 5 at speed 3 is
    // 15, less than one pot unit, but it counts towards the next.
    int dx = mouse_delta_x * mouse_speed, dy = mouse_delta_y * mouse_speed;
    mouse_x += (mouse_mode == MOUSE_PAD && !is_5200()) ? -dx : dx;
    mouse_y += (mouse_mode == MOUSE_KOALA || is_5200()) ? dy : -dy;
    mouse_x = clamp(mouse_x, mouse_pot_min * 16, mouse_pot_max * 16);
    mouse_y = clamp(mouse_y, mouse_pot_min * 16, mouse_pot_max * 16);
    POT_input[2 * p] = (uint8_t)(mouse_x >> 4);
    POT_input[2 * p + 1] = (uint8_t)(mouse_y >> 4);
    if (is_5200()) {
        if (mouse_buttons & BUTTON_1) TRIG_input[p] = 0;
        if (mouse_buttons & BUTTON_2) SKSTAT &= (uint8_t)~SKSTAT_SHIFT; // the second button is the Shift line
    } else {
        STICK[p] &= (uint8_t) ~(mouse_buttons << 2); // the paddle triggers: the stick's left and right lines
    }
}

static void pointer_pen(int p) {
    mouse_x = clamp(mouse_x + mouse_delta_x * mouse_speed, 0, 167 * 16);
    mouse_y = clamp(mouse_y + mouse_delta_y * mouse_speed, 0, 119 * 16);
    // The position in whole units plus a fixed base and the adjustable offset: the starting
    // position of 84, 60 gives 44 + 42 + 84 = 170 and 4 + 2 + 60 = 66 with the default offsets.
    PENH_input = (uint8_t)(44 + mouse_pen_ofs_h + (mouse_x >> 4));
    PENV_input = (uint8_t)(4 + mouse_pen_ofs_v + (mouse_y >> 4));
    bool pressed = mouse_buttons & BUTTON_1;
    // The two devices have opposite senses: the pen pulls the up line low while its button is
    // pressed, the gun while it is not.
    if (mouse_mode == MOUSE_PEN ? pressed : !pressed) STICK[p] &= ~STICK_UP;
    // Compared with the previous frame's buttons, so that holding the button switches the pointer
    // once and not in every frame.
    if ((mouse_buttons & BUTTON_2) && !(last_mouse_buttons & BUTTON_2))
        mouse_pen_show_pointer = !mouse_pen_show_pointer;
}

static void pointer_quadrature(int p) {
    mouse_move_x += (mouse_delta_x * mouse_speed) >> 1;
    mouse_move_y += (mouse_delta_y * mouse_speed) >> 1;
    int i = abs(mouse_move_x) > abs(mouse_move_y) ? abs(mouse_move_x) : abs(mouse_move_y);
    uint8_t r = STICK_CENTRE;
    if (i != 0) {
        // Steps still needed, rounded up as step_x and step_y do: 48 pending gives 3. The first is
        // made now and INPUT_Scanline makes the others, tv_mode / 3 lines apart; above 50 steps
        // the interval is held at 5 lines, and what is left over waits for the next frame.
        i = (i + 15) >> 4;
        scanline_counter = max_scanline_counter = i > 50 ? 5 : tv_mode / i;
        r = mouse_step();
    }
    // The code replaces the host's stick on this port instead of being combined with it.
    STICK[p] = quadrature_code(r);
    if (mouse_buttons & BUTTON_1) TRIG_input[p] = 0;
    // The second button shows as a very low pot value in place of the one INPUT_Frame set just
    // before.
    if (mouse_buttons & BUTTON_2) POT_input[2 * p] = 1;
}

static void pointer_joystick(int p) {
    if (is_5200()) {
        // The deflection follows this frame's delta and is not accumulated, so the stick returns
        // to the centre when the pointer stops. A delta of 8 at speed 3 gives 48 >> 4 = 3 above
        // the centre.
        POT_input[2 * p] = (uint8_t)clamp(joy_5200_center + ((mouse_delta_x * 2 * mouse_speed) >> 4),
                                          joy_5200_min, joy_5200_max);
        POT_input[2 * p + 1] = (uint8_t)clamp(joy_5200_center + ((mouse_delta_y * 2 * mouse_speed) >> 4),
                                              joy_5200_min, joy_5200_max);
        if (mouse_buttons & BUTTON_2) SKSTAT &= (uint8_t)~SKSTAT_SHIFT; // the second button is the Shift line
    } else {
        mouse_move_x += mouse_delta_x * mouse_speed;
        mouse_move_y += mouse_delta_y * mouse_speed;
        // One step is made per frame, so the limit bounds how long the stick stays pushed after
        // the pointer stops: with the default of 10, 160 units last ten frames. Both axes are
        // halved together to keep the direction.
        int limit = 16 * mouse_joy_inertia;
        if (mouse_move_x < -limit || mouse_move_x > limit || mouse_move_y < -limit || mouse_move_y > limit) {
            mouse_move_x >>= 1;
            mouse_move_y >>= 1;
        }
        STICK[p] &= mouse_step();
    }
    if (mouse_buttons & BUTTON_1) TRIG_input[p] = 0;
}

static void write_ports(void) {
    PORT_input[0] = (uint8_t)(STICK[0] | (STICK[1] << 4));
    PORT_input[1] = (uint8_t)(STICK[2] | (STICK[3] << 4));
}

void INPUT_Frame(void) {
    // Stops the stepping of the last frame; pointer_quadrature starts it again below if there is
    // movement.
    scanline_counter = NO_STEPPING;
    POKEY_KeyboardScan(key_code, key_shift, &press_space);
    int a = Atari_PORT(0), b = Atari_PORT(1);
    STICK[0] = a & 0x0f;
    STICK[1] = (a >> 4) & 0x0f;
    STICK[2] = b & 0x0f;
    STICK[3] = (b >> 4) & 0x0f;
    for (int n = 0; n < 4; n++) {
        // last_stick is kept up to date even with blocking off, so that switching it on starts
        // from the real stick.
        if (joy_block_opposite_directions)
            block_opposite_directions(n);
        else
            last_stick[n] = STICK[n];
        TRIG_input[n] = (uint8_t)Atari_TRIG(n);
        // AUTOFIRE_CONT fires without the trigger being touched, AUTOFIRE_FIRE while it is held.
        if (joy_autofire[n] == AUTOFIRE_CONT || (joy_autofire[n] == AUTOFIRE_FIRE && TRIG_input[n] == 0))
            TRIG_input[n] = (nframes >> 1) & 1; // two frames pressed, two released
    }
    // The pots get their values from the host's stick first, because the pointer devices below
    // overwrite just those of their own port.
    for (int n = 0; n < 4; n++) {
        if (!is_5200()) {
            POT_input[2 * n] = POT_input[2 * n + 1] = POT_IDLE;
            continue;
        }
        uint8_t s = STICK[n];
        POT_input[2 * n] = (uint8_t)(!(s & STICK_LEFT)    ? joy_5200_min
                                     : !(s & STICK_RIGHT) ? joy_5200_max
                                                          : joy_5200_center);
        POT_input[2 * n + 1] = (uint8_t)(!(s & STICK_UP)     ? joy_5200_min
                                         : !(s & STICK_DOWN) ? joy_5200_max
                                                             : joy_5200_center);
    }
    int p = mouse_port;
    switch (mouse_mode) {
    case MOUSE_PAD:
    case MOUSE_TOUCH:
    case MOUSE_KOALA: pointer_paddles(p); break;
    case MOUSE_PEN:
    case MOUSE_GUN: pointer_pen(p); break;
    case MOUSE_AMIGA:
    case MOUSE_ST:
    case MOUSE_TRAK: pointer_quadrature(p); break;
    case MOUSE_JOY: pointer_joystick(p); break;
    default: break;
    }
    // Has to follow the device's call, since pointer_pen needs the previous frame's buttons.
    last_mouse_buttons = mouse_buttons;
    bool xlxe = machine_type == MACHINE_XLXE;
    // MultiJoy shows one selected stick at a time through the first port; the second port reads as
    // centred.
    if (joy_multijoy && !is_5200()) {
        PORT_input[1] = 0xff;
        PORT_input[0] = (uint8_t)(0xf0 | STICK[joy_multijoy_no]);
        TRIG[0] = TRIG_input[joy_multijoy_no];
        TRIG[1] = TRIG[2] = 1;
        TRIG[3] = xlxe ? (uint8_t)cartA0BF_enabled : 1;
    } else {
        write_ports();
        TRIG[0] = TRIG_input[0];
        TRIG[1] = TRIG_input[1];
        // These machines have two controller ports, so the other two trigger lines do not carry
        // sticks.
        if (xlxe) {
            TRIG[2] = 1;
            TRIG[3] = (uint8_t)cartA0BF_enabled; // the cartridge-present line
        } else {
            TRIG[2] = TRIG_input[2];
            TRIG[3] = TRIG_input[3];
        }
    }
}

void INPUT_Scanline(void) {
    // Counts down to the next quadrature step. When the movement is used up mid-frame, mouse_step
    // returns the centre and the position no longer changes.
    if (--scanline_counter != 0) return;
    STICK[mouse_port] = quadrature_code(mouse_step());
    write_ports();
    scanline_counter = max_scanline_counter;
}

void INPUT_SelectMultiJoy(int no) {
    // The ports are updated at once, so a program that selects a stick and reads it straight away
    // gets that stick's state from the latest frame.
    joy_multijoy_no = no & 3;
    if (joy_multijoy && !is_5200()) {
        PORT_input[0] = (uint8_t)(0xf0 | STICK[joy_multijoy_no]);
        TRIG[0] = TRIG_input[joy_multijoy_no];
    }
}

void INPUT_DrawMousePointer(void) {
    if ((mouse_mode != MOUSE_PEN && mouse_mode != MOUSE_GUN) || !mouse_pen_show_pointer) return;
    // The bounds are 168 * 16 - 1 and 120 * 16 - 1, the last sixteenth of the pen's range.
    if (mouse_x < 0 || mouse_x > 2687 || mouse_y < 0 || mouse_y > 1919 || atari_screen == nullptr) return;
    // One pen position covers two by two screen pixels.
    int X = 2 * (mouse_x >> 4), Y = 2 * (mouse_y >> 4);
    // Exclusive or with the brightness bits keeps the hue and shows on dark and light alike;
    // drawing twice on the same picture removes the pointer.
    auto flip = [](int line, int x) { atari_screen[line * ATARI_WIDTH + x] ^= 0x0f; };
    // Horizontal bar with a two-pixel gap on lines Y and Y+1.
    for (int line = Y; line <= Y + 1; line++)
        for (int x : {20, 21, 22, 23, 26, 27, 28, 29})
            flip(line, X + x);
    // Vertical bar above and below, clipped at the top and bottom of the picture.
    for (int line = Y - 4; line <= Y + 5; line++) {
        if (line == Y || line == Y + 1 || line < 0) continue;
        if ((line == Y + 2 || line == Y + 3) && mouse_y >= 1904) continue;
        if ((line == Y + 4 || line == Y + 5) && mouse_y >= 1888) continue;
        flip(line, X + 24);
        flip(line, X + 25);
    }
}
