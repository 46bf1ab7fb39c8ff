// Host (H:) and printer (P:) devices.
// FIXME: not yet built; the stand-ins do nothing.
#pragma once

// Per-frame step of the host devices.
void Device_Frame(void);
// Take the options of the host and printer devices.
int Device_Initialise(int *argc, char *argv[]);
// Install or remove the device patches after a change of settings.
void Device_UpdatePatches(void);

// Settings kept in the configuration file.
extern int enable_h_patch; // H: present
extern int enable_p_patch; // P: present
extern int enable_r_patch; // R: present
extern int h_read_only;    // H: refuses every change to host files
extern char atari_h_dir[4][4096]; // host directories of H1: to H4:
extern char print_command[256];   // host print command
// Install the device handler patches in the OS just copied into memory; 1 when it patched.
int Device_PatchOS(void);
// Take a new print command; 0 when refused (a "%" not followed by "%" or "s", or two "%s").
int Device_SetPrintCommand(const char *command);
// Stand-in only: when set, Device_PatchOS returns what it returns.
extern int (*Device_PatchOS_standin_hook)(void);
