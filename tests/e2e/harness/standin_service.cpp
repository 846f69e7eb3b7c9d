/*
 * Runs an HTTP server on its own thread and GLib context so a test can script responses and
 * inspect requests. start waits until that thread has bound the port. From then on on_request
 * turns each message into a StandinRequest, answer records it and runs the route's handler, and
 * the response goes out whole or through start_stream, where a timer feeds it in pieces. Routes,
 * recorded requests and delivery counts are shared with the test thread under mutex_. The
 * destructor quits the loop and joins the thread before releasing the context.
 */
#include "harness/standin_service.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <future>
#include <thread>
#include <utility>

#include "support/gerror.hpp"
#include "support/gobject_ptr.hpp"

namespace orvalis::e2e {

// One streamed response in progress; the timer that feeds it owns it.
struct Stream {
  StandinService* service;
  SoupServerMessage* message;  // a reference of our own
  std::string path;
  std::string body;
  size_t piece = 0;
  size_t sent = 0;
  int pieces_sent = 0;
  int cut_after = 0;
  // The body is complete in the message, though perhaps not yet written to the client.
  bool all_queued = false;
  bool ended = false;  // finished or disconnected: nothing more may be written
};

struct StandinService::Loop {
  GMainContext* context = nullptr;
  GMainLoop* main_loop = nullptr;
  std::thread thread;
  // Each entry holds a reference to its timer until the loop ends, even if the timer has finished
  // by itself.
  std::vector<GSource*> streams;  // touched by the loop thread only
};

StandinResponse StandinResponse::html(std::string body) {
  return {200, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body)};
}

StandinResponse StandinResponse::text(int status, std::string body) {
  return {status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body)};
}

StandinResponse StandinResponse::download(const std::string& filename, std::string body, std::string content_type) {
  // An unescaped quote would end the quoted header value early, so a"b is sent as "a\"b".
  std::string quoted;
  for (char c : filename) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return {200,
          {{"Content-Type", std::move(content_type)},
           {"Content-Disposition", "attachment; filename=\"" + quoted + "\""}},
          std::move(body)};
}

StandinResponse StandinResponse::redirect(std::string location, int status) {
  return {status, {{"Location", std::move(location)}}, {}};
}

// Only sets the pacing; on_request streams when there is more than one piece and the body is not
// empty.
StandinResponse StandinResponse::streamed(StandinResponse whole, int pieces, std::chrono::milliseconds interval) {
  whole.pieces = pieces;
  whole.piece_interval = interval;
  return whole;
}

// Works only while pieces remain: a body sent in four pieces with a cut after 4 goes out whole.
StandinResponse StandinResponse::cut(StandinResponse streamed, int pieces) {
  streamed.cut_after = pieces;
  return streamed;
}

Result<std::unique_ptr<StandinService>> StandinService::start(unsigned short port) {
  std::unique_ptr<StandinService> service(new StandinService());
  service->loop_ = std::make_unique<Loop>();
  Loop& loop = *service->loop_;
  loop.context = g_main_context_new();
  loop.main_loop = g_main_loop_new(loop.context, FALSE);

  // Carries the bound port or the listen error to the starting thread. The server thread refers to
  // this local, so start must wait on the future before returning.
  std::promise<Result<unsigned short>> listening;
  auto ready = listening.get_future();
  StandinService* self = service.get();
  loop.thread = std::thread([self, port, &listening] {
    Loop& l = *self->loop_;
    // libsoup attaches its listening sockets to the thread-default context, so this must come
    // before soup_server_listen.
    g_main_context_push_thread_default(l.context);
    auto server = adopt(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr)));
    soup_server_add_handler(server.get(), nullptr,
                            reinterpret_cast<SoupServerCallback>(&StandinService::on_request), self, nullptr);
    auto address = adopt(g_inet_socket_address_new_from_string("127.0.0.1", port));
    GError* error = nullptr;
    if (!soup_server_listen(server.get(), address.get(), static_cast<SoupServerListenOptions>(0), &error)) {
      listening.set_value(
          fail("stand-in cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + take_error(error).message));
      g_main_context_pop_thread_default(l.context);
      return;
    }
    unsigned short bound = port;
    // With port 0 the kernel chooses, so the real port is read back from the server.
    GSList* uris = soup_server_get_uris(server.get());
    if (uris) bound = static_cast<unsigned short>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    listening.set_value(bound);
    g_main_loop_run(l.main_loop);
    // Streams still running stop before their server goes.
    for (GSource* stream : std::exchange(l.streams, {})) {
      // Destroying a live timer runs its destroy notify, which frees the Stream; for one already
      // finished this does nothing more.
      g_source_destroy(stream);
      g_source_unref(stream);
    }
    soup_server_disconnect(server.get());
    server.reset();
    // Dispatches what is ready, without blocking, while this thread still has the context.
    while (g_main_context_iteration(l.context, FALSE)) {
    }
    g_main_context_pop_thread_default(l.context);
  });
  auto bound = ready.get();
  if (!bound) {
    // The thread returned without running the loop; once joined, the destructor has only the loop
    // and context to release.
    loop.thread.join();
    return std::unexpected(bound.error());
  }
  service->port_ = *bound;
  return service;
}

