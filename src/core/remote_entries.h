#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "data_dir.h"
#include "json_text.h"
#include "result.h"

namespace zun {

// Remote entries: entries whose `content` is the last good text fetched from their `url`.
//
// Members of such an entry, beside the usual ones:
//   "url"             an http, https or file URL
//   "refreshSeconds"  0: only when asked; otherwise the interval (at least 60)
//   "lastRefresh"     UTC, RFC 3339: the last attempt that answered
//   "lastError"       empty after a success
//   "etag", "lastModified"  the validators of the last good answer
//
// An attempt answered when the transfer ran to its end (any HTTP status, 304 included) or was
// stopped because the body could not be a list (over the size cap, a redirect to a refused
// protocol). An attempt that got no whole answer (no connection, a timeout, a connection closed
// mid-body) leaves lastRefresh alone, so the entry stays due and is tried again at the next check.

// The limits of one fetch. The defaults are the program's; tests shorten them.
struct FetchLimits {
  std::chrono::milliseconds timeout{30'000};
  std::size_t max_bytes = std::size_t{64} << 20;
};

inline constexpr int kMinimumRefreshSeconds = 60;

struct RefreshRequest {
  std::optional<std::string> id;  // only this entry; otherwise every remote entry
  bool force = false;             // also when not due
};

// Whether the entry has a `url` member, which makes it a remote entry.
bool is_remote_entry(const Json& entry);
// Whether a remote entry is due at `now`: never fetched, or its interval has passed since
// lastRefresh (an entry refreshed only when asked is due only before its first fetch).
bool is_remote_entry_due(const Json& entry, std::chrono::sys_seconds now);

// Fetches each chosen entry outside the store's lock, then stores the result under it, finding
// the entry again by id. Answers one object per entry tried, in list order:
//   {"id", "outcome": "updated" | "unchanged" | "failed", "error" (on failure),
//    "hostsError" (when the new text was stored but the system hosts file could not be written)}.
// A new text of an entry that is on rewrites the system hosts file as any save does.
Result<OrderedJson> refresh_remote(const Context& context, const RefreshRequest& request,
                                   const FetchLimits& limits = {});

// The time as lastRefresh stores it: "2026-12-16T12:48:06Z".
std::string rfc3339_utc(std::chrono::sys_seconds when);

}  // namespace zun
