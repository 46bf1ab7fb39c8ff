// The palette: the options of its initialiser (the first line of the input, split at blanks)
// followed by "-palette" naming a palette file (the rest of the input).
#include "core/atari.h"
#include "fuzz/fuzz_support.h"
#include "video/colours.h"
#include <cstring>
#include <string>
#include <vector>

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    const uint8_t *nl = static_cast<const uint8_t *>(memchr(data, '\n', size));
    size_t line = nl ? (size_t)(nl - data) : 0; // no line: the whole input is the file
    size_t skip = nl ? line + 1 : 0;
    std::string path = Fuzz_WriteFile("input.act", data + skip, size - skip);
    std::vector<std::string> words = {"zelmorix"};
    std::string word;
    for (size_t i = 0; i <= line && nl; i++) {
        char c = i < line ? (char)data[i] : ' ';
        if (c == ' ' || c == '\0') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else if (words.size() < 16) {
            word += c;
        }
    }
    if (!(line >= 2 && data[0] == '-' && data[1] == '-')) { // "--" first: options alone
        words.push_back("-palette");
        words.push_back(path);
    }
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int argc = (int)words.size();
    Palette_Initialise(&argc, argv.data());
    Palette_Read(path.c_str());
    return 0;
}
