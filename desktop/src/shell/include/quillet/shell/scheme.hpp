#pragma once
// The custom URI scheme that serves the page: every request of the webview for
// the program's own origin is answered from the asset table.

#include <string_view>

#include "quillet/context/application_context.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace quillet::shell {

inline constexpr std::string_view kScheme = "quillet";
inline constexpr std::string_view kOrigin = "quillet://localhost";

class TaskRuntime;

// Registers the scheme on the webview context; `context` and `tasks` must
// outlive it. Answers are prepared on the task runtime's workers.
void register_asset_scheme(WebKitWebContext* web_context, const ApplicationContext& context,
                           TaskRuntime& tasks);

// Whether `uri` is a page of the program's own origin.
bool is_local_uri(std::string_view uri);

}  // namespace quillet::shell
