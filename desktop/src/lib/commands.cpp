#include "quillet/lib/commands.hpp"

namespace quillet {

bool handle_command(shell::CommandCall& call) {
  // Names match exactly: case and length included.
  if (call.name() == "update_platform") {
    call.resolve(std::string(kPlatformWord));
    return true;
  }
  return false;
}

}  // namespace quillet
