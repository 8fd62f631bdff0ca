#pragma once

// Whether the tests run under a user-space emulator rather than on the processor they were
// built for. A cross build's tests always do, under the emulator its toolchain names; a
// native build's do when WALLTINT_EMULATED names one (WALLTINT_EMULATED=qemu-x86_64 with
// each program started under it). Such an emulator keeps resource limits and a few system
// calls to itself, so the tests that hold those skip there and say why.

#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace walltint::test {

// emulator names the emulator the tests run under, or is null on the real processor.
inline const char* emulator() {
    if (const char* named = std::getenv("WALLTINT_EMULATED"); named && *named) return named;
    std::initializer_list<const char*> command = {WALLTINT_EMULATOR};
    if (command.size() == 0) return nullptr;
    std::string_view path = *command.begin();
    return path.substr(path.rfind('/') + 1).data();
}

}  // namespace walltint::test
