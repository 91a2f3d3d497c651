// The shell as the program builds it (same components, command handler and
// asset table), driven in a real WebKitGTK window.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "page_harness.hpp"
#include "quillet/context/asset_table.hpp"
#include "quillet/lib/commands.hpp"
#include "quillet/lib/run.hpp"

using nlohmann::json;
using quillet::testing::pump_until;
using quillet::testing::run_in_page;

namespace {

// Points at the object on the stack of main(), which outlives all tests.
quillet::testing::Desktop* desktop = nullptr;
// Owns the application; `app` is a plain pointer to the same object. Both change when the storage
// test restarts it, so tests should go through `app` or main_window() and not keep a window across
// a restart.
std::unique_ptr<quillet::shell::Application> running;
quillet::shell::Application* app = nullptr;
std::optional<quillet::shell::Channel> held_channel;  // kept by "probe_hold" for a later send

// Builds and starts the application as the program does, with the program's
// handler plus one command that streams on a channel from a worker task.
std::optional<std::string> start_app() {
  quillet::shell::Builder builder;
  quillet::configure(builder);
  builder.command_handler([](quillet::shell::CommandCall& call) {
    // The program's own handler gets each call first, and a true result means it has dealt with
    // it. The probe names are reached only when it declines.
    if (quillet::handle_command(call)) return true;
    if (call.name() == "probe_hold") {
      held_channel.emplace(call.arg<quillet::shell::Channel>("to"));
      call.resolve("held");
      return true;
    }
    // False marks the command as not handled; the page then sees an error such as "unknown command
    // no_such_command".
    if (call.name() != "probe_stream") return false;
    // The call is moved into the task because the handler returns before the streaming is done.
    // From here on the task alone may answer it.
    call.app().tasks().spawn([call = std::move(call)]() mutable {
      auto channel = call.arg<quillet::shell::Channel>("to");
      const int count = call.arg<int>("count");
      // All values are sent before the call is resolved, so the page can expect 0 to count - 1 in
      // order, followed by "streamed".
      for (int i = 0; i < count; ++i) channel.send(i);
      call.resolve("streamed");
    });
    return true;
  });
  // The program's context plus a second window with the same page, which the
  // capability list does not admit.
  auto context = quillet::inner(quillet::embedded_assets());
  quillet::WindowEntry second;
  second.label = "second";
  second.width = 400;
  second.height = 560;
  context.windows.push_back(second);
  auto built = builder.build(std::move(context));
  if (!built.app) return "cannot build the application: " + built.error;
  running = std::move(built.app);
  app = running.get();
  if (auto failure = app->start()) return "start-up failed: " + *failure;
  // Both windows must have finished loading, since tests run scripts in either one straight away.
  for (const char* label : {"second", "main"})
    if (!quillet::testing::wait_loaded(*app->window(label))) return std::string("the page did not load");
  return std::nullopt;
}

quillet::shell::Window& main_window() {
  auto w = app->window("main");
  // Throwing makes GoogleTest report a failed test, where dereferencing a null window would end
  // the whole run.
  if (!w) throw std::runtime_error("no main window");
  return *w;
}

// A module of the web client's connection layer, loaded into the page as it is
// in the source tree (these modules import nothing), as an object `name`.
std::string web_module_script(const std::string& name, const std::string& file, const std::string& exports) {
  std::ifstream in(std::string(QUILLET_WEB_CONNECTION) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  // The source is wrapped in a function below, and `export` is not allowed there, so it is cut
  // from the start of each line.
  std::string source = std::regex_replace(text.str(), std::regex(R"(^export )", std::regex::multiline), "");
  // The caller lists the names to hand out. If the file could not be read, the source is empty and
  // the return statement fails on the first undefined name, which surfaces as a script error.
  return "const " + name + " = (() => {\n" + source + "\nreturn { " + exports + " }\n})();\n";
}

std::string shell_module_script() {
  return web_module_script(
      "shell", "shell.js",
      "insideShell, invoke, Channel, ShellError, platformWord, openUrl, notificationsGranted");
}

void load(const std::string& path) {
  // The ASSERT on the next line leaves only this function, so a test goes on after a failed load
  // and fails at its next look at the page.
  webkit_web_view_load_uri(main_window().webview(), quillet::shell::Application::page_url(path).c_str());
  ASSERT_TRUE(quillet::testing::wait_loaded(main_window()));
}

json invoke_in(quillet::shell::Window& window, const std::string& command, const json& args = json::object()) {
  // Arguments are spliced in as JSON, which is valid script text. The catch keeps a refused
  // command, {"err": ...}, apart from a script that failed to run, {"error": ...}.
  return run_in_page(window, "try { return { ok: await window.__QUILLET_BRIDGE__.invoke(" +
                                 json(command).dump() + ", " + args.dump() +
                                 ") } } catch (e) { return { err: e } }");
}

json invoke(const std::string& command, const json& args = json::object()) {
  return invoke_in(main_window(), command, args);
}

TEST(MainWindow, OpensAsTheTableSays) {
  auto& w = main_window();
  // The title is a Latin K followed by six Cyrillic letters, written as escapes; a Cyrillic first
  // letter would look the same and fail the comparison.
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w.widget())), "K\u0432\u0438\u043b\u043b\u0435\u0442");
  GtkAllocation a;
  // The webview's own allocation is measured, not the window's, so decorations do not count. The
  // page must see the same 1180 x 760 through innerWidth and innerHeight.
  gtk_widget_get_allocation(GTK_WIDGET(w.webview()), &a);
  EXPECT_EQ(a.width, 1180);
  EXPECT_EQ(a.height, 760);
  const json inner = run_in_page(w, "return [innerWidth, innerHeight]");
  EXPECT_EQ(inner, json({1180, 760}));

  // Asked to shrink below the minimum, the window stops at 360 x 520.
  gtk_window_resize(GTK_WINDOW(w.widget()), 200, 200);
  // A resize is carried out later by the main loop. The wait ends at the first width below 1180,
  // and the exact size is compared after it.
  pump_until([&] {
    gtk_widget_get_allocation(GTK_WIDGET(w.webview()), &a);
    return a.width < 1180;
  });
  EXPECT_EQ(a.width, 360);
  EXPECT_EQ(a.height, 520);
  // All tests share this window, so the starting size is put back.
  gtk_window_resize(GTK_WINDOW(w.widget()), 1180, 760);
  pump_until([&] {
    gtk_widget_get_allocation(GTK_WIDGET(w.webview()), &a);
    return a.width == 1180;
  });

  // Ctrl with plus or minus does not zoom the page.
  gtk_test_widget_send_key(GTK_WIDGET(w.webview()), GDK_KEY_plus, GDK_CONTROL_MASK);
  gtk_test_widget_send_key(GTK_WIDGET(w.webview()), GDK_KEY_minus, GDK_CONTROL_MASK);
  // Key events are handled by the loop; without this pause the zoom level would be read before
  // they could have had an effect.
  quillet::testing::pump_for(std::chrono::milliseconds(200));
  EXPECT_EQ(webkit_web_view_get_zoom_level(w.webview()), 1.0);
}

