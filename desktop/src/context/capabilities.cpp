/*
 * Decides which commands a window may call and which URLs may be opened. The lists come from an
 * embedded JSON document, parsed on first use and shared from then on. A command passes only if
 * the page is local, the window label matches a pattern and the exact command name is listed.
 * Window labels and URLs go through the same glob matcher.
 */
#include "quillet/context/capabilities.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "embedded_data.hpp"

namespace quillet {

CapabilityList::CapabilityList(std::vector<std::string> commands, std::vector<std::string> window_labels,
                               std::vector<std::string> opener_scope)
    : ordered_(std::move(commands)), window_labels_(std::move(window_labels)), opener_scope_(std::move(opener_scope)) {
  // ordered_ keeps the given order while commands_ serves the lookups; a repeated command is
  // refused.
  for (const auto& c : ordered_)
    if (!commands_.insert(c).second) throw std::runtime_error("capability list: duplicate command " + c);
}

CapabilityList CapabilityList::from_json(std::string_view document) {
  // With exceptions off, a syntax error gives a discarded value, which the next line reports.
  const auto json = nlohmann::json::parse(document, nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw std::runtime_error("capability list: not a JSON object");
  try {
    if (!json.at("local_page_only").get<bool>())
      throw std::runtime_error("capability list: only the local page may be admitted");
    std::vector<std::string> commands;
    // Flattens the groups into full names: {"window": ["close"]} becomes "window:close".
    for (const auto& [component, operations] : json.at("commands").items())
      for (const auto& operation : operations) commands.push_back(component + ":" + operation.get<std::string>());
    return CapabilityList(std::move(commands), json.at("windows").get<std::vector<std::string>>(),
                          json.at("opener_scope").get<std::vector<std::string>>());
  } catch (const nlohmann::json::exception& e) {
    // Missing keys and wrong types arrive here; the runtime_error thrown above is of another type
    // and passes through unchanged.
    throw std::runtime_error(std::string("capability list: ") + e.what());
  }
}

bool CapabilityList::contains(std::string_view command) const { return commands_.contains(std::string(command)); }

bool CapabilityList::allows(std::string_view command, std::string_view window_label, bool local_page) const {
  if (!local_page) return false;
  const bool window_ok = std::any_of(window_labels_.begin(), window_labels_.end(),
                                     [&](const std::string& pattern) { return glob_matches(pattern, window_label); });
  return window_ok && contains(command);
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Iterative '*' matching with one backtrack point.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and tries again. With "a*c" on "abcc" the star
      // first takes "b", then "bc", and the match succeeds.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool opener_scope_allows(std::string_view url) {
  const auto& scope = builtin_capabilities().opener_scope();
  // The pattern must cover the whole URL, and its star also matches slashes. An empty scope allows
  // nothing.
  return std::any_of(scope.begin(), scope.end(), [&](const std::string& pattern) { return glob_matches(pattern, url); });
}

std::string refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

const CapabilityList& builtin_capabilities() {
  // Initialised once even when threads race; if parsing throws, the next call tries again.
  static const CapabilityList list = CapabilityList::from_json(embedded::capabilities_json());
  return list;
}

}  // namespace quillet
