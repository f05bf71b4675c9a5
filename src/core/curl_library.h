#pragma once

#include <curl/curl.h>

#include "result.h"

namespace zun {

// The libcurl functions a fetch needs. Only a fetch uses them, so libcurl is loaded the first
// time they are asked for: libcurl brings in some thirty libraries of its own (TLS, Kerberos,
// LDAP, SSH...) whose mapping, relocation and constructors would otherwise cost every process at
// start. The declarations come from libcurl's headers, so each pointer has the library's own
// type; the build needs the headers only.
struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_strerror) multi_strerror;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_free) free;
};

// The library, loaded and globally initialised once for the whole process; the error says why it
// could not be. Safe to call from any thread.
Result<const CurlLibrary*> curl_library();

}  // namespace zun
