/*
 * Turns one named request from a page into calls on a ShellOpTarget and a Reply. run_shell_op asks
 * the grants first, then looks the name up in a fixed table of handlers, which read their
 * arguments through OpArgs. Bad arguments become error replies, and a handler reads all it needs
 * before it changes the target. Handlers wrapped by answer_now have answered when they return; the
 * clipboard read and the hotkey handlers pass the callback on to the target, which may answer
 * later. Nothing is kept between calls but the table itself.
 */
#include "page_host/shell_ops.h"

#include <cmath>
#include <limits>
#include <map>

namespace qm {
namespace {

// Far beyond any desktop, and well inside an int.
constexpr double kPixelLimit = 1'000'000;
// More boxes than any page draws.
constexpr std::size_t kShapeBoxLimit = 1024;

Json point_json(int x, int y) {
  return Json{{"x", x}, {"y", y}};
}
Json size_json(int width, int height) {
  return Json{{"width", width}, {"height", height}};
}

// Reads the arguments of one operation and words its errors, so that each message names the
// operation and the key. It holds a view and a reference instead of copies, so it is valid only
// during the handler's call: whatever a late answer needs must be copied out before the handler
// returns.
class OpArgs {
 public:
  OpArgs(std::string_view op, const Json& args) : op_(op), args_(args) {}

  Result<double> number(const char* key) const {
    // A missing key and a value of the wrong type get the same error. Nothing is converted: the
    // string "12" is refused.
    const Json* value = find(key);
    if (value == nullptr || !value->is_number()) return needs("a number", key);
    return value->get<double>();
  }
  Result<bool> boolean(const char* key) const {
    const Json* value = find(key);
    if (value == nullptr || !value->is_boolean()) return needs("a boolean", key);
    return value->get<bool>();
  }
  // The array under `key`, or null when it is missing or not an array.
  const Json* array(const char* key) const {
    const Json* value = find(key);
    return value != nullptr && value->is_array() ? value : nullptr;
  }
  Error needs_array(const char* key) const { return needs("an array", key); }
  Result<std::string> string(const char* key) const {
    const Json* value = find(key);
    if (value == nullptr || !value->is_string()) return needs("a string", key);
    return value->get<std::string>();
  }
  // "logical": absent or null means physical pixels.
  Result<bool> logical() const {
    const Json* value = find("logical");
    // Only absence and null fall back to false. Any other value goes through boolean(), so 1 or
    // "true" is an error and is not taken for a yes.
    if (value == nullptr || value->is_null()) return false;
    return boolean("logical");
  }
  Error out_of_range(const char* key) const {
    return fail("The shell operation \"" + std::string(op_) + "\" got \"" + key +
                "\" out of range.");
  }

 private:
  const Json* find(const char* key) const {
    // Arguments that are no object at all, such as null or an array, count as having no keys.
    // Operations without arguments therefore accept them, and the others report the key they need.
    if (!args_.is_object()) return nullptr;
    const auto found = args_.find(key);
    return found == args_.end() ? nullptr : &*found;
  }
  Error needs(const char* what, const char* key) const {
    return fail("The shell operation \"" + std::string(op_) + "\" needs " + what + " \"" + key +
                "\".");
  }

