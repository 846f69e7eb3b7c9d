// The bare program: the same engine with no shell logic. One GTK window, one
// web view, a custom scheme "bare" serving pages from memory, a custom scheme
// "bare-ipc" answering fetch POSTs, and a script-message handler "ipc" that
// answers by evaluate_javascript. It is the limit each shell figure is
// compared with.
//
//   bare_program URL                      load URL and stay open
//   bare_program --nav N URL              load URL N times, print each
//                                          navigation-timing entry
//   bare_program --file KEY=PATH ...      serve PATH's bytes at bare://localhost/KEY
//   bare_program --prefetch HOST ...      ask the engine to resolve HOST at start
//   bare_program --automation ...         let WebDriver drive the view
//
// A page posting to the "result" handler has its text printed on stdout; the
// text "done" ends the program.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// About 1 KB, like the stand-in service page.
constexpr const char* kPage = R"HTML(<!doctype html>
<html lang="es"><head><meta charset="utf-8"><title>bare</title>
<style>body{margin:0;display:flex;align-items:center;justify-content:center;min-height:100vh;
background:linear-gradient(135deg,#7c3aed,#1e1b4b);color:#fff;font-family:system-ui,sans-serif}</style>
</head><body><div><h1>Servicio</h1><p>Página de referencia de un kilobyte, servida desde la memoria
del programa desnudo. Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod
tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud
exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in
reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur. Excepteur sint
occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit anim id est laborum.
</p></div></body></html>
)HTML";

struct Bare {
  WebKitWebView* view = nullptr;
  std::map<std::string, std::string> files;  // key -> bytes, all read before the window
  std::string bytes;                         // filled on first use: start-up memory stays the engine's
  std::string url;
  int navigations_left = 0;
  std::string prefetch;     // a host to resolve ahead of the first navigation
  bool automation = false;  // WebDriver drives the view, as it drives the shell's
};

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void finish(WebKitURISchemeRequest* request, GBytes* body, const char* type) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  std::string key = webkit_uri_scheme_request_get_path(request);
  if (!key.empty() && key[0] == '/') key.erase(0, 1);
  auto it = bare->files.find(key);
  const std::string& text = it != bare->files.end() ? it->second : std::string(kPage);
  const char* type = key.ends_with(".js") ? "text/javascript" : "text/html";
  finish(request, g_bytes_new(text.data(), text.size()), type);
}

// POST bare-ipc://localhost/echo   -> the request body back
// POST bare-ipc://localhost/bytes/N -> N bytes
// POST bare-ipc://localhost/json/N  -> N bytes of JSON
// POST bare-ipc://localhost/small   -> "2.3.1"
void serve_ipc(WebKitURISchemeRequest* request, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/echo" || path == "/sink") {
    GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
    std::string body;
    if (in) {
      char chunk[65536];
      gssize n;
      while ((n = g_input_stream_read(in, chunk, sizeof chunk, nullptr, nullptr)) > 0) body.append(chunk, n);
      g_object_unref(in);
    }
    if (path == "/sink") body = "null";
    finish(request, g_bytes_new(body.data(), body.size()), "application/octet-stream");
  } else if (path.starts_with("/json/")) {
    const std::size_t n = std::stoul(path.substr(6));
    std::string json = "{\"d\":\"" + std::string(n > 8 ? n - 8 : 0, 'x') + "\"}";
    finish(request, g_bytes_new(json.data(), json.size()), "application/json");
  } else if (path.starts_with("/bytes/")) {
    if (bare->bytes.empty()) bare->bytes.assign(std::size_t{16} << 20, 'b');
    std::size_t n = std::min<std::size_t>(std::stoul(path.substr(7)), bare->bytes.size());
    finish(request, g_bytes_new_static(bare->bytes.data(), n), "application/octet-stream");
  } else {
    static const char kVersion[] = "\"2.3.1\"";
    finish(request, g_bytes_new_static(kVersion, sizeof kVersion - 1), "application/json");
  }
}

