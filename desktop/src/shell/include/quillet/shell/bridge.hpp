#pragma once
// The command bridge between page scripts and native code. The page side is a
// small script put into every page before its own scripts; it posts each call
// as JSON to a script message handler and gets one JSON envelope back. Channel
// values go the other way as script evaluations.

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace quillet::shell {

class Application;

// The page end of one webview, shared with the calls and channels it made.
class Page : public std::enable_shared_from_this<Page> {
 public:
  explicit Page(WebKitWebView* webview) : webview_(webview) {}

  // Any thread; false when the webview is gone or shows another document
  // than the one that made the channel.
  bool deliver(std::uint64_t document, std::uint64_t channel, std::uint64_t index,
               const nlohmann::json& value);

  // Any thread. Counts committed loads: channel ids restart with every
  // document, so a value is only meant for the document that asked for it.
  std::uint64_t document() const { return document_; }

  // Main thread. Whether the document now shown came from the program's own
  // origin; follows committed loads only, so a page that is leaving or one
  // still loading cannot borrow the next page's rights.
  bool local() const { return local_; }
  void committed(const char* uri);
  void gone();
  bool alive() const { return alive_; }

 private:
  WebKitWebView* webview_;
  std::atomic<bool> alive_{true};
  std::atomic<std::uint64_t> document_{0};
  bool local_ = false;
};

// The script that defines the page side of the bridge.
const std::string& bridge_page_script();

// Connects the bridge of one window's webview to the application.
void attach_bridge(Application& app, WebKitUserContentManager* manager, std::string window_label,
                   std::shared_ptr<Page> page);

}  // namespace quillet::shell
