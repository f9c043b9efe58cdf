#pragma once
// SHA-256 (FIPS 180-2) and HMAC-SHA256 (RFC 2104, 64-byte block) over OpenSSL's
// libcrypto, loaded by the first digest. A context belongs to one thread.
// Functions return false when libcrypto cannot be loaded or fails (out of
// memory); the output is then not written.
#include <openssl/types.h>

#include <cstdint>
#include <memory>

struct Sha256Context {
  struct CFree {
    void operator()(EVP_MD_CTX* ctx) const;
  };
  std::unique_ptr<EVP_MD_CTX, CFree> md;
};

struct HmacSha256Context {
  Sha256Context inner;
  Sha256Context outer;
  uint8_t innerPad[64] = {};
  uint8_t outerPad[64] = {};
};

constexpr uint32_t kSha256DigestSize = 32;

bool Sha256Init(Sha256Context& ctx);
bool Sha256Update(Sha256Context& ctx, const uint8_t* data, uint32_t length);
bool Sha256Final(Sha256Context& ctx, uint8_t digest[kSha256DigestSize]);
bool Sha256Digest(const uint8_t* data, uint32_t length, uint8_t digest[kSha256DigestSize]);

bool HmacSha256Init(HmacSha256Context& ctx, const uint8_t* key, uint32_t keyLength);
bool HmacSha256Update(HmacSha256Context& ctx, const uint8_t* data, uint32_t length);
bool HmacSha256Final(HmacSha256Context& ctx, uint8_t code[kSha256DigestSize]);
bool HmacSha256Digest(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength,
                      uint8_t code[kSha256DigestSize]);
