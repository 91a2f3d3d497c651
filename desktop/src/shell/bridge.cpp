/*
 * Carries calls from page scripts to the application, and answers and channel values back. The
 * page's invoke posts JSON text, on_message turns it into a CommandCall for the application, and
 * the ScriptReply held by that call later settles the page's promise. Answers and channel values
 * may start on other threads, so both are made into text first and then posted to the main thread.
 * Page counts committed documents, which lets a value meant for an earlier document be dropped.
 */
#include "quillet/shell/bridge.hpp"

#include <webkit2/webkit2.h>

#include "quillet/shell/application.hpp"
#include "quillet/shell/log.hpp"
#include "quillet/shell/scheme.hpp"
#include "quillet/shell/tasks.hpp"

namespace quillet::shell {
namespace {

// The page script's messageHandlers lookup and the signal detail in attach_bridge spell out the
// same name, so all three must change together.
constexpr const char* kHandlerName = "quillet";
constexpr std::string_view kLogCategory = "shell::bridge";

// The page side. Calls travel as JSON text and come back as {"ok": value} or
// {"err": text}; channel values arrive through deliver(), reordered by index.
constexpr const char* kBridgeScript = R"js((() => {
  if (window.__QUILLET_BRIDGE__) return;
  const handler = window.webkit.messageHandlers.quillet;
  const channels = new Map();
  let nextChannel = 1;
  const bridge = {
    invoke(command, args) {
      let message;
      try {
        message = JSON.stringify({ cmd: String(command), args: args === undefined ? {} : args });
      } catch (e) {
        return Promise.reject(String(e));
      }
      return handler.postMessage(message).then(
        (answer) => {
          const envelope = JSON.parse(answer);
          if ('err' in envelope) throw envelope.err;
          return envelope.ok;
        },
        (e) => { throw String(e && e.message ? e.message : e); });
    },
    channel(onValue) {
      const id = nextChannel++;
      channels.set(id, { onValue, next: 0, held: new Map() });
      return id;
    },
    deliver(id, index, value) {
      const c = channels.get(id);
      if (!c) return;
      c.held.set(index, value);
      while (c.held.has(c.next)) {
        const v = c.held.get(c.next);
        c.held.delete(c.next);
        c.next += 1;
        try { c.onValue(v); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, '__QUILLET_BRIDGE__', { value: Object.freeze(bridge) });
})();
)js";

// Answers one page call; the reply object of WebKit is only touched on the main thread.
class ScriptReply : public Reply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
  ~ScriptReply() override {
    // Copied out because this object no longer exists when the task runs.
    auto* reply = reply_;
    auto* js = js_;
    post_to_main([reply, js] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  }

  void resolve(nlohmann::json value) override { send({{"ok", std::move(value)}}); }
  void reject(std::string text) override { send({{"err", std::move(text)}}); }

 private:
  void send(nlohmann::json envelope) {
    // resolve(5) becomes {"ok":5} here and the page's promise yields 5. Invalid UTF-8 is replaced,
    // where the default handler would throw.
    auto text = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A second pair of references travels with the task, which keeps it valid even if this object
    // is destroyed before the main loop gets to it.
    auto* reply = webkit_script_message_reply_ref(reply_);
    auto* js = JSC_CONTEXT(g_object_ref(js_));
    post_to_main([reply, js, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
};

struct BridgeEnd {
  Application* app;
  std::string window_label;
  std::shared_ptr<Page> page;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* end = static_cast<BridgeEnd*>(data);
  auto answer = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value));
  nlohmann::json message;
  if (jsc_value_is_string(value)) {
    g_autofree char* text = jsc_value_to_string(value);
    // With exceptions off, bad JSON gives a discarded value, which fails the object check below
    // just as the null left by a non-string message does.
    message = nlohmann::json::parse(text, nullptr, false);
  }
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    answer->reject("malformed command message");
    return TRUE;
  }
  // Missing args become {} here; args that are present but not an object become {} in the
  // CommandCall constructor.
  nlohmann::json args = message.value("args", nlohmann::json::object());
  CommandCall call(*end->app, message["cmd"].get<std::string>(), std::move(args), end->window_label,
                   end->page, answer);
  end->app->dispatch(std::move(call), end->page->local());
  return TRUE;
}

}  // namespace

const std::string& bridge_page_script() {
  static const std::string script = kBridgeScript;
  return script;
}

bool Page::deliver(std::uint64_t document, std::uint64_t channel, std::uint64_t index,
                   const nlohmann::json& value) {
  // This check decides the result: true means the value was queued, not that the page has received
  // it.
  if (!alive_ || document_ != document) return false;
  // JSON text also works as a script expression, so channel 3, index 0 and the value [1] give
  // deliver(3,0,[1]).
  std::string script = "window.__QUILLET_BRIDGE__.deliver(" + std::to_string(channel) + "," +
                       std::to_string(index) + "," +
                       value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
  post_to_main([self = shared_from_this(), document, script = std::move(script)] {
    // Checked again because the page may have moved on while the task waited: a value queued for
    // document 1 is dropped once the count is 2. After gone() it also keeps webview_ from being
    // used.
    if (!self->alive_ || self->document_ != document) return;
    webkit_web_view_evaluate_javascript(self->webview_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  });
  return true;
}

void Page::committed(const char* uri) {
  ++document_;
  local_ = uri && is_local_uri(uri);
  log::debug(kLogCategory, std::string("page committed: ") + (uri ? uri : ""));
}

void Page::gone() {
  alive_ = false;
  local_ = false;
}

void attach_bridge(Application& app, WebKitUserContentManager* manager, std::string window_label,
                   std::shared_ptr<Page> page) {
  // Owned by the signal connection, whose destroy notify deletes it.
  auto* end = new BridgeEnd{&app, std::move(window_label), std::move(page)};
  g_signal_connect_data(
      manager, "script-message-with-reply-received::quillet", G_CALLBACK(on_message), end,
      [](gpointer data, GClosure*) { delete static_cast<BridgeEnd*>(data); }, GConnectFlags(0));
  // Registered after the signal is connected, so no message can arrive before on_message listens.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

}  // namespace quillet::shell
