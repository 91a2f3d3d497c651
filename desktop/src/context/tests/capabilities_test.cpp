#include <gtest/gtest.h>

#include <map>

#include "quillet/context/capabilities.hpp"

namespace quillet {
namespace {

const CapabilityList& list() { return builtin_capabilities(); }

TEST(Capabilities, HoldsTheCommandsOfEachComponent) {
  EXPECT_EQ(list().size(), 117u);
  std::map<std::string, int> per_component;
  for (const auto& c : list().commands()) ++per_component[c.substr(0, c.find(':'))];
  const std::map<std::string, int> expected = {{"app", 8},  {"event", 4},         {"image", 5},  {"menu", 22},
                                               {"notification", 17}, {"opener", 2}, {"path", 9},  {"resources", 1},
                                               {"tray", 16}, {"webview", 4},       {"window", 29}};
  EXPECT_EQ(per_component, expected);
}

struct CheckCase {
  const char* command;
  const char* window;
  bool local_page;
  bool allowed;
};

const CheckCase kChecks[] = {
    {"notification:is_permission_granted", "main", true, true},
    {"notification:request_permission", "main", true, true},
    {"notification:notify", "main", true, true},
    {"opener:open_url", "main", true, true},
    {"opener:reveal_item_in_dir", "main", true, true},
    {"window:set_overlay_icon", "main", true, true},
    {"window:title", "main", true, true},
    {"webview:internal_toggle_devtools", "main", true, true},
    // Another origin or another window: nothing is allowed.
    {"opener:open_url", "main", false, false},
    {"notification:notify", "main", false, false},
    {"opener:open_url", "second", true, false},
    {"opener:open_url", "Main", true, false},
    {"opener:open_url", "", true, false},
    {"opener:open_url", "main2", true, false},
    // Not in the list, whatever the caller.
    {"window:set_title", "main", true, false},
    {"window:close", "main", true, false},
    {"shell:execute", "main", true, false},
    {"opener:open_path", "main", true, false},
    {"open_url", "main", true, false},
    {"opener:", "main", true, false},
    {"", "main", true, false},
    // The program's own commands are answered without the list.
    {"update_platform", "main", true, false},
    {"desktop_brand", "main", true, false},
    {"install_update", "main", true, false},
};

TEST(Capabilities, CommandWindowAndOriginCheck) {
  for (const auto& c : kChecks) {
    SCOPED_TRACE(std::string(c.command) + " / " + c.window + (c.local_page ? " / local" : " / remote"));
    EXPECT_EQ(list().allows(c.command, c.window, c.local_page), c.allowed);
  }
}

TEST(Capabilities, RefusalText) {
  EXPECT_EQ(refusal_text("window:close"), "Command window:close not allowed by ACL");
}

struct ScopeCase {
  const char* url;
  bool allowed;
};

const ScopeCase kScope[] = {
    {"https://example.org/page?q=1#x", true},
    {"http://example.org", true},
    {"http://", true},
    {"mailto:someone@example.org", true},
    {"tel:+7 900 000-00-00", true},
    {"ftp://example.org/file", false},
    {"file:///etc/passwd", false},
    {"javascript:alert(1)", false},
    {"data:text/html,<b>x</b>", false},
    {"https:example.org", false},
    {"HTTPS://example.org", false},
    {" https://example.org", false},
    {"", false},
    {"smb://host/share", false},
};

TEST(Capabilities, OpenerScope) {
  for (const auto& c : kScope) EXPECT_EQ(opener_scope_allows(c.url), c.allowed) << c.url;
}

TEST(Capabilities, GlobMatchesTheWholeText) {
  EXPECT_TRUE(glob_matches("*", ""));
  EXPECT_TRUE(glob_matches("a*b*c", "axxbyyc"));
  EXPECT_FALSE(glob_matches("a*b*c", "axxbyycd"));
  EXPECT_TRUE(glob_matches("a*c", "abcbc"));
  EXPECT_FALSE(glob_matches("main", "main "));
  EXPECT_FALSE(glob_matches("https://*", "xhttps://a"));
}

TEST(Capabilities, DocumentErrorsAreReported) {
  EXPECT_THROW(CapabilityList::from_json("not json"), std::runtime_error);
  EXPECT_THROW(CapabilityList::from_json(R"({"windows":["main"],"opener_scope":[],"commands":{}})"),
               std::runtime_error);
  EXPECT_THROW(CapabilityList::from_json(
                   R"({"windows":["main"],"local_page_only":true,"opener_scope":[],"commands":{"a":["x","x"]}})"),
               std::runtime_error);
  EXPECT_THROW(CapabilityList::from_json(
                   R"({"windows":["main"],"local_page_only":false,"opener_scope":[],"commands":{"a":["x"]}})"),
               std::runtime_error);
  const auto one = CapabilityList::from_json(
      R"({"windows":["main"],"local_page_only":true,"opener_scope":[],"commands":{"a":["x"]}})");
  EXPECT_TRUE(one.allows("a:x", "main", true));
  EXPECT_EQ(one.size(), 1u);
}

}  // namespace
}  // namespace quillet
