// The start-up script that joins the page to the shell, and the script that hands the page one
// host message.
#pragma once

#include <string>
#include <string_view>

namespace qm::gtk {

// The name of the WebKit script message handler the page posts to.
inline constexpr std::string_view kMessageHandlerName = "quillomead";

// Defines window.__QUILLOMEAD__ = {label, post(text), receive} before any page script runs.
std::string bridge_script(std::string_view label);

// Calls the page's receive function with `message_text`; dropped when the page has set none.
std::string delivery_script(std::string_view message_text);

}  // namespace qm::gtk
