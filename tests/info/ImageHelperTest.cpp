#include <gtest/gtest.h>

#include <FreeImage.h>

#include <memory>

#include "core/info/ImageHelper.h"
#include "kit/LogManager.h"

namespace {

class ImageHelperTest : public ::testing::Test {
protected:
  void SetUp() override {
    CLogManager::VXMM().SetLevel(LOG_ALL);
    CLogManager::Instance().AddHandler(m_log);
  }
  void TearDown() override {
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
  }
  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();
};

TEST_F(ImageHelperTest, FreeImageErrorsReachTheLog) {
  CImageHelper helper;
  EXPECT_EQ(FreeImage_Load(FIF_PNG, "/nonexistent/vxm-picture.png", 0), nullptr);
  EXPECT_TRUE(m_log->Contains("Error in format PNG: ", LOG_SEVERE));
  EXPECT_TRUE(m_log->Contains("/nonexistent/vxm-picture.png", LOG_SEVERE));

  FreeImage_OutputMessageProc(FIF_UNKNOWN, "no format %d", 7);
  EXPECT_TRUE(m_log->Contains("Error: no format 7", LOG_SEVERE));
}

TEST_F(ImageHelperTest, UnknownFormatNumbersLogWithoutAName) {
  CImageHelper::FreeImageErrorHandler(9999, "odd");
  CImageHelper::FreeImageErrorHandler(FIF_JPEG, nullptr);
  EXPECT_TRUE(m_log->Contains("Error: odd", LOG_SEVERE));
  EXPECT_TRUE(m_log->Contains("Error in format JPEG: ", LOG_SEVERE));
}

}  // namespace