// The defaults, status 0 and empty texts, stand for a resource that has no response, so such a one
// fails the comparisons with 200 and a type.
struct Served {
  std::string path;
  unsigned status = 0;
  std::string type;
  std::string body;
};

// The policy the page runs under, as the webview reports it on a violation.
json policy_in_force() {
  // Provokes a violation to read the policy: an inline script without a permitted hash is added,
  // and the event it raises carries the full policy text. The listener is set before the script is
  // added. If nothing is blocked within 2 seconds the result is null, which matches no policy.
  return run_in_page(main_window(), R"js(
    const seen = new Promise((resolve) => document.addEventListener('securitypolicyviolation',
      (e) => resolve(e.originalPolicy), { once: true }));
    const s = document.createElement('script');
    s.textContent = 'void 0';
    document.head.append(s);
    return await Promise.race([seen, new Promise((resolve) => setTimeout(() => resolve(null), 2000))]);
  )js");
}

Served served(WebKitWebResource* resource) {
  Served s;
  // The encoded flag keeps percent escapes in the path as they were sent.
  g_autoptr(GUri) uri = g_uri_parse(webkit_web_resource_get_uri(resource), G_URI_FLAGS_ENCODED, nullptr);
  s.path = uri ? g_uri_get_path(uri) : "";
  // A resource still (or never) answered has no response yet.
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  if (!response) return s;
  s.status = webkit_uri_response_get_status_code(response);
  const char* type = webkit_uri_response_get_mime_type(response);
  s.type = type ? type : "";
  bool done = false;
  // The body is delivered asynchronously. The callback gets a heap pair with the places to fill
  // and frees it, while the loop below runs until the flag is set.
  webkit_web_resource_get_data(
      resource, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<std::pair<Served*, bool*>*>(data);
        gsize size = 0;
        g_autofree guchar* bytes =
            webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &size, nullptr);
        // A failed read gives null and leaves the body empty, so the comparison in the test
        // reports it.
        if (bytes) out->first->body.assign(reinterpret_cast<char*>(bytes), size);
        *out->second = true;
        delete out;
      },
      new std::pair<Served*, bool*>(&s, &done));
  pump_until([&] { return done; });
  return s;
}

