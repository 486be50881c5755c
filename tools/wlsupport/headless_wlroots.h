#pragma once
// A wlroots compositor of the tests' own (labwc, Wayfire), headless and
// drawing without a GPU, run as the session's user (the unprivileged one
// when we are root, as for sway): its outputs HEADLESS-1, -2, ..., each
// showing the test pattern through swaybg, read back with grim. Input
// goes through VirtualInput, as on sway.
#include <memory>
#include <string>
#include <vector>

#include "compositor.h"

namespace tb::wlsupport {

class HeadlessWlroots : public testsupport::Compositor {
 public:
  ~HeadlessWlroots() override;
  HeadlessWlroots(const HeadlessWlroots&) = delete;
  HeadlessWlroots& operator=(const HeadlessWlroots&) = delete;

  std::vector<std::string> ClientEnv() const override;
  std::string Socket() const override { return run_dir_ + "/" + socket_; }
  std::optional<testsupport::Capture> Grab(int index) const override;
  testsupport::Process& Server() override { return *server_; }
  static std::string Name(int index) { return "HEADLESS-" + std::to_string(index + 1); }

 protected:
  // `name` is the compositor's, for messages; its files go in a folder of
  // its own, made here.
  HeadlessWlroots(std::string name, std::vector<testsupport::OutputSpec> outputs);
  const std::string& Dir() const { return dir_; }
  // Starts `command` (the compositor and its arguments) with the outputs'
  // number, a blank arrow and nothing else of this environment, and waits
  // for its socket.
  void Start(const std::vector<std::string>& command);
  // Runs a client to its end; true if it succeeded.
  bool Run(const std::vector<std::string>& argv) const;
  // The pattern on each output (once the outputs are where the test asks),
  // and waits until every output shows it.
  void ShowWallpapers();

 private:
  std::string name_, dir_, run_dir_, socket_;
  std::unique_ptr<testsupport::Process> server_;
  std::vector<std::unique_ptr<testsupport::Process>> wallpapers_;
};

}  // namespace tb::wlsupport
