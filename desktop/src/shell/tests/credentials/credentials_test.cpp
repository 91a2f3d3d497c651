// The credential commands as the page calls them, through the application's
// dispatch and its permission check and from a page in a real window, against
// a real Secret Service (gnome-keyring, started by with-keyring.sh for each case).

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../page_harness.hpp"
#include "quillet/context/asset_table.hpp"
#include "quillet/shell/application.hpp"
#include "quillet/shell/capability_check.hpp"
#include "quillet/shell/credentials.hpp"
#include "quillet/shell/log.hpp"

namespace quillet {
namespace {

using nlohmann::json;

// Longest wait for one reply. When it runs out, wait() returns a failed Answer with its own text,
// so a command that never replies fails its case instead of hanging the run.
constexpr auto kAnswerLimit = std::chrono::seconds(30);
// An identity is two lines, the address and the account, joined by a newline. The label check
// further down expects the same two parts joined by a comma and a space.
const std::string kId = "wss://chat.example.org/ws\nanna@example.org";
const std::string kOtherId = "wss://chat.example.org/ws\nboris@example.org";

// Either outcome of a command. A successful null and a failure both carry a null `value`, so `ok`
// has to be looked at first; `error` holds text after a failure and is empty otherwise.
struct Answer {
  bool ok = false;
  json value;
  std::string error;
};

// wait() blocks its thread without running the main loop, so the answer has to come during
// dispatch or from another thread. That is why the answer sits behind a mutex and a condition
// variable.
class RecordedReply : public shell::Reply {
 public:
  void resolve(json value) override { settle({true, std::move(value), {}}); }
  void reject(std::string text) override { settle({false, nullptr, std::move(text)}); }

  Answer wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers a reply that was settled before wait() was called as well as spurious
    // wake-ups. The answer is copied out and stays in place, so waiting again returns the same
    // one.
    if (!done_.wait_for(lock, kAnswerLimit, [&] { return answer_.has_value(); }))
      return {false, nullptr, "no answer in time"};
    return *answer_;
  }

 private:
  void settle(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
    done_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Answer> answer_;
};

// Every log record of a case, so it can be searched for passwords.
class LogRecorder {
 public:
  // The level goes up to trace so that detailed records are searched too. The sink holds a pointer
  // to this object, so one recorder must be in place at a time and the destructor has to take the
  // sink out.
  LogRecorder() {
    shell::log::set_max_level(shell::log::Level::trace);
    shell::log::set_sink([this](shell::log::Level, std::string_view category, std::string_view message) {
      // The mutex guards the list in case records come from several threads. The views are copied
      // into strings, since their text need not outlive the call.
      std::lock_guard lock(mutex_);
      records_.push_back(std::string(category) + ": " + std::string(message));
    });
  }
  ~LogRecorder() {
    // The sink goes first, because it would otherwise write into `records_` after this object is
    // gone.
    shell::log::set_sink({});
    shell::log::set_max_level(shell::log::Level::off);
  }
  // Returns a copy taken under the lock, so the caller can walk it while further records arrive.
  std::vector<std::string> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> records_;
};

// The application as start-up builds it, with the credential component; the
// tests stand in for the page and call its dispatch.
class CredentialCommands : public ::testing::Test {
 protected:
  // One application serves the whole suite. It is built but not started here: dispatch() needs no
  // window, and FromThePage calls start() itself. If the build fails, the ASSERT leaves this
  // function with `app_` still null.
  static void SetUpTestSuite() {
    shell::Builder builder;
    builder.component(shell::credentials_component());
    auto built = builder.build(inner(embedded_assets()));
    ASSERT_TRUE(built.app) << built.error;
    app_ = built.app.release();
  }
  // Deletes what SetUpTestSuite released from its unique_ptr. The pointer is cleared because the
  // suites derived from or aliased to this class share the same static member.
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

