// app/help_page.h
#pragma once

#include <string>

namespace orv::app {

// The editor's help page (help/Help.html beside the program): every menu of the menu bar with
// its commands and the keys that send them, then the commands only keys send. Made from the
// command table at build time, so it never disagrees with the menus.
std::string HelpPageHtml();

}  // namespace orv::app
