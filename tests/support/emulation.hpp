#pragma once

// Whether the tests run under a user-space emulator rather than on the processor they were
// built for: a cross build's tests do, and start the program, under the emulator its
// toolchain names. Such an emulator keeps resource limits and a few system calls to itself,
// so the tests that hold those skip there and say why.

#include <initializer_list>
#include <string_view>

namespace walltint::test {

// emulator names the emulator the tests run under, or is null on the real processor.
inline const char* emulator() {
    std::initializer_list<const char*> command = {WALLTINT_EMULATOR};
    if (command.size() == 0) return nullptr;
    std::string_view path = *command.begin();
    return path.substr(path.rfind('/') + 1).data();
}

}  // namespace walltint::test
