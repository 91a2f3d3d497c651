#pragma once
// The opener component: opens addresses with the desktop's default program and
// shows files in their folder. Its page script hands links that would open a
// new window to it.

#include "quillet/shell/application.hpp"

namespace quillet::shell {

Component opener_component();

}  // namespace quillet::shell
