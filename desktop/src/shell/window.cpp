/*
 * Applies title changes, icon changes and script runs to a GTK window and its WebKit view. Title
 * and icon changes go through post_to_main holding a shared reference to the object, and test
 * window_ only when the task runs, since destroyed() may have cleared it by then. evaluate() uses
 * the view directly and reports through its callback.
 */
#include "quillet/shell/window.hpp"

#include <webkit2/webkit2.h>

#include "quillet/shell/bridge.hpp"
#include "quillet/shell/tasks.hpp"

namespace quillet::shell {

std::optional<RgbaImage> window_icon_from(const Icon& icon) {
  if (!icon.rgba || icon.width == 0 || icon.height == 0) return std::nullopt;
  RgbaImage image{
      {icon.rgba, icon.rgba + std::size_t(icon.width) * icon.height * 4}, icon.width, icon.height};
  return image;
}

namespace {

GdkPixbuf* pixbuf_from(RgbaImage image) {
  const auto width = int(image.width), height = int(image.height);
  // The pixels move to a heap vector that the GBytes owns; its free function deletes the vector
  // once the last reference is dropped.
  auto* pixels = new std::vector<std::uint8_t>(std::move(image.rgba));
  GBytes* bytes = g_bytes_new_with_free_func(
      pixels->data(), pixels->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
      pixels);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

void Window::set_title(std::string title) {
  post_to_main([self = shared_from_this(), title = std::move(title)] {
    if (self->window_) gtk_window_set_title(GTK_WINDOW(self->window_), title.c_str());
  });
}

void Window::set_icon(RgbaImage icon) {
  // Pixels must be tightly packed RGBA: a 32x32 icon needs exactly 4096 bytes, matching the
  // 128-byte row stride used in pixbuf_from.
  if (icon.rgba.size() != std::size_t(icon.width) * icon.height * 4 || icon.width == 0) return;
  post_to_main([self = shared_from_this(), icon = std::move(icon)]() mutable {
    if (!self->window_) return;
    GdkPixbuf* pixbuf = pixbuf_from(std::move(icon));
    gtk_window_set_icon(GTK_WINDOW(self->window_), pixbuf);
    g_object_unref(pixbuf);
  });
}

void Window::evaluate(const std::string& script, std::function<void(bool ok, std::string result)> done) {
  if (!webview_) {
    done(false, "the window is gone");
    return;
  }
  using Done = std::function<void(bool, std::string)>;
  // The script runs as a function body, so it must use return to yield a value.
  webkit_web_view_call_async_javascript_function(
      webview_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          std::string text = error ? error->message : "evaluation failed";
          g_clear_error(&error);
          (*done)(false, text);
          return;
        }
        // undefined has no JSON form, so it is reported as null.
        g_autofree char* json =
            jsc_value_is_undefined(value) ? g_strdup("null") : jsc_value_to_json(value, 0);
        g_object_unref(value);
        (*done)(true, json ? json : "null");
      },
      new Done(std::move(done)));
}

void Window::destroyed() {
  window_ = nullptr;
  webview_ = nullptr;
  if (page_) page_->gone();
}

}  // namespace quillet::shell
