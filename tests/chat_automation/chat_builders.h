// Small builders for fixtures written inside a test.
#pragma once

#include <initializer_list>
#include <string>

#include "common/json.h"
#include "platform/desktop.h"

namespace qm::test {

inline constexpr const char* kClaudeImage =
    "C:\\Program Files\\WindowsApps\\Claude_0.9.3.0_x64__pzs8sxrjxfjjc\\app\\claude.exe";
inline constexpr const char* kChatGptImage =
    "C:\\Program "
    "Files\\WindowsApps\\OpenAI.ChatGPT-Desktop_1.0_x64__2p2nqsd0c76g0\\app\\ChatGPT.exe";

inline Json process(int id, const std::string& image) {
  return {{"id", id}, {"image", image}};
}

// Child elements written in braces at the call, `{a, b}` or `{a}`. A lone `{a}` handed to a Json
// parameter is `a` itself for some compilers and an array holding `a` for others; this list is
// always the array.
using Elements = std::initializer_list<Json>;

inline Json array_of(Elements elements) {
  Json array = Json::array();
  for (const Json& each : elements) array.push_back(each);
  return array;
}

inline Json element(const std::string& type, const std::string& name,
                    Json children = Json::array()) {
  return {{"controlType", type}, {"name", name}, {"children", std::move(children)}};
}
inline Json element(const std::string& type, const std::string& name, Elements children) {
  return element(type, name, array_of(children));
}

inline Json window(const std::string& id, WindowHandle handle, int process, const std::string& name,
                   Json children = Json::array()) {
  Json root = element("Window", name, std::move(children));
  root["rect"] = {0, 0, 1000, 800};
  return {{"id", id}, {"handle", handle}, {"process", process}, {"title", name}, {"element", root}};
}
inline Json window(const std::string& id, WindowHandle handle, int process, const std::string& name,
                   Elements children) {
  return window(id, handle, process, name, array_of(children));
}

inline Json prompt_group() {
  Json group = element("Group", "Prompt");
  group["id"] = "prompt";
  group["value"] = "";
  return group;
}

inline Json mode_button(const std::string& mode) {
  return element("Button", "Switch mode, current mode: " + mode);
}

inline Json chatgpt_box(const std::string& placeholder) {
  Json box = element("Edit", placeholder);
  box["className"] = "ProseMirror";
  box["value"] = "";
  return box;
}

}  // namespace qm::test
