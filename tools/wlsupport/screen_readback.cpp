#include "screen_readback.h"

#include <filesystem>

namespace tb::wltest {

sd_bus* ConnectBus(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

std::optional<Capture> ReadPng(const std::string& path) {
  const std::string ppm = path + ".ppm";
  xtest::Process convert({"convert", path, "-depth", "8", "-type", "TrueColor", "ppm:" + ppm}, {},
                         /*quiet=*/true);
  if (convert.WaitExit(std::chrono::seconds(20)) != 0) return std::nullopt;
  auto picture = xtest::ReadPpm(ppm);
  std::filesystem::remove(ppm);
  return picture;
}

}  // namespace tb::wltest
