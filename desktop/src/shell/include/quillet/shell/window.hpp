#pragma once
// A window of the application with its one webview. Window handles may be held
// by any thread; every change is carried out on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillet/context/application_context.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace quillet::shell {

class Application;
class Page;

// 8-bit RGBA, unpremultiplied, rows top to bottom.
struct RgbaImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Turns pixels into the form a window icon needs; fails on inconsistent sizes.
std::optional<RgbaImage> window_icon_from(const Icon& icon);

class Window : public std::enable_shared_from_this<Window> {
 public:
  const std::string& label() const { return label_; }

  // Both are posted to the main thread; the caller does not wait.
  void set_title(std::string title);
  void set_icon(RgbaImage icon);

  // Main thread only; null once the window is gone.
  GtkWidget* widget() const { return window_; }
  WebKitWebView* webview() const { return webview_; }
  const std::shared_ptr<Page>& page() const { return page_; }

  // Runs `body` as the body of an async function in the page's main world.
  // `done` gets what it returns (awaited) as JSON text, or an error text.
  // Main thread only.
  void evaluate(const std::string& script, std::function<void(bool ok, std::string result)> done);

 private:
  friend class Application;
  Window(std::string label) : label_(std::move(label)) {}
  void destroyed();

  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
  std::shared_ptr<Page> page_;
};

}  // namespace quillet::shell
