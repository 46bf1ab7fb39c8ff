#include "tests/support/settings.h"
#include "core/atari.h"
#include "core/emuos.h"
#include "core/memory.h"
#include "core/statesav.h"
#include "devices/binload.h"
#include "devices/cartridge.h"
#include "devices/cassette.h"
#include "devices/devices.h"
#include "devices/input.h"
#include "devices/rtime.h"
#include "devices/sio.h"
#include "frontend/gp2x_psp.h"
#include "frontend/psp_danzeff.h"
#include "frontend/psp_data.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_fmgr.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_menu_kbd.h"
#include "frontend/psp_menu_set.h"
#include "host/atari_sdl.h"
#include "host/desktop_input.h"
#include "host/psp_main.h"
#include "hw/cpulcd.h"
#include "monitor/monitor.h"
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "ui/ui.h"
#include "ui/ui_basic.h"
#include "video/colours.h"
#include "video/gtia.h"
#include "video/playfield.h"
#include "video/screen.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace support {

namespace {

// One global of a module: where it lives and how many bytes it has.
struct Setting {
    // Borrowed: the address of a module's own global, which outlives every copy. It is untyped so
    // that numbers, arrays, records and function pointers can share one table.
    void *at;
    // Size of the global itself. For a pointer, such as a hook, this covers the pointer alone, so
    // what it points to is neither saved nor put back.
    size_t size;
};

// Taking the global by reference keeps an array's type from decaying to a pointer: for a
// char[256], T is the whole array and the size is 256, not that of a pointer. The function is not
// constexpr, so the table may be filled only while the program's globals are being initialised;
// code that runs before main in another source file cannot rely on it.
template <class T> Setting setting(T &global) {
    // Stops the build when someone lists a type such as std::string, whose owned memory would be
    // shared or freed twice after a memcpy.
    static_assert(std::is_trivially_copyable<T>::value, "a setting is copied byte for byte");
    // Only the address and size are recorded here; the value is read later, when a copy is taken.
    return {&global, sizeof(T)};
}

// The settings by module. A new setting (or a new module's) goes here; its value does not.
const Setting settings[] = {
    // Machine description, ROM images and directories, escape table, frame driver.
    setting(machine_type),
    setting(ram_size),
    setting(tv_mode),
    setting(disable_basic),
    setting(emuos_mode),
    setting(emuos_in_use),
    setting(atari_osa_filename),
    setting(atari_osb_filename),
    setting(atari_xlxe_filename),
    setting(atari_5200_filename),
    setting(atari_basic_filename),
    setting(rtconfig_filename),
    setting(alt_config_filename),
    setting(atari_files_dir),
    setting(saved_files_dir),
    setting(n_atari_files_dir),
    setting(n_saved_files_dir),
    setting(enable_sio_patch),
    setting(esc_address),
    setting(esc_function),
    setting(key_code),
    setting(display_screen),
    setting(refresh_rate),
    setting(refresh_counter),
    setting(sprite_collisions_in_skipped_frames),
    setting(nframes),
    setting(hold_start),
    setting(loading_basic),
    setting(machine_powered_off),
    // The host interface and the crash its default recorded.
    setting(host),
    setting(host_crash_pending),
    setting(host_crash_opcode),
    setting(host_crash_address),
    setting(have_basic),
    setting(emuos_h),
    setting(emufp_h),
    setting(emubasic_h),
    // Host and printer devices, serial bus, cassette.
    setting(enable_h_patch),
    setting(enable_p_patch),
    setting(h_read_only),
    setting(atari_h_dir),
    setting(print_command),
    setting(h_exe_path),
    setting(devbug),
    setting(h_current_dir),
    setting(h_entry_address),
    setting(start_binloading),
    setting(cassette_baudrate),
    setting(cassette_gapdelay),
    setting(cassette_motor),
    setting(sio_last_op),
    setting(sio_last_op_time),
    setting(sio_last_drive),
    setting(sio_last_sector),
    setting(hold_start_on_reboot),
    // Cartridge option, R-Time 8 (which has no reset of its own).
    setting(cart_type_option),
    setting(rtime_enabled),
    setting(rtime_state),
    setting(rtime_tmp),
    setting(rtime_tmp2),
    setting(regset),
    // GTIA's trigger lines and their latches: a test that presses a trigger, latches one or
    // leaves a cartridge line low must not hand that to the next.
    setting(TRIG),
    setting(TRIG_latch),
    // Input devices: options, the front end's joystick, the ports and the pointer.
    setting(key_consol),
    setting(key_shift),
    setting(press_space),
    setting(joy_autofire),
    setting(joy_block_opposite_directions),
    setting(joy_5200_min),
    setting(joy_5200_center),
    setting(joy_5200_max),
    setting(joy_multijoy),
    setting(mouse_mode),
    setting(mouse_port),
    setting(mouse_speed),
    setting(mouse_pot_min),
    setting(mouse_pot_max),
    setting(mouse_pen_ofs_h),
    setting(mouse_pen_ofs_v),
    setting(mouse_joy_inertia),
    setting(mouse_pen_show_pointer),
    setting(mouse_delta_x),
    setting(mouse_delta_y),
    setting(mouse_buttons),
    setting(kbd_joy_0_enabled),
    setting(kbd_joy_1_enabled),
    setting(joystick_states),
    setting(KBD_STICK_0_LEFT),
    setting(KBD_STICK_0_RIGHT),
    setting(KBD_STICK_0_UP),
    setting(KBD_STICK_0_DOWN),
    setting(KBD_TRIG_0),
    setting(KBD_STICK_1_LEFT),
    setting(KBD_STICK_1_RIGHT),
    setting(KBD_STICK_1_UP),
    setting(KBD_STICK_1_DOWN),
    setting(KBD_TRIG_1),
    setting(STICK),
    setting(TRIG_input),
    setting(last_stick),
    setting(last_mouse_buttons),
    setting(mouse_x),
    setting(mouse_y),
    setting(mouse_move_x),
    setting(mouse_move_y),
    setting(mouse_step_error),
    setting(joy_multijoy_no),
    setting(scanline_counter),
    setting(max_scanline_counter),
    // POKEY and its synthesis.
    setting(stereo_enabled),
    setting(enable_new_pokey),
    setting(console_sound_enabled),
    // Video: artifacting, palette, console-key override, screenshots and overlays.
    setting(global_artif_mode),
    setting(colortable),
    setting(consol_table),
    setting(consol_index),
    setting(screenshot_filename_format),
    setting(screenshot_no_max),
    setting(no),
    setting(overwrite),
    setting(show_atari_speed),
    setting(percent_atari_speed),
    setting(percent_display),
    setting(last_updated),
    setting(show_disk_led),
    setting(show_sector_counter),
    setting(screen_visible_x1),
    setting(screen_visible_x2),
    setting(screen_visible_y1),
    setting(screen_visible_y2),
    // The monitor's state between calls and its streams (the user labels are owned memory: a
    // test that makes some deletes them with free_user_labels).
    setting(break_over),
    setting(break_addr_saved),
    setting(old_s),
    setting(symtable_builtin_enable),
    setting(search_start),
    setting(search_end),
    setting(search_pattern),
    setting(search_length),
    setting(monitor_addr),
    setting(monitor_in),
    setting(monitor_out),
    // Front end, the program's own options, host loop, handheld hardware.
    setting(ATARI),
    setting(psp_screenshot_mode),
    setting(psp_main_menu_at_startup),
    setting(psp_main_menu_id),
    setting(psp_main_menu_slot),
    setting(psp_menu_open),
    setting(psp_menu_pause),
    setting(psp_settings_menu_id),
    setting(menu_set_snd_enable),
    setting(menu_set_speed_limiter),
    setting(menu_set_skip_max_frame),
    setting(menu_set_view_fps),
    setting(menu_set_joystick_cursor),
    setting(menu_set_cpu_clock),
    setting(loc_kbd_mapping),
    setting(loc_kbd_mapping_L),
    setting(loc_kbd_mapping_R),
    setting(menu_kbd_selected),
    setting(psp_kbd_menu_id),
    setting(sel),
    setting(user_file_format),
    setting(user_filedir_rom),
    setting(user_filedir_kbd),
    setting(user_filedir_set),
    setting(fmgr_dirs_set),
    setting(frames_to_run),
    setting(save_screen_filename),
    setting(speed_limit_option),
    setting(help_requested),
    setting(pacing_ticks),
    setting(pacing_delay),
    setting(nextclock),
    setting(next_sec_clock),
    setting(cur_num_frame),
    setting(sync_nextclock),
    setting(host_pictures_shown),
    setting(loc_gp2x_speed),
    setting(loc_Volume),
    // Button reader, key mapper, on-screen keyboard (its pictures and skin list are resources,
    // not settings), data-file lookup, desktop input.
    setting(loc_CurrEventMask),
    setting(loc_CurrEventButtons),
    setting(loc_CurrTimeStamp),
    setting(loc_VolumeButtons),
    setting(loc_VolumePress),
    setting(loc_LastVolumeTimeStamp),
    setting(gp2x_ticks),
    setting(psp_kbd_mapping),
    setting(psp_kbd_mapping_L),
    setting(psp_kbd_mapping_R),
    setting(ret_key_code),
    setting(loc_button_press),
    setting(loc_button_release),
    setting(release_pending),
    setting(first_time),
    setting(first_time_stamp),
    setting(psp_kbd_presses),
    setting(kbd_ltrigger_mapping_active),
    setting(kbd_rtrigger_mapping_active),
    setting(psp_kbd_mode_ui),
    setting(loc_restore_mapping),
    setting(danzeff_mode),
    setting(danzeff_atari_pending),
    setting(danzeff_atari_key),
    setting(command_mode),
    setting(command_keys),
    setting(command_size),
    setting(command_index),
    setting(command_atari_pending),
    setting(command_atari_key),
    setting(loc_last_event_time),
    setting(loc_button_data),
    setting(danzeff_page),
    setting(danzeff_shifted),
    setting(danzeff_selected_x),
    setting(danzeff_selected_y),
    setting(danzeff_holding),
    setting(danzeff_moved_x),
    setting(danzeff_moved_y),
    setting(psp_program_dir),
    setting(psp_program_dir_read),
    setting(psp_install_data_dir),
    setting(desktop_input),
    setting(desktop_key_bits),
    setting(desktop_pad_buttons),
    setting(desktop_pad_axes),
    setting(desktop_pad_hat),
    setting(desktop_keys),
    setting(desktop_key_count),
    setting(desktop_shift),
    setting(desktop_control),
    setting(desktop_consol),
    setting(desktop_consol_applied),
    setting(desktop_once),
    // Built-in menu: the toolkit's character set, pending shortcut, repeat counter and driver,
    // the remembered file names, the key reader's test hooks and the menu's own test hook.
    setting(charset),
    setting(initialised),
    setting(alt_function),
    setting(key_repeat),
    setting(ui_driver),
    setting(ui_key_source),
    setting(ui_frame_wait),
    setting(ui_display_screen),
    setting(ui_is_active),
    setting(ui_last_program),
    setting(ui_last_tape),
    setting(ui_last_state),
    setting(ui_last_screenshot),
    setting(ui_last_disk),
    setting(ui_last_disk_set),
    setting(ui_last_cartridge),
    // FIXME: not yet built: each stand-in hook goes when its module comes.
    setting(psp_main_menu_test_hook),
};

// Adds up the table afresh at each call, so a new entry needs no size constant changed. Entries of
// 4, 4 and 256 bytes would give 264, with the third starting at offset 8.
size_t total_size() {
    size_t n = 0;
    for (const Setting &s : settings)
        n += s.size;
    return n;
}

// Being empty is the mark that nothing was taken yet. That works because the table has entries, so
// a copy once taken has at least one byte.
std::vector<uint8_t> start_values; // empty until TakeStartValues

} // namespace

