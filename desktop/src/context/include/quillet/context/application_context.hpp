#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quillet/context/asset_table.hpp"
#include "quillet/context/capabilities.hpp"

namespace quillet {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without the leading '-'
  std::string build;        // without the leading '+'
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Throws std::invalid_argument when `text` is not a semantic version.
SemanticVersion parse_semantic_version(std::string_view text);
// Precedence order; build metadata is ignored. Negative, zero or positive.
int compare(const SemanticVersion& a, const SemanticVersion& b);

// One window of the program, in logical pixels. Keys not set here are the
// shell's defaults: no maximum size, placed by the window manager.
struct WindowEntry {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  double width = 1180;
  double height = 760;
  double min_width = 360;
  double min_height = 520;
  bool center = false;
  bool create = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool browser_accelerator_keys = true;
  bool incognito = false;  // storage is kept between runs
  bool javascript_disabled = false;
  bool use_https_scheme = false;
};

// Unpremultiplied RGBA, rows top to bottom.
struct Icon {
  const std::uint8_t* rgba = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ApplicationContext {
  std::string identifier;
  std::string product_name;
  std::string version;
  SemanticVersion semantic_version;
  std::vector<WindowEntry> windows;
  std::string csp;  // without the script hashes; answer_request appends them
  CapabilityList capabilities;
  const AssetTable* assets = nullptr;
  Icon default_window_icon;
  std::vector<std::string> package_icons;
};

// Builds the program's fixed configuration. Called once per process, on the
// context thread of start-up.
ApplicationContext inner(const AssetTable& assets);

}  // namespace quillet
