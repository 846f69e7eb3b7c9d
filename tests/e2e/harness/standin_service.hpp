#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "harness/deadline.hpp"
#include "support/error.hpp"
#include "support/http_message.hpp"

namespace orvalis::e2e {

struct StandinRequest {
  std::string method;
  std::string path;
  std::string query;  // without '?', empty when there is none
  HeaderList headers;
  std::string body;
};

struct StandinResponse {
  int status = 200;
  HeaderList headers;
  std::string body;

  static StandinResponse html(std::string body);
  static StandinResponse text(int status, std::string body);
  // An attachment the engine treats as a download, suggesting `filename`.
  static StandinResponse download(const std::string& filename, std::string body,
                                  std::string content_type = "application/octet-stream");
  static StandinResponse redirect(std::string location, int status = 302);
  // `whole` with its body sent in `pieces` parts, `interval` apart; the
  // length is announced up front.
  static StandinResponse streamed(StandinResponse whole, int pieces, std::chrono::milliseconds interval);

  // A streamed response whose connection is closed after `pieces` of its
  // pieces, short of the announced length: the client sees a failed body.
  static StandinResponse cut(StandinResponse streamed, int pieces);

  int pieces = 1;
  std::chrono::milliseconds piece_interval{0};
  int cut_after = 0;  // pieces sent before the connection is closed; 0: never
};

using StandinHandler = std::function<StandinResponse(const StandinRequest&)>;

// The remote service, played by an HTTP server in the test process on
// 127.0.0.1. It runs on its own thread and main context because the test
// thread spends its time blocked in driver calls. Paths without a route get
// 404; every request is recorded.
class StandinService {
 public:
  // port 0 picks a free ephemeral port; the stand-in build of the shell needs kStandinPort.
  static Result<std::unique_ptr<StandinService>> start(unsigned short port = 0);
  ~StandinService();
  StandinService(const StandinService&) = delete;
  StandinService& operator=(const StandinService&) = delete;

  unsigned short port() const { return port_; }
  // "http://127.0.0.1:<port>", as a page's location.origin reports it.
  std::string origin() const;
  std::string url(std::string_view path = "/") const;

  void route(const std::string& path, StandinResponse response);
  void route(const std::string& path, StandinHandler handler);

  std::vector<StandinRequest> requests() const;
  std::vector<StandinRequest> requests_for(std::string_view path) const;
  bool wait_for_request(std::string_view path, Clock::duration budget) const;
  // Streamed responses to `path` whose last byte has been handed to the client.
  int streams_delivered(std::string_view path) const;

 private:
  struct Loop;
  StandinService() = default;
  StandinResponse answer(StandinRequest request);
  static void on_request(void* server, void* message, const char* path, void* query, void* self);
  void start_stream(void* message, const std::string& path, StandinResponse response);

  unsigned short port_ = 0;
  std::unique_ptr<Loop> loop_;
  mutable std::mutex mutex_;
  std::map<std::string, StandinHandler, std::less<>> routes_;
  std::vector<StandinRequest> seen_;
  std::map<std::string, int, std::less<>> delivered_;
};

}  // namespace orvalis::e2e
