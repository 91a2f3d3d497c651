/*
 * Puts web views in GTK windows and answers the commands their pages send. A Builder gathers the
 * components, command handler and setup hook, and build() moves them into an Application. run()
 * then enters the GTK loop, whose first callback creates the windows and calls the hook.
 * dispatch() checks permission before it routes a command to a component or to the program's
 * handler. The window map is guarded by a mutex, and the destroy signals that empty it end the
 * loop.
 */
#include "quillet/shell/application.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

#include "quillet/shell/bridge.hpp"
#include "quillet/shell/capability_check.hpp"
#include "quillet/shell/log.hpp"
#include "quillet/shell/scheme.hpp"

namespace quillet::shell {
namespace {

constexpr std::string_view kLogCategory = "shell::app";
constexpr int kFatalStatus = 101;

std::string unknown_command_text(std::string_view name) { return "unknown command " + std::string(name); }
std::string not_provided_text(std::string_view name) {
  return "command " + std::string(name) + " is not provided by this program";
}

void set_default_icon(const Icon& icon) {
  auto image = window_icon_from(icon);
  if (!image) return;
  // g_bytes_new copies the pixels and the pixbuf keeps its own reference to them, so both the
  // image and this reference can go. The row stride is width * 4, or 128 bytes for 32 pixels.
  GBytes* bytes = g_bytes_new(image->rgba.data(), image->rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image->width),
                                                int(image->height), int(image->width) * 4);
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

Builder& Builder::component(Component component) {
  components_.push_back(std::move(component));
  return *this;
}

Builder& Builder::command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

// Replaces an earlier hook, as command_handler() does with its handler; component() adds to a
// list.
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder::Built Builder::build(ApplicationContext context) {
  // The program reads no arguments of its own, and GTK gets none either.
  if (!gtk_init_check(nullptr, nullptr)) return {nullptr, "cannot open the display"};
  // GTK takes the window class from the program name, so it is set before any window is created.
  g_set_prgname(context.identifier.c_str());
  // GLib warns when the application name is set twice. The static initializer runs once, so a
  // later build() in the same process keeps the first name.
  static const bool named = (g_set_application_name(context.product_name.c_str()), true);  // once per process
  (void)named;
  // Must precede the next statement, which moves the context away.
  set_default_icon(context.default_window_icon);
  // The parts are moved out of the builder, so a second build() would start without them.
  std::unique_ptr<Application> app(
      new Application(std::move(context), std::move(components_), std::move(handler_), std::move(setup_)));
  return {std::move(app), {}};
}

Application::Application(ApplicationContext context, std::vector<Component> components,
                         CommandHandler handler, SetupHook setup)
    : context_(std::move(context)),
      components_(std::move(components)),
      handler_(std::move(handler)),
      setup_(std::move(setup)) {
  // Storage (local storage, caches) lives in per-user folders named by the
  // identifier, so it survives restarts.
  g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), context_.identifier.c_str(), nullptr);
  // Uses the member, because the constructor's parameter has already been moved from. g_autofree
  // releases both paths when the constructor ends.
  g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), context_.identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  // The web context holds its own reference to the data manager.
  g_object_unref(data);
  register_asset_scheme(web_context_, context_, tasks_);
}

Application::~Application() {
  // The map is emptied under the lock but the widgets are destroyed outside it, because each
  // destroy signal leads to window_closed(), which takes the same mutex. The local map keeps the
  // windows alive meanwhile. window_closed() then finds no windows left and calls quit(), which
  // does nothing once the loop has ended.
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows;
  {
    std::lock_guard lock(windows_mutex_);
    windows.swap(windows_);
  }
  for (auto& [label, w] : windows)
    if (w->widget()) gtk_widget_destroy(w->widget());
  if (web_context_) g_object_unref(web_context_);
}

// Accepts a path with or without its leading slash: "index.html" and "/index.html" give the same
// address.
std::string Application::page_url(std::string_view path) {
  std::string url(kOrigin);
  url += '/';
  url += path.starts_with('/') ? path.substr(1) : path;
  return url;
}

// The bridge script comes first, so component scripts can build on it. The newline keeps a comment
// on the last line of one script from swallowing the next.
std::string Application::page_scripts() const {
  std::string scripts = bridge_page_script();
  for (const auto& c : components_) scripts += "\n" + c.page_script;
  return scripts;
}

// Returns shared ownership, so the window object stays valid after the lock is released, even if
// it is closed meanwhile. An unknown label gives null.
std::shared_ptr<Window> Application::window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

// Windows come before the hook, so the hook can look them up with window(). Having no hook counts
// as success.
Failure Application::start() {
  for (const auto& entry : context_.windows)
    if (entry.create) create_window(entry);
  return setup_ ? setup_(*this) : std::nullopt;
}

