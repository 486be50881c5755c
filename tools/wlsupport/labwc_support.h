#pragma once
// Driving a private headless labwc (as an unprivileged user when we are
// root, as for sway): its outputs set with wlr-randr, each showing the
// test pattern through swaybg, read back with grim. Input goes through
// VirtualInput, as on sway.
#include <memory>
#include <string>
#include <vector>

#include "compositor.h"

namespace tb::wltest {

class Labwc : public Compositor {
 public:
  // Why labwc cannot be started here ("" where it can): not installed
  // (Debian has it from Debian 13 on), or wlr-randr missing.
  static std::string WhyNotHere();
  // Starts labwc with the outputs given (scale 1, untransformed), named
  // HEADLESS-1, -2, ... in order.
  explicit Labwc(std::vector<OutputSpec> outputs);
  ~Labwc();
  Labwc(const Labwc&) = delete;
  Labwc& operator=(const Labwc&) = delete;

  std::vector<std::string> ClientEnv() const override;
  std::string Socket() const override { return run_dir_ + "/" + socket_; }
  std::optional<Capture> Grab(int index) const override;
  Process& Server() override { return *server_; }
  static std::string Name(int index) { return "HEADLESS-" + std::to_string(index + 1); }

 private:
  bool Run(const std::vector<std::string>& argv) const;
  std::string dir_, run_dir_, socket_;
  std::unique_ptr<Process> server_;
  std::vector<std::unique_ptr<Process>> wallpapers_;
};

}  // namespace tb::wltest
