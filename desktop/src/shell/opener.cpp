/*
 * Opens addresses with the default program and reveals files in a file manager, answering the page
 * when the desktop reports back. An address must pass the opener scope before it is launched; a
 * path is checked for being absolute and existing, then sent to the file manager over D-Bus. If
 * that fails, the containing folder is launched through the same function as an address. While an
 * operation is pending, the CommandCall lives on the heap as the callback's user data.
 */
#include "quillet/shell/opener.hpp"

#include <gio/gio.h>

#include "quillet/context/capabilities.hpp"
#include "quillet/shell/log.hpp"

namespace quillet::shell {
namespace {

constexpr std::string_view kLogCategory = "shell::opener";
constexpr std::string_view kNamedProgramText = "opening with a named program is not provided";
constexpr std::string_view kNotAbsoluteText = "the path to reveal is not absolute: ";
constexpr std::string_view kMissingText = "the path to reveal does not exist: ";

std::string outside_scope_text(std::string_view url) {
  return "the address is outside the opener's scope: " + std::string(url);
}

// Hands a click on a link that would open a new window (target "_blank", the
// document's base target "_blank", or Ctrl or Shift held) to the opener.
constexpr const char* kPageScript = R"js((() => {
  const bridge = window.__QUILLET_BRIDGE__;
  if (!bridge) return;
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((el) => el instanceof HTMLAnchorElement);
    if (!anchor || !anchor.href) return;
    const base = document.querySelector('base[target]');
    const newWindow = anchor.getAttribute('target') === '_blank' ||
      (!anchor.hasAttribute('target') && base !== null && base.getAttribute('target') === '_blank') ||
      event.ctrlKey || event.shiftKey;
    if (!newWindow) return;
    let url;
    try { url = new URL(anchor.href); } catch (e) { return; }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    bridge.invoke('opener:open_url', { url: url.href }).catch((e) => console.error(e));
  });
})();
)js";

void launched(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back the call that launch_default allocated, so it is freed on both the success and the
  // failure return.
  std::unique_ptr<CommandCall> call(static_cast<CommandCall*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    call->resolve(nullptr);
    return;
  }
  std::string text = error ? error->message : "the address could not be opened";
  g_clear_error(&error);
  log::warn(kLogCategory, text);
  call->reject(text);
}

// Consumes the call: once this returns, the caller's object is moved from and must not be
// answered.
void launch_default(std::string uri, CommandCall& call) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, launched,
                                          new CommandCall(std::move(call)));
}

void open_url(CommandCall& call) {
  // A missing or non-string url throws ArgumentError before the call is moved, so the invoker
  // still holds a call it can answer.
  const auto url = call.arg<std::string>("url");
  // A program named by the page would let it choose what runs.
  if (call.args().contains("with") && !call.args()["with"].is_null()) {
    call.reject(std::string(kNamedProgramText));
    return;
  }
  // This check has to stay ahead of launch_default, which launches whatever address it is given.
  if (!opener_scope_allows(url)) {
    call.reject(outside_scope_text(url));
    return;
  }
  launch_default(url, call);
}

// State of a pending reveal. The folder's address is worked out in advance so that the callback
// can fall back to it without the original path.
struct Reveal {
  CommandCall call;
  std::string folder_uri;
};

void shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> r(static_cast<Reveal*>(data));
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr)) {
    g_variant_unref(reply);
    r->call.resolve(nullptr);
    return;
  }
  // No file manager answers on the bus: open the folder instead.
  launch_default(r->folder_uri, r->call);
}

void reveal_item_in_dir(CommandCall& call) {
  const auto path = call.arg<std::string>("path");
  // GIO would resolve a relative path against the process's working directory, which the page
  // knows nothing about.
  if (!g_path_is_absolute(path.c_str())) {
    call.reject(std::string(kNotAbsoluteText) + path);
    return;
  }
  GFile* file = g_file_new_for_path(path.c_str());
  if (!g_file_query_exists(file, nullptr)) {
    g_object_unref(file);
    call.reject(std::string(kMissingText) + path);
    return;
  }
  g_autofree char* uri = g_file_get_uri(file);
  GFile* parent = g_file_get_parent(file);
  // The root directory has no parent, so it serves as its own folder.
  g_autofree char* folder_uri = g_file_get_uri(parent ? parent : file);
  if (parent) g_object_unref(parent);
  g_object_unref(file);

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    launch_default(folder_uri, call);
    return;
  }
  const char* uris[] = {uri, nullptr};
  // ShowItems takes an array of addresses, read up to the null entry, and a startup id, left empty
  // here. Both are copied into the variant, so the local buffers may be freed while the call is
  // pending.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, shown,
                         new Reveal{std::move(call), folder_uri});
  // The pending call keeps its own reference to the connection, so this one can be dropped right
  // away.
  g_object_unref(bus);
}

}  // namespace

Component opener_component() {
  Component c{"opener", kPageScript, {}};
  c.commands["open_url"] = open_url;
  c.commands["reveal_item_in_dir"] = reveal_item_in_dir;
  return c;
}

}  // namespace quillet::shell
