#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zun::test {

struct HttpRequest {
  std::string method;
  std::string target;                          // the path and query as sent
  std::map<std::string, std::string> headers;  // names in lower case

  std::string header(const std::string& lower_name) const {
    const auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Sends this many bytes of the body and closes, although Content-Length announces it all.
  std::optional<std::size_t> close_after;
  // Leaves Content-Length out: the body ends where the connection closes.
  bool no_length = false;
  // Sends the head and then holds the body back until the client goes away.
  bool stall = false;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// An HTTP/1.1 server on 127.0.0.1 at a port the system picks, answering one connection at a time
// on its own thread with whatever the handler returns; every answer closes its connection.
class LoopbackServer {
 public:
  explicit LoopbackServer(HttpHandler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string url(std::string_view path) const;
  std::size_t requests() const { return requests_.load(); }

 private:
  void serve();
  void answer(int fd);
  // Waits until `fd` is readable or the server stops; false when it stops or `limit_ms` passes.
  bool wait_readable(int fd, int limit_ms) const;

  HttpHandler handler_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<std::size_t> requests_{0};
  std::thread thread_;
};

}  // namespace zun::test
