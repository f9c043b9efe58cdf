#include "kit/CurlApi.h"

#include <string>

#include "kit/SharedLibrary.h"

namespace {

bool BindCurl(CSharedLibrary& library, SCurlApi& api) {
  decltype(&curl_global_init) global_init = nullptr;
  if (!library.Bind(global_init, "curl_global_init") || !library.Bind(api.easy_init, "curl_easy_init") ||
      !library.Bind(api.easy_cleanup, "curl_easy_cleanup") || !library.Bind(api.easy_reset, "curl_easy_reset") ||
      !library.Bind(api.easy_setopt, "curl_easy_setopt") || !library.Bind(api.easy_perform, "curl_easy_perform") ||
      !library.Bind(api.easy_getinfo, "curl_easy_getinfo") ||
      !library.Bind(api.easy_strerror, "curl_easy_strerror") ||
      !library.Bind(api.slist_append, "curl_slist_append") ||
      !library.Bind(api.slist_free_all, "curl_slist_free_all") || !library.Bind(api.multi_init, "curl_multi_init") ||
      !library.Bind(api.multi_cleanup, "curl_multi_cleanup") ||
      !library.Bind(api.multi_add_handle, "curl_multi_add_handle") ||
      !library.Bind(api.multi_remove_handle, "curl_multi_remove_handle") ||
      !library.Bind(api.multi_poll, "curl_multi_poll") || !library.Bind(api.multi_perform, "curl_multi_perform") ||
      !library.Bind(api.multi_info_read, "curl_multi_info_read"))
    return false;
  const CURLcode code = global_init(CURL_GLOBAL_DEFAULT);
  return code == CURLE_OK || library.Fail(std::string("curl_global_init: ") + api.easy_strerror(code));
}

}  // namespace

const SCurlApi* CurlApi() {
  static const CLibraryTable<SCurlApi> table("libcurl.so.4", &BindCurl);
  return table.Get();
}