  // Runs after the body of each case, while `log_` is still alive as a fixture member. Only
  // passwords passed through secret() are searched for, so a new case must register each password
  // it uses.
  void TearDown() override {
    // Failures included, no record may carry a password.
    for (const auto& record : log_.records())
      for (const auto& password : passwords_) EXPECT_EQ(record.find(password), std::string::npos) << record;
  }

  // A password the log is checked against.
  std::string secret(std::string password) { return passwords_.emplace_back(std::move(password)); }

  // Dispatches without waiting, which lets a case queue several calls before reading the first
  // answer. The reply is shared with the call, so it lives on whichever side lets go last.
  std::shared_ptr<RecordedReply> send(const std::string& command, json args, const std::string& window = "main",
                                      bool local_page = true) {
    auto reply = std::make_shared<RecordedReply>();
    app_->dispatch(shell::CommandCall(*app_, command, std::move(args), window, nullptr, reply), local_page);
    return reply;
  }
  // The blocking form of send(): the next call is not made until this one is answered or the limit
  // has passed.
  Answer invoke(const std::string& command, json args, const std::string& window = "main", bool local_page = true) {
    return send(command, std::move(args), window, local_page)->wait();
  }

  Answer remember(const std::string& id, const std::string& password) {
    return invoke("credentials:remember", {{"id", id}, {"password", password}});
  }
  Answer recall(const std::string& id) { return invoke("credentials:recall", {{"id", id}}); }
  Answer forget(const std::string& id) { return invoke("credentials:forget", {{"id", id}}); }

  static shell::Application* app_;
  // Built anew with the fixture for each case, unlike `app_`, so a record is checked against the
  // passwords of its own case.
  LogRecorder log_;
  std::vector<std::string> passwords_;
};

shell::Application* CredentialCommands::app_ = nullptr;

// Tells "no password" from a failure: a rejected call also has a null value, so checking the value
// alone would let it pass.
void expect_null(const Answer& a) {
  EXPECT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.value.is_null()) << a.value.dump();
}

// The ASSERTs keep get<std::string>() from throwing on a value that is not a string. They leave
// this helper only; the calling case carries on.
void expect_password(const Answer& a, const std::string& password) {
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_TRUE(a.value.is_string()) << a.value.dump();
  EXPECT_EQ(a.value.get<std::string>(), password);
}

// The items filed under the identity, read with libsecret directly.
struct Item {
  std::string label;
  std::string schema;
  std::string profile;
};
// Works on a locked keyring as well: the search flags ask neither for unlocking nor for the
// secrets, and labels and attributes can be read without them. An identity with no items gives an
// empty vector.
std::vector<Item> items_of(const std::string& id) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  // The table has no destroy functions and merely borrows both strings, so `id` must stay alive
  // until the search is over. Nothing writes through the casts.
  g_hash_table_insert(attributes, const_cast<char*>("profile"), const_cast<char*>(id.c_str()));
  GError* error = nullptr;
  // The null schema leaves the match to the `profile` attribute alone, so an item filed under a
  // wrong schema is still found and can be reported. Without SECRET_SEARCH_ALL the search would
  // stop at one match and hide duplicates.
  GList* found = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  g_clear_error(&error);
  std::vector<Item> items;
  for (GList* l = found; l; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    g_autofree char* label = secret_item_get_label(item);
    GHashTable* attrs = secret_item_get_attributes(item);
    auto text = [&](const char* key) {
      // A missing attribute reads as an empty string, because building std::string from a null
      // pointer is not allowed.
      auto* v = static_cast<const char*>(g_hash_table_lookup(attrs, key));
      return std::string(v ? v : "");
    };
    items.push_back({label, text("xdg:schema"), text("profile")});
    g_hash_table_unref(attrs);
  }
  // Frees the list nodes and drops the reference held on each item.
  g_list_free_full(found, g_object_unref);
  return items;
}

// ---- An unlocked keyring ----

using Keyring = CredentialCommands;

