#pragma once

#include "quillet/shell/application.hpp"

namespace quillet {

// Runs once when the event loop is ready, after the window exists.
shell::Failure setup_tray(shell::Application& app);

}  // namespace quillet
