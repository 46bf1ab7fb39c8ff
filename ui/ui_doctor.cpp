// The boot doctor's dialogs: the table as a page of text (one line per set-up, in the columns
// the menu's width allows), then a question whether to take the set-up that works.
#include "ui/ui_doctor.h"
#include "core/atari.h"
#include "core/config.h"
#include "core/doctor.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_menu_set.h"
#include "ui/ui_basic.h"
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

constexpr int TAKE_IT = 1; // the question's "yes"

bool UI_BootDoctor(char *last_program) {
    if (!ui_driver->fGetLoadFilename(last_program, atari_files_dir, n_atari_files_dir)) return false;
    return UI_BootDoctorFile(last_program);
}

// The page: a heading, one line per set-up, the key to the short columns. The page centres
// each line, so all are as long as the longest and the columns stay aligned.
static std::string table_text(const DoctorRow *rows, int count) {
    std::vector<std::string> lines = {"Machine RAM TV   B  P  OS  Result"};
    char line[64];
    for (int i = 0; i < count; i++) {
        Doctor_FormatShort(rows[i], line, sizeof line);
        lines.push_back(line);
    }
    lines.push_back("");
    lines.push_back("B+ BASIC on, P+ disk patch on,");
    lines.push_back("OS: int built-in, own your image");
    size_t width = 0;
    for (const std::string &l : lines)
        width = std::max(width, l.size());
    std::string text;
    for (std::string &l : lines)
        text += l.append(width - l.size(), ' ') + "\n";
    return text;
}

bool UI_BootDoctorFile(const char *path) {
    DoctorRow rows[DOCTOR_MAX_ROWS];
    const int count = Doctor_Examine(path, rows, DOCTOR_MAX_ROWS);
    ui_driver->fInfoScreen("Boot Doctor", table_text(rows, count).c_str());
    const int best = Doctor_Best(rows, count);
    if (best < 0) {
        ui_driver->fMessage("No set-up works for this program");
        return false;
    }
    char works[64];
    Doctor_FormatShort(rows[best], works, sizeof works);
    const ui_menu_item menu[] = {
        {UI_ITEM_ACTION, -1, nullptr, works, nullptr},
        {UI_ITEM_ACTION, TAKE_IT, nullptr, "Take it and keep it for the game", nullptr},
        {UI_ITEM_ACTION, 0, nullptr, "Leave the set-up as it is", nullptr},
        {0, 0, nullptr, nullptr, nullptr},
    };
    if (ui_driver->fSelect("The set-up that works", 0, TAKE_IT, menu, nullptr) != TAKE_IT) return false;
    Doctor_Apply(rows[best].setup);
    Zelmorix_InitialiseMachine();
    if (!Zelmorix_OpenFile(path, 1, 1, 0)) return false;
    atari_save_name_of_file(path);
    settings_keep_machine = 1;
    if (atari_save_settings() != 0) ui_driver->fMessage("Cannot write the game's settings file");
    return true;
}
