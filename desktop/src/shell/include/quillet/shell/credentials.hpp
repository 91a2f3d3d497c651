#pragma once
// The credential component: one sign-in password per saved profile, kept in
// the desktop's Secret Service (freedesktop Secret Service through libsecret)
// under the profile's identity. The page calls "credentials:remember",
// "credentials:recall" and "credentials:forget".

#include <optional>
#include <string>
#include <string_view>

#include "quillet/context/capabilities.hpp"
#include "quillet/shell/application.hpp"

namespace quillet::shell {

// What a recall found: a failure text, or the password (nothing when none is saved).
struct Recalled {
  Failure failure;
  std::optional<std::string> password;
};

// Synchronous keyring access; its calls may wait for the user to unlock the
// keyring, so they belong on a worker thread.
class Keyring {
 public:
  // Items are stored under a schema of this name (the program's identifier)
  // and labelled with the product name and the identity, never the password.
  Keyring(std::string schema_name, std::string product_name);

  // Replaces the password saved under `id`.
  Failure remember(std::string_view id, std::string_view password) const;
  // A locked keyring is a failure, not an absent password.
  Recalled recall(std::string_view id) const;
  // Forgetting an identity that has no password succeeds.
  Failure forget(std::string_view id) const;

 private:
  std::string label(std::string_view id) const;

  std::string schema_name_;
  std::string product_name_;
};

// The component's own permission set: its three commands for the window
// "main" and the program's own page only.
const CapabilityList& credential_permissions();

Component credentials_component();

}  // namespace quillet::shell
