/*
 * Assembles the fixed configuration the program starts with: names, version, one main window, the
 * content security policy, the command capabilities and the icons. inner() fills a context step by
 * step and throws if the built-in version text or icon data is malformed, so a bad build stops at
 * start-up. The context only points at the asset table and the icon pixels, so the table passed in
 * must outlive it. The version parser works from the right end of the text inwards, cutting off
 * one part at a time.
 */
#include "quillet/context/application_context.hpp"

#include <charconv>
#include <stdexcept>

#include "context_settings.hpp"
#include "embedded_data.hpp"

namespace quillet {

namespace {

constexpr std::string_view kIdentifier = "ru.quillet.messenger";
// A Latin capital K followed by Cyrillic letters.
constexpr std::string_view kProductName = "K\u0432\u0438\u043b\u043b\u0435\u0442";
constexpr std::uint32_t kIconSize = 32;

// Joins the directives with exactly "; ", the separator that policy_with_script_hashes later
// splits on to find script-src. No directive may therefore contain that sequence itself.
std::string content_security_policy() {
  using namespace settings;
  const std::string directives[] = {
      "default-src 'self'",
      "connect-src ipc: " + std::string(kIpcOrigin) + " ws: wss: http: https:",
      "img-src 'self' https: asset: " + std::string(kAssetOrigin) + " data: blob:",
      "media-src 'self' blob:",
      "style-src 'self' 'unsafe-inline' " + std::string(kFontStylesheetOrigin),
      "font-src 'self' " + std::string(kFontFileOrigin) + " data:",
      "script-src 'self'",
  };
  std::string policy;
  for (const auto& d : directives) policy += (policy.empty() ? "" : "; ") + d;
  return policy;
}

// Accepts "0" and "10" but neither "" nor "01", since a leading zero is allowed only when it is
// the whole number.
bool is_numeric_identifier(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos && (s.size() == 1 || s[0] != '0');
}

// Dot-separated identifiers of letters, digits and hyphens, none empty.
bool valid_identifiers(std::string_view s) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    // Without a further dot, find gives npos and min turns it into the end of the text. For "a."
    // the last round sees an empty part, so a trailing dot is refused.
    const std::size_t end = std::min(s.find('.', start), s.size());
    const std::string_view part = s.substr(start, end - start);
    if (part.empty() ||
        part.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-") != std::string_view::npos)
      return false;
    if (end == s.size()) return true;
    start = end + 1;
  }
}

}  // namespace

SemanticVersion parse_semantic_version(std::string_view text) {
  const auto fail = [&] { return std::invalid_argument("not a semantic version: " + std::string(text)); };
  SemanticVersion v;
  std::string_view core = text;
  // The build part goes first because it may contain hyphens itself: "1.0.0+a-b" has no
  // pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build)) throw fail();
    core = core.substr(0, plus);
  }
  if (const auto minus = core.find('-'); minus != std::string_view::npos) {
    v.pre_release = std::string(core.substr(minus + 1));
    if (!valid_identifiers(v.pre_release)) throw fail();
    // Only all-digit identifiers are held to the leading-zero rule: "rc.1" and "0a" pass, "rc.01"
    // fails. The last identifier moves start to size + 1, which ends the loop.
    for (std::size_t start = 0; start <= v.pre_release.size();) {
      const std::size_t end = std::min(v.pre_release.find('.', start), v.pre_release.size());
      const std::string_view part = std::string_view(v.pre_release).substr(start, end - start);
      if (part.find_first_not_of("0123456789") == std::string_view::npos && !is_numeric_identifier(part)) throw fail();
      start = end + 1;
    }
    core = core.substr(0, minus);
  }
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? core.find('.') : core.size();
    if (end == std::string_view::npos) throw fail();
    const std::string_view number = core.substr(0, end);
    if (!is_numeric_identifier(number)) throw fail();
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), *fields[i]);
    // The text is all digits by now, so this catches numbers too large for 64 bits.
    if (ec != std::errc{}) throw fail();
    core.remove_prefix(i < 2 ? end + 1 : end);
  }
  return v;
}

ApplicationContext inner(const AssetTable& assets) {
  ApplicationContext context;
  context.identifier = kIdentifier;
  context.product_name = kProductName;
  context.version = settings::kVersion;
  context.semantic_version = parse_semantic_version(context.version);

  WindowEntry main;
  main.title = context.product_name;
  context.windows.push_back(std::move(main));

  context.csp = content_security_policy();
  context.capabilities = builtin_capabilities();
  context.assets = &assets;

  const auto rgba = embedded::default_icon_rgba();
  // Icon carries no byte count, so the size is checked here: 32 * 32 pixels of 4 bytes make 4096.
  if (rgba.size() != std::size_t{kIconSize} * kIconSize * 4)
    throw std::runtime_error("default window icon has " + std::to_string(rgba.size()) + " bytes");
  context.default_window_icon = {reinterpret_cast<const std::uint8_t*>(rgba.data()), kIconSize, kIconSize};

  context.package_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
  return context;
}

}  // namespace quillet
