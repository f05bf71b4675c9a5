/*
 * Listens on a loopback port and, on one thread, accepts connections, reads each request head and
 * keeps the sockets open until enough are held, then answers them in one go. The thread starts
 * last in the constructor, once the port is known, and the destructor joins it before closing the
 * listening socket. Only most_open_ is shared with the test's thread under the mutex; the list of
 * held sockets stays local to serve().
 */
#include "gathering_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace zun::test {
namespace {

constexpr int kWaitLimitMs = 10'000;

// Reads the request head, or gives up when it does not come within the limit.
void read_head(int fd) {
  // The text only serves to find the blank line that ends the head. Giving up reports nothing, so
  // serve() holds and counts a silent client like the others.
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, kWaitLimitMs) <= 0) return;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

GatheringServer::GatheringServer(std::size_t group, std::size_t total, std::string body)
    : group_(group), total_(total), body_(std::move(body)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is left at zero, so the system picks a free one, and getsockname reads it back for
  // url().
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("bind");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

GatheringServer::~GatheringServer() {
  ::shutdown(listen_fd_, SHUT_RDWR);  // wakes a waiting accept
  thread_.join();
  ::close(listen_fd_);
}

std::string GatheringServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::size_t GatheringServer::most_open() const {
  const std::lock_guard lock(mutex_);
  return most_open_;
}

void GatheringServer::release(std::vector<int>& held) {
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                             "\r\nConnection: close\r\n\r\n" + body_;
  for (const int fd : held) {
    (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(fd);
  }
  // Emptying the list starts the next group at zero and keeps serve() from closing these
  // descriptors again.
  held.clear();
}

void GatheringServer::serve() {
  std::vector<int> held;
  std::size_t accepted = 0;
  while (accepted < total_) {
    pollfd wait{listen_fd_, POLLIN, 0};
    if (::poll(&wait, 1, kWaitLimitMs) <= 0 || (wait.revents & POLLIN) == 0) break;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) break;
    ++accepted;
    read_head(fd);
    held.push_back(fd);
    {
      const std::lock_guard lock(mutex_);
      most_open_ = std::max(most_open_, held.size());
    }
    // With group 3 and total 7, answers go out after the 3rd, 6th and 7th request.
    if (held.size() == group_ || accepted == total_) release(held);
  }
  // Sockets are left here only when the loop broke off early; they are closed without an answer.
  for (const int fd : held) ::close(fd);
}

}  // namespace zun::test