TEST(AssetScheme, ServesEveryPathFromTheTable) {
  const auto& table = quillet::embedded_assets();
  const std::string page = *table.get("/index.html");
  // The expected policy is put together the way the page should receive it: the configured text
  // plus the hashes of the scripts inside index.html.
  const std::string policy = quillet::policy_with_script_hashes(app->context().csp, table.hashes_for_page("/index.html"));

  // Every address of the origin shows the page: the client routes by itself.
  for (const std::string path : {"index.html", "", "admin", "admin/", "no/such/file.js", "%61dmin"}) {
    SCOPED_TRACE(path);
    load(path);
    // The main resource is the document itself. Even an address ending in .js that names no asset
    // has to come back as the page with status 200 and type text/html.
    const Served s = served(webkit_web_view_get_main_resource(main_window().webview()));
    EXPECT_EQ(s.status, 200u);
    EXPECT_EQ(s.type, "text/html");
    EXPECT_EQ(s.body, page);
    EXPECT_EQ(policy_in_force(), policy);
  }
  EXPECT_EQ(run_in_page(main_window(), "return document.querySelector('#app') !== null"), true);

  // The page's scripts and stylesheet come from the table byte for byte.
  // The router fetches its chunks after the document is complete, so each
  // resource is read only once it has finished (or failed) loading.
  struct Loads {
    // Holds a reference on each entry, so the resources can still be read after the page has moved
    // on. The checking loop releases them.
    std::vector<WebKitWebResource*> started;
    std::size_t settled = 0;
    // Loads of the page left behind, called off by the navigation.
    std::set<WebKitWebResource*> cancelled;
  } loads;
  // Connected before the load so that the first request is seen. The handler id is kept to
  // disconnect it before `loads` goes out of scope.
  const gulong watch = g_signal_connect(
      main_window().webview(), "resource-load-started",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* r, WebKitURIRequest*, gpointer data) {
        auto* loads = static_cast<Loads*>(data);
        // Without this reference the webview could drop the resource before its body is compared.
        loads->started.push_back(WEBKIT_WEB_RESOURCE(g_object_ref(r)));
        // Emitted on success and after a failure alike.
        g_signal_connect(r, "finished",
                         G_CALLBACK(+[](WebKitWebResource*, gpointer data) { ++static_cast<Loads*>(data)->settled; }),
                         data);
        g_signal_connect(r, "failed", G_CALLBACK(+[](WebKitWebResource* r, GError* error, gpointer data) {
                           if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
                             static_cast<Loads*>(data)->cancelled.insert(r);
                         }),
                         data);
      }),
      &loads);
  load("index.html");
  // The script runs in whatever document is current, so the question is repeated until one reports
  // that it is complete.
  pump_until([&] { return run_in_page(main_window(), "return document.readyState") == "complete"; });
  // Quiet for a while: every started load has settled and no new one began.
  std::size_t seen = 0;
  auto quiet_since = std::chrono::steady_clock::now();
  EXPECT_TRUE(pump_until([&] {
    // A new load, or one still open, restarts the clock. If the last chunk settles 250 ms after
    // the one before, another full 300 ms must pass, which leaves room for scripts that fetch
    // further scripts.
    if (loads.started.size() != seen || loads.settled < loads.started.size()) {
      seen = loads.started.size();
      quiet_since = std::chrono::steady_clock::now();
      return false;
    }
    return std::chrono::steady_clock::now() - quiet_since > std::chrono::milliseconds(300);
  }));
  g_signal_handler_disconnect(main_window().webview(), watch);
  // The per-resource handlers also point at the local `loads` and are removed for the same reason
  // as the one on the webview.
  for (auto* r : loads.started) g_signal_handlers_disconnect_by_data(r, &loads);
  const std::vector<WebKitWebResource*>& loaded = loads.started;
  int checked = 0;
  for (auto* r : loaded) {
    const bool cancelled = loads.cancelled.contains(r);
    // A cancelled load has no complete body to compare, so it is not read, only released.
    const Served s = cancelled ? Served{} : served(r);
    g_object_unref(r);
    if (cancelled) continue;
    if (!s.path.ends_with(".js") && !s.path.ends_with(".css")) continue;
    SCOPED_TRACE(s.path);
    ++checked;
    EXPECT_EQ(s.status, 200u);
    // The type is derived from the ending alone, since scripts and stylesheets are the two kinds
    // let through above.
    EXPECT_EQ(s.type, s.path.ends_with(".js") ? "text/javascript" : "text/css");
    // A path that is not in the table is compared with the word "missing", so the failure names
    // the cause.
    EXPECT_EQ(s.body, table.get(s.path).value_or("missing"));
  }
  // Keeps the test from passing when the loop found no script or stylesheet at all.
  EXPECT_GT(checked, 0);
}

TEST(MainWindow, KeepsThePageWhenAFileIsDropped) {
  load("index.html");
  // A file dropped onto the webview arrives as a navigation to its file address.
  const std::string file = desktop->make_file("dropped.txt");
  webkit_web_view_load_uri(main_window().webview(), ("file://" + file).c_str());
  // The page before is still loaded, so wait_loaded() alone could return before the navigation was
  // even decided on.
  quillet::testing::pump_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(quillet::testing::wait_loaded(main_window()));
  EXPECT_EQ(run_in_page(main_window(), "return location.href"), "quillet://localhost/index.html");
}

