/*
 * Drives a browser by starting a WebDriver process and exchanging JSON with it over loopback HTTP.
 * start() picks a port, spawns the driver, polls /status until it is ready and then posts the
 * session request, reporting failures as a Result. After that the public operations build a path
 * from the session id and go through command(), which unwraps the reply's "value" or throws
 * WebDriverError. Teardown runs in the opposite order: the session is deleted while the driver can
 * still answer, and the driver is stopped last.
 */
#include "harness/web_driver_session.hpp"

#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "harness/build_paths.hpp"
#include "support/gerror.hpp"
#include "support/glib_ptr.hpp"
#include "support/gobject_ptr.hpp"

namespace orvalis::e2e {
namespace {

// The fixed key under which a reply stores an element's id; both find methods read it.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

// A loopback port that was free a moment ago; the driver binds it next.
Result<unsigned short> free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
  // Zero initialisation leaves sin_port at 0, which asks the kernel to choose a free port;
  // getsockname then reads the choice back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // close() may overwrite errno, so the bind or getsockname error is saved first.
    int e = errno;
    close(fd);
    return fail(std::string("bind: ") + std::strerror(e));
  }
  close(fd);
  return ntohs(address.sin_port);
}

// Rounds up to whole seconds, the unit libsoup's timeout takes: 1500 ms gives (1500 + 999) / 1000
// = 2. The floor of 1 matters because libsoup reads 0 as no timeout at all.
unsigned seconds_ceil(Clock::duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return static_cast<unsigned>(std::max<long long>(1, (ms + 999) / 1000));
}

}  // namespace

// The driver's HTTP endpoint, reached with libsoup's blocking API. Used from
// the test thread only.
struct WebDriverSession::Http {
  // Has no trailing slash, so paths given to send() must begin with one.
  std::string base;
  GObjectPtr<SoupSession> session;

  struct Reply {
    unsigned status = 0;
    std::string body;
  };

  explicit Http(unsigned short port) : base("http://127.0.0.1:" + std::to_string(port)) {
    // No proxy: a proxy from the environment must not see loopback traffic.
    session = adopt(SOUP_SESSION(g_object_new(SOUP_TYPE_SESSION, "proxy-resolver", nullptr, nullptr)));
  }

  // Blocks until the whole reply has been read. An error here means that no reply arrived; an HTTP
  // error status still comes back as a Reply, and judging it is left to the caller. A null body
  // sends the request without content.
  Result<Reply> send(const char* method, const std::string& path, const std::string* body,
                     Clock::duration timeout) {
    auto message = adopt(soup_message_new(method, (base + path).c_str()));
    if (!message) return fail("bad WebDriver URL " + base + path);
    if (body) {
      GBytesPtr bytes(g_bytes_new(body->data(), body->size()));
      soup_message_set_request_body_from_bytes(message.get(), "application/json; charset=utf-8", bytes.get());
    }
    // The timeout belongs to the shared session rather than to the message, so it is set anew
    // before each request.
    soup_session_set_timeout(session.get(), seconds_ceil(timeout));
    GError* error = nullptr;
    GBytesPtr reply(soup_session_send_and_read(session.get(), message.get(), nullptr, &error));
    if (!reply) return fail(take_error(error).message);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(reply.get(), &size));
    // GLib may return null data for an empty body, which std::string must not be given.
    return Reply{soup_message_get_status(message.get()), std::string(data ? data : "", size)};
  }
};

// id_ stays empty until start() has a session, and the destructor relies on that to know whether
// there is one to delete.
WebDriverSession::WebDriverSession(ChildProcess driver, std::unique_ptr<Http> http, Clock::duration command_timeout)
    : driver_(std::move(driver)), http_(std::move(http)), command_timeout_(command_timeout) {}

