// Loaded with LD_PRELOAD into a Qt Widgets program, reports when its first frame reaches the
// screen: after the first QBackingStore::flush returns it writes "first-frame <monotonic ns>" to
// the file descriptor named by ZUN_FRAME_PROBE_FD (standard error without it). The program itself
// is not changed; every call goes on to Qt's own flush. With ZUN_FRAME_PROBE_EXIT=1 the process
// ends right after that frame, so a profiler sees exactly the way to the first frame.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kFlushSymbol = "_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint";
using Flush = void (*)(void*, const void*, void*, const void*);

std::atomic<bool> reported{false};

Flush real_flush() {
  static const Flush flush = [] {
    void* found = ::dlvsym(RTLD_NEXT, kFlushSymbol, "Qt_6");
    if (found == nullptr) found = ::dlsym(RTLD_NEXT, kFlushSymbol);
    return reinterpret_cast<Flush>(found);
  }();
  return flush;
}

void report() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  char line[64];
  const int n = std::snprintf(line, sizeof line, "first-frame %lld\n",
                              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  const char* fd = std::getenv("ZUN_FRAME_PROBE_FD");
  if (::write(fd != nullptr ? std::atoi(fd) : 2, line, static_cast<std::size_t>(n)) < 0) return;
}

}  // namespace

// QBackingStore::flush(const QRegion&, QWindow*, const QPoint&)
extern "C" void _ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint(void* self,
                                                                      const void* region,
                                                                      void* window,
                                                                      const void* offset) {
  const Flush flush = real_flush();
  if (flush == nullptr) std::abort();
  flush(self, region, window, offset);
  if (reported.exchange(true)) return;
  report();
  if (const char* exit = std::getenv("ZUN_FRAME_PROBE_EXIT"); exit != nullptr && *exit == '1') {
    std::exit(0);
  }
}
