// Every frame goes out inside one server grab, so that no other client (a
// compositing manager, a screenshot) ever sees part of one: the saver's
// requests, recorded by the X server's RECORD extension, draw into its
// window only between a GrabServer and its UngrabServer.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
// clang-format on
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "program_under_test.h"
#include "xvfb_support.h"

namespace tb::xtest {

using namespace tb::testsupport;
using namespace tb::xsupport;

namespace {

// One request as recorded: its opcode and the drawable it draws into (0
// for requests that draw nothing).
struct Recorded {
  std::uint8_t opcode;
  std::uint32_t drawable;
};

struct Recording {
  std::mutex lock;
  std::vector<Recorded> requests;
};

std::uint32_t Word(const unsigned char* data, int offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, data + offset, sizeof v);  // the client's byte order is ours
  return v;
}

void OnRecorded(XPointer closure, XRecordInterceptData* d) {
  // data_len counts 4-byte units: a grab is one, a copy seven.
  if (d->category == XRecordFromClient && d->data_len >= 1) {
    const unsigned char* data = d->data;
    Recorded r{data[0], 0};
    switch (r.opcode) {
      case X_CopyArea:
        if (d->data_len >= 3) r.drawable = Word(data, 8);  // the destination
        break;
      case X_ClearArea:
      case X_PolyRectangle:
      case X_PolyFillRectangle:
      case X_PutImage:
        if (d->data_len >= 2) r.drawable = Word(data, 4);
        break;
      default: break;
    }
    auto* rec = reinterpret_cast<Recording*>(closure);
    const std::lock_guard<std::mutex> hold(rec->lock);
    rec->requests.push_back(r);
  }
  XRecordFreeData(d);
}

TEST(ServerGrabOnXvfb, EveryFrameIsDrawnInsideOneGrab) {
  if (Program().Windows()) GTEST_SKIP() << "the X11 build's server grabs";
  Xvfb x(640, 480);
  Display* d = x.Dpy();
  int major = 0, minor = 0;
  ASSERT_TRUE(XRecordQueryVersion(d, &major, &minor)) << "the X server has no RECORD extension";
  PaintRootPattern(d);
  auto saver = StartSaver(x, {"/S"});
  const Window win = WaitForSaverShown(d, Patience());
  ASSERT_NE(win, None);

  // The saver's client, named by its window.
  XRecordClientSpec client = win;
  XRecordRange* range = XRecordAllocRange();
  range->core_requests.first = X_GrabServer;
  range->core_requests.last = X_PutImage;
  const XRecordContext context = XRecordCreateContext(d, 0, &client, 1, &range, 1);
  XFree(range);
  ASSERT_NE(context, 0U);
  XSync(d, False);
  Recording recording;
  Display* data = XOpenDisplay(x.Name().c_str());
  ASSERT_NE(data, nullptr);
  std::thread reader([&] { XRecordEnableContext(data, context, OnRecorded, reinterpret_cast<XPointer>(&recording)); });

  // A second of frames, and a window that comes over the saver and goes,
  // whose exposures are repainted.
  std::this_thread::sleep_for(500ms);
  ShowWindowAWhile(d, 100, 100, 200, 150, 100ms);
  std::this_thread::sleep_for(500ms);
  XRecordDisableContext(d, context);
  XSync(d, False);
  reader.join();
  XRecordFreeContext(d, context);
  XCloseDisplay(data);

  const std::lock_guard<std::mutex> hold(recording.lock);
  bool grabbed = false;
  int drawn = 0, outside = 0, grabs = 0;
  for (const Recorded& r : recording.requests) {
    if (r.opcode == X_GrabServer) {
      EXPECT_FALSE(grabbed) << "a grab inside a grab";
      grabbed = true;
      ++grabs;
    } else if (r.opcode == X_UngrabServer) {
      grabbed = false;
    } else if (r.drawable == win) {
      ++drawn;
      outside += grabbed ? 0 : 1;
    }
  }
  EXPECT_GT(grabs, 30) << "too few frames recorded to judge";
  EXPECT_GT(drawn, grabs) << "no drawing into the window recorded";
  EXPECT_EQ(outside, 0) << outside << " of " << drawn << " requests drew into the window outside a grab";
}

}  // namespace
}  // namespace tb::xtest
