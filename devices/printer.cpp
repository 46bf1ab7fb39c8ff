// P: (printer): what the OS's printer handler is given goes into a spool file, which the print
// command prints when the printer is closed.
#include "devices/printer.h"
#include "core/cpu.h"
#include "core/log.h"
#include "devices/devices.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

char spool_file[UTIL_PATH_SIZE];
uint8_t p_write_error = 0;

FILE *phf = nullptr;

// ---- Printer ----
// The print command is a program and its arguments, never a shell command line: it is split
// into words at blanks (spaces and tabs); a run in single or double quotes belongs to its word
// as it stands, blanks included (nothing is expanded inside, there is no escape character).
// "%s" (at most once, anywhere in a word) stands for the spool file's name, "%%" for "%"; any
// other "%" is refused. Without "%s" the name is added as the last argument. Characters a
// shell would act on (; | & $ ` < > and the like) are plain characters of their words.

// Split command into words with file in place of "%s"; false when the command is refused (too
// long, a "%" other than "%%" and one "%s", or a quote left open). words may be null.
static bool print_words(const char *command, const char *file, std::vector<std::string> *words) {
    if (strlen(command) >= sizeof(print_command)) return false;
    std::vector<std::string> out;
    std::string word;
    bool in_word = false, has_file = false;
    char quote = 0;
    for (const char *p = command; *p; p++) {
        char c = *p;
        if (quote == 0 && (c == ' ' || c == '\t')) {
            if (in_word) out.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        if (c == quote || (quote == 0 && (c == '\'' || c == '"'))) {
            quote = quote ? 0 : c;
            continue;
        }
        if (c == '%') {
            c = *++p;
            if (c == 's' && !has_file) {
                has_file = true;
                word += file;
                continue;
            }
            if (c != '%') return false;
        }
        word += c;
    }
    if (quote != 0) return false;
    if (in_word) out.push_back(word);
    if (!has_file && !out.empty()) out.push_back(file);
    if (words) *words = out;
    return true;
}

int Device_SetPrintCommand(const char *command) {
    if (!print_words(command, "", nullptr)) return 0;
    strcpy(print_command, command);
    return 1;
}

// Start the program of the words (found along PATH) and wait for it to end. Its failure to
// start or a non-zero exit is logged.
static void run_print_program(const std::vector<std::string> &words) {
    std::vector<char *> argv;
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    // The child reports a failed exec through this pipe, which the exec itself closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return Aprint("%s: %s", argv[0], strerror(errno));
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        execvp(argv[0], argv.data());
        int err = errno;
        if (write(report[1], &err, sizeof err) < 0) _exit(127);
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return Aprint("%s: %s", argv[0], strerror(errno));
    }
    int err = 0;
    ssize_t n;
    while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (n == (ssize_t)sizeof err)
        Aprint("%s: %s", argv[0], strerror(err));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Aprint("%s: print command failed", argv[0]);
}

static void delete_spool_file(void) {
    if (unlink(spool_file) != 0) Aprint("%s: %s", spool_file, strerror(errno));
}

// Close the spool file and, when everything reached it, print it; the spool file is removed
// either way. 1, or the status of the write that failed (nothing is printed then).
static uint8_t print_spool_file(void) {
    uint8_t status = p_write_error;
    // A flush of every stream (fflush(NULL), as before a fork) may have met the failure first.
    if (status == 0 && ferror(phf)) status = 144;
    if (status == 0 && fflush(phf) != 0) status = Device_WriteFailure(errno);
    if (fclose(phf) != 0 && status == 0) status = Device_WriteFailure(errno);
    phf = nullptr;
    p_write_error = 0;
    std::vector<std::string> words;
    if (status != 0) {
        Aprint("%s: not printed, writing it failed", spool_file);
    } else if (!print_words(print_command, spool_file, &words)) {
        // Checked again here, whatever set the command: only one that passes runs.
        Aprint("Unsafe PRINT_COMMAND ignored");
    } else if (!words.empty()) {
        run_print_program(words);
    }
    delete_spool_file();
    return status ? status : 1;
}

void Device_P_Open(void) {
    if (devbug) Aprint("PHOPEN");
    // The earlier spool file is printed; a failure there is logged, this OPEN goes on.
    if (phf != nullptr) print_spool_file();
    p_write_error = 0;
    phf = Util_uniqopen(spool_file, "w");
    Device_SetStatus(phf ? 1 : 144);
}

void Device_P_Write(void) {
    if (devbug) Aprint("PHWRIT");
    // A byte for a spool file already printed through another IOCB has nowhere to go.
    if (phf == nullptr) return Device_SetStatus(135);
    if (p_write_error) return Device_SetStatus(p_write_error);
    if (fputc(regA == DEVICE_EOL ? '\n' : regA, phf) == EOF) {
        p_write_error = Device_WriteFailure(errno);
        return Device_SetStatus(p_write_error);
    }
    Device_SetStatus(1);
}

void Device_P_Close(void) {
    if (devbug) Aprint("PHCLOS");
    Device_SetStatus(phf != nullptr ? print_spool_file() : 1);
}

void Device_P_Status(void) {
    if (devbug) Aprint("PHSTAT");
}

void Device_P_Init(void) {
    if (devbug) Aprint("PHINIT");
    if (phf != nullptr) {
        fclose(phf);
        phf = nullptr;
        p_write_error = 0;
        delete_spool_file();
    }
    Device_SetStatus(1);
}
