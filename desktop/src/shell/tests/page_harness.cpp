/*
 * Gives a test process a private desktop and runs scripts in the shell's pages. The Desktop
 * constructor first points the XDG variables at a temporary folder and writes the recording
 * default program, then starts a bus, and only then the helpers, which find that bus through the
 * environment. What the default program receives travels through a text file, and notifications
 * are read back from the mock service over the bus. Page scripts, loading and launches are awaited
 * through pump_until(), which runs the default GLib main loop, so these functions belong on the
 * thread that runs it.
 */
#include "page_harness.hpp"

#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quillet::testing {
namespace {

// Creates missing parent folders, readable by the owner alone, and replaces a file that is already
// there.
void write_file(const std::string& path, const std::string& text) {
  g_autofree char* dir = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(dir, 0700);
  std::ofstream(path) << text;
}

const char* kSchemes[] = {"http", "https", "mailto", "tel"};

// Starts a helper program on the test's bus; `input` goes to its standard input.
int start(std::vector<const char*> argv, const std::string& input = "") {
  // The spawn call reads the arguments up to a null pointer. The vector was taken by value, so the
  // caller's list is not changed.
  argv.push_back(nullptr);
  GPid pid = 0;
  int in = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH,
                                nullptr, nullptr, &pid, &in, nullptr, nullptr, &error))
    throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + error->message);
  if (!input.empty() && write(in, input.data(), input.size()) < 0)
    throw std::runtime_error(std::string("cannot talk to ") + argv[0]);
  // Closing the pipe marks the end of input; gnome-keyring-daemon with --unlock reads its password
  // from there.
  close(in);
  return pid;
}

