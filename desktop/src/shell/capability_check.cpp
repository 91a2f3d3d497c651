/*
 * Turns a command name, window and page origin into a refusal text or nothing.
 */
#include "quillet/shell/capability_check.hpp"

namespace quillet::shell {

bool is_platform_command(std::string_view command) { return command.find(':') != std::string_view::npos; }

std::optional<std::string> check_command(const CapabilityList& list, std::string_view command,
                                         std::string_view window_label, bool local_page) {
  // "notes:open" asks the list, which also weighs local_page; "open" rests on local_page alone.
  const bool allowed =
      is_platform_command(command) ? list.allows(command, window_label, local_page) : local_page;
  if (allowed) return std::nullopt;
  return refusal_text(command);
}

}  // namespace quillet::shell
