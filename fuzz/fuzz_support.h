// The fuzz targets' shared harness: one start-up per process (a private work directory that is
// HOME and the current directory, every module initialised once, no monitor or menu that
// waits for a user), a cheap fresh machine per input, inputs written to files in the work
// directory, frames run with no key pressed, and a guard that stops the process when code
// under test would change a file outside the work directory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One input of a target (each target defines it); the guard is disarmed when it returns.
int Fuzz_One(const uint8_t *data, size_t size);

// Bring the process up once (called from LLVMFuzzerInitialize with libFuzzer's arguments,
// which it may rewrite); idempotent. The directories that libFuzzer writes to (its corpus
// directories and artifact prefix, made absolute, the prefix being the starting directory
// when none is given) are left to it by the guard.
void Fuzz_Start(int *argc, char ***argv);
// The work directory, without a trailing "/".
const std::string &Fuzz_WorkDir(void);
// A fresh machine for one input: every setting at its start value, no cartridge, disk, tape or
// open H: file, the work directory emptied, the built-in OS cold-started on `type` with
// `ram_kb` KB (a 5200 gets a bare memory: there is no built-in BIOS). The guard is armed.
void Fuzz_FreshMachine(int type, int ram_kb);
// Write bytes to NAME in the work directory; returns the full path.
std::string Fuzz_WriteFile(const char *name, const uint8_t *data, size_t size);
// Run n frames with no key pressed.
void Fuzz_RunFrames(int n);
// The guard: while armed, a write, removal, rename or directory change outside the work
// directory, or any shell command, aborts the process with a message (a finding).
void Fuzz_Guard(bool armed);
bool Fuzz_GuardArmed(void);
// Let libFuzzer write below dir (an absolute path).
void Fuzz_GuardAllow(const std::string &dir);
// A finding of the target's own checks: the message, then the process stops.
[[noreturn]] void Fuzz_Fail(const char *message);

// Seed corpora (fuzz/make_seeds.cpp) use these too: a file's contents, empty when unreadable.
std::vector<uint8_t> Fuzz_ReadFile(const std::string &path);
