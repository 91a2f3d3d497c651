#pragma once

// Build-time data linked into the library (see CMakeLists.txt).
#include <cstddef>
#include <span>
#include <string_view>

namespace quillet::embedded {

std::string_view capabilities_json();
std::span<const std::byte> default_icon_rgba();

}  // namespace quillet::embedded
