#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillet {

// The platform commands the page may call through the command bridge, as
// "<component>:<operation>". Every entry admits the same windows and only the
// page served from the asset table.
class CapabilityList {
public:
  CapabilityList() = default;
  CapabilityList(std::vector<std::string> commands, std::vector<std::string> window_labels,
                 std::vector<std::string> opener_scope);

  // Parses the capability document (desktop/capabilities/*.json).
  // Throws std::runtime_error on a malformed document.
  static CapabilityList from_json(std::string_view document);

  bool allows(std::string_view command, std::string_view window_label, bool local_page) const;
  bool contains(std::string_view command) const;
  std::size_t size() const { return commands_.size(); }

  const std::vector<std::string>& commands() const { return ordered_; }
  const std::vector<std::string>& opener_scope() const { return opener_scope_; }

private:
  std::unordered_set<std::string> commands_;
  std::vector<std::string> ordered_;
  std::vector<std::string> window_labels_;
  std::vector<std::string> opener_scope_;
};

// Glob match over the whole text; '*' matches any run of characters.
bool glob_matches(std::string_view pattern, std::string_view text);

// The list built into the program (desktop/capabilities), parsed on first use.
const CapabilityList& builtin_capabilities();

// The opener's address scope of the built-in capability list.
bool opener_scope_allows(std::string_view url);

// The failure text the page sees for a refused command.
std::string refusal_text(std::string_view command);

}  // namespace quillet
