/*
 * Carries a page's notification to the desktop's service over the session bus and answers the page
 * once the service has replied. A notify call moves into a heap-allocated Delivery, whose pointer
 * travels as user data through two chained D-Bus calls, GetCapabilities and then Notify. Whichever
 * step ends the chain, by success or failure, answers the call and deletes the Delivery. The
 * permission commands need no service and answer at once with fixed values.
 */
#include "quillet/shell/notification.hpp"

#include <gio/gio.h>

#include "quillet/shell/application.hpp"
#include "quillet/shell/log.hpp"

namespace quillet::shell {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// Applies to each of the two chained calls separately, so a silent service can delay the page's
// answer by about 20 seconds (2 x 10000 ms).
constexpr int kCallTimeoutMs = 10000;
constexpr std::string_view kLogCategory = "shell::notification";

// The page's Notification interface. Linux desktops have no per-program
// permission, so the shell's answer is "granted" once it has been asked.
constexpr const char* kPageScript = R"js((() => {
  const bridge = window.__QUILLET_BRIDGE__;
  if (!bridge) return;
  let permission = 'default';
  class Notification extends EventTarget {
    static get permission() { return permission; }
    static get maxActions() { return 0; }
    static requestPermission(callback) {
      const answer = bridge.invoke('notification:request_permission', {}).then(
        (state) => { permission = state; return state; },
        () => permission);
      if (typeof callback === 'function') answer.then(callback);
      return answer;
    }
    constructor(title, options) {
      super();
      if (arguments.length === 0) throw new TypeError('Notification needs a title');
      const o = options || {};
      this.title = String(title);
      this.body = o.body === undefined ? '' : String(o.body);
      this.tag = o.tag === undefined ? '' : String(o.tag);
      this.icon = o.icon === undefined ? '' : String(o.icon);
      this.data = o.data === undefined ? null : o.data;
      this.onshow = null; this.onerror = null; this.onclick = null; this.onclose = null;
      const fire = (type) => {
        const event = new Event(type);
        const h = this['on' + type];
        if (typeof h === 'function') h.call(this, event);
        this.dispatchEvent(event);
      };
      if (permission !== 'granted') { queueMicrotask(() => fire('error')); return; }
      bridge.invoke('notification:notify', { title: this.title, body: this.body })
        .then(() => fire('show'), () => fire('error'));
    }
    close() {}
  }
  Object.defineProperty(window, 'Notification', { value: Notification, writable: true, configurable: true });
  bridge.invoke('notification:is_permission_granted', {}).then(
    (granted) => { if (granted) permission = 'granted'; }, () => {});
})();
)js";

constexpr const char* kGranted = "granted";

// One notification on its way: the service's capabilities first (whether the
// body is read as markup), then the notification itself.
struct Delivery {
  CommandCall call;
  std::string app_name;
  std::string title;
  std::string body;
  // Null until the session bus is reached; from then on a reference that the destructor releases,
  // whichever path deletes the Delivery.
  GDBusConnection* bus = nullptr;
  ~Delivery() {
    if (bus) g_object_unref(bus);
  }
};

// Takes over both the delivery and the error, so callers return at once and touch neither again.
// The message is copied into `text` before the error that holds it is freed; a null error gets the
// general text.
void fail(Delivery* d, GError* error) {
  const std::string text = error ? error->message : "the notification service did not answer";
  log::warn(kLogCategory, "notification failed: " + text);
  d->call.reject(text);
  g_clear_error(&error);
  delete d;
}

void notified(GObject* source, GAsyncResult* result, gpointer data) {
  auto* d = static_cast<Delivery*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) return fail(d, error);
  g_variant_unref(reply);
  d->call.resolve(nullptr);
  delete d;
}

void capabilities_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* d = static_cast<Delivery*>(data);
  bool markup = false;
  // The null error argument discards the reason for a failure: without a reply `markup` stays
  // false and the notification is still sent, with its body as written.
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr)) {
    g_autofree const char** caps = nullptr;
    GVariant* list = g_variant_get_child_value(reply, 0);
    // Just the array is allocated here. The strings still belong to `list`, so it must not be
    // released before the loop has read them.
    caps = g_variant_get_strv(list, nullptr);
    for (auto** c = caps; c && *c; ++c) markup = markup || std::string_view(*c) == "body-markup";
    g_variant_unref(list);
    g_variant_unref(reply);
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  const std::string body = notification_body(d->body, markup);
  // The strings are copied into the variant, so the local `body` may end while the call is
  // pending. Id 0 asks for a new notification instead of replacing one, the null stands for an
  // empty action list, and -1 leaves the expiry time to the service.
  g_dbus_connection_call(d->bus, kBusName, kObjectPath, kInterface, "Notify",
                         g_variant_new("(susssasa{sv}i)", d->app_name.c_str(), 0u, "", d->title.c_str(),
                                       body.c_str(), nullptr, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, notified, d);
}

void notify(CommandCall& call) {
  // From here on the call lives in the delivery and `call` is moved from, which is why a bad
  // argument is caught and rejected below instead of being thrown to the caller.
  auto* d = new Delivery{std::move(call), {}, {}, {}};
  d->app_name = d->call.app().context().product_name;
  try {
    d->title = d->call.arg<std::string>("title");
    // A missing or null body becomes empty text, but one of another type, such as the number 5, is
    // rejected by `arg`. The `contains` test must come first, because indexing a const JSON object
    // needs an existing key.
    d->body = d->call.args().contains("body") && !d->call.args()["body"].is_null()
                  ? d->call.arg<std::string>("body")
                  : std::string();
  } catch (const ArgumentError& e) {
    d->call.reject(e.what());
    delete d;
    return;
  }
  GError* error = nullptr;
  d->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!d->bus) return fail(d, error);
  // The pending call now owns `d`; capabilities_read may delete it through a later step, so
  // nothing here may use it afterwards.
  g_dbus_connection_call(d->bus, kBusName, kObjectPath, kInterface, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                         capabilities_read, d);
}

}  // namespace

std::string notification_body(std::string_view text, bool service_reads_markup) {
  if (!service_reads_markup) return std::string(text);
  // For a service that reads markup, "a & b" becomes "a &amp; b". The returned string is built
  // from the escaped buffer before that buffer is freed.
  g_autofree char* escaped = g_markup_escape_text(text.data(), gssize(text.size()));
  return escaped;
}

Component notification_component() {
  Component c{"notification", kPageScript, {}};
  // The page script asks this once when it loads, and a true answer lets it show notifications
  // without first requesting permission.
  c.commands["is_permission_granted"] = [](CommandCall& call) { call.resolve(true); };
  c.commands["permission_state"] = [](CommandCall& call) { call.resolve(kGranted); };
  c.commands["request_permission"] = [](CommandCall& call) { call.resolve(kGranted); };
  c.commands["notify"] = notify;
  return c;
}

}  // namespace quillet::shell
