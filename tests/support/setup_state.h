// Machine settings, ROM slots, escape table and loader stand-in hooks back at their start
// values, so that each set-up test begins as the program does.
#pragma once
#include "core/atari.h"
#include "core/emuos.h"
#include "core/memory.h"
#include "core/statesav.h"
#include "devices/binload.h"
#include "devices/cartridge.h"
#include "devices/cassette.h"
#include "devices/devices.h"
#include "devices/sio.h"
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "ui/ui.h"
#include <cstring>
#include <initializer_list>

namespace support {

inline void ResetSetupState() {
    machine_type = MACHINE_XLXE;
    ram_size = 64;
    tv_mode = TV_PAL;
    disable_basic = 1;
    have_basic = 0;
    emuos_mode = 1;
    emuos_h = nullptr;
    refresh_rate = 1;
    hold_start = 0;
    loading_basic = 0;
    for (char *slot : {atari_osa_filename, atari_osb_filename, atari_xlxe_filename, atari_5200_filename,
                       atari_basic_filename})
        strcpy(slot, "\n");
    rtconfig_filename[0] = '\0';
    n_atari_files_dir = n_saved_files_dir = 0;
    memset(atari_files_dir, 0, sizeof(atari_files_dir));
    memset(saved_files_dir, 0, sizeof(saved_files_dir));
    enable_sio_patch = 1;
    enable_h_patch = enable_p_patch = 1;
    enable_r_patch = 0;
    h_read_only = 1;
    memset(atari_h_dir, 0, sizeof(atari_h_dir));
    strcpy(print_command, "lpr %s");
    enable_new_pokey = 0;
    stereo_enabled = 0;
    console_sound_enabled = 1;
    Zelmorix_ClearAllEsc();
    memset(esc_address, 0, sizeof(esc_address));
    BIN_loader_standin_hook = nullptr;
    CART_Insert_standin_hook = nullptr;
    CASSETTE_Insert_standin_hook = nullptr;
    Device_PatchOS_standin_hook = nullptr;
    ui_standin_hook = nullptr;
}

} // namespace support