TEST_F(Keyring, RemembersRecallsAndForgetsEveryKindOfPassword) {
  // The last entry needs its explicit length: 6 characters, the NUL and 5 more make 12. Built from
  // the bare literal it would end at "before" and the NUL would go untested.
  const std::vector<std::string> passwords = {
      "hunter2", "пароль с пробелами 🔑", R"(quote" back\slash {"json":1})", std::string("before\0after", 12)};
  for (std::size_t i = 0; i < passwords.size(); ++i) {
    SCOPED_TRACE(i);
    // Each password gets an identity of its own by appending the index, so a leftover from one
    // round cannot answer the recall of the next.
    const std::string id = kId + std::to_string(i);
    // secret() returns by value; binding the result to a const reference keeps it alive to the end
    // of the round.
    const std::string& password = secret(passwords[i]);
    expect_null(remember(id, password));
    expect_password(recall(id), password);
    expect_null(forget(id));
    expect_null(recall(id));
  }
}

TEST_F(Keyring, RememberingAgainReplacesThePassword) {
  expect_null(remember(kId, secret("first password")));
  // The other identity is written between the two writes for `kId`, so a replacement that hit the
  // wrong item would show in the recalls below.
  expect_null(remember(kOtherId, secret("boris's password")));
  expect_null(remember(kId, secret("second password")));
  expect_password(recall(kId), "second password");
  expect_password(recall(kOtherId), "boris's password");
  // recall() yields one password even if two items exist, so the count is what shows that the old
  // item was replaced rather than joined by a second.
  EXPECT_EQ(items_of(kId).size(), 1u);
}

TEST_F(Keyring, AnIdentityWithoutPasswordIsNull) {
  // With one password stored, a lookup that ignored or loosely matched the identity would return
  // it instead of null.
  expect_null(remember(kId, secret("anna's password")));
  expect_null(recall(kOtherId));
  // Identities are exact: the page has already trimmed and lower-cased them.
  expect_null(recall("wss://chat.example.org/ws\nAnna@example.org"));
  // Forgetting an absent identity succeeds, and the recall after it shows that the stored password
  // was left alone.
  expect_null(forget(kOtherId));
  expect_password(recall(kId), "anna's password");
}

TEST_F(Keyring, ItemIsFiledUnderTheProgramAndTheIdentity) {
  const std::string& password = secret("filed password");
  expect_null(remember(kId, password));
  const auto items = items_of(kId);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].schema, "ru.quillet.messenger");
  EXPECT_EQ(items[0].profile, kId);
  // The newline of the identity appears as ", " in the label, which keeps it on one line.
  EXPECT_EQ(items[0].label, "Kвиллет (wss://chat.example.org/ws, anna@example.org)");
  EXPECT_EQ(items[0].label.find(password), std::string::npos);
}

TEST_F(Keyring, CallsAreCarriedOutInTheOrderMade) {
  // Sent without waiting: a later call for an identity must not overtake an earlier one.
  std::vector<std::shared_ptr<RecordedReply>> replies;
  // Fifteen calls go out before any answer is read. In the last round the order is "old 4",
  // forget, "new 4": a forget that ran late would leave null, and a late first write would leave
  // "old 4".
  for (int round = 0; round < 5; ++round) {
    replies.push_back(send("credentials:remember", {{"id", kId}, {"password", secret("old " + std::to_string(round))}}));
    replies.push_back(send("credentials:forget", {{"id", kId}}));
    replies.push_back(send("credentials:remember", {{"id", kId}, {"password", secret("new " + std::to_string(round))}}));
  }
  auto last = send("credentials:recall", {{"id", kId}});
  for (auto& r : replies) EXPECT_TRUE(r->wait().ok);
  expect_password(last->wait(), "new 4");
}

