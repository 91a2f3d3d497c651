#include "quillet/shell/credentials.hpp"

#include <libsecret/secret.h>

#include <memory>

#include "quillet/shell/log.hpp"

namespace quillet::shell {
namespace {

constexpr std::string_view kLogCategory = "shell::credentials";
constexpr const char* kIdAttribute = "profile";

// One schema per program identifier, made on first use and kept for the process.
const SecretSchema* schema_for(const std::string& identifier) {
  static const std::string name = identifier + ".Password";
  static const SecretSchema schema = {name.c_str(),
                                      SECRET_SCHEMA_NONE,
                                      {{kIdAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

GHashTable* attributes_for(const std::string& id) {
  GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
  g_hash_table_insert(attributes, const_cast<char*>(kIdAttribute), g_strdup(id.c_str()));
  return attributes;
}

// The call travels through the keyring's callback.
CommandCall* hold(CommandCall& call) { return new CommandCall(std::move(call)); }

void answer_failure(CommandCall& call, GError* error) {
  const std::string text = error ? error->message : "the keyring did not answer";
  log::warn(kLogCategory, text);
  call.reject(text);
  g_clear_error(&error);
}

void remember(CommandCall& call) {
  const auto id = call.arg<std::string>("id");
  const auto password = call.arg<std::string>("password");
  const auto& context = call.app().context();
  GHashTable* attributes = attributes_for(id);
  const std::string label = context.product_name + ": " + id;
  secret_password_storev(
      schema_for(context.identifier), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(),
      nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CommandCall> call(static_cast<CommandCall*>(data));
        GError* error = nullptr;
        if (secret_password_store_finish(result, &error))
          call->resolve(nullptr);
        else
          answer_failure(*call, error);
      },
      hold(call));
  g_hash_table_unref(attributes);
}

void recall(CommandCall& call) {
  const auto id = call.arg<std::string>("id");
  GHashTable* attributes = attributes_for(id);
  secret_password_lookupv(
      schema_for(call.app().context().identifier), attributes, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CommandCall> call(static_cast<CommandCall*>(data));
        GError* error = nullptr;
        char* password = secret_password_lookup_finish(result, &error);
        if (error) return answer_failure(*call, error);
        if (!password) return call->resolve(nullptr);
        call->resolve(std::string(password));
        secret_password_free(password);
      },
      hold(call));
  g_hash_table_unref(attributes);
}

void forget(CommandCall& call) {
  const auto id = call.arg<std::string>("id");
  GHashTable* attributes = attributes_for(id);
  secret_password_clearv(
      schema_for(call.app().context().identifier), attributes, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CommandCall> call(static_cast<CommandCall*>(data));
        GError* error = nullptr;
        // Nothing to clear is not a failure.
        secret_password_clear_finish(result, &error);
        if (error) return answer_failure(*call, error);
        call->resolve(nullptr);
      },
      hold(call));
  g_hash_table_unref(attributes);
}

}  // namespace

Component credentials_component() {
  Component c{"credentials", "", {}, false};
  c.commands["remember"] = remember;
  c.commands["recall"] = recall;
  c.commands["forget"] = forget;
  return c;
}

}  // namespace quillet::shell
