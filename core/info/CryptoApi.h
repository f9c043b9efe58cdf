#pragma once
// The libcrypto functions of the SHA-256 digests and the signed online
// queries, taken from libcrypto.so.3 the first time one is needed. Any thread.
#include <openssl/evp.h>

struct SCryptoApi {
  decltype(&EVP_MD_CTX_new) md_ctx_new;
  decltype(&EVP_MD_CTX_free) md_ctx_free;
  decltype(&EVP_DigestInit_ex) digest_init_ex;
  decltype(&EVP_DigestUpdate) digest_update;
  decltype(&EVP_DigestFinal_ex) digest_final_ex;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_EncodeBlock) encode_block;
};

// The loaded table; nullptr when libcrypto.so.3 or one of its functions is
// missing (logged once at 600).
const SCryptoApi* CryptoApi();