TEST_F(Keyring, WrongArgumentsAreRefusedWithTheirReason) {
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  // A null id counts as present but of the wrong type, so its text differs from that of an absent
  // one. credentials:list has no permission entry and is refused as such, before any talk of
  // arguments.
  const std::vector<Case> cases = {
      {"credentials:remember", {{"id", kId}}, "missing argument `password` of command credentials:remember"},
      {"credentials:remember", {{"id", kId}, {"password", 1234}},
       "invalid argument `password` of command credentials:remember: expected a string"},
      {"credentials:recall", json::object(), "missing argument `id` of command credentials:recall"},
      {"credentials:forget", {{"id", nullptr}}, "invalid argument `id` of command credentials:forget: expected a string"},
      {"credentials:list", json::object(), "Command credentials:list not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const Answer a = invoke(c.command, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, c.error);
  }
}

TEST_F(Keyring, RefusedToOtherWindowsAndToPagesOfAnotherOrigin) {
  expect_null(remember(kId, secret("kept password")));
  struct Caller {
    std::string window;
    bool local_page;
  };
  // The three combinations that differ from the admitted one, which is the window "main" showing
  // its own page. Each half of the condition is thus broken alone and both together.
  const std::vector<Caller> callers = {{"main", false}, {"settings", true}, {"settings", false}};
  const std::vector<std::pair<std::string, json>> calls = {
      {"credentials:remember", {{"id", kId}, {"password", secret("stolen password")}}},
      {"credentials:recall", {{"id", kId}}},
      {"credentials:forget", {{"id", kId}}},
  };
  for (const auto& caller : callers) {
    for (const auto& [command, args] : calls) {
      SCOPED_TRACE(command + " from " + caller.window + (caller.local_page ? " (own page)" : " (other origin)"));
      const Answer a = invoke(command, args, caller.window, caller.local_page);
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.error, "Command " + command + " not allowed by ACL");
      EXPECT_FALSE(a.value.is_string());
    }
  }
  // None of the refused calls reached the keyring.
  expect_password(recall(kId), "kept password");
}

TEST(CredentialPermissions, AreTheComponentsOwnAndCheckedLikeThePlatformList) {
  const auto& own = shell::credential_permissions();
  const auto& platform = builtin_capabilities();
  for (const char* command : {"credentials:remember", "credentials:recall", "credentials:forget"}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(platform.contains(command));
    // check_command() gives nullopt for an admitted call and the refusal text otherwise.
    EXPECT_EQ(shell::check_command(own, command, "main", true), std::nullopt);
    EXPECT_EQ(shell::check_command(own, command, "main", false), refusal_text(command));
    EXPECT_EQ(shell::check_command(own, command, "settings", true), refusal_text(command));
    // The platform list alone would refuse them even to the main window's own page.
    EXPECT_EQ(shell::check_command(platform, command, "main", true), refusal_text(command));
  }
  // Both sizes are fixed on purpose-built lists, so adding or removing a permission in either
  // means changing the number here.
  EXPECT_EQ(own.size(), 3u);
  EXPECT_EQ(platform.size(), 117u);
}

// ---- A keyring that stays locked: nobody answers the unlock prompt ----

using LockedKeyring = CredentialCommands;

// The ASSERTs return from this function only, so a caller goes on even if locking failed and then
// fails on its own expectations.
void lock_default_collection() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr) << (error ? error->message : "no service");
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr) << (error ? error->message : "no default collection");
  // The list merely borrows the collection: g_list_free() releases the nodes, and the collection
  // needs its own unref afterwards.
  GList* objects = g_list_append(nullptr, collection);
  // The call returns how many objects were locked, so 1 means that the default collection really
  // is locked now.
  const int locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);
  ASSERT_EQ(locked, 1) << (error ? error->message : "");
}

TEST_F(LockedKeyring, FailsWithATextInsteadOfAnsweringNull) {
  // Has to come before the lock, so that there is an item whose password exists but cannot be
  // read.
  expect_null(remember(kId, secret("saved before locking")));
  lock_default_collection();

  const Answer recalled = recall(kId);
  EXPECT_FALSE(recalled.ok);
  EXPECT_EQ(recalled.error, "the keyring is locked");

  // A second identity makes this a new item rather than a change to the locked one. Only the start
  // of the error is compared, since the reason after it comes from the service.
  const Answer remembered = remember(kOtherId, secret("not saved"));
  EXPECT_FALSE(remembered.ok);
  EXPECT_TRUE(remembered.error.starts_with("the password could not be saved in the keyring: ")) << remembered.error;

  const Answer forgotten = forget(kId);
  EXPECT_FALSE(forgotten.ok);
  EXPECT_EQ(forgotten.error, "the keyring is locked");

  // The locked item is still there, and an identity that was never saved is truthfully absent.
  EXPECT_EQ(items_of(kId).size(), 1u);
  expect_null(recall(kOtherId));
}

