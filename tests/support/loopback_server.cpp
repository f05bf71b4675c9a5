/*
 * Serves scripted HTTP answers over loopback: serve() accepts a connection, answer() parses its
 * request, calls the handler on the server's thread and sends what it returned, and then serve()
 * closes the socket. Waits for incoming data go through wait_readable(), which also watches a
 * pipe, so the destructor can end an idle accept or a stalled answer alike. The request counter is
 * atomic because tests read it from another thread.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace zun::test {
namespace {

// Every wait is bounded, so that a fault in the client never hangs a test.
constexpr int kWaitLimitMs = 10'000;

// One send may take only part of the bytes, so the rest is sent in further rounds. An error ends
// it quietly, since a client may hang up early, and MSG_NOSIGNAL keeps that from raising SIGPIPE.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

}  // namespace

LoopbackServer::LoopbackServer(HttpHandler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("bind");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  // The byte is not read back, so the pipe stays readable and every later wait ends at once,
  // including those inside answer(). The descriptors may only be closed after the join.
  const char stop = 's';
  (void)::write(wake_[1], &stop, 1);
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

bool LoopbackServer::wait_readable(int fd, int limit_ms) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  if (::poll(fds, 2, limit_ms) <= 0) return false;
  // Stopping wins even when fd is readable too.
  return (fds[1].revents & POLLIN) == 0;
}

void LoopbackServer::serve() {
  while (wait_readable(listen_fd_, -1)) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    answer(fd);
    ::close(fd);
  }
}

void LoopbackServer::answer(int fd) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!wait_readable(fd, kWaitLimitMs)) return;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  // Only complete heads count; a connection that closes or times out before its blank line does
  // not.
  ++requests_;
  HttpRequest request;
  std::size_t line_end = head.find("\r\n");
  const std::string first = head.substr(0, line_end);
  const std::size_t space = first.find(' ');
  request.method = first.substr(0, space);
  // The target lies between the first and the last space: in "GET /a?b HTTP/1.1" these are at 3
  // and 8, so 4 characters from position 4 give "/a?b".
  request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
  // At the blank line the search finds the line break at pos itself, which ends the loop.
  for (std::size_t pos = line_end + 2; (line_end = head.find("\r\n", pos)) > pos;
       pos = line_end + 2) {
    const std::string line = head.substr(pos, line_end - pos);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    // A header sent twice keeps its last value.
    request.headers[name] = value;
  }

  const HttpResponse response = handler_(request);
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) +
                    "\r\nConnection: close\r\n";
  if (response.status != 304 && !response.no_length) {
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  send_all(fd, out);
  if (response.stall) {
    // Until the client gives up: it closes, and the socket reads as at its end.
    while (wait_readable(fd, kWaitLimitMs) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    return;
  }
  if (response.status == 304) return;
  // A close_after beyond the body's length is harmless, as substr stops at the end.
  send_all(fd, std::string_view(response.body)
                   .substr(0, response.close_after.value_or(response.body.size())));
}

}  // namespace zun::test
