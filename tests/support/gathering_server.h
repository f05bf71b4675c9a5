#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zun::test {

// An HTTP server on 127.0.0.1 that holds every request it gets until `group` of them are open at
// once (or the last of `total` has come), then answers them all with `body`: clients that fetch
// one after another wait for it in vain, clients that fetch side by side go through. Every wait
// is bounded, so a client that never gathers enough fails instead of hanging the test.
class GatheringServer {
 public:
  GatheringServer(std::size_t group, std::size_t total, std::string body);
  ~GatheringServer();
  GatheringServer(const GatheringServer&) = delete;
  GatheringServer& operator=(const GatheringServer&) = delete;

  std::string url(std::string_view path) const;
  // The most requests that were held open at the same time.
  std::size_t most_open() const;

 private:
  void serve();
  void release(std::vector<int>& held);

  std::size_t group_;
  std::size_t total_;
  std::string body_;
  int listen_fd_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::size_t most_open_ = 0;
  std::thread thread_;
};

}  // namespace zun::test
