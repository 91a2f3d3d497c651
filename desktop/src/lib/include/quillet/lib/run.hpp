#pragma once

#include "quillet/shell/application.hpp"

namespace quillet {

// The desktop program from its entry point to the end of the event loop.
void run();

// What start-up attaches to the builder, in order: the notification, opener and
// credential components, the command handler and the setup hook.
void configure(shell::Builder& builder);

}  // namespace quillet
