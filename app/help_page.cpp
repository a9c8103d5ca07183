// app/help_page.cpp
#include "app/help_page.h"

#include <vector>

#include "app/editor_commands.h"

namespace orv::app {
namespace {

// Escapes the four characters that matter in HTML text and attributes. For example, "a<b" becomes
// "a&lt;b" and "R&D" becomes "R&amp;D".
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// "&Undo %s" is shown as "Undo"; the step name is only known while the program runs.
std::string Shown(std::string_view text) {
    // CommandName drops the "&" and the tab with its key, and then the first " %s" is cut out.
    // "&Undo %s\tCtrl+Z" ends up as "Undo".
    std::string name = CommandName(text);
    if (const size_t s = name.find(" %s"); s != std::string::npos) name.erase(s, 3);
    return name;
}

std::string KeysCell(const std::vector<std::string>& keys) {
    std::string out;
    // Each key is wrapped in <kbd>, and keys are joined by ", ". {"Ctrl+Z", "Alt+Back"} gives
    // "<kbd>Ctrl+Z</kbd>, <kbd>Alt+Back</kbd>"; no keys gives an empty cell.
    for (const std::string& key : keys) out += (out.empty() ? "" : ", ") + ("<kbd>" + Escaped(key) + "</kbd>");
    return out;
}

void AddRows(std::string& html, const std::vector<MenuItem>& items, const std::string& path) {
    for (const MenuItem& item : items) {
        if (item.separator()) continue;
        if (item.submenu()) {
            // Submenu items are flattened into the same table. Their first column is prefixed with
            // the submenu's title and " &gt; ", and the prefix grows with each level of nesting.
            AddRows(html, item.items, path + Shown(item.text) + " &gt; ");
            continue;
        }
        // Grayed items are still listed, but marked "not available" in the third column.
        html += "<tr><td>" + path + Escaped(Shown(item.text)) + "</td><td>" + KeysCell(item.keys) + "</td><td>" +
                (item.grayed ? "not available" : "") + "</td></tr>\n";
    }
}

}  // namespace

std::string HelpPageHtml() {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Orvane Dorur 2.0b Help</title>\n"
        "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
        "td,th{border:1px solid #bbb;padding:2px 8px;text-align:left}kbd{font-family:monospace}</style>\n"
        "</head>\n<body>\n<h1>Orvane Dorur 2.0b</h1>\n"
        "<p>Compose scenes of meshes, cameras, lights and effects, animate them on the timeline, "
        "and build a screen saver that plays the project full screen with its music.</p>\n";
    // MenuBar is called with no recent files, so File shows the grayed "Recent File" placeholder
    // rather than any user's paths.
    for (const Menu& menu : MenuBar()) {
        html += "<h2>" + Escaped(Shown(menu.title)) + "</h2>\n<table>\n<tr><th>Command</th><th>Keys</th><th></th></tr>\n";
        AddRows(html, menu.items, "");
        html += "</table>\n";
    }
    html += "<h2>Keys</h2>\n<table>\n<tr><th>Command</th><th>Keys</th></tr>\n";
    // Lists every command that has keys, menu commands included, in table order.
    for (const CommandInfo& command : Commands()) {
        const std::vector<std::string> keys = CommandKeys(command.id);
        if (keys.empty()) continue;
        // Commands without menu text, sent only by keys or windows, are named by their id, for
        // example "command 40010".
        const std::string name = *command.text ? Shown(command.text) : "command " + std::to_string(command.id);
        html += "<tr><td>" + Escaped(name) + "</td><td>" + KeysCell(keys) + "</td></tr>\n";
    }
    html += "</table>\n</body>\n</html>\n";
    return html;
}

}  // namespace orv::app