void Application::run(RunEventCallback on_event) {
  on_event_ = std::move(on_event);
  // Defers start() until the loop is running. The source removes itself after one call; it holds a
  // plain pointer, so the Application must live until run() returns.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        auto* app = static_cast<Application*>(data);
        if (app->on_event_) app->on_event_(*app, RunEvent::ready);
        if (auto failure = app->start()) {
          std::fprintf(stderr, "the setup hook failed: %s\n", failure->c_str());
          // Leaves from inside a GLib callback without unwinding, so neither the exit event nor
          // the destructor of this Application runs.
          std::exit(kFatalStatus);
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_main();
  if (on_event_) on_event_(*this, RunEvent::exit);
}

void Application::quit() {
  // gtk_main_quit() needs a running loop; the check lets quit() be called before or after it.
  if (gtk_main_level() > 0) gtk_main_quit();
}

std::shared_ptr<Window> Application::create_window(const WindowEntry& entry) {
  std::shared_ptr<Window> w(new Window(entry.label));

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected at document start, so the scripts are in place before the page's own code runs.
  // Frames inside the page don't receive them.
  WebKitUserScript* script =
      webkit_user_script_new(page_scripts().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  // These three properties can be set at construction alone, hence g_object_new with all of them.
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                   content, "is-ephemeral", gboolean(entry.incognito), nullptr));
  // The view keeps its own reference, so content stays valid for attach_bridge() below.
  g_object_unref(content);
  w->webview_ = view;
  w->page_ = std::make_shared<Page>(view);
  attach_bridge(*this, content, entry.label, w->page_);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !entry.javascript_disabled);
  // The webview has no zoom keys of its own; the shell adds none while
  // zoom_hotkeys_enabled is off, so the page's own font size is the only scaling.

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->window_ = window;
  const std::string& title = entry.title.empty() ? context_.product_name : entry.title;
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  // This is the starting size; the size request on the view sets the lower limit. An entry of 1180
  // x 760 with a minimum of 360 x 520 opens at the first and shrinks no further than the second.
  gtk_window_set_default_size(GTK_WINDOW(window), int(entry.width), int(entry.height));
  // GTK sizes are logical pixels; the webview is the whole inner area.
  gtk_widget_set_size_request(GTK_WIDGET(view), int(entry.min_width), int(entry.min_height));
  gtk_window_set_resizable(GTK_WINDOW(window), entry.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), entry.decorations);
  gtk_window_set_deletable(GTK_WINDOW(window), entry.closable);
  gtk_window_set_keep_above(GTK_WINDOW(window), entry.always_on_top);
  gtk_window_set_keep_below(GTK_WINDOW(window), entry.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), entry.skip_taskbar);
  gtk_window_set_accept_focus(GTK_WINDOW(window), entry.focusable);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), entry.focus);
  if (entry.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (entry.visible_on_all_workspaces) gtk_window_stick(GTK_WINDOW(window));
  if (entry.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (entry.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // Reports the address once the load is committed, when redirects are over and the URI is
  // settled.
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_COMMITTED)
                       static_cast<Page*>(data)->committed(webkit_web_view_get_uri(v));
                   }),
                   w->page_.get());
  if (entry.drag_drop_enabled) {
    // Files dropped onto the window belong to the shell: the webview would
    // otherwise replace the page with the dropped file. Drags inside the page
    // stay DOM events.
    g_signal_connect(
        view, "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer) -> gboolean {
          if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
          WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
              WEBKIT_NAVIGATION_POLICY_DECISION(decision));
          const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
          if (!uri || !g_str_has_prefix(uri, "file:")) return FALSE;
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }),
        nullptr);
  }
  // Owned by the signal connection and deleted with it. The weak pointer keeps the handler from
  // extending the window's life, and nothing happens if the Window is already gone.
  struct Closed {
    Application* app;
    std::weak_ptr<Window> window;
  };
  g_signal_connect_data(
      window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* closed = static_cast<Closed*>(data);
        if (auto w = closed->window.lock()) {
          // The locked pointer keeps the Window alive while window_closed() erases the map's entry
          // for it.
          w->destroyed();
          closed->app->window_closed(w->label());
        }
      }),
      new Closed{this, w}, [](gpointer data, GClosure*) { delete static_cast<Closed*>(data); },
      GConnectFlags(0));

  {
    // Registered before the load starts, so the label can be found by the time the page sends
    // commands.
    std::lock_guard lock(windows_mutex_);
    windows_[entry.label] = w;
  }
  webkit_web_view_load_uri(view, page_url(entry.url).c_str());
  // A hidden window still loads its page. Focus goes to the view, so keys reach the page at once.
  if (entry.visible) {
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
  }
  log::debug(kLogCategory, "window created: " + entry.label);
  return w;
}

void Application::window_closed(const std::string& label) {
  bool last = false;
  {
    // The emptiness test shares the lock with the erase, and quit() is called after the lock is
    // released.
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
    last = windows_.empty();
  }
  // Closing the last window ends the program, as nothing asks otherwise.
  if (last) quit();
}

const Component* Application::component_of(std::string_view command) const {
  if (!is_platform_command(command)) return nullptr;
  // The part before the first colon names the component: "x:y" gives "x", and dispatch() uses the
  // "y" as the operation.
  const std::string_view name = command.substr(0, command.find(':'));
  for (const auto& component : components_)
    if (component.name == name) return &component;
  return nullptr;
}

void Application::dispatch(CommandCall call, bool local_page) {
  // An own copy, because a handler may move the call away while the name and the views into it are
  // still in use.
  const std::string name = call.name();
  const Component* component = component_of(name);
  // A component's own permission list replaces the context's capabilities; the two are not merged.
  const CapabilityList& permissions =
      component && component->permissions ? *component->permissions : context_.capabilities;
  // Runs before any lookup, so a command that is both forbidden and unknown gets the refusal.
  if (auto refusal = check_command(permissions, name, call.window_label(), local_page)) {
    call.reject(*refusal);
    return;
  }
  try {
    if (is_platform_command(name)) {
      const std::string_view operation = std::string_view(name).substr(name.find(':') + 1);
      if (component) {
        // An operation the component lacks falls through to the same answer as a missing
        // component.
        if (const auto it = component->commands.find(operation); it != component->commands.end()) {
          it->second(call);
          return;
        }
      }
      call.reject(not_provided_text(name));
      return;
    }
    // The handler returns false for a name it doesn't take; handle_command() accepts
    // "update_platform" alone, so other plain names are rejected below.
    if (handler_ && handler_(call)) return;
    call.reject(unknown_command_text(name));
  } catch (const std::exception& e) {
    call.reject(e.what());  // no-op when the call was already answered or moved away
  }
}

}  // namespace quillet::shell
