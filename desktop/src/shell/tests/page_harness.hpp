#pragma once
// Drives the real shell inside a test process: private XDG folders, a private
// D-Bus session with a mock notification service, a recording stand-in for the
// desktop's default program, and page scripts run to completion.

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quillet/shell/application.hpp"

typedef struct _GTestDBus GTestDBus;

namespace quillet::testing {

class Desktop {
 public:
  // Sets the process environment; call before GTK or GLib read it.
  Desktop();
  ~Desktop();

  // A file of the test's own folder tree; returns its absolute path.
  std::string make_file(const std::string& name) const;

  // Addresses the stand-in default program was started with, in order.
  std::vector<std::string> opened() const;
  // Waits until `count` addresses were opened (or the time is up).
  std::vector<std::string> wait_opened(std::size_t count) const;

  // Notify calls the mock notification service received: (app name, summary, body).
  struct Shown {
    std::string app_name, summary, body;
  };
  std::vector<Shown> notifications() const;

 private:
  std::string root_;
  int mock_pid_ = 0;
  int keyring_pid_ = 0;
  GTestDBus* bus_ = nullptr;
};

// Iterates the main loop until `done` holds; false when the time ran out.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));
void pump_for(std::chrono::milliseconds time);

// Runs `body` as an async function in the window's page; its awaited result,
// or a JSON object {"error": text} when the script failed.
nlohmann::json run_in_page(shell::Window& window, const std::string& body);

// Waits until the window's webview has finished loading.
bool wait_loaded(shell::Window& window);

}  // namespace quillet::testing
