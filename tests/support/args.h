// An argument vector as the modules' initialisers take it: argv[0] is the program, a null
// pointer ends the vector, and an initialiser that takes its options lowers argc and moves
// the pointers down while the strings stay where they are.
#pragma once
#include <string>
#include <vector>

namespace support {

class Args {
  public:
    // `args` whole, the program's name first; without arguments the program alone.
    explicit Args(std::vector<std::string> args = {"zelmorix"}) : strings_(std::move(args)) {
        for (std::string &s : strings_)
            pointers_.push_back(&s[0]);
        pointers_.push_back(nullptr);
        argc = (int)strings_.size();
    }
    Args(const Args &) = delete;
    Args &operator=(const Args &) = delete;

    char **argv() { return pointers_.data(); }
    // What the initialiser left: argv[0] to argv[argc - 1].
    std::vector<std::string> Kept() const {
        return std::vector<std::string>(pointers_.begin(), pointers_.begin() + argc);
    }

    int argc;

  private:
    std::vector<std::string> strings_;
    std::vector<char *> pointers_;
};

} // namespace support
