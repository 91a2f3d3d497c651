/*
 * Saves, reads and deletes passwords in the desktop keyring through libsecret, and offers this to
 * pages as three commands. A command reads its arguments on the main thread, then moves the call
 * to a worker, because the synchronous libsecret calls block. There a Keyring does the work and
 * answer() turns its result into the page's reply. Items are found by schema name and the profile
 * attribute, so changing either one leaves saved passwords out of reach.
 */
#include "quillet/shell/credentials.hpp"

#include <libsecret/secret.h>

#include <functional>
#include <memory>

#include "quillet/shell/log.hpp"
#include "quillet/shell/tasks.hpp"

extern "C" const char quillet_credential_permissions_json_begin[];
extern "C" const char quillet_credential_permissions_json_end[];

namespace quillet::shell {
namespace {

constexpr std::string_view kLogCategory = "shell::credentials";
constexpr const char* kProfileAttribute = "profile";
constexpr const char* kContentType = "text/plain";

constexpr std::string_view kLockedText = "the keyring is locked";
constexpr std::string_view kRememberFailedText = "the password could not be saved in the keyring";
constexpr std::string_view kRecallFailedText = "the keyring could not be read";
constexpr std::string_view kForgetFailedText = "the password could not be removed from the keyring";

// The schema only points at the characters of name, so that string must outlive it. Zeroing the
// struct also ends the attribute list after its one entry.
SecretSchema schema_named(const std::string& name) {
  SecretSchema schema{};
  schema.name = name.c_str();
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0] = {kProfileAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

GHashTable* attributes_of(const SecretSchema& schema, std::string_view id) {
  // Copied to get a terminating null, which a string_view does not promise. The caller owns the
  // returned table and must unref it.
  const std::string value(id);
  return secret_attributes_build(&schema, kProfileAttribute, value.c_str(), nullptr);
}

// The failure text the page gets. Only the service's own message goes into
// it and into the log: never an identity or a password.
std::string failed(std::string_view what, GError* error) {
  std::string text(what);
  if (error) text += std::string(": ") + error->message;
  // Frees the caller's error, whose own pointer must not be used afterwards. A null error is fine
  // and leaves the text without a detail.
  g_clear_error(&error);
  log::warn(kLogCategory, text);
  return text;
}

std::string locked() {
  log::warn(kLogCategory, kLockedText);
  return std::string(kLockedText);
}

struct ItemList {
  GList* items = nullptr;
  // Frees the list and its items on every way out of a method; an empty list is null, which is
  // fine too.
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

}  // namespace

Keyring::Keyring(std::string schema_name, std::string product_name)
    : schema_name_(std::move(schema_name)), product_name_(std::move(product_name)) {}

std::string Keyring::label(std::string_view id) const {
  // The identity is the address and the e-mail on two lines.
  std::string shown(id);
  // With product "App", the id "host\nann" is shown as "App (host, ann)". Lookups go by the
  // attribute, so this text is for display only.
  for (std::size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at))
    shown.replace(at, 1, ", ");
  return product_name_ + " (" + shown + ")";
}

Failure Keyring::remember(std::string_view id, std::string_view password) const {
  const SecretSchema schema = schema_named(schema_name_);
  GHashTable* attributes = attributes_of(schema, id);
  // Stored with its length, so every character of the password comes back.
  SecretValue* value = secret_value_new(password.data(), gssize(password.size()), kContentType);
  GError* error = nullptr;
  // An item with the same attributes is updated, so remembering an id twice keeps just the later
  // password.
  const bool stored = secret_service_store_sync(nullptr, &schema, attributes, SECRET_COLLECTION_DEFAULT,
                                                label(id).c_str(), value, nullptr, &error);
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  if (stored) return std::nullopt;
  return failed(kRememberFailedText, error);
}

Recalled Keyring::recall(std::string_view id) const {
  const SecretSchema schema = schema_named(schema_name_);
  GHashTable* attributes = attributes_of(schema, id);
  GError* error = nullptr;
  // A plain lookup answers "nothing" for an item it could not unlock; a search
  // keeps a locked item apart from a missing one.
  ItemList found{secret_service_search_sync(nullptr, &schema, attributes,
                                            SecretSearchFlags(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                                            nullptr, &error)};
  g_hash_table_unref(attributes);
  if (error) return {failed(kRecallFailedText, error), std::nullopt};
  // Nothing saved is not a failure: both fields stay empty and the page gets null.
  if (!found.items) return {};
  // Without SECRET_SEARCH_ALL the search yields at most one item, so the first is the one.
  auto* item = static_cast<SecretItem*>(found.items->data);
  // The search tried to unlock the item, but the user can dismiss the prompt.
  if (secret_item_get_locked(item)) return {locked(), std::nullopt};
  SecretValue* value = secret_item_get_secret(item);
  if (!value) return {failed(kRecallFailedText, nullptr), std::nullopt};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // Copied by length before the value is released, so a null character inside the password does
  // not cut it short.
  Recalled recalled{std::nullopt, std::string(bytes, length)};
  secret_value_unref(value);
  return recalled;
}

Failure Keyring::forget(std::string_view id) const {
  const SecretSchema schema = schema_named(schema_name_);
  GHashTable* attributes = attributes_of(schema, id);
  GError* error = nullptr;
  // SECRET_SEARCH_ALL brings every match, so no duplicate in another collection is left behind.
  ItemList found{secret_service_search_sync(nullptr, &schema, attributes,
                                            SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr,
                                            &error)};
  g_hash_table_unref(attributes);
  if (error) return failed(kForgetFailedText, error);
  // Stops at the first item that is locked or fails, with earlier ones already deleted; calling
  // again goes on with the rest. No match at all counts as success.
  for (GList* l = found.items; l; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (secret_item_get_locked(item)) return locked();
    if (!secret_item_delete_sync(item, nullptr, &error)) return failed(kForgetFailedText, error);
  }
  return std::nullopt;
}

const CapabilityList& credential_permissions() {
  // Parsed on first use and then kept. The length comes from the two end symbols, so the embedded
  // data needs no terminating null.
  static const CapabilityList list = CapabilityList::from_json(
      std::string_view(quillet_credential_permissions_json_begin,
                       std::size_t(quillet_credential_permissions_json_end - quillet_credential_permissions_json_begin)));
  return list;
}

namespace {

using KeyringOperation = std::function<void(const Keyring& keyring, CommandCall& call)>;

// Moves the call to the component's worker, which runs one operation at a
// time in the order the page made them, so a later call for an identity
// never overtakes an earlier one.
void on_worker(TaskRuntime& worker, CommandCall& call, KeyringOperation operation) {
  // Fetched before the call is moved away. The Keyring gets its own copies of both strings, so the
  // worker does not reach into the application's context.
  const ApplicationContext& context = call.app().context();
  auto moved = std::make_shared<CommandCall>(std::move(call));
  worker.spawn([keyring = Keyring(context.identifier, context.product_name), moved,
                operation = std::move(operation)] { operation(keyring, *moved); });
}

// The default null is what the page receives when remember or forget succeeds.
void answer(CommandCall& call, const Failure& failure, nlohmann::json value = nullptr) {
  if (failure)
    call.reject(*failure);
  else
    call.resolve(std::move(value));
}

}  // namespace

Component credentials_component() {
  // Shared by all three commands, so a recall made right after a remember sees the new password.
  // The command closures keep the worker alive.
  auto worker = std::make_shared<TaskRuntime>(1);
  Component c{"credentials", {}, {}, credential_permissions()};
  c.commands["remember"] = [worker](CommandCall& call) {
    // Arguments are read here, so a wrong one is answered before anything waits.
    auto id = call.arg<std::string>("id");
    auto password = call.arg<std::string>("password");
    on_worker(*worker, call, [id = std::move(id), password = std::move(password)](const Keyring& k, CommandCall& c) {
      answer(c, k.remember(id, password));
    });
  };
  c.commands["recall"] = [worker](CommandCall& call) {
    // The id is read while the capture is built, before on_worker moves the call, so an argument
    // error still reaches the dispatcher with the call intact.
    on_worker(*worker, call, [id = call.arg<std::string>("id")](const Keyring& k, CommandCall& c) {
      auto recalled = k.recall(id);
      // A saved empty password is answered as "", which the page can tell from the null of a
      // missing one.
      answer(c, recalled.failure, recalled.password ? nlohmann::json(*recalled.password) : nlohmann::json());
    });
  };
  c.commands["forget"] = [worker](CommandCall& call) {
    on_worker(*worker, call, [id = call.arg<std::string>("id")](const Keyring& k, CommandCall& c) {
      answer(c, k.forget(id));
    });
  };
  return c;
}

}  // namespace quillet::shell