// ---- From a page in the main window, over the command bridge ----

class FromThePage : public CredentialCommands {
 protected:
  // These cases need a live page, so the application is started and its page loaded before the
  // body runs; the bridge object the scripts call is looked up in that page.
  void SetUp() override {
    ASSERT_EQ(app_->start(), std::nullopt);
    ASSERT_TRUE(testing::wait_loaded(window()));
  }
  shell::Window& window() { return *app_->window("main"); }
  // The window keeps its label "main" and only the origin changes, so a refusal after this can be
  // due to nothing but the page.
  void load_foreign_page() {
    webkit_web_view_load_html(window().webview(), "<p>elsewhere</p>", "https://foreign.example/");
    ASSERT_TRUE(testing::wait_loaded(window()));
  }
  // {"ok": answer} or {"err": failure text}, as the page receives them.
  json page_invoke(const std::string& command, const json& args) {
    // dump() turns the command into a quoted script literal. The catch turns a refused command
    // into {"err": ...}, which stays distinct from the {"error": ...} that run_in_page() returns
    // when the script itself fails.
    return testing::run_in_page(window(), "try { return { ok: await window.__QUILLET_BRIDGE__.invoke(" +
                                              json(command).dump() + ", " + args.dump() +
                                              ") } } catch (e) { return { err: e } }");
  }
};

TEST_F(FromThePage, RememberRecallAndForgetReachTheKeyring) {
  const std::string password = secret("typed in the sign-in form");
  EXPECT_EQ(page_invoke("credentials:remember", {{"id", kId}, {"password", password}}), json({{"ok", nullptr}}));
  EXPECT_EQ(page_invoke("credentials:recall", {{"id", kId}}), json({{"ok", password}}));
  EXPECT_EQ(page_invoke("credentials:recall", {{"id", kOtherId}}), json({{"ok", nullptr}}));
  EXPECT_EQ(page_invoke("credentials:forget", {{"id", kId}}), json({{"ok", nullptr}}));
  EXPECT_EQ(page_invoke("credentials:recall", {{"id", kId}}), json({{"ok", nullptr}}));

  // A locked keyring reaches the page as a failure, never as "no password".
  EXPECT_EQ(page_invoke("credentials:remember", {{"id", kId}, {"password", password}}), json({{"ok", nullptr}}));
  lock_default_collection();
  EXPECT_EQ(page_invoke("credentials:recall", {{"id", kId}}), json({{"err", "the keyring is locked"}}));
}

TEST_F(FromThePage, OfAnotherOriginIsRefused) {
  EXPECT_EQ(page_invoke("credentials:remember", {{"id", kId}, {"password", secret("kept password")}}),
            json({{"ok", nullptr}}));
  load_foreign_page();
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"credentials:recall", {{"id", kId}}},
           {"credentials:remember", {{"id", kId}, {"password", secret("planted password")}}},
           {"credentials:forget", {{"id", kId}}}}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(page_invoke(command, args), json({{"err", "Command " + command + " not allowed by ACL"}}));
  }
  EXPECT_EQ(items_of(kId).size(), 1u);
  // recall() dispatches as the window's own page whatever the webview shows, so the password can
  // be read back without leaving the foreign page.
  expect_password(recall(kId), "kept password");
}

