// SHA-256 against the FIPS 180-2 examples and HMAC-SHA256 against RFC 4231.
#include <gtest/gtest.h>

#include <string>

#include "core/info/Sha256.h"

namespace {

// Writes two lowercase digits per byte, high half first, so 0xba becomes "ba" and compares
// directly with the published text.
std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

// Borrows the string's own bytes without copying: the pointer is good only while `text` lives and
// is unchanged. A temporary argument lasts to the end of the full expression, long enough for the
// calls here.
const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// EXPECT_TRUE does not stop the helper, so a failed digest is reported here and the comparison in
// the caller still runs.
std::string Sha(const std::string& message) {
  uint8_t digest[kSha256DigestSize];
  EXPECT_TRUE(Sha256Digest(Bytes(message), static_cast<uint32_t>(message.size()), digest));
  return Hex(digest, sizeof digest);
}

std::string Hmac(const std::string& key, const std::string& message) {
  uint8_t code[kSha256DigestSize];
  EXPECT_TRUE(HmacSha256Digest(Bytes(key), static_cast<uint32_t>(key.size()), Bytes(message),
                               static_cast<uint32_t>(message.size()), code));
  return Hex(code, sizeof code);
}

std::string Repeat(size_t count, char byte) { return std::string(count, byte); }

}  // namespace

TEST(DigestTest, Sha256MatchesTheFipsExamples) {
  EXPECT_EQ(Sha("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // These 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length (56
  // + 1 + 8 = 65), so the padding spills into a second block.
  EXPECT_EQ(Sha("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // One million "a", fed in uneven pieces.
  Sha256Context ctx;
  ASSERT_TRUE(Sha256Init(ctx));
  // 997 is 15 * 64 + 37, so the pieces end at shifting places inside a block and the context has
  // to carry partial blocks between updates. The million bytes take 1003 full pieces and a last
  // one of 9.
  const std::string piece(997, 'a');
  size_t left = 1000000;
  while (left > 0) {
    const size_t take = std::min(left, piece.size());
    ASSERT_TRUE(Sha256Update(ctx, Bytes(piece), static_cast<uint32_t>(take)));
    left -= take;
  }
  uint8_t digest[kSha256DigestSize];
  ASSERT_TRUE(Sha256Final(ctx, digest));
  EXPECT_EQ(Hex(digest, sizeof digest), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(DigestTest, HmacSha256MatchesRfc4231) {
  std::string key4;
  // Builds the 25-byte key 0x01 to 0x19.
  for (int i = 1; i <= 25; ++i) key4 += static_cast<char>(i);
  // The length of `code` sets how much is compared: 64 digits for a whole code, 32 for the
  // truncated one.
  struct {
    std::string key, data, code;
  } const cases[] = {
      {Repeat(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {Repeat(20, '\xaa'), Repeat(50, '\xdd'), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {key4, Repeat(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {Repeat(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {Repeat(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {Repeat(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
       "be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  // Counts from 1 so that a failure names the case by its number in the RFC.
  int number = 1;
  for (const auto& c : cases) {
    // Case 5 is compared on its first 128 bits, as the RFC gives it.
    EXPECT_EQ(Hmac(c.key, c.data).substr(0, c.code.size()), c.code) << "case " << number;
    ++number;
  }
}

// Same key and message as case 2 above, with the 28 bytes split as 11 and 17, so the expected code
// is the same too.
TEST(DigestTest, HmacFedInPiecesEqualsOneShot) {
  HmacSha256Context ctx;
  ASSERT_TRUE(HmacSha256Init(ctx, Bytes("Jefe"), 4));
  ASSERT_TRUE(HmacSha256Update(ctx, Bytes("what do ya "), 11));
  ASSERT_TRUE(HmacSha256Update(ctx, Bytes("want for nothing?"), 17));
  uint8_t code[kSha256DigestSize];
  ASSERT_TRUE(HmacSha256Final(ctx, code));
  EXPECT_EQ(Hex(code, sizeof code), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}
