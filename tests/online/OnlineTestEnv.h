#pragma once
// Fixture of the online lookup tests: a mock service, settings that point
// every service at it with test keys and short limits, the image base address
// forgotten, and every record of every logger captured.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/info/OnlineMetadataHelper.h"
#include "kit/LogManager.h"
#include "online/OnlineMock.h"

namespace vxmtest {

constexpr const char* kMovieKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kReviewsKey = "reviewskey0123456789abcd";
constexpr const char* kLookupKey = "LookupKeyABC";
constexpr const char* kAccessKey = "AKIDEXAMPLE000000000";
constexpr const char* kSecretKey = "1234567890123456789012345678901234567890";

inline COnlineSettings MockSettings(const std::string& base) {
  COnlineSettings s;
  s.TheMovieDBAddress = s.RottenTomatoesAddress = s.MovieLookupAddress = s.AmazonAddress = base;
  s.TheMovieDBKey = kMovieKey;
  s.RottenTomatoesKey = kReviewsKey;
  s.MovieLookupKey = kLookupKey;
  s.AmazonAccessKeyId = kAccessKey;
  s.AmazonSecretKey = kSecretKey;
  s.AmazonAssociateTag = "tag-20";
  s.AnswerLimits.connect_timeout_ms = s.PictureLimits.connect_timeout_ms = 2000;
  s.AnswerLimits.deadline_ms = s.PictureLimits.deadline_ms = 3000;
  return s;
}

// The Data texts of a list joined by "|".
inline std::string Names(const COnlineMetadataHelperData::MetadataList& list) {
  std::string out;
  for (const auto& value : list) out += (out.empty() ? "" : "|") + value->Data;
  return out;
}

}  // namespace vxmtest

class COnlineHelperTest : public ::testing::Test {
protected:
  void SetUp() override {
    COnlineMetadataHelper::ResetImageBaseForTest();
    ASSERT_TRUE(CLogManager::Instance().Configure("plist:.handlers=;.level=ALL"));
    CLogManager::Instance().AddHandler(m_log);
    m_helper.SetSettings(vxmtest::MockSettings(m_mock.Base()));
  }
  void TearDown() override {
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
    COnlineMetadataHelper::ResetImageBaseForTest();
  }
  bool Logged(const std::string& text) const { return m_log->Contains(text); }

  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();
  COnlineMock m_mock;
  COnlineMetadataHelper m_helper;
};
