/*
 * Checks where the update prompt is placed beside the bar, which monitor the bar is taken to be
 * on, and the fixed settings of the prompt's window. Bar and monitor rectangles are divided by the
 * bar's scale before the position is worked out, so the expected positions are in scaled units.
 */
#include "updater/prompt_window.h"

#include <gtest/gtest.h>

namespace qm::updater {
namespace {

TEST(PromptPosition, BelowOrAboveTheBar) {
  using Position = std::pair<double, double>;
  const Rect tall{0, 0, 1920, 1080};
  // Below means bar top plus height plus 8: 300 + 92 + 8 = 400. At 750 that gives 850, which
  // leaves exactly 230 of 1080 and is already too little, so the prompt goes 210 above the bar's
  // top, to 540. From a top of 100 this would be -110, so it is held at the monitor's edge, 0.
  // With a scale of 2 the same monitor is only 540 high, hence 300.5 - 210 = 90.5. Without a
  // monitor there is no limit to check.
  struct Case {
    const char* what;
    std::optional<BarGeometry> bar;
    Position expected;
  } const cases[] = {
      {"no bar", std::nullopt, {100, 100}},
      {"bar without geometry", BarGeometry{1.0, std::nullopt, tall}, {100, 100}},
      {"room below", BarGeometry{1.0, Rect{500, 300, 600, 92}, tall}, {500, 400}},
      {"no room below", BarGeometry{1.0, Rect{500, 900, 600, 92}, tall}, {500, 690}},
      {"above, kept on the monitor",
       BarGeometry{1.0, Rect{500, 100, 600, 100}, Rect{0, 0, 800, 400}},
       {500, 0}},
      {"exactly at the limit goes above", BarGeometry{1.0, Rect{0, 750, 600, 92}, tall}, {0, 540}},
      {"scaled", BarGeometry{1.5, Rect{750, 450, 900, 138}, Rect{0, 0, 2880, 1620}}, {500, 400}},
      {"unknown scale counts as 1",
       BarGeometry{std::nullopt, Rect{500, 300, 600, 92}, tall},
       {500, 400}},
      {"no monitor", BarGeometry{1.0, Rect{500, 5000, 600, 92}, std::nullopt}, {500, 5100}},
      {"monitor above the primary",
       BarGeometry{1.0, Rect{-300, -200, 600, 92}, Rect{-1920, -1080, 1920, 1080}},
       {-300, -410}},
      {"fractions kept",
       BarGeometry{2.0, Rect{1001, 601, 600, 185}, Rect{0, 0, 3840, 2160}},
       {500.5, 401}},
      {"scaled monitor", BarGeometry{2.0, Rect{1001, 601, 600, 185}, tall}, {500.5, 90.5}},
  };
  for (const auto& c : cases) EXPECT_EQ(prompt_position(c.bar), c.expected) << c.what;
}

TEST(PromptPosition, MonitorHoldingMostOfTheBar) {
  const std::vector<Monitor> monitors = {
      {"left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0},
      {"right", {1920, 0, 1280, 1024}, {1920, 0, 1280, 984}, 1.0}};
  // The bar spans 1800 to 2400: 120 of it lies on the left monitor and 480 on the right. Starting
  // at 1500, it has 420 on the left and 180 on the right.
  EXPECT_EQ(monitor_of({1800, 10, 600, 92}, monitors)->x, 1920);
  EXPECT_EQ(monitor_of({1500, 10, 600, 92}, monitors)->x, 0);
  // A bar that touches no monitor has none; the nearest is not chosen instead.
  EXPECT_FALSE(monitor_of({5000, 10, 600, 92}, monitors));
  EXPECT_FALSE(monitor_of({0, 0, 600, 92}, {}));
}

TEST(PromptWindow, Settings) {
  // The position is passed through unrounded. The window stays on top yet does not ask for focus.
  const auto window = update_window_definition({12.5, 40});
  EXPECT_EQ(window.label, "update");
  EXPECT_EQ(window.page, "index.html");
  EXPECT_EQ(window.title, "Quillomead update");
  EXPECT_EQ(window.width, 400);
  EXPECT_EQ(window.height, 170);
  EXPECT_EQ(window.position, (std::pair<double, double>{12.5, 40}));
  EXPECT_FALSE(window.resizable);
  EXPECT_FALSE(window.minimizable);
  EXPECT_FALSE(window.maximizable);
  EXPECT_EQ(window.theme, WindowTheme::Dark);
  EXPECT_TRUE(window.always_on_top);
  EXPECT_FALSE(window.focused);
  EXPECT_TRUE(window.decorations);
  EXPECT_FALSE(window.transparent);
  EXPECT_EQ(window.background_color, "#202329");
}

}  // namespace
}  // namespace qm::updater