// The result is an independent copy, so saves can nest: an inner one put back restores the outer
// test's changes, not the start values.
std::vector<uint8_t> SaveSettings() {
    // Sized in full beforehand, since the loop writes through a raw pointer that does not grow the
    // vector.
    std::vector<uint8_t> saved(total_size());
    uint8_t *p = saved.data();
    for (const Setting &s : settings) {
        // Entries are packed without padding, so a value may lie unaligned in the vector; memcpy
        // copes with that where a typed access would not.
        memcpy(p, s.at, s.size);
        p += s.size;
    }
    return saved;
}

// Overwrites the globals directly and calls nothing in their modules, so no setter or initialiser
// runs as a result.
void RestoreSettings(const std::vector<uint8_t> &saved) {
    // Checked before the first write, so a refused copy leaves the globals untouched. A shorter
    // one would make the loop read past its end. Only the total is compared, not which entry each
    // byte belongs to.
    if (saved.size() != total_size()) {
        fprintf(stderr, "settings restored from a copy of another size\n");
        // Ends the whole test program rather than failing one test, because later tests would run
        // on unknown settings.
        abort();
    }
    const uint8_t *p = saved.data();
    for (const Setting &s : settings) {
        // The mirror of the copy in SaveSettings; both loops must step through the table alike, or
        // every later entry would receive another one's bytes.
        memcpy(s.at, p, s.size);
        p += s.size;
    }
}

void TakeStartValues() {
    // Whatever main sets before this call counts as a start value: it installs
    // monitor_standin_hook first, so a reset brings back that hook and not a null one. A second
    // call would replace the start values with the current ones.
    start_values = SaveSettings();
}

void ResetSettings() {
    // RestoreSettings would refuse an empty copy too, but only with its message about sizes;
    // testing here names the real cause.
    if (start_values.empty()) {
        fprintf(stderr,
                "no start values taken: the test program must start through tests/support/main.cpp\n");
        abort();
    }
    // The kept copy is only read, so it can be put back any number of times.
    RestoreSettings(start_values);
}

} // namespace support
