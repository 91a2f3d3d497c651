/*
 * Keeps one process-wide sink and a maximum level. A record passes the atomic level check first
 * and then calls the sink under the mutex, so a sink must not log or install sinks itself.
 */
#include "quillet/shell/log.hpp"

#include <atomic>
#include <mutex>

namespace quillet::shell::log {
namespace {

std::atomic<Level> max_level{Level::off};
std::mutex sink_mutex;
Sink& sink() {
  static Sink s;
  return s;
}

}  // namespace

void set_sink(Sink s) {
  std::lock_guard lock(sink_mutex);
  sink() = std::move(s);
}

void set_max_level(Level level) { max_level.store(level); }

bool enabled(Level level) {
  // With the maximum at warn (2), error (1) passes and info (3) does not.
  return level != Level::off && static_cast<int>(level) <= static_cast<int>(max_level.load());
}

void record(Level level, std::string_view category, std::string_view message) {
  if (!enabled(level)) return;
  std::lock_guard lock(sink_mutex);
  if (sink()) sink()(level, category, message);
}

}  // namespace quillet::shell::log
