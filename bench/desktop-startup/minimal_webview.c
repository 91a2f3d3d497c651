/* The reference: the least a WebKitGTK program does to show a page from a
 * custom scheme. One window of the product's size and a tiny page, or, given a
 * folder, the files of that folder as they lie on disk (to tell the shell's own
 * cost apart from the cost of the page it shows). */
#include <string.h>
#include <webkit2/webkit2.h>

static const char page[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>ref</title></head>"
    "<body><p>\xd0\x9a\xd0\xb2\xd0\xb8\xd0\xbb\xd0\xbb\xd0\xb5\xd1\x82</p></body></html>";
static const char *folder;

static const char *type_of(const char *path) {
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  return "text/html";
}

static void answer(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  if (!folder) {
    GInputStream *stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
    return;
  }
  if (!path || strcmp(path, "/") == 0) path = "/index.html";
  char *file = g_strconcat(folder, path, NULL);
  char *contents = NULL;
  gsize length = 0;
  if (!g_file_get_contents(file, &contents, &length, NULL)) contents = g_strdup("");
  GInputStream *stream = g_memory_input_stream_new_from_data(contents, (gssize)length, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, type_of(path));
  g_object_unref(stream);
  g_free(file);
}

int main(int argc, char **argv) {
  folder = argc > 1 ? argv[1] : NULL;
  gtk_init(NULL, NULL);
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "ref", answer, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ref");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ref");
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "ref://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
