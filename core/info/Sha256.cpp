/*
 * Computes SHA-256 and HMAC-SHA256 through a table of libcrypto functions. Contexts go through
 * Init, Update and Final in that order, and the HMAC functions drive two such contexts, inner and
 * outer. The one-shot Digest functions run the whole sequence on a local context.
 */
#include "core/info/Sha256.h"

#include <string.h>

#include <cstring>

#include "core/info/CryptoApi.h"

namespace {

constexpr size_t kBlock = 64;

}  // namespace

// A context exists only once libcrypto is loaded.
void Sha256Context::CFree::operator()(EVP_MD_CTX* ctx) const { CryptoApi()->md_ctx_free(ctx); }

bool Sha256Init(Sha256Context& ctx) {
  const SCryptoApi* api = CryptoApi();
  if (!api)
    return false;
  // A context that was used before keeps its allocation and is only started anew.
  if (!ctx.md)
    ctx.md.reset(api->md_ctx_new());
  return ctx.md && api->digest_init_ex(ctx.md.get(), api->sha256(), nullptr) == 1;
}

bool Sha256Update(Sha256Context& ctx, const uint8_t* data, uint32_t length) {
  if (!ctx.md)
    return false;
  // An empty update succeeds without reaching the library, so `data` may be null when `length` is
  // 0.
  return length == 0 || CryptoApi()->digest_update(ctx.md.get(), data, length) == 1;
}

bool Sha256Final(Sha256Context& ctx, uint8_t digest[kSha256DigestSize]) {
  unsigned int size = 0;
  return ctx.md && CryptoApi()->digest_final_ex(ctx.md.get(), digest, &size) == 1 && size == kSha256DigestSize;
}

bool Sha256Digest(const uint8_t* data, uint32_t length, uint8_t digest[kSha256DigestSize]) {
  Sha256Context ctx;
  return Sha256Init(ctx) && Sha256Update(ctx, data, length) && Sha256Final(ctx, digest);
}

bool HmacSha256Init(HmacSha256Context& ctx, const uint8_t* key, uint32_t keyLength) {
  uint8_t block[kBlock] = {};
  if (keyLength > kBlock) {
    // A key longer than a block is replaced by its 32-byte digest; the other 32 bytes of the block
    // stay zero, as they do behind a short key.
    if (!Sha256Digest(key, keyLength, block))
      return false;
  } else if (keyLength > 0) {
    std::memcpy(block, key, keyLength);
  }
  for (size_t i = 0; i < kBlock; ++i) {
    ctx.innerPad[i] = static_cast<uint8_t>(block[i] ^ 0x36);
    ctx.outerPad[i] = static_cast<uint8_t>(block[i] ^ 0x5c);
  }
  // An ordinary memset of a buffer that is not read again may be optimized away; explicit_bzero is
  // not.
  explicit_bzero(block, sizeof block);
  // Each context takes in its 64-byte pad first, so message bytes can follow in `inner` at once,
  // while `outer` waits for the inner digest.
  return Sha256Init(ctx.inner) && Sha256Update(ctx.inner, ctx.innerPad, kBlock) && Sha256Init(ctx.outer) &&
         Sha256Update(ctx.outer, ctx.outerPad, kBlock);
}

bool HmacSha256Update(HmacSha256Context& ctx, const uint8_t* data, uint32_t length) {
  return Sha256Update(ctx.inner, data, length);
}

bool HmacSha256Final(HmacSha256Context& ctx, uint8_t code[kSha256DigestSize]) {
  uint8_t innerDigest[kSha256DigestSize];
  return Sha256Final(ctx.inner, innerDigest) && Sha256Update(ctx.outer, innerDigest, kSha256DigestSize) &&
         Sha256Final(ctx.outer, code);
}

bool HmacSha256Digest(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength,
                      uint8_t code[kSha256DigestSize]) {
  HmacSha256Context ctx;
  const bool ok = HmacSha256Init(ctx, key, keyLength) && HmacSha256Update(ctx, message, messageLength) &&
                  HmacSha256Final(ctx, code);
  // XOR with the constant 0x36 or 0x5c turns a pad back into the key block, so both are wiped
  // whether or not the digest succeeded.
  explicit_bzero(ctx.innerPad, sizeof ctx.innerPad);
  explicit_bzero(ctx.outerPad, sizeof ctx.outerPad);
  return ok;
}
