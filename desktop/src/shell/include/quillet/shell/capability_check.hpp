#pragma once
// The check in front of every command of the bridge, made before anything runs.

#include <optional>
#include <string>
#include <string_view>

#include "quillet/context/capabilities.hpp"

namespace quillet::shell {

// "<component>:<operation>" names a platform command; a plain name is one of
// the program's own commands.
bool is_platform_command(std::string_view command);

// The refusal text, or nothing when the call may go on. Platform commands must
// be in the list for the calling window and page; the program's own commands
// skip the list but are still refused to a page of another origin.
std::optional<std::string> check_command(const CapabilityList& list, std::string_view command,
                                         std::string_view window_label, bool local_page);

}  // namespace quillet::shell