Result<std::unique_ptr<WebDriverSession>> WebDriverSession::start(BrowserOptions options) {
  auto port = free_loopback_port();
  if (!port) return std::unexpected(port.error());
  SpawnOptions spawn;
  spawn.argv = {kWebDriverExecutable, "--port=" + std::to_string(*port)};
  spawn.env = options.env;
  auto driver = ChildProcess::spawn(spawn);
  if (!driver) return std::unexpected(driver.error());
  auto http = std::make_unique<Http>(*port);

  // A driver that has exited also ends the wait, so a failed launch is reported at once instead of
  // after the full 10 s. That is why the exit check comes before the test of ready below.
  bool ready = wait_until(
      std::chrono::seconds(10),
      [&] {
        if (driver->poll()) return true;
        auto reply = http->send("GET", "/status", nullptr, std::chrono::seconds(2));
        if (!reply || reply->status != 200) return false;
        auto status = nlohmann::json::parse(reply->body, nullptr, false);
        return !status.is_discarded() && status["value"].value("ready", false);
      },
      std::chrono::milliseconds(50));
  if (auto ended = driver->poll()) return fail("WebKitWebDriver ended early: " + ended->describe());
  if (!ready) return fail("WebKitWebDriver did not answer /status within 10 s");

  // From here on self owns the driver, so each early return destroys self and thereby stops the
  // process. With id_ still empty, no DELETE is sent.
  std::unique_ptr<WebDriverSession> self(
      new WebDriverSession(std::move(*driver), std::move(http), options.command_timeout));
  // nlohmann::json turns a braced list of pairs with string keys into an object, hence the doubled
  // braces; the args vector becomes an array.
  nlohmann::json browser_options = {{"binary", options.binary.string()}, {"args", options.args}};
  nlohmann::json request = {{"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", browser_options}}}}}};
  std::string body = request.dump();
  auto reply = self->http_->send("POST", "/session", &body, options.create_timeout);
  if (!reply) {
    return fail("session creation failed or timed out after " +
                std::to_string(seconds_ceil(options.create_timeout)) + " s: " + reply.error().message);
  }
  // With exceptions turned off, bad JSON yields a discarded value, which must be checked before
  // use.
  auto parsed = nlohmann::json::parse(reply->body, nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("value")) {
    return fail("session creation: HTTP " + std::to_string(reply->status) + ": " + reply->body);
  }
  const auto& value = parsed["value"];
  if (reply->status != 200 || !value.contains("sessionId")) {
    return fail("session creation refused: " + value.value("error", std::string("?")) + ": " +
                value.value("message", std::string()));
  }
  self->id_ = value["sessionId"].get<std::string>();
  self->capabilities_ = value.value("capabilities", nlohmann::json::object());
  return self;
}

WebDriverSession::~WebDriverSession() {
  // An exception leaving a destructor would end the whole test process, and delete_session()
  // throws when its command fails.
  try {
    delete_session();
  } catch (const std::exception&) {
    // Teardown goes on: stopping the driver's group ends the browser anyway.
  }
  driver_.stop();
}

// With id_ "ab1", the suffix "/url" gives "/session/ab1/url"; an empty suffix addresses the
// session itself.
std::string WebDriverSession::session_path(std::string_view suffix) const {
  return "/session/" + id_ + std::string(suffix);
}

// Sends one command and returns the "value" member of the reply, which may be JSON null. Failures
// are told apart by the error field: "transport" when no reply came, "HTTP <status>" when the
// reply is not a JSON object with a value, and otherwise the driver's own error code. Without a
// timeout argument, command_timeout_ applies.
nlohmann::json WebDriverSession::command(const char* method, const std::string& path, const nlohmann::json* body,
                                         std::optional<Clock::duration> timeout) {
  std::string label = std::string(method) + " " + path;
  std::string text = body ? body->dump() : std::string();
  auto reply = http_->send(method, path, body ? &text : nullptr, timeout.value_or(command_timeout_));
  if (!reply) throw WebDriverError(label, "transport", reply.error().message);
  auto parsed = nlohmann::json::parse(reply->body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("value")) {
    throw WebDriverError(label, "HTTP " + std::to_string(reply->status), reply->body);
  }
  nlohmann::json value = parsed["value"];
  if (reply->status != 200) {
    std::string error = value.is_object() ? value.value("error", std::string("unknown error")) : "unknown error";
    std::string message = value.is_object() ? value.value("message", std::string()) : value.dump();
    throw WebDriverError(label, error, message);
  }
  return value;
}

