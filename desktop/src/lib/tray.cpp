#include "quillet/lib/tray.hpp"

namespace quillet {

shell::Failure setup_tray(shell::Application&) {
  // The tray icon "main-tray" arrives with the shell's tray support.
  return std::nullopt;
}

}  // namespace quillet
