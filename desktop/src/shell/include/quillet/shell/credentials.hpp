#pragma once
// The credential component: the page's sign-in passwords, one per profile
// identity, kept in the desktop's Secret Service keyring (never in the page's
// storage). Its commands are the program's additions, not in the capability
// list, and serve only the program's own page.

#include "quillet/shell/application.hpp"

namespace quillet::shell {

Component credentials_component();

}  // namespace quillet::shell
