/*
 * Checks the command list built into the program: which commands it holds, which window and page
 * may call them, which addresses the opener accepts, and how a malformed document is refused. The
 * command and scope tables here are compared with the built-in list, so a change to that list has
 * to be repeated in them. The counts per component, the total and the full names are separate
 * checks and must be updated together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "quillet/context/capabilities.hpp"

namespace quillet {
namespace {

const CapabilityList& list() { return builtin_capabilities(); }

TEST(Capabilities, HoldsTheCommandsOfEachComponent) {
  // The total is the sum of the counts below: 8 + 4 + 5 + 22 + 17 + 2 + 9 + 1 + 16 + 4 + 29 = 117.
  EXPECT_EQ(list().size(), 117u);
  std::map<std::string, int> per_component;
  // The text before the ':' is the component, so "window:title" counts towards "window".
  for (const auto& c : list().commands()) ++per_component[c.substr(0, c.find(':'))];
  const std::map<std::string, int> expected = {{"app", 8},  {"event", 4},         {"image", 5},  {"menu", 22},
                                               {"notification", 17}, {"opener", 2}, {"path", 9},  {"resources", 1},
                                               {"tray", 16}, {"webview", 4},       {"window", 29}};
  EXPECT_EQ(per_component, expected);
}

// Every command of every component, exactly; the shell's own version query is
// "app:shell_version".
const std::map<std::string, std::vector<std::string>> kCommandsByComponent = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
             "supports_multiple_windows", "version", "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
             "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
             "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
             "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"notification", {"batch", "cancel", "check_permissions", "create_channel", "delete_channel",
             "get_active", "get_pending", "is_permission_granted", "list_channels", "notify",
             "permission_state", "register_action_types", "register_listener", "remove_active",
             "remove_listener", "request_permission", "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
             "resolve_directory", "resolve_external_bin"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_templated",
             "set_icon_with_as_template", "set_menu", "set_native_icon", "set_show_menu_on_left_click",
             "set_show_menu_on_right_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible",
             "show_menu"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position",
             "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
             "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
             "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
             "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
             "scale_factor", "scene_identifier", "set_overlay_icon", "theme", "title"}},
};

TEST(Capabilities, HoldsExactlyTheseCommands) {
  std::vector<std::string> expected;
  for (const auto& [component, operations] : kCommandsByComponent)
    for (const auto& operation : operations) expected.push_back(component + ":" + operation);
  // Sorting a copy of each side leaves the list's order out of the comparison, while a missing,
  // extra or repeated command still shows as a difference.
  std::vector<std::string> actual = list().commands();
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(expected.size(), 117u);
  // Being listed is not enough; each command must also pass for the main window on the local page.
  for (const auto& command : expected) EXPECT_TRUE(list().allows(command, "main", true)) << command;
}

// A call passes only when all three hold: the command is listed, the window label is admitted and
// the page is local. Each refused row breaks just one of these and keeps the other two valid, so a
// wrong result points at one condition.
struct CheckCase {
  const char* command;
  const char* window;
  bool local_page;
  bool allowed;
};

// "Main", "" and "main2" show that the label is compared whole and by case; "opener:" and
// "open_url" show that half a command name matches nothing.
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
    // Names all three inputs in a failure, since several rows share a command.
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
  // The "d" is left over after the last 'c', and a match must use up the whole text.
  EXPECT_FALSE(glob_matches("a*b*c", "axxbyycd"));
  // Ending the '*' before the first 'c' would leave "bc" unmatched; it has to stretch over "bcb"
  // so that the last 'c' ends the text.
  EXPECT_TRUE(glob_matches("a*c", "abcbc"));
  EXPECT_FALSE(glob_matches("main", "main "));
  EXPECT_FALSE(glob_matches("https://*", "xhttps://a"));
}

TEST(Capabilities, DocumentErrorsAreReported) {
  EXPECT_THROW(CapabilityList::from_json("not json"), std::runtime_error);
  EXPECT_THROW(CapabilityList::from_json(R"({"windows":["main"],"opener_scope":[],"commands":{}})"),
               std::runtime_error);
  // The same operation twice in one component is an error, not silently merged.
  EXPECT_THROW(CapabilityList::from_json(
                   R"({"windows":["main"],"local_page_only":true,"opener_scope":[],"commands":{"a":["x","x"]}})"),
               std::runtime_error);
  // A false here is refused rather than honoured, so a document cannot admit other pages.
  EXPECT_THROW(CapabilityList::from_json(
                   R"({"windows":["main"],"local_page_only":false,"opener_scope":[],"commands":{"a":["x"]}})"),
               std::runtime_error);
  // Differs from the two documents above only by the single "x" and by the true, so the repeat and
  // the false are what those were refused for. The command name joins component and operation: "a"
  // and "x" give "a:x".
  const auto one = CapabilityList::from_json(
      R"({"windows":["main"],"local_page_only":true,"opener_scope":[],"commands":{"a":["x"]}})");
  EXPECT_TRUE(one.allows("a:x", "main", true));
  EXPECT_EQ(one.size(), 1u);
}

}  // namespace
}  // namespace quillet
