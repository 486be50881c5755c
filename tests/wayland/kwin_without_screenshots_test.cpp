// The saver on a KWin that serves no screenshot interface, as KWin 6 is
// where it cannot composite with OpenGL (a machine or virtual machine
// without 3D acceleration); here KWin runs without its screenshot
// effect, which serves it, on KWin 5 and 6 alike. Nothing is read back.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "kwin_support.h"

namespace tb::wltest {

using namespace tb::testsupport;
using namespace tb::wlsupport;

namespace {

// The tiles are blank, and the one line says why in KWin's terms: what
// KWin needs, not another desktop's portal or its Deny.
TEST(SaverOnKWinWithoutScreenshots, SaysWhyInKWinsWordsAndGoesOnBlank) {
  KWinOptions options;
  options.width = 640;
  options.height = 480;
  options.screenshots = false;
  KWin kwin(options);
  const std::string dir = MakeTempDir("/tmp/tilebounce-kwin-blank-");
  auto saver = StartSaver(kwin, {"/S"}, {}, dir + "/stderr.txt");
  ASSERT_TRUE(WaitUntil([&] { return !ReadLines(dir + "/stderr.txt").empty(); }, Patience()))
      << "the saver said nothing";
  EXPECT_TRUE(saver->Running()) << "the saver did not go on with blank tiles";
  const auto lines = ReadLines(dir + "/stderr.txt");
  ASSERT_EQ(lines.size(), 1U);
  const std::string& line = lines[0];
  EXPECT_NE(line.find("KWin"), std::string::npos) << line;
  EXPECT_NE(line.find("OpenGL"), std::string::npos) << line;
  EXPECT_NE(line.find("3D acceleration"), std::string::npos) << line;
  for (const char* other : {"GNOME", "Deny", "portal", "Allow"}) EXPECT_EQ(line.find(other), std::string::npos) << line;
  saver->Signal(SIGTERM);
  EXPECT_EQ(saver->WaitExit(Patience()), std::optional<int>(0));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tb::wltest