void evaluate(Bare* bare, const std::string& script) {
  webkit_web_view_evaluate_javascript(bare->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// Messages: "<id> small", "<id> sink <payload>", "<id> json <n>", "<id> echo 0
// <json>" (answered with that JSON as a literal). Anything else (a flood's
// messages) is dropped unanswered.
void on_ipc(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  unsigned long id = 0;
  char op[16] = {};
  std::size_t n = 0;
  int used = 0;
  if (std::sscanf(text, "%lu %15s %zu %n", &id, op, &n, &used) < 2) {
    g_free(text);
    return;
  }
  std::string reply = "window.__bareReply(" + std::to_string(id) + ", ";
  const bool echo = std::strcmp(op, "echo") == 0 && used > 0;
  if (echo) reply += text + used;
  g_free(text);
  if (echo) {
    // the JSON is the reply
  } else if (std::strcmp(op, "json") == 0) {
    // The object the shell's JSON reply form would carry: {"d":"xxx…"}.
    std::string json = "{\"d\":\"" + std::string(n > 8 ? n - 8 : 0, 'x') + "\"}";
    reply += "JSON.parse('" + json + "')";
  } else if (std::strcmp(op, "sink") == 0) {
    reply += "null";
  } else {
    reply += "\"2.3.1\"";
  }
  reply += ");";
  evaluate(bare, reply);
}

void on_result(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const bool done = std::strcmp(text, "done") == 0;
  if (!done) std::printf("%s\n", text);
  std::fflush(stdout);
  g_free(text);
  if (done) gtk_main_quit();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  if (event != WEBKIT_LOAD_FINISHED || bare->navigations_left <= 0) return;
  --bare->navigations_left;
  std::string script =
      "setTimeout(() => window.webkit.messageHandlers.result.postMessage(JSON.stringify("
      "performance.getEntriesByType('navigation')[0])), 0);";
  evaluate(bare, script);
  if (bare->navigations_left == 0) {
    evaluate(bare, "setTimeout(() => window.webkit.messageHandlers.result.postMessage('done'), 0);");
    return;
  }
  // The next navigation once this entry is printed (the result comes first).
  g_timeout_add(
      20,
      [](gpointer d) -> gboolean {
        auto* b = static_cast<Bare*>(d);
        webkit_web_view_load_uri(b->view, b->url.c_str());
        return G_SOURCE_REMOVE;
      },
      bare);
  (void)view;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  static Bare bare;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--nav") == 0 && i + 1 < argc) {
      bare.navigations_left = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--automation") == 0) {
      bare.automation = true;
    } else if (std::strcmp(argv[i], "--prefetch") == 0 && i + 1 < argc) {
      bare.prefetch = argv[++i];
    } else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
      const char* mapping = argv[++i];
      const char* eq = std::strchr(mapping, '=');
      if (eq) bare.files[std::string(mapping, eq)] = read_file(eq + 1);
    } else {
      bare.url = argv[i];
    }
  }
  if (bare.url.empty()) bare.url = "bare://localhost/";

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve_page, &bare, nullptr);
  webkit_web_context_register_uri_scheme(context, "bare-ipc", serve_ipc, &bare, nullptr);
  if (!bare.prefetch.empty()) webkit_web_context_prefetch_dns(context, bare.prefetch.c_str());
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare-ipc");

  if (bare.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "bare");
                       webkit_application_info_set_version(info, 1, 0, 0);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                          return static_cast<Bare*>(d)->view;
                                        }),
                                        data);
                     }),
                     &bare);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "ipc");
  webkit_user_content_manager_register_script_message_handler(content, "result");
  g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_ipc), &bare);
  g_signal_connect(content, "script-message-received::result", G_CALLBACK(on_result), &bare);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  bare.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                           content, "is-controlled-by-automation", bare.automation, nullptr));
  g_signal_connect(bare.view, "load-changed", G_CALLBACK(on_load_changed), &bare);
  g_signal_connect(bare.view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) -> gboolean {
                     std::fprintf(stderr, "load failed: %s: %s\n", uri, error->message);
                     return FALSE;
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bare.view));
  webkit_web_view_load_uri(bare.view, bare.url.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