// The web client's shell access and credential store modules as they stand in
// the source tree, made into one script that defines `modules`.
std::string web_modules_script() {
  std::string script = "const modules = {};\n";
  for (const char* name : {"shell.js", "credentials.js"}) {
    std::ifstream in(std::string(QUILLET_WEB_CONNECTION_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    // An ifstream that cannot open its file does not throw, so an empty text is the sign of a
    // wrong path.
    EXPECT_FALSE(source.empty()) << name;
    std::string names;
    // Collects the exported names: a line starting `export async function invoke` gives "invoke".
    // Exports written in another form, such as a list in braces, are not picked up.
    const std::regex exported(R"(^export (?:async )?(?:function|class|const) (\w+))", std::regex::multiline);
    for (auto it = std::sregex_iterator(source.begin(), source.end(), exported); it != std::sregex_iterator(); ++it)
      names += (*it)[1].str() + ", ";
    // Each module is wrapped in a function so that equal top-level names do not clash, and
    // `export` is removed because it is not allowed inside one. The trailing comma after the last
    // name is valid in an object literal.
    script += "Object.assign(modules, (() => {\n" +
              std::regex_replace(source, std::regex(R"(^export )", std::regex::multiline), "") + "\nreturn { " +
              names + "}\n})());\n";
  }
  return script;
}

TEST_F(FromThePage, TheWebClientsStoreTellsAFailureFromAMissingPassword) {
  const std::string password = secret("through the web client's module");
  // `settled` turns both outcomes of a promise into plain objects that can cross as JSON.
  // remember() is expected as {} because a `value` of undefined is dropped when the object is
  // serialised.
  const std::string setup = web_modules_script() +
                            "const store = modules.credentialStore({ invoke: modules.invoke });\n"
                            "const settled = (p) => p.then((value) => ({ value }), "
                            "(e) => ({ name: e.name, message: e.message }));\n";
  const json id = kId, other = kOtherId;
  EXPECT_EQ(testing::run_in_page(window(), setup + "return [await settled(store.remember(" + id.dump() + ", " +
                                               json(password).dump() + ")), await settled(store.recall(" +
                                               id.dump() + ")), await settled(store.recall(" + other.dump() + "))]"),
            json::parse(R"([{}, {"value": )" + json(password).dump() + R"(}, {"value": null}])"));

  lock_default_collection();
  EXPECT_EQ(testing::run_in_page(window(), setup + "return await settled(store.recall(" + id.dump() + "))"),
            json({{"name", "ShellError"}, {"message", "the keyring is locked"}}));
}

// ---- No Secret Service on the session bus ----

class AbsentKeyring : public CredentialCommands {
 protected:
  // The empty bus has to be up before the application is built, so that whatever connects to the
  // session bus from here on finds no Secret Service.
  static void SetUpTestSuite() {
    // A bus of its own that provides nothing. GTestDBus drops the display
    // (against D-Bus autolaunch); the application needs it back.
    const char* display = g_getenv("DISPLAY");
    // Copied because the pointer from g_getenv() may not survive the change of the environment.
    const std::string saved = display ? display : "";
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    if (!saved.empty()) g_setenv("DISPLAY", saved.c_str(), TRUE);
    CredentialCommands::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    // Reverse order of the set-up: the application goes before the bus it was running on.
    CredentialCommands::TearDownTestSuite();
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  static GTestDBus* bus_;
};

GTestDBus* AbsentKeyring::bus_ = nullptr;

TEST_F(AbsentKeyring, EveryOperationFailsWithATextInsteadOfAnsweringNull) {
  struct Case {
    Answer answer;
    std::string starts;
  };
  // The three calls run here, in the order written, since a braced list is evaluated from left to
  // right. The loop below looks at finished answers.
  const std::vector<Case> cases = {
      {remember(kId, secret("nowhere to go")), "the password could not be saved in the keyring: "},
      {recall(kId), "the keyring could not be read: "},
      {forget(kId), "the password could not be removed from the keyring: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.starts);
    EXPECT_FALSE(c.answer.ok);
    EXPECT_TRUE(c.answer.error.starts_with(c.starts)) << c.answer.error;
    // The service's own reason follows.
    EXPECT_GT(c.answer.error.size(), c.starts.size());
  }
}

}  // namespace
}  // namespace quillet
