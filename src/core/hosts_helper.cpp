/*
 * Answers write requests over a pair of descriptors: it announces itself, then takes one request
 * after another, each a size line followed by that many bytes, and sends back one answer line.
 * RequestReader keeps input read past the current line or body for the next call, so line() and
 * bytes() must be called in the order the requests arrive. Both wait through fill(), which notices
 * silence, a closed input and a vanished parent, and leaves the reason in end() for the serving
 * loop to return.
 */
#include "hosts_helper.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include "hosts_file_write.h"
#include "utf8.h"

namespace zun {
namespace {

using Clock = std::chrono::steady_clock;

// Reads the requests, waiting at most until the idle deadline and never past the parent's end.
class RequestReader {
 public:
  // A process whose parent dies is given another one, so a later getppid() that differs from this
  // value means the program has gone.
  RequestReader(int fd, const HostsHelperLimits& limits)
      : fd_(fd), limits_(limits), parent_(::getppid()) {}

  // A line without its line feed, at most `longest` bytes; nullopt when the conversation ended
  // (`end_` says why).
  std::optional<std::string> line(std::size_t longest) {
    std::string out;
    for (;;) {
      const auto feed = std::find(buffer_.begin(), buffer_.end(), '\n');
      if (feed != buffer_.end()) {
        out.append(buffer_.begin(), feed);
        // The rest stays buffered: one read may bring the request line together with the start of
        // its body.
        buffer_.erase(buffer_.begin(), feed + 1);
        if (out.size() > longest) break;
        return out;
      }
      out += buffer_;
      buffer_.clear();
      // Checked before asking for more, so input without a line feed cannot grow the text
      // endlessly.
      if (out.size() > longest) break;
      if (!fill()) return std::nullopt;
    }
    end_ = HelperEnd::BadRequest;
    return std::nullopt;
  }

  // Exactly `size` bytes; nullopt when the input ended first.
  std::optional<std::string> bytes(std::size_t size) {
    std::string out;
    out.reserve(size);
    for (;;) {
      const std::size_t take = std::min(size - out.size(), buffer_.size());
      out.append(buffer_, 0, take);
      buffer_.erase(0, take);
      if (out.size() == size) return out;
      if (!fill()) {
        // Input that closes inside a promised body is a broken request, unlike a close between
        // requests; Idle and ParentGone stay as they are.
        if (end_ == HelperEnd::InputClosed) end_ = HelperEnd::BadRequest;
        return std::nullopt;
      }
    }
  }

  HelperEnd end() const { return end_; }

 private:
  // Waits for more input, at most the idle limit.
  bool fill() {
    // The limit starts anew with each call, so a large body may take longer in all while its bytes
    // keep arriving.
    const auto deadline = Clock::now() + limits_.idle;
    for (;;) {
      if (::getppid() != parent_) {
        end_ = HelperEnd::ParentGone;
        return false;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        end_ = HelperEnd::Idle;
        return false;
      }
      const auto wait = std::min(left, limits_.parent_check);
      pollfd fds{fd_, POLLIN, 0};
      // At least 1 ms, since poll returns at once for zero and waits without limit for a negative
      // timeout.
      const int ready = ::poll(&fds, 1, static_cast<int>(std::max<long long>(wait.count(), 1)));
      if (ready < 0 && errno != EINTR) {
        end_ = HelperEnd::InputClosed;
        return false;
      }
      if (ready <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      end_ = HelperEnd::InputClosed;
      return false;
    }
  }

  int fd_;
  HostsHelperLimits limits_;
  pid_t parent_;
  std::string buffer_;
  HelperEnd end_ = HelperEnd::InputClosed;
};

// A write may take only part of the text, so the loop sends what is left; false means the answer
// did not get through.
bool answer(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool answer_error(int fd, std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return answer(fd, std::string(kHelperErrorPrefix) + text + "\n");
}

// The size of a "write N" request, or nullopt for anything else.
std::optional<std::size_t> requested_size(std::string_view line) {
  if (!line.starts_with(kHelperWriteRequest)) return std::nullopt;
  line.remove_prefix(kHelperWriteRequest.size());
  std::size_t size = 0;
  // The whole rest must be digits that fit: "write 12" gives 12, while "write 12x" and "write "
  // give nullopt.
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), size);
  if (error != std::errc() || end != line.data() + line.size() || line.empty()) return std::nullopt;
  return size;
}

}  // namespace

HelperEnd serve_hosts_requests(int input, int output, const std::string& hosts_path,
                               const HostsHelperLimits& limits) {
  if (!answer(output, kHelperReadyLine)) return HelperEnd::ParentGone;
  RequestReader reader(input, limits);
  for (;;) {
    const auto line = reader.line(64);
    if (!line) {
      if (reader.end() == HelperEnd::BadRequest) (void)answer_error(output, kHelperBadRequestText);
      return reader.end();
    }
    const auto size = requested_size(*line);
    if (!size) {
      (void)answer_error(output, kHelperBadRequestText);
      return HelperEnd::BadRequest;
    }
    // Tested before bytes() reserves that much memory. The body stays unread, so going on would
    // take its bytes for the next request line.
    if (*size > limits.size_cap) {
      (void)answer_error(output, kHelperTooLargeText);
      return HelperEnd::TooLarge;
    }
    const auto text = reader.bytes(*size);
    if (!text) {
      if (reader.end() == HelperEnd::BadRequest) (void)answer_error(output, kHelperBadRequestText);
      return reader.end();
    }
    bool answered;
    // The body is fully consumed here, so after a refusal or a failed write the next line is a new
    // request.
    if (!is_valid_utf8(*text)) {
      answered = answer_error(output, kHelperNotUtf8Text);
    } else if (auto written = write_system_hosts_file(hosts_path, *text); !written) {
      answered = answer_error(output, written.error());
    } else {
      answered = answer(output, kHelperOkLine);
    }
    if (!answered) return HelperEnd::ParentGone;
  }
}

}  // namespace zun
