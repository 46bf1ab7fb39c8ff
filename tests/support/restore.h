// A guard that puts one global back at scope end, for the globals a test changes that are no
// setting of a fresh machine (tests/support/settings.h): a hook of the sound synthesis, a
// field of the front end's record while a test works in a temporary directory.
#pragma once
#include <cstring>
#include <type_traits>

namespace support {

// Restore<T> keep(global) puts `global` back at its value of now when it goes out of scope;
// Restore<T> keep(global, value) also sets it to `value` until then. Arrays are kept whole.
template <class T> class Restore {
    static_assert(std::is_trivially_copyable<T>::value, "a kept global is copied byte for byte");

  public:
    explicit Restore(T &global) : global_(global) { memcpy(&saved_, &global, sizeof(T)); }
    template <class U> Restore(T &global, const U &value) : Restore(global) { global = value; }
    ~Restore() { memcpy(&global_, &saved_, sizeof(T)); }
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

  private:
    T &global_;
    T saved_;
};

} // namespace support
