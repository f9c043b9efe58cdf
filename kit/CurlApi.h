#pragma once
// The libcurl functions the kit calls, taken from libcurl.so.4 the first time
// one is needed (curl_global_init runs then, once per process). Any thread.
#include <curl/curl.h>

struct SCurlApi {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_reset) easy_reset;
  decltype(&curl_easy_setopt) easy_setopt;  // variadic, as in the library
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;  // variadic
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_info_read) multi_info_read;
};

// The loaded table; nullptr when libcurl.so.4, one of its functions or its
// global start-up is missing (logged once at 600).
const SCurlApi* CurlApi();
