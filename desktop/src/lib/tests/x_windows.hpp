#pragma once
// Top-level windows as the window manager sees them (kept apart: Xlib's macros
// clash with GoogleTest's names).

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quillet::testing {

struct SeenWindow {
  unsigned long id = 0;
  std::string title;
  int width = 0, height = 0, min_width = 0, min_height = 0;
};

class XDisplay {
 public:
  XDisplay();
  ~XDisplay();
  bool open() const;
  // The mapped top-level window of the process, once it appears.
  std::optional<SeenWindow> window_of(int pid, std::chrono::milliseconds limit);
  // What the window manager does when the user closes the window.
  void close(unsigned long window);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillet::testing
