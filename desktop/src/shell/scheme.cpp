#include "quillet/shell/scheme.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "quillet/context/asset_table.hpp"
#include "quillet/shell/log.hpp"
#include "quillet/shell/tasks.hpp"

namespace quillet::shell {
namespace {

struct Scheme {
  const ApplicationContext* context;
  TaskRuntime* tasks;
};

// Main thread: hands the finished answer to WebKit.
void finish(WebKitURISchemeRequest* request, AssetAnswer a) {
  const gsize size = a.body.size();
  // The stream owns the bytes; WebKit reads them after this returns.
  auto* body = new std::string(std::move(a.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(a.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, a.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (a.csp_header) soup_message_headers_append(headers, "Content-Security-Policy", a.csp_header->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(request);
}

// Decompressing a large entry (an animated emoji, a sprite sheet) takes a few
// milliseconds; it happens on a worker so the window stays responsive.
void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const Scheme*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  g_object_ref(request);
  scheme->tasks->spawn([context = scheme->context, request, path = std::string(path ? path : "/")]() mutable {
    AssetAnswer a = answer_request(*context, path);
    post_to_main([request, a = std::move(a)]() mutable { finish(request, std::move(a)); });
  });
}

void forward_context_log(std::string_view category, std::string_view message) {
  log::debug(category, message);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const ApplicationContext& context,
                           TaskRuntime& tasks) {
  set_log_hook(forward_context_log);
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), answer, new Scheme{&context, &tasks},
                                         [](gpointer data) { delete static_cast<Scheme*>(data); });
  // A secure origin of its own: the page gets secure-context features (crypto,
  // storage) and its module scripts load as from any other same-origin server.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

bool is_local_uri(std::string_view uri) {
  if (!uri.starts_with(kOrigin)) return false;
  const std::string_view rest = uri.substr(kOrigin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

}  // namespace quillet::shell
