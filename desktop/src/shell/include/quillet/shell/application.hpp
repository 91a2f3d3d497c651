#pragma once
// The application builder and the running application: components with their
// page scripts and commands, the program's command handler and setup hook, the
// windows of the context, the command bridge and the GTK loop on the main thread.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/context/application_context.hpp"
#include "quillet/context/capabilities.hpp"
#include "quillet/shell/command.hpp"
#include "quillet/shell/tasks.hpp"
#include "quillet/shell/window.hpp"

namespace quillet::shell {

// A failure text, or nothing on success.
using Failure = std::optional<std::string>;

// A command of a component, run on the main thread. It answers the call now, or
// moves it away to answer later; an argument error it throws is the answer.
using ComponentCommand = std::function<void(CommandCall& call)>;

struct Component {
  std::string name;         // commands are called as "<name>:<operation>"
  std::string page_script;  // put into every page at document start
  std::map<std::string, ComponentCommand, std::less<>> commands;  // by operation
  // Commands outside the platform list bring their own set, which the bridge
  // checks the same way; without one the platform list applies.
  std::optional<CapabilityList> permissions = std::nullopt;
};

// Gets every call that names no component; returns whether it took the call.
using CommandHandler = std::function<bool(CommandCall& call)>;
using SetupHook = std::function<Failure(Application& app)>;

enum class RunEvent { ready, exit };
using RunEventCallback = std::function<void(Application& app, RunEvent event)>;

class Builder {
 public:
  Builder& component(Component component);
  Builder& command_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);

  // Opens the display and prepares the webview context. The error says why not.
  struct Built;
  Built build(ApplicationContext context);

 private:
  std::vector<Component> components_;
  CommandHandler handler_;
  SetupHook setup_;
};

class Application {
 public:
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const ApplicationContext& context() const { return context_; }
  TaskRuntime& tasks() { return tasks_; }

  // Runs the loop on the calling (main) thread until the last window has closed.
  void run(RunEventCallback on_event = {});
  // What run does when the loop is ready: create the context's windows, then
  // call the setup hook. Tests that drive the loop themselves call it directly.
  Failure start();
  void quit();

  // Any thread.
  std::shared_ptr<Window> window(std::string_view label) const;

  // The URL of a page of the asset table.
  static std::string page_url(std::string_view path);

  // Called by the bridge for every call of the page (main thread).
  void dispatch(CommandCall call, bool local_page);

 private:
  friend class Builder;
  Application(ApplicationContext context, std::vector<Component> components, CommandHandler handler,
              SetupHook setup);
  std::shared_ptr<Window> create_window(const WindowEntry& entry);
  const Component* component_of(std::string_view command) const;
  void window_closed(const std::string& label);
  std::string page_scripts() const;

  ApplicationContext context_;
  std::vector<Component> components_;
  CommandHandler handler_;
  SetupHook setup_;
  TaskRuntime tasks_;
  WebKitWebContext* web_context_ = nullptr;
  RunEventCallback on_event_;

  mutable std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
};

struct Builder::Built {
  std::unique_ptr<Application> app;
  std::string error;  // when app is null
};

}  // namespace quillet::shell
