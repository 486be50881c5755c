// Picture sizes: every backend asks the same rule before it makes one.
#include <gtest/gtest.h>

#include "forms/image_size.h"
#include "forms/toolkit.h"

namespace tb {
namespace {

struct SizeCase {
  long long w, h, stride;
  std::optional<std::size_t> bytes;
};

TEST(ImageBytes, HoldsWhatFitsAndRefusesWhatWouldWrap) {
  const SizeCase cases[] = {
      {1, 1, 0, 4},
      {1920, 1080, 0, 1920ULL * 1080 * 4},
      {1920, 1080, 8192, 8192ULL * 1080},            // a wider stride counts
      {1920, 1080, 100, 1920ULL * 1080 * 4},         // a narrower one does not
      {32767, 16384, 0, 32767ULL * 16384 * 4},       // just under 2 GiB
      {32767, 16385, 0, std::nullopt},               // just over
      {32768, 32768, 0, std::nullopt},               // 4 GiB: wrapped to 0 in 32 bits
      {46341, 46341, 0, std::nullopt},               // wraps negative in 32 bits
      {1, 32767, 0, 32767ULL * 4},                   // the tallest side a window system takes
      {1, 32768, 0, std::nullopt},                   // few bytes, but taller
      {32768, 1, 0, std::nullopt},                   // or wider
      {0, 100, 0, std::nullopt},
      {100, -1, 0, std::nullopt},
      {100, 100, 1LL << 40, std::nullopt},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " stride " << c.stride);
    EXPECT_EQ(ImageBytes(c.w, c.h, c.stride), c.bytes);
  }
}

TEST(RequireImageSize, EndsWithStatus1OnlyWhenThePictureCannotBeHad) {
  EXPECT_NO_THROW(RequireImageSize(3840, 2160));
  testing::internal::CaptureStderr();
  try {
    RequireImageSize(65536, 65536);
    ADD_FAILURE() << "went on";
  } catch (const EndProcess& end) {
    EXPECT_EQ(end.status, 1);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("65536 x 65536"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
}  // namespace tb
