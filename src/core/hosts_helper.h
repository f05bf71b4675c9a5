#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace zun {

// The conversation between the program and zun-hosts-helper, the small program that polkit runs
// as root to replace the system hosts file. Over the helper's standard input and output:
//   helper:  "zun-hosts-helper ready\n" once it runs, that is once polkit has authorised it;
//   program: "write N\n" and then exactly N bytes, the new text of the file;
//   helper:  "ok\n", or "error " and a text of one line.
// The helper serves requests until its input ends, its parent goes, or it has waited unused for
// its idle limit.
inline constexpr std::string_view kHelperReadyLine = "zun-hosts-helper ready\n";
inline constexpr std::string_view kHelperWriteRequest = "write ";
inline constexpr std::string_view kHelperOkLine = "ok\n";
inline constexpr std::string_view kHelperErrorPrefix = "error ";

// The largest text the helper writes.
inline constexpr std::size_t kHelperSizeCap = std::size_t{64} << 20;

inline constexpr const char* kHelperTooLargeText = "hosts文件内容超过64 MiB，未写入";
inline constexpr const char* kHelperNotUtf8Text = "hosts文件内容不是有效的UTF-8，未写入";
inline constexpr const char* kHelperBadRequestText = "无效的写入请求";

struct HostsHelperLimits {
  // How long the helper waits for a request before it ends.
  std::chrono::milliseconds idle = std::chrono::minutes(15);
  // How often, while waiting, it looks whether the program that started it is still there.
  std::chrono::milliseconds parent_check = std::chrono::seconds(2);
  std::size_t size_cap = kHelperSizeCap;
};

// Why the helper stopped serving.
enum class HelperEnd { InputClosed, ParentGone, Idle, BadRequest, TooLarge };

// Serves write requests read from `input`, answering on `output`, for the file at `hosts_path`
// (the helper passes the system hosts path it was built with, never one it was given). A text
// above the size cap ends the conversation after its refusal; a text that is not UTF-8 is refused
// and the helper waits for the next.
HelperEnd serve_hosts_requests(int input, int output, const std::string& hosts_path,
                               const HostsHelperLimits& limits = {});

}  // namespace zun
