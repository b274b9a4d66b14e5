// The bar's window cut to the page's boxes on the test display, which has no compositor: the X
// server's bounding shape of the window is what the page sent, and no boxes give it back whole.
// With a compositor (as the selection _NET_WM_CM_S0 tells) the window keeps its rectangle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_harness.h"

// After the test framework: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace qm::test {
namespace {

// The window's bounding shape as another client sees it ([x, y, width, height] each), and its
// whole rectangle ([[0, 0, width, height]]: what the shape is when nothing cuts it), both read
// with the server grabbed, so that a resize the server applies later than the shell answers it
// falls before or after both reads.
struct ShapeReading {
  Json shape;
  Json whole;
};

ShapeReading read_shape(std::uintptr_t window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {"no display", "no display"};
  const auto id = static_cast<::Window>(window);
  XGrabServer(display);
  int count = 0;
  int ordering = 0;
  XRectangle* rectangles = XShapeGetRectangles(display, id, ShapeBounding, &count, &ordering);
  ::Window root = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  const int got = XGetGeometry(display, id, &root, &x, &y, &width, &height, &border, &depth);
  XUngrabServer(display);
  ShapeReading reading{Json::array(), "no geometry"};
  for (int i = 0; i < count; ++i) {
    reading.shape.push_back(
        {rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height});
  }
  if (rectangles != nullptr) XFree(rectangles);
  if (got != 0) reading.whole = Json::array({Json::array({0, 0, width, height})});
  XCloseDisplay(display);
  return reading;
}

TEST(WindowShape, WithoutACompositorTheWindowIsCutToTheBoxes) {
  ScriptedHooks hooks;
  std::vector<ShapeReading> shapes;
  hooks.on_report = [&](Shell& app, const Json& report) {
    const auto handle = app.native_window_handle("main");
    shapes.push_back(handle.ok() ? read_shape(*handle) : ShapeReading{"no window", "no window"});
    if (report.contains("done")) app.exit(0);
  };
  const auto site = TestSite({{"/index.html", probe_index()}, {"/probe.js", probe_script(R"JS(
    const answer = async (op, args) => strip(await shell(op, args));
    const r = {};
    r.size = await answer("setSize", { width: 480, height: 120, logical: true });
    r.shaped = await answer("setShape", { boxes: [
      { x: 3, y: 3, width: 474.5, height: 40 },
      { x: 3, y: 47, width: 200, height: 60 },
    ], logical: true });
    await report({ step: "shaped", r });
    r.whole = await answer("setShape", { boxes: [] });
    await report({ step: "whole", r, done: true });
  )JS")}});

  EXPECT_EQ(run_shell(site, hooks), 0);

  const auto reports = hooks.reports();
  ASSERT_EQ(reports.size(), 2u);
  const Json& r = reports[1]["r"];
  EXPECT_EQ(r["shaped"], Json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(r["whole"], Json::parse(R"({"ok":true,"value":null})"));
  ASSERT_EQ(shapes.size(), 2u);
  // The X server may order the rectangles its own way; these two do not touch.
  EXPECT_EQ(shapes[0].shape, Json::parse("[[3,3,475,40],[3,47,200,60]]"));
  EXPECT_EQ(shapes[1].shape, shapes[1].whole);
}

// A compositor as the screen shows one: the owner of the selection _NET_WM_CM_S0.
class ClaimedCompositorSelection {
 public:
  ClaimedCompositorSelection() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    owner_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, "_NET_WM_CM_S0", False), owner_,
                       CurrentTime);
    XSync(display_, False);
  }
  ~ClaimedCompositorSelection() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, owner_);
    XCloseDisplay(display_);
  }
  ClaimedCompositorSelection(const ClaimedCompositorSelection&) = delete;
  ClaimedCompositorSelection& operator=(const ClaimedCompositorSelection&) = delete;
  bool claimed() const { return display_ != nullptr; }

 private:
  Display* display_;
  ::Window owner_ = 0;
};

TEST(WindowShape, WithACompositorTheWindowKeepsItsWholeRectangle) {
  const ClaimedCompositorSelection compositor;
  ASSERT_TRUE(compositor.claimed());
  ScriptedHooks hooks;
  ShapeReading shape{"no report", "no report"};
  hooks.on_report = [&](Shell& app, const Json&) {
    const auto handle = app.native_window_handle("main");
    shape = handle.ok() ? read_shape(*handle) : ShapeReading{"no window", "no window"};
    app.exit(0);
  };
  const auto site = TestSite({{"/index.html", probe_index()}, {"/probe.js", probe_script(R"JS(
    const answer = async (op, args) => strip(await shell(op, args));
    const r = {};
    r.shaped = await answer("setShape", { boxes: [{ x: 3, y: 3, width: 100, height: 40 }] });
    await report({ r, done: true });
  )JS")}});

  EXPECT_EQ(run_shell(site, hooks), 0);

  const auto reports = hooks.reports();
  ASSERT_EQ(reports.size(), 1u);
  const Json& r = reports[0]["r"];
  EXPECT_EQ(r["shaped"], Json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(shape.shape, shape.whole);
}

}  // namespace
}  // namespace qm::test