void WebDriverSession::navigate(const std::string& url) {
  nlohmann::json body = {{"url", url}};
  // Loading a page can outlast an ordinary command, so this call has its own limit of 60 s.
  command("POST", session_path("/url"), &body, std::chrono::seconds(60));
}

std::string WebDriverSession::current_url() {
  return command("GET", session_path("/url"), nullptr).get<std::string>();
}

std::string WebDriverSession::title() { return command("GET", session_path("/title"), nullptr).get<std::string>(); }

void WebDriverSession::back() {
  // The protocol expects a JSON object with every POST, even when there are no parameters; click()
  // sends {} for the same reason.
  nlohmann::json body = nlohmann::json::object();
  command("POST", session_path("/back"), &body);
}

nlohmann::json WebDriverSession::execute(const std::string& script, nlohmann::json args) {
  nlohmann::json body = {{"script", script}, {"args", std::move(args)}};
  return command("POST", session_path("/execute/sync"), &body);
}

nlohmann::json WebDriverSession::execute_async(const std::string& script, nlohmann::json args) {
  nlohmann::json body = {{"script", script}, {"args", std::move(args)}};
  return command("POST", session_path("/execute/async"), &body);
}

// Throws WebDriverError when nothing matches, whereas find_elements() returns an empty vector.
ElementRef WebDriverSession::find_element(const std::string& css_selector) {
  nlohmann::json body = {{"using", "css selector"}, {"value", css_selector}};
  auto value = command("POST", session_path("/element"), &body);
  return ElementRef{value.at(kElementKey).get<std::string>()};
}

std::vector<ElementRef> WebDriverSession::find_elements(const std::string& css_selector) {
  nlohmann::json body = {{"using", "css selector"}, {"value", css_selector}};
  std::vector<ElementRef> out;
  for (const auto& item : command("POST", session_path("/elements"), &body)) {
    out.push_back(ElementRef{item.at(kElementKey).get<std::string>()});
  }
  return out;
}

void WebDriverSession::click(const ElementRef& element) {
  nlohmann::json body = nlohmann::json::object();
  command("POST", session_path("/element/" + element.id + "/click"), &body);
}

std::string WebDriverSession::text(const ElementRef& element) {
  return command("GET", session_path("/element/" + element.id + "/text"), nullptr).get<std::string>();
}

std::string WebDriverSession::window_handle() {
  return command("GET", session_path("/window"), nullptr).get<std::string>();
}

std::vector<std::string> WebDriverSession::window_handles() {
  return command("GET", session_path("/window/handles"), nullptr).get<std::vector<std::string>>();
}

std::vector<std::uint8_t> WebDriverSession::screenshot() {
  // The image arrives as base64 text inside the JSON value.
  auto encoded = command("GET", session_path("/screenshot"), nullptr).get<std::string>();
  gsize size = 0;
  GCharPtr decoded(reinterpret_cast<char*>(g_base64_decode(encoded.c_str(), &size)));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(decoded.get());
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

void WebDriverSession::delete_session() {
  if (id_.empty()) return;
  // The path has to be built before id_ is cleared, because session_path() reads id_. Clearing
  // before sending means that a failed DELETE is not repeated by the destructor, and that a second
  // call does nothing.
  std::string path = session_path("");
  id_.clear();
  command("DELETE", path, nullptr, std::chrono::seconds(10));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(const std::vector<std::uint8_t>& png) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes cover the 8-byte signature, the chunk length at 8, the chunk type at 12, the width at
  // 16 and the height at 20.
  if (png.size() < 24 || std::memcmp(png.data(), kSignature, 8) != 0 ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  // PNG stores integers high byte first: 00 00 05 00 is 5 * 256 = 1280. Widening each byte before
  // the shift keeps a high top byte from overflowing int.
  auto be32 = [&](size_t at) {
    return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (std::uint32_t{png[at + 2]} << 8) |
           std::uint32_t{png[at + 3]};
  };
  return std::pair{be32(16), be32(20)};
}

}  // namespace orvalis::e2e
