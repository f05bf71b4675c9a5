/*
 * Opens libcurl at run time, fills one table of its functions and initialises its global state
 * before handing the table out. The three steps depend on each other in that order, and a failure
 * in any of them becomes an error text. curl_library keeps the outcome, success or error, for the
 * whole process.
 */
#include "curl_library.h"

#include <dlfcn.h>

#include <string>

namespace zun {
namespace {

// The soname of the libcurl whose headers the build uses (the same since libcurl 7.16).
constexpr const char* kLibraryName = "libcurl.so.4";

template <class F>
void resolve(void* handle, const char* name, F& function, std::string& missing) {
  // F comes from the table's field, so the compiler cannot check that name and field belong
  // together: a mismatched pair would compile and call the wrong function through the cast
  // pointer.
  function = reinterpret_cast<F>(::dlsym(handle, name));
  if (function == nullptr && missing.empty()) missing = name;
}

Result<const CurlLibrary*> load() {
  // Never unloaded: the functions, and libcurl's global state, stay valid for the life of the
  // process.
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, from which a std::string must not be built.
    const char* why = ::dlerror();
    return fail(std::string("无法加载") + kLibraryName + ": " + (why ? why : ""));
  }
  static CurlLibrary library;
  std::string missing;
  resolve(handle, "curl_easy_init", library.easy_init, missing);
  resolve(handle, "curl_easy_cleanup", library.easy_cleanup, missing);
  resolve(handle, "curl_easy_setopt", library.easy_setopt, missing);
  resolve(handle, "curl_easy_perform", library.easy_perform, missing);
  resolve(handle, "curl_easy_getinfo", library.easy_getinfo, missing);
  resolve(handle, "curl_easy_strerror", library.easy_strerror, missing);
  resolve(handle, "curl_slist_append", library.slist_append, missing);
  resolve(handle, "curl_slist_free_all", library.slist_free_all, missing);
  resolve(handle, "curl_multi_init", library.multi_init, missing);
  resolve(handle, "curl_multi_cleanup", library.multi_cleanup, missing);
  resolve(handle, "curl_multi_add_handle", library.multi_add_handle, missing);
  resolve(handle, "curl_multi_remove_handle", library.multi_remove_handle, missing);
  resolve(handle, "curl_multi_perform", library.multi_perform, missing);
  resolve(handle, "curl_multi_poll", library.multi_poll, missing);
  resolve(handle, "curl_multi_info_read", library.multi_info_read, missing);
  resolve(handle, "curl_multi_strerror", library.multi_strerror, missing);
  resolve(handle, "curl_url", library.url, missing);
  resolve(handle, "curl_url_cleanup", library.url_cleanup, missing);
  resolve(handle, "curl_url_set", library.url_set, missing);
  resolve(handle, "curl_url_get", library.url_get, missing);
  resolve(handle, "curl_free", library.free, missing);
  // Needed only in this function, so it stays a local and callers cannot repeat the initialisation
  // through the table.
  decltype(&::curl_global_init) global_init = nullptr;
  resolve(handle, "curl_global_init", global_init, missing);
  // Has to precede the call below, as global_init is null when its lookup failed.
  if (!missing.empty()) return fail(std::string("无法加载") + kLibraryName + ": " + missing);
  // Not thread-safe in libcurl itself; the one-time initialisation of the caller's static
  // serialises it, before any handle exists.
  if (const CURLcode code = global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return fail(std::string("无法初始化libcurl: 错误 ") + std::to_string(code));
  }
  return &library;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
  // The static's initialisation makes other threads wait until load returns, so none sees a
  // half-filled table. An error is remembered as well: a libcurl installed later is picked up only
  // by a new process.
  static const Result<const CurlLibrary*> loaded = load();
  return loaded;
}

}  // namespace zun
