#pragma once

#include <string_view>

#include "quillet/shell/command.hpp"

namespace quillet {

#if defined(_WIN32)
inline constexpr std::string_view kPlatformWord = "windows-x64";
#else
inline constexpr std::string_view kPlatformWord = "linux-amd64";
#endif

// The program's own commands on the bridge; returns whether it took the call.
bool handle_command(shell::CommandCall& call);

}  // namespace quillet
