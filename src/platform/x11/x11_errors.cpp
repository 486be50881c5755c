// The X error handler. Xlib's handler is one per process and is told only
// the display, so the log travels with the display itself: it hangs on the
// display's extension data list, found again by the marker below.
#include "platform/x11/x11_errors.h"

#include <cstdlib>

#include "forms/report.h"

namespace tb::x11 {

namespace {

// Marks our entry on the list; Xlib calls it when the display closes, and
// the log is not Xlib's to free.
int KeepLog(XExtData*) noexcept { return 0; }

XExtData** ListOf(Display* d) {
  XEDataObject object;
  object.display = d;
  return XEHeadOfExtensionList(object);
}

XExtData* EntryOf(Display* d) {
  for (XExtData* e = *ListOf(d); e != nullptr; e = e->next)
    if (e->free_private == KeepLog) return e;
  return nullptr;
}

int OnXError(Display* d, XErrorEvent* e) noexcept {
  if (XExtData* entry = EntryOf(d); entry != nullptr && entry->private_data != nullptr)
    reinterpret_cast<XErrorLog*>(entry->private_data)->Record(d, *e);
  return 0;
}

}  // namespace

XErrorLog::XErrorLog(Display* d) : d_(d) {
  // Xlib frees the entry itself (with free()) when the display closes.
  XExtCodes* codes = XAddExtension(d);
  auto* entry = codes != nullptr ? static_cast<XExtData*>(std::calloc(1, sizeof(XExtData))) : nullptr;
  if (entry != nullptr) {
    entry->number = codes->extension;
    entry->free_private = KeepLog;
    entry->private_data = reinterpret_cast<XPointer>(this);
    XAddToExtensionList(ListOf(d), entry);
  }
  XSetErrorHandler(OnXError);
}

XErrorLog::~XErrorLog() {
  if (XExtData* entry = EntryOf(d_)) entry->private_data = nullptr;
}

void XErrorLog::Record(Display* d, const XErrorEvent& e) {
  if ((e.error_code == BadWindow || e.error_code == BadDrawable) && watched_.contains(e.resourceid)) {
    window_gone_ = true;
    return;
  }
  if (!reported_.emplace(e.error_code, e.request_code, e.minor_code).second) return;
  char text[256] = {};
  XGetErrorText(d, e.error_code, text, sizeof text);
  Report("X error: " + Printable(text) + " (request " + std::to_string(e.request_code) + "." +
         std::to_string(e.minor_code) + ")");
}

}  // namespace tb::x11