  std::string_view op_;
  const Json& args_;
};

// A coordinate in physical pixels from a page number, scaled when it is logical.
Result<int> to_physical(const OpArgs& args, const char* key, double value, double scale,
                        bool logical, double minimum) {
  // The limits apply after scaling: a logical 600000 at scale 2 is 1200000 and is refused. They
  // also apply before rounding, so with a minimum of 1 a physical 0.6 is refused although it would
  // round to 1.
  const double physical = logical ? value * scale : value;
  // Must come before the rounding, since lround gives no defined value for an infinity, a NaN or a
  // number beyond its range. The limit also keeps the cast to int from losing anything.
  if (!std::isfinite(physical) || physical < minimum || physical > kPixelLimit) {
    return args.out_of_range(key);
  }
  // Rounds to the nearest pixel, halves away from zero: a logical 100.5 at scale 1.5 is 150.75 and
  // becomes 151.
  return static_cast<int>(std::lround(physical));
}

// Success has no value of its own to report, so the page receives null; a failure passes its
// message on unchanged.
Reply from_status(const Status& status) {
  return status.ok() ? Reply::value(nullptr) : Reply::error(status.error().message);
}

Reply optional_monitor(const std::optional<Monitor>& monitor) {
  return Reply::value(monitor ? monitor_json(*monitor) : Json(nullptr));
}

// Negative coordinates are allowed, because a monitor may lie left of or above the primary one.
// Both coordinates are converted before the target is called, so a bad y leaves the window where
// it was. The scale is asked of the target only for logical numbers.
Reply set_position(const OpArgs& args, ShellOpTarget& target) {
  const auto x = args.number("x");
  if (!x) return Reply::error(x.error().message);
  const auto y = args.number("y");
  if (!y) return Reply::error(y.error().message);
  const auto logical = args.logical();
  if (!logical) return Reply::error(logical.error().message);
  const double scale = *logical ? target.scale_factor() : 1.0;
  const auto px = to_physical(args, "x", *x, scale, *logical, -kPixelLimit);
  if (!px) return Reply::error(px.error().message);
  const auto py = to_physical(args, "y", *y, scale, *logical, -kPixelLimit);
  if (!py) return Reply::error(py.error().message);
  return from_status(target.set_outer_position({*px, *py}));
}

// Sets the inner size, the one that "innerSize" reads back, not "outerSize". Each side must be at
// least 1 physical pixel, so zero is refused here, unlike in a shape's boxes.
Reply set_size(const OpArgs& args, ShellOpTarget& target) {
  const auto width = args.number("width");
  if (!width) return Reply::error(width.error().message);
  const auto height = args.number("height");
  if (!height) return Reply::error(height.error().message);
  const auto logical = args.logical();
  if (!logical) return Reply::error(logical.error().message);
  const double scale = *logical ? target.scale_factor() : 1.0;
  const auto pw = to_physical(args, "width", *width, scale, *logical, 1);
  if (!pw) return Reply::error(pw.error().message);
  const auto ph = to_physical(args, "height", *height, scale, *logical, 1);
  if (!ph) return Reply::error(ph.error().message);
  return from_status(target.set_inner_size({*pw, *ph}));
}

// One box of a shape: an object with the numbers x, y, width and height.
Result<Rect> shape_box(const OpArgs& args, const Json& box, double scale, bool logical) {
  // The order matters twice: it must match the fields of the Rect built at the end, and the first
  // two keys, the position, may be negative while the last two, the extent, start at 0.
  const char* keys[] = {"x", "y", "width", "height"};
  int values[4] = {};
  for (int i = 0; i < 4; ++i) {
    const Json* value = nullptr;
    if (box.is_object()) {
      const auto found = box.find(keys[i]);
      if (found != box.end() && found->is_number()) value = &*found;
    }
    // A box that is no object, lacks a key or holds something other than a number ends here. The
    // error names "boxes" and not the box or key at fault.
    if (value == nullptr) return args.out_of_range("boxes");
    const auto pixels =
        to_physical(args, "boxes", value->get<double>(), scale, logical, i < 2 ? -kPixelLimit : 0);
    if (!pixels) return pixels.error();
    values[i] = *pixels;
  }
  return Rect{values[0], values[1], values[2], values[3]};
}

Reply set_shape(const OpArgs& args, ShellOpTarget& target) {
  const Json* boxes = args.array("boxes");
  if (boxes == nullptr) return Reply::error(args.needs_array("boxes").message);
  // Checked before memory is reserved or a box converted; 1024 boxes pass and 1025 are refused.
  if (boxes->size() > kShapeBoxLimit) return Reply::error(args.out_of_range("boxes").message);
  const auto logical = args.logical();
  if (!logical) return Reply::error(logical.error().message);
  const double scale = *logical ? target.scale_factor() : 1.0;
  std::vector<Rect> shape;
  shape.reserve(boxes->size());
  // The whole list is converted before the target sees any of it, so one bad box leaves the
  // present shape as it is. An empty array passes through as no boxes, which gives the whole
  // window back.
  for (const auto& box : *boxes) {
    auto rect = shape_box(args, box, scale, *logical);
    if (!rect) return Reply::error(rect.error().message);
    shape.push_back(*rect);
  }
  return from_status(target.set_shape(shape));
}

Reply set_switch(const OpArgs& args, ShellOpTarget& target, WindowSwitch which) {
  const auto value = args.boolean("value");
  if (!value) return Reply::error(value.error().message);
  return from_status(target.set_switch(which, *value));
}

using Handler = std::function<void(const OpArgs&, ShellOpTarget&, const ReplyCallback&)>;

// Adapts a function that returns its Reply to the callback form of the table. The single return
// value is what guarantees exactly one answer.
Handler answer_now(std::function<Reply(const OpArgs&, ShellOpTarget&)> body) {
  return [body = std::move(body)](const OpArgs& args, ShellOpTarget& target,
                                  const ReplyCallback& answer) { answer(body(args, target)); };
}

Handler action(WindowAction which) {
  return answer_now(
      [which](const OpArgs&, ShellOpTarget& target) { return from_status(target.act(which)); });
}

Handler switch_op(WindowSwitch which) {
  return answer_now([which](const OpArgs& args, ShellOpTarget& target) {
    return set_switch(args, target, which);
  });
}

Handler flag_query(WindowFlag which) {
  return answer_now(
      [which](const OpArgs&, ShellOpTarget& target) { return Reply::value(target.flag(which)); });
}

Handler hotkey_op(HotkeyOp which) {
  return [which](const OpArgs& args, ShellOpTarget& target, const ReplyCallback& answer) {
    std::string hotkey;
    // UnregisterAll reads no argument and passes the empty name on. For the others the text goes
    // to the target as the page wrote it; whether it names a usable hotkey is not decided here.
    if (which != HotkeyOp::UnregisterAll) {
      auto named = args.string("shortcut");
      if (!named) return answer(Reply::error(named.error().message));
      hotkey = std::move(*named);
    }
    target.hotkey(which, hotkey, answer);
  };
}

// Built once, on the first call, and only read afterwards. The keys are views of string literals,
// which live as long as the program, so a lookup needs no string of its own. A name added here is
// reachable only when the grants answer Granted for it.
const std::map<std::string_view, Handler>& handlers() {
  static const std::map<std::string_view, Handler> table = {
      {"close", action(WindowAction::Close)},
      {"minimize", action(WindowAction::Minimize)},
      {"show", action(WindowAction::Show)},
      {"setFocus", action(WindowAction::SetFocus)},
      {"unmaximize", action(WindowAction::Unmaximize)},
      {"startDragging", action(WindowAction::StartDragging)},
      {"setPosition", answer_now(set_position)},
      {"setSize", answer_now(set_size)},
      {"setShape", answer_now(set_shape)},
      {"setResizable", switch_op(WindowSwitch::Resizable)},
      {"setAlwaysOnTop", switch_op(WindowSwitch::AlwaysOnTop)},
      {"setDecorations", switch_op(WindowSwitch::Decorations)},
      {"setShadow", switch_op(WindowSwitch::Shadow)},
      {"setVisibleOnAllWorkspaces", switch_op(WindowSwitch::VisibleOnAllWorkspaces)},
      {"scaleFactor", answer_now([](const OpArgs&, ShellOpTarget& target) {
         return Reply::value(target.scale_factor());
       })},
      {"innerSize", answer_now([](const OpArgs&, ShellOpTarget& target) {
         const Rect r = target.inner_rect();
         return Reply::value(size_json(r.width, r.height));
       })},
      {"outerSize", answer_now([](const OpArgs&, ShellOpTarget& target) {
         const Rect r = target.outer_rect();
         return Reply::value(size_json(r.width, r.height));
       })},
      {"innerPosition", answer_now([](const OpArgs&, ShellOpTarget& target) {
         const Rect r = target.inner_rect();
         return Reply::value(point_json(r.x, r.y));
       })},
      {"outerPosition", answer_now([](const OpArgs&, ShellOpTarget& target) {
         // These are physical pixels. A page that feeds them back to "setPosition" must leave
         // "logical" out, or they are scaled again: 300 at scale 1.5 would become 450.
         const Rect r = target.outer_rect();
         return Reply::value(point_json(r.x, r.y));
       })},
      {"cursorPosition", answer_now([](const OpArgs&, ShellOpTarget& target) {
         const PixelPoint p = target.cursor_position();
         return Reply::value(point_json(p.x, p.y));
       })},
      {"isMinimized", flag_query(WindowFlag::Minimized)},
      {"isMaximized", flag_query(WindowFlag::Maximized)},
      {"isFocused", flag_query(WindowFlag::Focused)},
      {"isVisible", flag_query(WindowFlag::Visible)},
      {"isDecorated", flag_query(WindowFlag::Decorated)},
      {"isResizable", flag_query(WindowFlag::Resizable)},
      {"isAlwaysOnTop", flag_query(WindowFlag::AlwaysOnTop)},
      {"title", answer_now([](const OpArgs&, ShellOpTarget& target) {
         return Reply::value(target.title());
       })},
      {"currentMonitor", answer_now([](const OpArgs&, ShellOpTarget& target) {
         return optional_monitor(target.current_monitor());
       })},
      {"primaryMonitor", answer_now([](const OpArgs&, ShellOpTarget& target) {
         return optional_monitor(target.primary_monitor());
       })},
      {"availableMonitors", answer_now([](const OpArgs&, ShellOpTarget& target) {
         // Starts as an array so that an empty monitor list reaches the page as [] and not as
         // null.
         Json all = Json::array();
         for (const auto& monitor : target.available_monitors()) {
           all.push_back(monitor_json(monitor));
         }
         return Reply::value(std::move(all));
       })},
      {"clipboardReadText",
       [](const OpArgs&, ShellOpTarget& target, const ReplyCallback& answer) {
         target.clipboard_read_text(answer);
       }},
      {"clipboardWriteText", answer_now([](const OpArgs& args, ShellOpTarget& target) {
         const auto text = args.string("text");
         if (!text) return Reply::error(text.error().message);
         return from_status(target.clipboard_write_text(*text));
       })},
      {"shortcutRegister", hotkey_op(HotkeyOp::Register)},
      {"shortcutUnregister", hotkey_op(HotkeyOp::Unregister)},
      {"shortcutIsRegistered", hotkey_op(HotkeyOp::IsRegistered)},
      {"shortcutUnregisterAll", hotkey_op(HotkeyOp::UnregisterAll)},
  };
  return table;
}

}  // namespace

// Splits both rectangles into a position and a size, in the same form as the replies to
// "outerPosition" and "outerSize". The numbers are passed on unscaled, with the scale factor
// beside them for a page that wants to convert.
Json monitor_json(const Monitor& monitor) {
  Json json = Json::object();
  json["name"] = monitor.name;
  json["position"] = point_json(monitor.bounds.x, monitor.bounds.y);
  json["size"] = size_json(monitor.bounds.width, monitor.bounds.height);
  json["workArea"] = Json{{"position", point_json(monitor.work_area.x, monitor.work_area.y)},
                          {"size", size_json(monitor.work_area.width, monitor.work_area.height)}};
  json["scaleFactor"] = monitor.scale_factor;
  return json;
}

void run_shell_op(const CommandGrants& grants, std::string_view label, std::string_view op,
                  const Json& args, ShellOpTarget& target, const ReplyCallback& answer) {
  // Comes before the lookup and the reading of arguments, so a window without the grant gets the
  // refusal whatever it sent. Only Granted leaves the switch.
  switch (grants.check(label, op)) {
    case ShellOpAccess::Unknown:
      return answer(Reply::error(unknown_operation_text(op)));
    case ShellOpAccess::Refused:
      return answer(Reply::error(refused_operation_text(label, op)));
    case ShellOpAccess::Granted:
      break;
  }
  const auto found = handlers().find(op);
  // The grants and the table are separate lists. A name that is granted but has no handler still
  // gets an answer here, so the caller is not left waiting.
  if (found == handlers().end()) return answer(Reply::error(unknown_operation_text(op)));
  found->second(OpArgs(op, args), target, answer);
}

}  // namespace qm
