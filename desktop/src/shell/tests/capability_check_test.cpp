#include "quillet/shell/capability_check.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CapabilityCheck, ChecksWindowAndOriginBeforeAnythingRuns) {
  const auto& list = quillet::builtin_capabilities();
  struct Case {
    const char* command;
    const char* window;
    bool local;
    bool allowed;
    bool listed = true;
  };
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
      // So do the commands of components the program adds itself.
      {"credentials:recall", "main", true, true, false},
      {"credentials:recall", "main", false, false, false},
      {"credentials:recall", "main", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.window + (c.local ? " local" : " remote"));
    const auto refusal = quillet::shell::check_command(list, c.command, c.window, c.local, c.listed);
    if (c.allowed)
      EXPECT_EQ(refusal, std::nullopt);
    else
      EXPECT_EQ(refusal, "Command " + std::string(c.command) + " not allowed by ACL");
  }
}

}  // namespace
