/*
 * Binds the OpenSSL digest and Base64 functions by name into one table that callers of CryptoApi
 * share.
 */
#include "core/info/CryptoApi.h"

#include "kit/SharedLibrary.h"

namespace {

bool BindCrypto(CSharedLibrary& library, SCryptoApi& api) {
  // The chain stops at the first name that fails to bind.
  return library.Bind(api.md_ctx_new, "EVP_MD_CTX_new") && library.Bind(api.md_ctx_free, "EVP_MD_CTX_free") &&
         library.Bind(api.digest_init_ex, "EVP_DigestInit_ex") &&
         library.Bind(api.digest_update, "EVP_DigestUpdate") &&
         library.Bind(api.digest_final_ex, "EVP_DigestFinal_ex") && library.Bind(api.sha256, "EVP_sha256") &&
         library.Bind(api.encode_block, "EVP_EncodeBlock");
}

}  // namespace

const SCryptoApi* CryptoApi() {
  // C++ initialises this static once, even when threads arrive together.
  static const CLibraryTable<SCryptoApi> table("libcrypto.so.3", &BindCrypto);
  return table.Get();
}
