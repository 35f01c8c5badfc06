/*
 * Answers the webview's emblem requests without blocking the main loop. A request is checked on
 * the main thread; a refused one is finished there with 404, an accepted one becomes a job that a
 * worker thread fills by calling the serve function. The finished task returns to the main thread,
 * where the response is handed to WebKit. The job belongs to its task, and the request is kept
 * alive by an extra reference until it has been answered.
 */
#include "platform/gtk/emblem_scheme.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <exception>
#include <memory>
#include <string>

#include "emblem/emblem_scheme.hpp"
#include "platform/app_builder.hpp"

namespace hv {

namespace {

// Written by the worker and read on the main thread only after the task has returned, so it needs
// no lock. `serve` is borrowed from the scheme's registration.
struct EmblemJob {
  EmblemServe* serve = nullptr;
  std::string path;
  AssetResponse response{404, "", "", {}};
};

// The page that asked must be of the app origin; a request that names its origin (fetch and
// CORS loads do) must name that one too.
bool from_app_origin(WebKitURISchemeRequest* request) {
  // A request may come without a view, or from a view without a URI; the page is then passed on as
  // absent, not as an empty string.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return emblem_origin_allowed(page ? std::optional<std::string_view>(page) : std::nullopt,
                               origin ? std::optional<std::string_view>(origin) : std::nullopt);
}

void finish(WebKitURISchemeRequest* request, const AssetResponse& resp) {
  // Copies the body, because WebKit may read the stream after `resp` is gone.
  GBytes* bytes = g_bytes_new(resp.body.data(), resp.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(resp.body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(resp.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : resp.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (!resp.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response, resp.content_type.c_str());
    // Replaces rather than appends, so a Content-Type among the response's own headers does not
    // appear twice.
    soup_message_headers_replace(headers, "Content-Type", resp.content_type.c_str());
  }
  if (resp.status == 200)
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Runs on a pool thread, possibly beside other jobs, so the serve function must bear concurrent
// calls. WebKit objects are left to job_done.
void run_job(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<EmblemJob*>(data);
  try {
    job->response = (*job->serve)(job->path);
  } catch (const std::exception&) {
    // A failed lookup still has to answer the request, so it ends as an empty 404.
    job->response = AssetResponse{404, "", "", {}};
  }
  // The boolean only marks completion; the response itself travels in the job.
  g_task_return_boolean(task, TRUE);
}

void job_done(GObject*, GAsyncResult* result, gpointer request_ptr) {
  auto* request = static_cast<WebKitURISchemeRequest*>(request_ptr);
  auto* job = static_cast<EmblemJob*>(g_task_get_task_data(G_TASK(result)));
  finish(request, job->response);
  // Releases the reference taken in on_request.
  g_object_unref(request);
}

void on_request(WebKitURISchemeRequest* request, gpointer serve_ptr) {
  auto* serve = static_cast<EmblemServe*>(serve_ptr);
  if (!*serve || !from_app_origin(request)) {
    finish(request, AssetResponse{404, "", "", {}});
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto* job = new EmblemJob{serve, path ? path : "/"};
  // The answer comes after this handler has returned, so the request must outlive it.
  g_object_ref(request);
  GTask* task = g_task_new(nullptr, nullptr, job_done, request);
  g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<EmblemJob*>(p); });
  g_task_run_in_thread(task, run_job);
  // The running task holds its own reference until job_done has been called.
  g_object_unref(task);
}

}  // namespace

void emblem_scheme_register(WebKitWebContext* context, EmblemServe serve) {
  // Moved to the heap because requests use it long after this call; the registration's destroy
  // function deletes it.
  auto* held = new EmblemServe(std::move(serve));
  webkit_web_context_register_uri_scheme(context, "hvem", on_request, held,
                                         [](gpointer p) { delete static_cast<EmblemServe*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "hvem");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "hvem");
}

}  // namespace hv