TEST(ContentPolicy, BlocksInlineScriptsButAppliesInlineStyles) {
  load("index.html");
  // Puts one inline script, one style element and one style attribute into the page. The 100 ms
  // pause lets the violation events arrive before the list is returned.
  const json r = run_in_page(main_window(), R"js(
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.body.append(s);
    const style = document.createElement('style');
    style.textContent = '.probe-style { margin-left: 7px }';
    document.head.append(style);
    const div = document.createElement('div');
    div.className = 'probe-style';
    div.setAttribute('style', 'color: rgb(1, 2, 3)');
    document.body.append(div);
    await new Promise((resolve) => setTimeout(resolve, 100));
    const cs = getComputedStyle(div);
    return { ran: window.__inlineRan === true, violations, color: cs.color, margin: cs.marginLeft };
  )js");
  EXPECT_EQ(r["ran"], false) << r.dump();
  // Exactly one violation: the script caused it, so neither form of inline style did. A second
  // entry would mean that the styles were reported as well.
  ASSERT_EQ(r["violations"].size(), 1u) << r.dump();
  // Only the beginning is compared, because an engine may name the directive `script-src` or the
  // narrower `script-src-elem`.
  EXPECT_TRUE(std::string(r["violations"][0]).starts_with("script-src")) << r.dump();
  EXPECT_EQ(r["color"], "rgb(1, 2, 3)");
  EXPECT_EQ(r["margin"], "7px");
}

// The page's own inline script (it runs before the first paint) is one the policy
// allows: the page hash map holds its hash.
TEST(ContentPolicy, AllowsThePagesOwnScripts) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(main_window().webview());
  // The listener has to exist before the page's first script runs, which run_in_page() after the
  // load cannot achieve. A user script injected at document start can.
  WebKitUserScript* recorder = webkit_user_script_new(
      "window.__violations = [];"
      "document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, recorder);
  load("index.html");
  // Waits up to 100 times 50 ms, 5 seconds, for the prerendered markup to give way to the running
  // client, then takes stock of the page.
  const json r = run_in_page(main_window(), R"js(
    for (let i = 0; i < 100 && document.querySelector('[data-prerendered]'); i++)
      await new Promise((resolve) => setTimeout(resolve, 50));
    return {
      violations: window.__violations,
      inline: [...document.scripts].filter((s) => !s.src).length,
      mounted: !document.querySelector('[data-prerendered]'),
      buttons: [...document.querySelectorAll('button')].filter((b) => b.textContent.includes('Подключиться')).length,
    };
  )js");
  // The content manager keeps its scripts across loads, so the recorder is taken out before later
  // tests load the page.
  webkit_user_content_manager_remove_script(content, recorder);
  webkit_user_script_unref(recorder);
  EXPECT_EQ(r["violations"].size(), 0u) << r.dump();
  EXPECT_EQ(r["inline"], 1) << r.dump();
  EXPECT_EQ(r["mounted"], true) << r.dump();
  // More than one such button would mean that the prerendered copy stayed beside the live one;
  // none at all is accepted too.
  EXPECT_LE(r["buttons"].get<int>(), 1) << r.dump();
}