// A started helper takes a moment to claim its name. This asks up to 200 times with 50 ms between,
// about 10 seconds, and then returns without a report, so a missing service shows in the tests
// that use it.
void wait_for_name(const char* name) {
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  for (int i = 0; i < 200; ++i) {
    GVariant* owner = g_dbus_connection_call_sync(
        session, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean has = FALSE;
    // A failed call gives null and counts as "not there yet".
    if (owner) {
      g_variant_get(owner, "(b)", &has);
      g_variant_unref(owner);
    }
    if (has) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  g_object_unref(session);
}

}  // namespace

Desktop::Desktop() {
  g_autofree char* root = g_dir_make_tmp("quillet-shell-XXXXXX", nullptr);
  root_ = root;
  setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // The runtime folder is created for the owner only, as the XDG base directory rules demand.
  g_mkdir_with_parents((root_ + "/runtime").c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);

  // The desktop's default program for every scheme the opener may open:
  // a script that writes down what it was given.
  const std::string recorder = root_ + "/recorder.sh";
  // The script appends, so each launch adds one line and opened() can return the addresses of the
  // whole run.
  write_file(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + root_ + "/opened.txt'\n");
  chmod(recorder.c_str(), 0755);
  std::string mime_types, defaults = "[Default Applications]\n";
  // Both files need an entry for each scheme: for "tel" the program declares
  // `x-scheme-handler/tel;` and the defaults list maps that type to it.
  for (const char* s : kSchemes) {
    mime_types += std::string("x-scheme-handler/") + s + ";";
    defaults += std::string("x-scheme-handler/") + s + "=quillet-recorder.desktop\n";
  }
  // Folders too, for revealing a file when no file manager answers on the bus.
  mime_types += "inode/directory;";
  defaults += "inode/directory=quillet-recorder.desktop\n";
  write_file(root_ + "/data/applications/quillet-recorder.desktop",
             "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" + recorder +
                 " %u\nMimeType=" + mime_types + "\n");
  write_file(root_ + "/config/mimeapps.list", defaults);

  // GTestDBus unsets DISPLAY (against D-Bus autolaunch); the window needs it back.
  const char* display = g_getenv("DISPLAY");
  const std::string saved_display = display ? display : "";
  bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus_);
  if (!saved_display.empty()) setenv("DISPLAY", saved_display.c_str(), 1);

  // A mock notification service and a real, unlocked Secret Service keyring.
  mock_pid_ = start({"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"});
  // The text given on standard input is the password that creates and unlocks the keyring, so no
  // prompt appears.
  keyring_pid_ = start({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, "test");
  wait_for_name("org.freedesktop.Notifications");
  wait_for_name("org.freedesktop.secrets");
}

std::string Desktop::make_file(const std::string& name) const {
  const std::string path = root_ + "/files/" + name;
  write_file(path, "x");
  return path;
}

Desktop::~Desktop() {
  for (int pid : {mock_pid_, keyring_pid_}) {
    // A pid of 0 or below must not reach kill(), where it would mean a whole group of processes.
    if (pid <= 0) continue;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  if (bus_) {
    // Clients (the keyring's among them) keep the bus connection to the end;
    // stop the bus without waiting for it to be dropped (releasing the
    // GTestDBus object would wait again), and let it go with the process.
    g_test_dbus_stop(bus_);
  }
  // The error_code form is used because a destructor must not throw when a file cannot be removed.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

// Before the first launch the file does not exist, and the result is an empty list.
std::vector<std::string> Desktop::opened() const {
  std::vector<std::string> lines;
  std::ifstream in(root_ + "/opened.txt");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Returns what is there even when the time ran out, so the caller has to check the size itself.
std::vector<std::string> Desktop::wait_opened(std::size_t count) const {
  pump_until([&] { return opened().size() >= count; }, std::chrono::seconds(10));
  return opened();
}

std::vector<Desktop::Shown> Desktop::notifications() const {
  std::vector<Shown> shown;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariant* calls = g_dbus_connection_call_sync(
      session, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock",
      "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (calls) {
    GVariantIter* iter = nullptr;
    g_variant_get(calls, "(a(tsav))", &iter);
    guint64 time = 0;
    const char* method = nullptr;
    GVariantIter* args = nullptr;
    // The loop form releases `args` on each round, and `&s` lends the method name without a copy;
    // neither may be kept past the round.
    while (g_variant_iter_loop(iter, "(t&sav)", &time, &method, &args)) {
      if (std::string_view(method) != "Notify") continue;
      std::vector<std::string> texts;
      GVariant* arg = nullptr;
      while ((arg = g_variant_iter_next_value(args))) {
        // Each argument comes boxed in a variant. The box and its content are separate references,
        // and both are released below.
        GVariant* inner = g_variant_get_variant(arg);
        // Numbers, the action list and the hints of a Notify call are skipped here, which leaves
        // the strings at fixed places.
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING))
          texts.emplace_back(g_variant_get_string(inner, nullptr));
        g_variant_unref(inner);
        g_variant_unref(arg);
      }
      // Notify's strings in order: app name, icon, summary, body.
      if (texts.size() >= 4) shown.push_back({texts[0], texts[2], texts[3]});
    }
    g_variant_iter_free(iter);
    g_variant_unref(calls);
  }
  g_object_unref(session);
  return shown;
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // A ticking source keeps the blocking iteration from sleeping past the limit.
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  // The condition is tested before the first iteration, so one that already holds returns true
  // without running the loop.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}

void pump_for(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  // The limit is a second longer than the wait, so the predicate ends it and not the timeout.
  pump_until([&] { return std::chrono::steady_clock::now() >= end; }, time + std::chrono::seconds(1));
}

nlohmann::json run_in_page(shell::Window& window, const std::string& body) {
  bool finished = false;
  nlohmann::json result;
  window.evaluate(body, [&](bool ok, std::string text) {
    finished = true;
    // Parsing with exceptions switched off yields a discarded value for malformed text instead of
    // throwing out of a GLib callback.
    result = ok ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json{{"error", text}};
  });
  if (!pump_until([&] { return finished; })) return {{"error", "the page script did not finish"}};
  return result;
}

bool wait_loaded(shell::Window& window) {
  return pump_until([&] {
    // A webview that has not begun to load is not "loading" either; the address check rules that
    // state out.
    return window.webview() && !webkit_web_view_is_loading(window.webview()) &&
           webkit_web_view_get_uri(window.webview()) != nullptr;
  });
}

}  // namespace quillet::testing
