#pragma once

#include <cstddef>
#include <functional>

#include "quillet/context/application_context.hpp"

namespace quillet {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr int kStartupFailureStatus = 101;

// Runs `build` on its own thread with an 8 MiB stack and joins it. A thread
// that cannot start, or a builder that throws, ends the process with status 101.
ApplicationContext build_context_on_thread(const std::function<ApplicationContext()>& build);

}  // namespace quillet
