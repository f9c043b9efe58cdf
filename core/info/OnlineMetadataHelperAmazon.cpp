// Amazon Product Advertising API item search for album and film artwork,
// with its HMAC-SHA256 signed query.
#include <ctime>
#include <string_view>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/info/CryptoApi.h"
#include "core/info/OnlineMetadataHelper.h"
#include "core/info/Sha256.h"
#include "kit/LogManager.h"

namespace {

// The path goes into both the signed text and the requested address. The two have to match,
// because the signature covers it.
constexpr const char* kSignedPath = "/onca/xml";
// GetAmazon tries these in order and stops at the first one that downloads, so the largest picture
// comes first.
constexpr const char* kPictureElements[] = {"LargeImage", "MediumImage", "SmallImage"};

// `text` cut before the first occurrence of `mark` at or after `from`, trimmed at the end.
void CutBefore(std::string& text, std::string_view mark, size_t from) {
  // When from lies past the end, find gives npos and the text stays as it is, so an empty album
  // searched from 1 is unchanged.
  const size_t at = text.find(mark, from);
  if (at != std::string::npos)
    text = vxm::TrimRight(std::string_view(text).substr(0, at));
}

// "2009-01-01T12:00:00Z" of a UTC time.
std::string Timestamp(time_t when) {
  struct tm utc {};
  // The "Z" in the format below is literal text, so the broken-down time has to be UTC and not
  // local time.
  gmtime_r(&when, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The host name of a base address ("https://host:port/x" gives "host:port").
std::string HostOf(const std::string& address) {
  size_t start = address.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  // Without a "/" after the host, find gives npos. The count is then larger than what remains, and
  // substr stops at the end of the address.
  return address.substr(start, address.find('/', start) - start);
}

// Standard Base64 of a digest with "=" and "+" percent-encoded ("/" stays);
// libcrypto signed the digest, so it is loaded.
std::string EncodeSignature(const uint8_t* digest, size_t size) {
  // A 32-byte digest becomes 44 Base64 characters, the last one "=", plus a terminating zero,
  // which fits in 64.
  unsigned char text[64] = {};
  const int length = CryptoApi()->encode_block(text, digest, static_cast<int>(size));
  std::string signature(reinterpret_cast<const char*>(text), length > 0 ? static_cast<size_t>(length) : 0);
  vxm::ReplaceAll(signature, "+", "%2B");
  vxm::ReplaceAll(signature, "=", "%3D");
  return signature;
}

}  // namespace

// Changes the members in place, so later readers see the shortened terms. Lowercasing comes first
// because the marks are lowercase: "Band A Feat. Band B" ends as "band a".
void COnlineMetadataHelper::NormalizeSearchTerms() {
  Title = vxm::Trim(vxm::ToLowerAscii(Title));
  Artist = vxm::Trim(vxm::ToLowerAscii(Artist));
  Album = vxm::Trim(vxm::ToLowerAscii(Album));
  for (std::string_view mark : {"&", "feat. ", "featuring"})
    CutBefore(Artist, mark, 0);
  // The search starts at 1 so that an album whose name begins with a bracket is not cut to
  // nothing, while "Name (Deluxe)" becomes "name".
  CutBefore(Album, "(", 1);
  CutBefore(Album, "[", 1);
}

bool COnlineMetadataHelper::BuildAmazonQuery(std::string& query) {
  const time_t now = m_clock ? m_clock() : time(nullptr);
  const std::string stamp = CDBFuncs::UrlEncode(Timestamp(now));
  const std::string accessKey = CDBFuncs::UrlEncode(m_settings.AmazonAccessKeyId);
  const std::string tag = CDBFuncs::UrlEncode(m_settings.AmazonAssociateTag);
  if (ItemType == 10) {
    // An album search without an album name falls back to the title.
    const std::string& title = Album.empty() ? Title : Album;
    // The parameters stand in byte order of their names, as the signing scheme requires. A new one
    // has to be inserted at its sorted place, not appended.
    query = vxm::Format(
        "AWSAccessKeyId=%s&Artist=%s&AssociateTag=%s&ItemPage=%d&Operation=ItemSearch&ResponseGroup=Images"
        "&SearchIndex=Music&Service=AWSECommerceService&Timestamp=%s&Title=%s&Version=2009-01-01",
        accessKey.c_str(), CDBFuncs::UrlEncode(Artist).c_str(), tag.c_str(), 1, stamp.c_str(),
        CDBFuncs::UrlEncode(title).c_str());
  } else if (ItemType == 11) {
    query = vxm::Format(
        "AWSAccessKeyId=%s&AssociateTag=%s&ItemPage=%d&Operation=ItemSearch&ResponseGroup=Images"
        "&SearchIndex=Video&Service=AWSECommerceService&Timestamp=%s&Title=%s&Version=2009-01-01",
        accessKey.c_str(), tag.c_str(), 1, stamp.c_str(), CDBFuncs::UrlEncode(Title).c_str());
  } else {
    return false;
  }
  // Method, host, path and query, each on its own line. The query must be the exact text that is
  // sent, already encoded.
  const std::string toSign = "GET\n" + HostOf(m_settings.AmazonAddress) + "\n" + kSignedPath + "\n" + query;
  const std::string& secret = m_settings.AmazonSecretKey;
  uint8_t digest[kSha256DigestSize];
  if (!HmacSha256Digest(reinterpret_cast<const uint8_t*>(secret.data()), static_cast<uint32_t>(secret.size()),
                        reinterpret_cast<const uint8_t*>(toSign.data()), static_cast<uint32_t>(toSign.size()),
                        digest))
    return false;
  // Appended only after signing, since the signature is not part of the text it signs.
  query += "&Signature=" + EncodeSignature(digest, sizeof digest);
  return true;
}

bool COnlineMetadataHelper::SearchAmazon() {
  // Clearing comes before the checks, so a refused search does not leave the results of an earlier
  // one behind.
  ClearResults();
  if (Album.empty() && Title.empty()) {
    LOG_VXMM(LOG_WARNING, "Album and title are both empty, not searching...");
    return false;
  }
  if (!HasKey(m_settings.AmazonAccessKeyId, 2) || !HasKey(m_settings.AmazonSecretKey, 2))
    return false;
  // Has to run before the query is built, which reads the same members.
  NormalizeSearchTerms();
  std::string query;
  if (!BuildAmazonQuery(query))
    return false;
  return FetchReply(m_settings.AmazonAddress + kSignedPath + "?" + query, false);
}

// The key serves only the lookup among held results. On a miss the whole reply is parsed and the
// record stored last is returned, or null when the reply has no item.
COnlineMetadataHelper::Record* COnlineMetadataHelper::GetAmazon(const std::string& key) {
  if (auto* held = Results.Find(key))
    return held->get();
  pugi::xml_document doc;
  if (!ParseXml(Reply, doc))
    return nullptr;
  const pugi::xml_node root = doc.document_element();
  if (root.child("Error")) {
    LOG_VXMM(LOG_SEVERE, "Error found:\n%s", Reply.c_str());
    return nullptr;
  }
  Record* last = nullptr;
  for (const pugi::xml_node& items : root.children("Items")) {
    for (const pugi::xml_node& item : items.children("Item")) {
      auto record = std::make_unique<Record>();
      for (const char* element : kPictureElements) {
        // pugixml gives an empty node for a missing child, so the chained calls need no check in
        // between.
        const pugi::xml_node url = item.child(element).child("URL");
        if (url && !IsCancelled() && GetArtwork(url.text().get(), record->Image, record->ImageSize))
          break;
      }
      // Read before the move below, which leaves record null.
      const bool gotArtwork = record->ImageSize > 0;
      last = Results.Put(item.child("ASIN").text().get(), std::move(record)).get();
      // Ends this Items element at the first item with a picture. If the first of three items has
      // none and the second has one, two records are stored and the second is returned.
      if (gotArtwork)
        break;
    }
  }
  return last;
}
