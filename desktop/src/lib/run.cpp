/*
 * Drives start-up in a fixed order: the builder is configured, the context is built on its own
 * thread, and the application is built and run on the calling thread. configure() must come before
 * build(), which moves the attached parts out.
 */
#include "quillet/lib/run.hpp"

#include <cstdio>
#include <cstdlib>

#include "quillet/lib/commands.hpp"
#include "quillet/lib/context_thread.hpp"
#include "quillet/lib/tray.hpp"
#include "quillet/shell/credentials.hpp"
#include "quillet/shell/notification.hpp"
#include "quillet/shell/opener.hpp"

namespace quillet {

void configure(shell::Builder& builder) {
  builder.component(shell::notification_component())
      .component(shell::opener_component())
      .component(shell::credentials_component())
      .command_handler(handle_command)
      .setup(setup_tray);
}

void run() {
  shell::Builder builder;
  configure(builder);
  ApplicationContext context = build_context_on_thread([] { return inner(embedded_assets()); });
  auto built = builder.build(std::move(context));
  // A null app signals failure; the error text is meaningful just then.
  if (!built.app) {
    std::fprintf(stderr, "building the application failed: %s\n", built.error.c_str());
    std::exit(kStartupFailureStatus);
  }
  // The program adds no run-event handling of its own.
  built.app->run([](shell::Application&, shell::RunEvent) {});
}

}  // namespace quillet
