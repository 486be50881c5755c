// The picture file a screenshot service hands over: its address read
// safely, the file read and removed only when it is ours, the PNG decoded;
// and the units the desktop portal takes for an application's.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/wayland/snapshot/own_scope.h"
#include "platform/wayland/snapshot/screenshot_file.h"

namespace tb::wl {
namespace {

namespace fs = std::filesystem;

// The units whose name a portal takes for an application's (from 1.20 on,
// any in an "app-" unit): the saver leaves those, and stays in any other.
TEST(NamesAnApplication, EveryAppUnitWithAnId) {
  // The prefix alone is not enough: "app-.scope" begins like an application's unit but leaves
  // nothing between prefix and suffix, so it is not one. The doubled backslash puts a literal \x2d
  // in the name, which is how systemd writes a dash inside one part of a unit name.
  for (const auto& [unit, names] : {std::pair{"app-gnome-org.gnome.Console-4243.scope", true},
                                    std::pair{"app-KDE-org.kde.konsole@12345.service", true},
                                    std::pair{"app-org.wezfurlong.wezterm-7.scope", true},
                                    std::pair{"app-gnome-tilebounce\\x2didle-4242.scope", true},
                                    std::pair{"app-gnome-xterm-99.scope", true},
                                    std::pair{"app-tilebounce-1234.scope", true},
                                    std::pair{"tilebounce-1234.scope", false},
                                    std::pair{"tilebounce-idle.service", false},
                                    std::pair{"vte-spawn-5d2c0e8a.scope", false},
                                    std::pair{"session-2.scope", false},
                                    std::pair{"app-.scope", false},
                                    std::pair{"", false}})
    EXPECT_EQ(NamesAnApplication(unit), names) << unit;
}

TEST(PathOfFileUri, DecodesLocalFilesAndRefusesAnythingElse) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  // Escapes are decoded byte by byte: %e2%82%ac becomes the three bytes of one UTF-8 character. An
  // escape that is cut short or not hexadecimal refuses the whole address, and so does %00, since
  // a zero byte would end the path early in any call that takes a C string.
  for (const Case& c : {Case{"file:///home/u/Pictures/Screenshot%20from%202026.png", "/home/u/Pictures/Screenshot from 2026.png"},
                        Case{"file://localhost/tmp/a.png", "/tmp/a.png"},
                        Case{"file:///tmp/%e2%82%ac.png", "/tmp/\xe2\x82\xac.png"},
                        Case{"file://otherhost/tmp/a.png", std::nullopt},
                        Case{"https://example.org/a.png", std::nullopt},
                        Case{"/tmp/a.png", std::nullopt},
                        Case{"file:///tmp/a%2", std::nullopt},
                        Case{"file:///tmp/a%zz.png", std::nullopt},
                        Case{"file:///tmp/a%00.png", std::nullopt}})
    EXPECT_EQ(PathOfFileUri(c.uri), c.path) << c.uri;
}

class TakeFileTest : public ::testing::Test {
 protected:
  // The process id keeps test programs running at the same time out of each other's directory;
  // clearing it first drops what an aborted run with the same id left behind.
  TakeFileTest() : dir(fs::path(::testing::TempDir()) / ("take-file-" + std::to_string(getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~TakeFileTest() override { fs::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file, so its content is complete before the path is returned.
    std::ofstream(path) << text;
    return path;
  }
  // The wall clock, because file times are kept on it; a monotonic time could not be compared with
  // them.
  static std::timespec Now() {
    std::timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
  }
  fs::path dir;
  std::string error;
};

TEST_F(TakeFileTest, AFileWrittenForUsIsReadAndRemoved) {
  const std::timespec since = Now();
  const std::string path = Write("shot.png", "pixels");
  const auto bytes = TakeFile(path, since, error);
  ASSERT_TRUE(bytes.has_value()) << error;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "pixels");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(TakeFileTest, AnOlderFileIsReadButKept) {
  const std::string path = Write("kept.png", "old");
  // Access time, then modification time, both a billion seconds after the epoch and so far older
  // than the time passed to TakeFile.
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
  ASSERT_TRUE(TakeFile(path, Now(), error).has_value()) << error;
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(TakeFileTest, NeitherALinkNorAnythingButARegularFileIsRead) {
  // Taken before the target is written, so the target is new enough to be removed if the link were
  // followed; that it still exists afterwards shows it was not.
  const std::timespec since = Now();
  const std::string target = Write("target.png", "secret");
  const std::string link = dir / "link.png";
  fs::create_symlink(target, link);
  EXPECT_FALSE(TakeFile(link, since, error).has_value());
  EXPECT_TRUE(fs::exists(target));
  const std::string fifo = dir / "fifo.png";
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // here instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(TakeFile(fifo, since, error).has_value());
  EXPECT_FALSE(TakeFile(dir, since, error).has_value());
  EXPECT_FALSE(TakeFile(dir / "missing.png", since, error).has_value());
  EXPECT_FALSE(error.empty());
}

TEST(DecodePng, GivesThePixelsAndRefusesWhatIsNoPicture) {
  // Two pixels, red and blue, as a PNG file in memory.
  const std::uint8_t rgba[] = {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer given, libpng only reports the size needed; the second call writes the file
  // into a buffer of that size.
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr));
  std::vector<std::uint8_t> file(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, rgba, 0, nullptr));
  std::string error;
  const auto picture = DecodePng(file, error);
  ASSERT_TRUE(picture.has_value()) << error;
  EXPECT_EQ(picture->width, 2);
  EXPECT_EQ(picture->height, 1);
  // Rgb packs red, green and blue from the high byte down and leaves alpha out: FF 00 00 FF reads
  // as 0xFF0000.
  EXPECT_EQ(picture->Rgb(0, 0), 0xFF0000U);
  EXPECT_EQ(picture->Rgb(1, 0), 0x0000FFU);

  // The half that is left still begins with the PNG signature, so the refusal has to come from
  // reading further, unlike the three bytes below, which are shorter than a signature.
  file.resize(file.size() / 2);  // cut short
  EXPECT_FALSE(DecodePng(file, error).has_value());
  EXPECT_FALSE(DecodePng({'n', 'o', 't'}, error).has_value());
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tb::wl
