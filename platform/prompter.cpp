// platform/prompter.cpp
#include "platform/prompter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orv::platform {

// OkCancel and YesNoCancel fall through to the default branch and give Cancel.
MessageAnswer DefaultAnswer(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok: return MessageAnswer::Ok;
    case MessageButtons::YesNo: return MessageAnswer::No;
    default: return MessageAnswer::Cancel;
    }
}

MessageAnswer ShowEditorMessage(Prompter& prompter, std::string_view text, MessageIcon icon) {
    return prompter.ShowMessage("Message", std::string(text) + "\r\n", icon, MessageButtons::Ok);
}

MessageAnswer LogPrompter::ShowMessage(std::string_view, std::string_view text, MessageIcon,
                                       MessageButtons buttons) {
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    // Flushed so that each line reaches the stream before the call returns.
    stream_ << "orvane: " << line << '\n' << std::flush;
    return DefaultAnswer(buttons);
}

// Replies are used in the order Answer queued them; nullopt means the script has run out.
std::optional<std::string> ScriptedPrompter::Next() {
    if (script_.empty()) return std::nullopt;
    std::string reply = std::move(script_.front());
    script_.pop_front();
    return reply;
}

MessageAnswer ScriptedPrompter::ShowMessage(std::string_view caption, std::string_view text, MessageIcon,
                                            MessageButtons buttons) {
    // The question is logged before a reply is taken, so the log holds it even when the script is
    // empty.
    log_.push_back("message|" + std::string(caption) + "|" + std::string(text));
    if (echo_) *echo_ << text << '\n' << std::flush;
    const std::optional<std::string> reply = Next();
    // An empty script (nullopt) or an unknown reply matches none of these and falls back to
    // DefaultAnswer.
    if (reply == "ok") return MessageAnswer::Ok;
    if (reply == "yes") return MessageAnswer::Yes;
    if (reply == "no") return MessageAnswer::No;
    if (reply == "cancel") return MessageAnswer::Cancel;
    return DefaultAnswer(buttons);
}

std::optional<std::string> ScriptedPrompter::FileName(const char* kind, std::string_view title,
                                                      std::string_view filter, std::string_view initial) {
    log_.push_back(std::string(kind) + "|" + std::string(title) + "|" + std::string(filter) + "|" +
                   std::string(initial));
    std::optional<std::string> reply = Next();
    // Both an exhausted script and an empty reply cancel the dialog.
    if (!reply || reply->empty()) return std::nullopt;
    return reply;
}

std::optional<std::string> ScriptedPrompter::OpenFileName(std::string_view title, std::string_view filter,
                                                          std::string_view initial) {
    return FileName("open", title, filter, initial);
}

std::optional<std::string> ScriptedPrompter::SaveFileName(std::string_view title, std::string_view filter,
                                                          std::string_view initial) {
    return FileName("save", title, filter, initial);
}

std::optional<FontChoice> ScriptedPrompter::ChooseFont(const FontChoice& initial) {
    log_.push_back("font|" + initial.family + "|" + std::to_string(initial.height));
    const std::optional<std::string> reply = Next();
    if (!reply || reply->empty() || *reply == "cancel") return std::nullopt;
    FontChoice choice;
    size_t start = 0;
    // For "Arial,12,bold", the family is "Arial", the height is 12 and bold is set; the loop ends
    // once start passes the end. The loop runs while start <= size, so a trailing comma yields one
    // more, empty, field, which is ignored. atoi makes a non-numeric height 0, and unknown later
    // words are ignored.
    for (int field = 0; start <= reply->size(); ++field) {
        size_t end = reply->find(',', start);
        if (end == std::string::npos) end = reply->size();
        const std::string part = reply->substr(start, end - start);
        if (field == 0) choice.family = part;
        else if (field == 1) choice.height = std::atoi(part.c_str());
        else if (part == "bold") choice.bold = true;
        else if (part == "italic") choice.italic = true;
        start = end + 1;
    }
    return choice;
}

std::optional<std::string> ScriptedPrompter::ChooseFolder(std::string_view title, std::string_view initial) {
    log_.push_back("folder|" + std::string(title) + "|" + std::string(initial));
    std::optional<std::string> reply = Next();
    if (!reply || reply->empty() || *reply == "cancel") return std::nullopt;
    return reply;
}

std::optional<math::ColorValue> ScriptedPrompter::ChooseColor(std::string_view title, const math::ColorValue& initial) {
    char shown[64];
    // %g keeps the logged colour short, for example "1,0.5,0".
    std::snprintf(shown, sizeof shown, "%g,%g,%g", initial.r, initial.g, initial.b);
    log_.push_back("color|" + std::string(title) + "|" + shown);
    const std::optional<std::string> reply = Next();
    if (!reply) return std::nullopt;
    math::ColorValue color = initial;
    // Fewer than three numbers cancels. Alpha keeps the initial value, since only r, g and b are
    // read.
    if (std::sscanf(reply->c_str(), "%f,%f,%f", &color.r, &color.g, &color.b) != 3) return std::nullopt;
    // Each channel is clamped to 0..1 and a non-finite one becomes 0, so "1,2,nan" gives (1, 1, 0)
    // and an infinity gives 0, not 1.
    for (float* c : {&color.r, &color.g, &color.b}) *c = std::isfinite(*c) ? std::clamp(*c, 0.0f, 1.0f) : 0.0f;
    return color;
}

bool ScriptedPrompter::OpenUrl(std::string_view url) {
    log_.push_back("url|" + std::string(url));
    // Only the reply "fail" fails; an empty script counts as success.
    return Next() != "fail";
}

}  // namespace orv::platform
