#pragma once
// The notification component: the page's Notification interface inside the
// shell, backed by the desktop's notification service (freedesktop
// notifications over D-Bus).

#include <string>
#include <string_view>

#include "quillet/shell/application.hpp"

namespace quillet::shell {

Component notification_component();

// A notification body as the service shows it: markup-capable services get
// the text with its markup characters escaped, so it stays plain text.
std::string notification_body(std::string_view text, bool service_reads_markup);

}  // namespace quillet::shell
