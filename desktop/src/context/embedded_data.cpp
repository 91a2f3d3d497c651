/*
 * Gives sized views of two byte ranges linked into the program. Each end symbol lies one past the
 * last byte, so its distance from the begin symbol is the length; nothing is copied.
 */
#include "embedded_data.hpp"

extern "C" const std::byte quillet_capabilities_json_begin[];
extern "C" const std::byte quillet_capabilities_json_end[];
extern "C" const std::byte quillet_default_icon_rgba_begin[];
extern "C" const std::byte quillet_default_icon_rgba_end[];

namespace quillet::embedded {

std::string_view capabilities_json() {
  return {reinterpret_cast<const char*>(quillet_capabilities_json_begin),
          static_cast<std::size_t>(quillet_capabilities_json_end - quillet_capabilities_json_begin)};
}

std::span<const std::byte> default_icon_rgba() {
  return {quillet_default_icon_rgba_begin, quillet_default_icon_rgba_end};
}

}  // namespace quillet::embedded