StandinService::~StandinService() {
  if (!loop_) return;
  if (loop_->thread.joinable()) {
    GMainLoop* main_loop = loop_->main_loop;
    // The quit is dispatched by the loop's own context, not called here: one that came before
    // g_main_loop_run had started would be lost.
    g_main_context_invoke(
        loop_->context,
        [](gpointer data) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        main_loop);
    loop_->thread.join();
  }
  g_main_loop_unref(loop_->main_loop);
  g_main_context_unref(loop_->context);
}

std::string StandinService::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string StandinService::url(std::string_view path) const { return origin() + std::string(path); }

void StandinService::route(const std::string& path, StandinResponse response) {
  route(path, [response = std::move(response)](const StandinRequest&) { return response; });
}

// Replaces any earlier handler for the path. Handlers run on the server thread, so a slow one
// holds up other requests.
void StandinService::route(const std::string& path, StandinHandler handler) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(handler);
}

std::vector<StandinRequest> StandinService::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<StandinRequest> StandinService::requests_for(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<StandinRequest> out;
  for (const auto& request : seen_) {
    if (request.path == path) out.push_back(request);
  }
  return out;
}

bool StandinService::wait_for_request(std::string_view path, Clock::duration budget) const {
  // Each check takes and releases mutex_ inside requests_for, so the server thread can record
  // requests in between.
  return wait_until(budget, [&] { return !requests_for(path).empty(); });
}

int StandinService::streams_delivered(std::string_view path) const {
  std::lock_guard lock(mutex_);
  auto it = delivered_.find(path);
  return it == delivered_.end() ? 0 : it->second;
}

StandinResponse StandinService::answer(StandinRequest request) {
  // Copied out and called without the lock, so a handler may itself call route or requests, which
  // take the same non-recursive mutex. The request is recorded first, so the handler finds it in
  // requests().
  StandinHandler handler;
  {
    std::lock_guard lock(mutex_);
    seen_.push_back(request);
    auto it = routes_.find(request.path);
    if (it != routes_.end()) handler = it->second;
  }
  if (!handler) return StandinResponse::text(404, "no route for " + request.path);
  return handler(request);
}

