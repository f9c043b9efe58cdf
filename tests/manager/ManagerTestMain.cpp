// The manager's tests run inside one QApplication, offscreen unless the
// caller chose a platform.
#include <gtest/gtest.h>

#include <QApplication>

#include <clocale>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  // QApplication takes the user's locale for everything; numbers stay "C".
  std::setlocale(LC_NUMERIC, "C");
  return RUN_ALL_TESTS();
}
