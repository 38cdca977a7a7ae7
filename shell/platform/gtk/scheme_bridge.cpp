/*
 * Bridges WebKit private-scheme requests to handlers that run on a task pool. On the UI thread,
 * on_scheme_request copies the method, URL and headers. When the route's filter accepts the
 * request, it first reads the body through the read_next_chunk/on_chunk chain. run_handler then
 * submits the handler to the route's pool. The handler answers through a Responder whose
 * UiThreadSink posts the response to the default main context, where finish_on_ui_thread turns it
 * into a WebKit response.
 */
#include "scheme_bridge.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gobject_ptr.hpp"

namespace morlix::platform::gtk {
namespace {

// Carries the request and its response from the answering thread to the UI thread; deliver
// allocates it and delete_pending frees it once the callback has run.
struct PendingAnswer {
  GObjectPtr<WebKitURISchemeRequest> request;
  SchemeResponse response;
};

// Free function of the GBytes built below: the heap vector lives until the last reference to those
// bytes is dropped.
void free_body(gpointer body) { delete static_cast<std::vector<std::uint8_t>*>(body); }

// Runs on the UI thread: WebKit objects must only be touched there.
gboolean finish_on_ui_thread(gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  SchemeResponse& r = pending->response;

  // The body moves into a heap vector so its data outlives this call; the GBytes points at that
  // data and does not copy it.
  auto* body = new std::vector<std::uint8_t>(std::move(r.body));
  const auto length = static_cast<gint64>(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), free_body, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The memory stream keeps its own reference to the bytes, so this one can go.
  g_bytes_unref(bytes);

  GObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(answer.get(), r.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : r.headers) {
    // The name is matched regardless of case, so "content-type" also sets the response's content
    // type; the header is still appended either way.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(pending->request.get(), answer.get());
  // Runs once per answer.
  return G_SOURCE_REMOVE;
}

void delete_pending(gpointer data) { delete static_cast<PendingAnswer*>(data); }

class UiThreadSink final : public ResponseSink {
 public:
  // The extra reference keeps the request alive until deliver hands it on, whichever thread that
  // happens on.
  explicit UiThreadSink(WebKitURISchemeRequest* request)
      : request_(GObjectPtr<WebKitURISchemeRequest>::add_ref(request)) {}

  // Responder::respond moves its sink out before calling this, so it runs once per sink. Moving
  // request_ out leaves the sink holding no reference. The call targets the global default main
  // context and runs the callback there.
  void deliver(SchemeResponse response) override {
    auto* pending = new PendingAnswer{std::move(request_), std::move(response)};
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, finish_on_ui_thread, pending,
                               delete_pending);
  }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
};

// Copies every header line as sent; a name that repeats gives several entries. Returns an empty
// list when WebKit gives no headers.
std::vector<Header> request_headers(WebKitURISchemeRequest* request) {
  std::vector<Header> out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return out;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer user) {
        static_cast<std::vector<Header>*>(user)->emplace_back(name, value);
      },
      &out);
  return out;
}

// The task takes its own copy of the handler and owns the request and responder, so nothing of the
// UI thread's stack is used once the task runs.
void run_handler(SchemeRoute* route, SchemeRequest req, Responder responder) {
  route->pool->submit(
      [handler = route->handler, req = std::move(req), responder = std::move(responder)]() mutable {
        handler(std::move(req), std::move(responder));
      });
}

// 256 KiB per read, so the 32 MiB limit is passed on about the 129th full chunk.
constexpr gsize kBodyChunk = 256 * 1024;

// A request whose body is being read on the UI thread's main loop, a chunk at a time.
struct BodyRead {
  SchemeRoute* route;
  SchemeRequest request;
  Responder responder;
  GObjectPtr<GInputStream> stream;
};

void read_next_chunk(BodyRead* read);

// A zero-size chunk marks the end of the stream. A read error or a body past the limit also ends
// reading. For example, a 40 MiB body stops after the chunk that takes it past 32 MiB and reaches
// the handler as 32 MiB plus one byte.
void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<BodyRead*>(data);
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  gsize size = 0;
  const auto* bytes =
      chunk ? static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size)) : nullptr;
  std::vector<std::uint8_t>& body = read->request.body;
  if (size > 0) body.insert(body.end(), bytes, bytes + size);
  if (chunk) g_bytes_unref(chunk);
  // A failed read hands on what arrived; the handler refuses a cut-off form as unreadable.
  if (error) g_error_free(error);
  if (size == 0 || error || body.size() > kMaxSchemeBodyBytes) {
    if (body.size() > kMaxSchemeBodyBytes) body.resize(kMaxSchemeBodyBytes + 1);
    // Ownership of the raw pointer from on_scheme_request is taken here, so the BodyRead is freed
    // on return. The stream is released before the handler is queued.
    std::unique_ptr<BodyRead> done(read);
    done->stream.reset();
    run_handler(done->route, std::move(done->request), std::move(done->responder));
    return;
  }
  // The next read starts only after this one has completed, so reads on the stream never overlap.
  read_next_chunk(read);
}

void read_next_chunk(BodyRead* read) {
  g_input_stream_read_bytes_async(read->stream.get(), kBodyChunk, G_PRIORITY_DEFAULT, nullptr,
                                  on_chunk, read);
}

// Called on the UI thread. The URL, method and headers are copied; the body is read only when
// the scheme asks for it, without blocking this thread.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer user_data) {
  // The route given to register_scheme; it must outlive the context.
  auto* route = static_cast<SchemeRoute*>(user_data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A request without a method counts as "GET"; the body starts empty.
  SchemeRequest req{method ? method : "GET",
                    webkit_uri_scheme_request_get_uri(request),
                    request_headers(request),
                    {}};
  // The responder exists before any body is read, so a request is answered even if reading ends
  // early.
  Responder responder(std::make_unique<UiThreadSink>(request));
  // An empty filter means no body is ever read; a request with no body stream also goes straight
  // to the handler.
  if (route->wants_body && route->wants_body(req.method, req.url)) {
    // Safe only because the page never sends a File here: see form_body_script.ts.
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
      read_next_chunk(new BodyRead{route, std::move(req), std::move(responder),
                                   GObjectPtr<GInputStream>(body)});
      return;
    }
  }
  // Reached when no body is wanted, or when none exists; the handler then sees an empty body.
  run_handler(route, std::move(req), std::move(responder));
}

}  // namespace

void register_scheme(WebKitWebContext* context, const char* scheme, SchemeRoute* route) {
  // No destroy notify is given, so WebKit never frees the route.
  webkit_web_context_register_uri_scheme(context, scheme, on_scheme_request, route, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // As a secure, CORS-enabled scheme, its pages count as a secure origin and can be reached by
  // CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace morlix::platform::gtk