void StandinService::on_request(void*, void* message, const char* path, void*, void* self) {
  auto* msg = static_cast<SoupServerMessage*>(message);
  StandinRequest request;
  request.method = soup_server_message_get_method(msg);
  request.path = path ? path : "/";
  // The query is kept apart from the path, so a request for /a?x=1 matches the route /a.
  if (GUri* uri = soup_server_message_get_uri(msg); uri && g_uri_get_query(uri)) {
    request.query = g_uri_get_query(uri);
  }
  soup_message_headers_foreach(
      soup_server_message_get_request_headers(msg),
      [](const char* name, const char* value, gpointer out) {
        static_cast<HeaderList*>(out)->emplace_back(name, value);
      },
      &request.headers);
  if (SoupMessageBody* body = soup_server_message_get_request_body(msg); body && body->length > 0) {
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    request.body.assign(data, size);
    g_bytes_unref(bytes);
  }

  auto* service = static_cast<StandinService*>(self);
  std::string path_copy = request.path;
  StandinResponse response = service->answer(std::move(request));
  if (response.pieces > 1 && !response.body.empty())
    return service->start_stream(msg, path_copy, std::move(response));
  soup_server_message_set_status(msg, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  // set_response drops the body when given no content type, so pass it there.
  std::string content_type;
  for (const auto& [name, value] : response.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      content_type = value;
    } else {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
  }
  if (content_type.empty() && !response.body.empty()) content_type = "application/octet-stream";
  soup_server_message_set_response(msg, content_type.empty() ? nullptr : content_type.c_str(), SOUP_MEMORY_COPY,
                                   response.body.data(), response.body.size());
}

void StandinService::start_stream(void* message, const std::string& path, StandinResponse response) {
  auto* msg = static_cast<SoupServerMessage*>(message);
  soup_server_message_set_status(msg, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The full length is announced even for a cut response, which lets the client notice the missing
  // bytes.
  soup_message_headers_set_content_length(headers, static_cast<goffset>(response.body.size()));

  auto* stream = new Stream{this, msg, path, std::move(response.body)};
  stream->cut_after = response.cut_after;
  g_object_ref(msg);
  // Rounded up: 10 bytes in 4 pieces gives 3, sent as 3, 3, 3 and 1. Short bodies can take fewer
  // pieces than asked: 5 bytes in 4 gives 2, sent as 2, 2 and 1.
  stream->piece =
      (stream->body.size() + static_cast<size_t>(response.pieces) - 1) / static_cast<size_t>(response.pieces);
  auto ended = +[](SoupServerMessage*, gpointer data) { static_cast<Stream*>(data)->ended = true; };
  // Both signals only set the flag; the next tick sees it and removes the timer, which frees the
  // Stream.
  g_signal_connect(msg, "disconnected", G_CALLBACK(ended), stream);
  g_signal_connect(msg, "finished", G_CALLBACK(ended), stream);
  // Counted when the whole body has been written out, which may be after the timer is gone.
  struct Delivery {
    StandinService* service;
    std::string path;
  };
  // Has its own data, so disconnecting the Stream's handlers leaves it in place.
  g_signal_connect_data(
      msg, "wrote-body", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
        auto* d = static_cast<Delivery*>(data);
        std::lock_guard lock(d->service->mutex_);
        ++d->service->delivered_[d->path];
      }),
      new Delivery{this, path}, +[](gpointer data, GClosure*) { delete static_cast<Delivery*>(data); },
      static_cast<GConnectFlags>(0));
  // Queues the next piece; the server pauses by itself when it runs out.
  auto feed = +[](gpointer data) -> gboolean {
    auto* s = static_cast<Stream*>(data);
    if (s->ended) return G_SOURCE_REMOVE;
    // Checked before queuing: with cut_after 2, the direct call below queues piece 1, the first
    // tick piece 2, and the second tick closes.
    if (s->cut_after > 0 && s->pieces_sent >= s->cut_after) {
      // The pieces so far have gone out; now the connection drops mid-body.
      s->ended = true;
      GIOStream* connection = soup_server_message_steal_connection(s->message);
      if (connection) {
        g_io_stream_close(connection, nullptr, nullptr);
        g_object_unref(connection);
      }
      return G_SOURCE_REMOVE;
    }
    ++s->pieces_sent;
    const size_t n = std::min(s->piece, s->body.size() - s->sent);
    SoupMessageBody* body = soup_server_message_get_response_body(s->message);
    soup_message_body_append(body, SOUP_MEMORY_COPY, s->body.data() + s->sent, n);
    s->sent += n;
    if (s->sent == s->body.size()) {
      s->all_queued = true;
      soup_message_body_complete(body);
    }
    soup_server_message_unpause(s->message);
    return s->all_queued ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  };
  feed(stream);
  // Only a one-byte body is complete after the first call; no timer exists then to free the
  // Stream, so it is done here.
  if (stream->all_queued) {
    g_signal_handlers_disconnect_by_data(msg, stream);
    g_object_unref(msg);
    delete stream;
    return;
  }
  GSource* timer = g_timeout_source_new(static_cast<guint>(response.piece_interval.count()));
  // The destroy notify runs whether feed returns G_SOURCE_REMOVE or shutdown destroys the source,
  // so the Stream is freed once either way. Its handlers go first because they point to it.
  g_source_set_callback(
      timer, feed, stream, +[](gpointer data) {
        auto* s = static_cast<Stream*>(data);
        g_signal_handlers_disconnect_by_data(s->message, s);
        g_object_unref(s->message);
        delete s;
      });
  // Requests are handled on the server thread, so this is the loop's context and the ticks run on
  // that thread too.
  g_source_attach(timer, g_main_context_get_thread_default());
  loop_->streams.push_back(timer);
}

}  // namespace orvalis::e2e
