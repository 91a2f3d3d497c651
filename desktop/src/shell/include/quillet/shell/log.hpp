#pragma once
// Logging facade: records carry a level, a category and a message. The program
// installs no sink and leaves the maximum level at off, so records go nowhere
// unless a build (or a test) installs a sink.

#include <functional>
#include <string_view>

namespace quillet::shell::log {

enum class Level { off = 0, error, warn, info, debug, trace };

using Sink = std::function<void(Level, std::string_view category, std::string_view message)>;

void set_sink(Sink sink);
void set_max_level(Level level);
bool enabled(Level level);

void record(Level level, std::string_view category, std::string_view message);

inline void error(std::string_view category, std::string_view message) {
  record(Level::error, category, message);
}
inline void warn(std::string_view category, std::string_view message) {
  record(Level::warn, category, message);
}
inline void info(std::string_view category, std::string_view message) {
  record(Level::info, category, message);
}
inline void debug(std::string_view category, std::string_view message) {
  record(Level::debug, category, message);
}

}  // namespace quillet::shell::log
