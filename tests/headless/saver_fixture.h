#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "lifecycle/form1.h"
#include "headless/headless_toolkit.h"

namespace tb::test {

// The saver on the headless toolkit: construct, then Start() and RunUntil().
struct Saver {
  explicit Saver(std::string command = "/S", int w = 1024, int h = 768, float tpp = 15)
      : tk(std::move(command), w, h, tpp), form(tk) {}

  // Loads the form; the exit status if it ended during the load.
  std::optional<int> Start() { return tk.Start(form, form.Window()); }
  std::optional<int> RunUntilMs(double ms) { return tk.RunUntil(static_cast<Nanos>(ms * 1e6)); }
  PictureBox& Tile(int i) { return form.Picture1[i]; }
  const HeadlessPicture& TileImage(int i) { return static_cast<const HeadlessPicture&>(Tile(i).Image()); }

  HeadlessToolkit tk;
  Form1 form;
};

}  // namespace tb::test