TEST(CommandBridge, AnswersOwnAndPlatformCommands) {
  load("index.html");
  struct Case {
    std::string command;
    json args;
    json answer;  // {"ok": value} or {"err": text}
  };
  // Names are matched exactly, so a capital letter or a trailing space makes an unknown command.
  // fs:read_file is refused by the permission list, while window:title passes the list and fails
  // because nothing provides it. Surplus arguments are ignored, as the second row shows.
  const std::vector<Case> cases = {
      {"update_platform", json::object(), {{"ok", "linux-amd64"}}},
      {"update_platform", {{"ignored", 1}}, {{"ok", "linux-amd64"}}},
      {"Update_platform", json::object(), {{"err", "unknown command Update_platform"}}},
      {"update_platform ", json::object(), {{"err", "unknown command update_platform "}}},
      {"notification:is_permission_granted", json::object(), {{"ok", true}}},
      {"fs:read_file", json::object(), {{"err", "Command fs:read_file not allowed by ACL"}}},
      {"window:title", json::object(), {{"err", "command window:title is not provided by this program"}}},
      {"opener:open_url", json::object(), {{"err", "missing argument `url` of command opener:open_url"}}},
      {"opener:open_url",
       {{"url", 5}},
       {{"err", "invalid argument `url` of command opener:open_url: expected a string"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(invoke(c.command, c.args), c.answer) << c.command << " " << c.args.dump();
}

TEST(CommandBridge, RefusesPagesOfAnotherOrigin) {
  webkit_web_view_load_html(main_window().webview(), "<p>elsewhere</p>", "https://foreign.example/");
  ASSERT_TRUE(quillet::testing::wait_loaded(main_window()));
  // The record grows over the whole run, so the test compares with the count at its start and not
  // with zero.
  const auto before = desktop->opened().size();
  for (const std::string command :
       {"notification:is_permission_granted", "opener:open_url", "update_platform"})
    EXPECT_EQ(invoke(command, {{"url", "https://example.org/from-foreign"}}),
              json({{"err", "Command " + command + " not allowed by ACL"}}));
  // A launch happens in another process and would be recorded a little later, so the count is read
  // after a pause.
  quillet::testing::pump_for(std::chrono::milliseconds(300));
  EXPECT_EQ(desktop->opened().size(), before);
  // Back on the own page the same window is served again, which shows that the refusal followed
  // the page and left nothing behind in the window.
  load("index.html");
  EXPECT_EQ(invoke("update_platform"), json({{"ok", "linux-amd64"}}));
}

TEST(CommandBridge, RefusesASecondWindowBeforeReadingArguments) {
  auto second = app->window("second");
  ASSERT_TRUE(second);
  // The second window shows the very same page as the main one, so its label is what the refusals
  // below depend on.
  EXPECT_EQ(run_in_page(*second, "return location.href"), "quillet://localhost/index.html");
  const auto opened = desktop->opened().size();
  const auto shown = desktop->notifications().size();
  // Arguments are missing on purpose: the refusal comes before they are read.
  for (const std::string command : {"notification:is_permission_granted", "notification:notify",
                                    "opener:open_url", "opener:reveal_item_in_dir", "credentials:recall"})
    EXPECT_EQ(invoke_in(*second, command), json({{"err", "Command " + command + " not allowed by ACL"}}));
  // The same commands with complete arguments: the refusal does not depend on the call being
  // malformed.
  EXPECT_EQ(invoke_in(*second, "opener:open_url", {{"url", "https://example.org/from-second"}}),
            json({{"err", "Command opener:open_url not allowed by ACL"}}));
  EXPECT_EQ(invoke_in(*second, "notification:notify", {{"title", "from second"}}),
            json({{"err", "Command notification:notify not allowed by ACL"}}));
  // The opener's page script in that window hands the link on and is refused too.
  EXPECT_EQ(run_in_page(*second, R"js(
    const a = document.createElement('a');
    a.href = 'https://example.org/clicked-in-second';
    a.target = '_blank';
    document.body.append(a);
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    a.dispatchEvent(event);
    a.remove();
    return event.defaultPrevented;
  )js"),
            true);
  // The program's own commands are checked against no list.
  EXPECT_EQ(invoke_in(*second, "update_platform"), json({{"ok", "linux-amd64"}}));
  quillet::testing::pump_for(std::chrono::milliseconds(500));
  EXPECT_EQ(desktop->opened().size(), opened);
  EXPECT_EQ(desktop->notifications().size(), shown);
}

TEST(Opener, OpensOnlyAddressesInItsScope) {
  load("index.html");
  // The refused addresses below are counted too if they slip through, so finding exactly `before +
  // 1` at the end proves that only the last one was opened.
  const auto before = desktop->opened().size();
  for (const std::string url :
       {"ftp://example.org/file", "file:///etc/passwd", "javascript:alert(1)", "data:,x"})
    EXPECT_EQ(invoke("opener:open_url", {{"url", url}}),
              json({{"err", "the address is outside the opener's scope: " + url}}));
  // The address itself is in scope here; it is the request for a particular program that is turned
  // down.
  EXPECT_EQ(invoke("opener:open_url", {{"url", "https://example.org/x"}, {"with", "sh"}}),
            json({{"err", "opening with a named program is not provided"}}));
  EXPECT_EQ(invoke("opener:open_url", {{"url", "https://example.org/scope-ok"}}), json({{"ok", nullptr}}));
  const auto opened = desktop->wait_opened(before + 1);
  ASSERT_EQ(opened.size(), before + 1);
  EXPECT_EQ(opened.back(), "https://example.org/scope-ok");
}

TEST(Opener, RevealsAFileInItsFolder) {
  load("index.html");
  const std::string file = desktop->make_file("report.txt");
  // Cuts the file name off, so `.../files/report.txt` gives `.../files`, the folder the default
  // program should receive.
  const std::string folder = file.substr(0, file.rfind('/'));
  const auto before = desktop->opened().size();
  // A relative path is refused as such, although a file of that name does exist below the test
  // folder.
  EXPECT_EQ(invoke("opener:reveal_item_in_dir", {{"path", "files/report.txt"}}),
            json({{"err", "the path to reveal is not absolute: files/report.txt"}}));
  EXPECT_EQ(invoke("opener:reveal_item_in_dir", {{"path", folder + "/missing.txt"}}),
            json({{"err", "the path to reveal does not exist: " + folder + "/missing.txt"}}));
  // No file manager on this bus: the folder opens in the default program.
  EXPECT_EQ(invoke("opener:reveal_item_in_dir", {{"path", file}}), json({{"ok", nullptr}}));
  const auto opened = desktop->wait_opened(before + 1);
  ASSERT_EQ(opened.size(), before + 1);
  EXPECT_EQ(opened.back(), folder);  // GIO hands a local folder over as its path
}

TEST(Opener, PageScriptHandsNewWindowLinksToTheOpener) {
  load("index.html");
  struct Case {
    std::string name;
    std::string markup;  // the clicked element has id "go"
    std::string click;   // MouseEvent options
    bool handed;
    std::string shadow = "";  // markup of an open shadow root on the element with id "host"
    bool cancelled = false;   // a handler of the page cancels the click before the opener sees it
  };
  // Each row changes one thing about the click. "own target beats base" has a base asking for a
  // new window and a link asking for its own, and the link wins. In "innermost anchor decides" the
  // outer link asks for a new window, but the clicked one inside the shadow root does not, so
  // nothing is handed over.
  const std::vector<Case> cases = {
      {"blank https", R"(<a id="go" href="https://example.org/1" target="_blank">x</a>)", "{}", true},
      {"plain link stays", R"(<a id="go" href="https://example.org/2">x</a>)", "{}", false},
      {"base target", R"(<base target="_blank"><a id="go" href="https://example.org/3">x</a>)", "{}", true},
      {"own target beats base",
       R"(<base target="_blank"><a id="go" href="https://example.org/4" target="_self">x</a>)", "{}", false},
      {"ctrl", R"(<a id="go" href="http://example.org/5">x</a>)", "{ctrlKey: true}", true},
      {"shift mailto", R"(<a id="go" href="mailto:someone@example.org">x</a>)", "{shiftKey: true}", true},
      {"blank tel", R"(<a id="go" href="tel:+100" target="_blank">x</a>)", "{}", true},
      {"span inside anchor", R"(<a href="https://example.org/8" target="_blank"><span id="go">x</span></a>)",
       "{}", true},
      {"ftp stays", R"(<a id="go" href="ftp://example.org/9" target="_blank">x</a>)", "{}", false},
      {"alt", R"(<a id="go" href="https://example.org/10" target="_blank">x</a>)", "{altKey: true}", false},
      {"meta", R"(<a id="go" href="https://example.org/11" target="_blank">x</a>)", "{metaKey: true}", false},
      {"middle button", R"(<a id="go" href="https://example.org/12" target="_blank">x</a>)", "{button: 1}",
       false},
      {"no address", R"(<a id="go" target="_blank">x</a>)", "{}", false},
      {"cancelled by the page", R"(<a id="go" href="https://example.org/13" target="_blank">x</a>)", "{}", false,
       "", true},
      {"inside a shadow root", R"(<span id="host"></span>)", "{}", true,
       R"(<a id="go" href="https://example.org/14" target="_blank">x</a>)"},
      {"innermost anchor decides", R"(<a href="https://example.org/15" target="_blank"><span id="host"></span></a>)",
       "{}", false, R"(<a id="go" href="https://example.org/16">x</a>)"},
      {"first base with a target",
       R"(<base href="quillet://localhost/"><base target="_blank"><a id="go" href="https://example.org/17">x</a>)",
       "{}", true},
      {"a later base does not count",
       R"(<base target="_self"><base target="_blank"><a id="go" href="https://example.org/18">x</a>)", "{}", false},
  };
  // Starts from what earlier tests had opened, since the record is never emptied.
  std::vector<std::string> expected = desktop->opened();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The page's own base elements are removed before the box is attached, and those of the case
    // go into the head in their written order, as the first one with a target counts. `composed`
    // lets the click leave the shadow root. The listener on window reads defaultPrevented last and
    // then cancels the click itself, so no case navigates away.
    const json r = run_in_page(main_window(), R"js(
      const box = document.createElement('div');
      box.innerHTML = )js" + json(c.markup).dump() +
                                                  R"js(;
      document.querySelectorAll('base').forEach((b) => b.remove());
      document.body.append(box);
      const bases = [...box.querySelectorAll('base')];
      bases.forEach((b) => document.head.append(b));
      const host = box.querySelector('#host');
      if (host) host.attachShadow({ mode: 'open' }).innerHTML = )js" +
                                                  json(c.shadow).dump() + R"js(;
      const target = host ? host.shadowRoot.getElementById('go') : document.getElementById('go');
      if ()js" + (c.cancelled ? "true" : "false") +
                                                  R"js() target.addEventListener('click', (e) => e.preventDefault());
      let prevented = null;
      // Runs after the opener's listener; keeps the page where it is.
      const seen = (e) => { prevented = e.defaultPrevented; e.preventDefault(); };
      window.addEventListener('click', seen);
      const event = new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true, composed: true }, )js" +
                                                  c.click + R"js());
      target.dispatchEvent(event);
      window.removeEventListener('click', seen);
      box.remove();
      bases.forEach((b) => b.remove());
      return prevented;
    )js");
    // The flag is set either by the opener taking the link or by the page's own handler, so a case
    // cancelled by the page expects true as well. Whether anything was opened is settled by the
    // record below.
    EXPECT_EQ(r, json(c.handed || c.cancelled));
    if (c.handed) {
      const std::regex href(R"re(<a [^>]*href="([^"]+)")re");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(c.shadow.empty() ? c.markup : c.shadow, m, href));
      expected.push_back(m[1]);
    }
  }
  // Every handed link reached the desktop's default program and nothing else did.
  // Launches run side by side, so their order is not checked.
  const auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // Comparing sorted lists keeps duplicates, so a link opened twice would fail the test.
  EXPECT_EQ(sorted(desktop->wait_opened(expected.size())), sorted(expected));
  // The wait above ends as soon as enough addresses are there; this pause gives a surplus one time
  // to turn up.
  quillet::testing::pump_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sorted(desktop->opened()), sorted(expected));
}

TEST(Notifications, ShowThroughTheDesktopServiceAsPlainText) {
  load("index.html");
  // The handlers are attached right after the notification is made, with no await between, so
  // neither event can fire unseen. The outcome tells whether the desktop service took it.
  const json r = run_in_page(main_window(), R"js(
    const before = Notification.permission;
    const requested = await Notification.requestPermission();
    const n = new Notification('Tom & <i>Jerry</i>', { body: '<b>hi</b> & you' });
    const outcome = await new Promise((resolve) => {
      n.onshow = () => resolve('show');
      n.onerror = () => resolve('error');
    });
    return { before, requested, after: Notification.permission, outcome };
  )js");
  EXPECT_EQ(
      r, json({{"before", "granted"}, {"requested", "granted"}, {"after", "granted"}, {"outcome", "show"}}));
  const auto shown = desktop->notifications();
  // Guards the back() calls below, which are undefined on an empty list.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().app_name, "K\u0432\u0438\u043b\u043b\u0435\u0442");
  EXPECT_EQ(shown.back().summary, "Tom & <i>Jerry</i>");  // the summary is plain text by protocol
  // A notification body may carry markup, so the page's text has to arrive escaped in order to be
  // shown as it was written.
  EXPECT_EQ(shown.back().body, "&lt;b&gt;hi&lt;/b&gt; &amp; you");
}

TEST(Credentials, KeepPasswordsInTheKeyringForTheOwnPageOnly) {
  load("index.html");
  const json none = {{"ok", nullptr}};
  // Recalled before anything is stored under this identity, so null has to be a successful answer
  // and not an error.
  EXPECT_EQ(invoke("credentials:recall", {{"id", "ws://chat.example|ann@example.org"}}), none);
  EXPECT_EQ(
      invoke("credentials:remember", {{"id", "ws://chat.example|ann@example.org"}, {"password", "s3cret"}}),
      none);
  EXPECT_EQ(
      invoke("credentials:remember", {{"id", "ws://chat.example|bob@example.org"}, {"password", "other"}}),
      none);
  EXPECT_EQ(invoke("credentials:recall", {{"id", "ws://chat.example|ann@example.org"}}),
            json({{"ok", "s3cret"}}));
  EXPECT_EQ(invoke("credentials:forget", {{"id", "ws://chat.example|ann@example.org"}}), none);
  // Forgetting a second time is a success too, so callers need not know whether a password was
  // stored.
  EXPECT_EQ(invoke("credentials:forget", {{"id", "ws://chat.example|ann@example.org"}}), none);
  EXPECT_EQ(invoke("credentials:recall", {{"id", "ws://chat.example|ann@example.org"}}), none);
  // The other identity's password has survived both removals.
  EXPECT_EQ(invoke("credentials:recall", {{"id", "ws://chat.example|bob@example.org"}}),
            json({{"ok", "other"}}));
  EXPECT_EQ(invoke("credentials:remember", {{"id", "x"}}),
            json({{"err", "missing argument `password` of command credentials:remember"}}));
  EXPECT_EQ(invoke("credentials:steal", json::object()),
            json({{"err", "Command credentials:steal not allowed by ACL"}}));

  // Nothing of it reaches a page of another origin.
  webkit_web_view_load_html(main_window().webview(), "<p>elsewhere</p>", "https://foreign.example/");
  ASSERT_TRUE(quillet::testing::wait_loaded(main_window()));
  EXPECT_EQ(invoke("credentials:recall", {{"id", "ws://chat.example|bob@example.org"}}),
            json({{"err", "Command credentials:recall not allowed by ACL"}}));
}

TEST(WebShellModule, CredentialStoreKeepsPasswordsInTheKeyring) {
  load("index.html");
  // Goes through the web client's own modules instead of calling the bridge directly. The identity
  // is not used by other tests here, so what they leave in the keyring cannot affect the first
  // recall.
  const json r =
      run_in_page(main_window(), shell_module_script() +
                                     web_module_script("credentials", "credentials.js", "credentialStore") +
                                     R"js(
    const store = credentials.credentialStore({ invoke: shell.invoke });
    const before = await store.recall('ws://chat.example|cid@example.org');
    await store.remember('ws://chat.example|cid@example.org', 'pa55');
    const recalled = await store.recall('ws://chat.example|cid@example.org');
    await store.forget('ws://chat.example|cid@example.org');
    return { before, recalled, after: await store.recall('ws://chat.example|cid@example.org') };
  )js");
  // Null and not undefined: an undefined field would be missing from the JSON and the objects
  // would differ.
  EXPECT_EQ(r, json({{"before", nullptr}, {"recalled", "pa55"}, {"after", nullptr}}));
}

TEST(WebShellModule, ReachesTheBridgeAndItsChannels) {
  load("index.html");
  // The script collects what the channel delivers while the streaming command runs, then provokes
  // an error to see how the module wraps it.
  const json r = run_in_page(main_window(), shell_module_script() + R"js(
    const values = [];
    const done = await shell.invoke('probe_stream', { count: 50, to: new shell.Channel((v) => values.push(v)) });
    let failure = null;
    try { await shell.invoke('no_such_command', {}) } catch (e) {
      failure = { isShellError: e instanceof shell.ShellError, text: String(e), message: e.message };
    }
    return { inside: shell.insideShell(), platform: await shell.platformWord(),
             granted: await shell.notificationsGranted(), done, values, failure };
  )js");
  json values = json::array();
  for (int i = 0; i < 50; ++i) values.push_back(i);
  EXPECT_EQ(r["inside"], true) << r.dump();
  EXPECT_EQ(r["platform"], "linux-amd64");
  EXPECT_EQ(r["granted"], true);
  EXPECT_EQ(r["done"], "streamed");
  // Compares the complete list, so a lost, repeated or reordered value among the fifty fails the
  // test.
  EXPECT_EQ(r["values"], values);
  // String(e) has to be the bare text, without the "Name: " prefix that script errors put in front
  // by default.
  EXPECT_EQ(r["failure"], json({{"isShellError", true},
                                {"text", "unknown command no_such_command"},
                                {"message", "unknown command no_such_command"}}));
}

TEST(CommandBridge, ChannelValuesNeverReachTheNextDocument) {
  load("index.html");
  // Builds the channel argument by hand from the bridge's number for it, and the handler keeps the
  // resulting channel after the call is answered.
  EXPECT_EQ(run_in_page(main_window(), R"js(
    return await window.__QUILLET_BRIDGE__.invoke('probe_hold',
      { to: { __QUILLET_CHANNEL__: window.__QUILLET_BRIDGE__.channel(() => {}) } });
  )js"),
            "held");
  ASSERT_TRUE(held_channel);
  // The next document numbers its channels from the start again.
  load("index.html");
  // The new document's first channel gets the same number as the held one. A value routed by
  // number alone would therefore land in `__got`.
  EXPECT_EQ(run_in_page(main_window(), R"js(
    window.__got = [];
    return window.__QUILLET_BRIDGE__.channel((v) => window.__got.push(v));
  )js"),
            held_channel->id());
  // send() reports the failure as its return value, so the sender learns that the page has gone.
  EXPECT_EQ(held_channel->send("meant for the page before"), "the page of this channel is gone");
  quillet::testing::pump_for(std::chrono::milliseconds(300));
  EXPECT_EQ(run_in_page(main_window(), "return window.__got"), json::array());
  // Let go here so that the channel does not outlive the application, which the storage test
  // replaces.
  held_channel.reset();
}

TEST(Storage, LocalStorageSurvivesARestart) {
  load("index.html");
  // The current time makes the value new for each run, so an old one cannot satisfy the check
  // after the restart.
  const std::string token = std::to_string(g_get_real_time());
  EXPECT_EQ(run_in_page(main_window(), "localStorage.setItem('quillet.test', '" + token + "'); return true"),
            true);
  // Close the window as the user would; the application ends with it.
  gtk_widget_destroy(main_window().widget());
  // Gives the loop time to deal with the closed window before the application is destroyed.
  quillet::testing::pump_for(std::chrono::milliseconds(200));
  // The old application is destroyed before start_app() builds the next, so two never share the
  // data folder. `app` is cleared so that it does not dangle if the start fails.
  running.reset();
  app = nullptr;
  ASSERT_EQ(start_app(), std::nullopt);
  EXPECT_EQ(run_in_page(main_window(), "return localStorage.getItem('quillet.test')"), token);
  // It is kept in the per-user data folder named by the identifier.
  const std::filesystem::path folder =
      std::filesystem::path(g_get_user_data_dir()) / app->context().identifier;
  // The data folder lies in the temporary tree that Desktop set through XDG_DATA_HOME, not in the
  // home folder of whoever runs the tests.
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(std::filesystem::is_empty(folder));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing runs no test body, so the desktop, its bus and the window are not set up for it.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // test discovery needs no window
  // Must be built before start_app(), because GTK and GLib read the environment it sets. As a
  // local it is destroyed last, after the application has been released below.
  quillet::testing::Desktop env;
  desktop = &env;
  if (const auto failure = start_app()) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    return 1;
  }
  const int status = RUN_ALL_TESTS();
  // The channel goes before the application it came from, and the application before the bus and
  // folders of `env`. A failed test may have left the channel held, so it is reset here again.
  held_channel.reset();
  running.reset();
  return status;
}
