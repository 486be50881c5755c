#include "platform/wayland/cover/gnome_overview.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <thread>

#include "forms/clock.h"
#include "platform/posix/bus_handles.h"
#include "platform/posix/process_support.h"

namespace tb::wl {

namespace {

constexpr const char* kShell = "org.gnome.Shell";
constexpr const char* kPath = "/org/gnome/Shell";

// Whether the overview shows; false where the shell does not say.
bool OverviewShows(sd_bus* bus) {
  int shows = 0;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = sd_bus_get_property_trivial(bus, kShell, kPath, kShell, "OverviewActive", &error, 'b', &shows);
  sd_bus_error_free(&error);
  return r >= 0 && shows != 0;
}

}  // namespace

void LeaveGnomeOverview() {
  const BusPtr bus = OpenUserBus();
  if (!bus) return;
  sd_bus_set_method_call_timeout(bus.get(), 2 * 1000 * 1000);
  if (!OverviewShows(bus.get())) return;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = sd_bus_set_property(bus.get(), kShell, kPath, kShell, "OverviewActive", &error, "b", 0);
  sd_bus_error_free(&error);
  if (r < 0) return;
  // The shell says it is gone once its closing animation is over.
  const Nanos until = MonotonicNow() + 1000 * kMillisecond;
  while (OverviewShows(bus.get()) && MonotonicNow() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace tb::wl
