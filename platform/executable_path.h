// Where the running program lies, and the development checkout it was built
// from, if any.
#ifndef NUVREL_PLATFORM_EXECUTABLE_PATH_H_
#define NUVREL_PLATFORM_EXECUTABLE_PATH_H_

#include <filesystem>
#include <optional>

namespace nuvrel::platform {

// The running program's file (/proc/self/exe), or nullopt when unknown.
std::optional<std::filesystem::path> executable_path();

// The development checkout: the nearest folder above the executable that
// holds a CMakeLists.txt beside a core folder, else the checkout the program
// was built from while the program runs from that build's folder. nullopt
// for a program installed outside a checkout, on any machine.
std::optional<std::filesystem::path> development_checkout();

// The installed programs' private library folder, lib/nuvrel beside their bin
// folder: where the installation puts the runtime libraries they load.
std::optional<std::filesystem::path> private_library_folder();

}  // namespace nuvrel::platform

#endif  // NUVREL_PLATFORM_EXECUTABLE_PATH_H_
