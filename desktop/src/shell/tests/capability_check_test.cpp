/*
 * Runs check_command over a table of commands, window labels, origins and capability lists,
 * expecting either no refusal or the exact refusal text. Rows without a list use the built-in one,
 * so credentials:recall passes with its component's list and is refused without it.
 */
#include "quillet/shell/capability_check.hpp"
#include "quillet/shell/credentials.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CapabilityCheck, ChecksWindowAndOriginBeforeAnythingRuns) {
  const auto& list = quillet::builtin_capabilities();
  struct Case {
    const char* command;
    const char* window;
    bool local;
    bool allowed;
    const quillet::CapabilityList* list = nullptr;  // the platform list when unset
  };
  const auto* credentials = &quillet::shell::credential_permissions();
  const Case cases[] = {
      {"opener:open_url", "main", true, true},
      {"notification:notify", "main", true, true},
      {"opener:open_url", "second", true, false},
      {"opener:open_url", "main", false, false},
      {"fs:read_file", "main", true, false},
      {"opener:open_url ", "main", true, false},
      // The program's own commands skip the list but never serve another origin.
      {"desktop_brand", "main", true, true},
      {"install_update", "main", false, false},
      {"update_platform", "main", false, false},
      // A component the program adds brings its own list, checked the same way.
      {"credentials:recall", "main", true, true, credentials},
      {"credentials:recall", "main", false, false, credentials},
      {"credentials:recall", "second", true, false, credentials},
      {"credentials:recall", "main", true, false},
      {"opener:open_url", "main", true, false, credentials},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, for example "opener:open_url second local"; the loop
    // goes on after a failed row.
    SCOPED_TRACE(std::string(c.command) + " " + c.window + (c.local ? " local" : " remote"));
    // The refusal repeats the command unchanged: the row with a trailing space expects that space
    // before "not allowed", which also shows that names are not trimmed before matching.
    const auto refusal = quillet::shell::check_command(c.list ? *c.list : list, c.command, c.window, c.local);
    if (c.allowed)
      EXPECT_EQ(refusal, std::nullopt);
    else
      EXPECT_EQ(refusal, "Command " + std::string(c.command) + " not allowed by ACL");
  }
}

}  // namespace
