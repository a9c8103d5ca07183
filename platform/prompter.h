// platform/prompter.h
#pragma once

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/color.h"

namespace orv::platform {

enum class MessageIcon { Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct FontChoice {
    std::string family;
    int height = 0;  // points
    bool bold = false, italic = false;
};

// Everything that asks the user something: file dialogs, message boxes, the font dialog, and
// opening a URL. The application shows real dialogs; tools, tests and scripts answer headlessly.
// Filters are in the stored form "Text (*.x2)|*.x2|All files (*.*)|*.*||".
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual MessageAnswer ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon,
                                      MessageButtons buttons) = 0;
    // A file to open or save; nullopt when the user cancels.
    virtual std::optional<std::string> OpenFileName(std::string_view title, std::string_view filter,
                                                     std::string_view initial) = 0;
    virtual std::optional<std::string> SaveFileName(std::string_view title, std::string_view filter,
                                                     std::string_view initial) = 0;
    virtual std::optional<FontChoice> ChooseFont(const FontChoice& initial) = 0;
    // A folder of the file system; nullopt when the user cancels.
    virtual std::optional<std::string> ChooseFolder(std::string_view title, std::string_view initial) = 0;
    // A colour (red, green and blue from 0 to 1; alpha kept from `initial`); nullopt when cancelled.
    virtual std::optional<math::ColorValue> ChooseColor(std::string_view title, const math::ColorValue& initial) = 0;
    // Opens `url` (a web address or a local file) with the desktop's handler; false on failure.
    virtual bool OpenUrl(std::string_view url) = 0;
};

// A prompter without a user: it records every question in `Log()` and answers from a script of
// replies queued with `Answer`; with the script empty it cancels (OK for a message box with one
// button). With an echo stream, each message text is written there, followed by a newline.
class ScriptedPrompter : public Prompter {
public:
    explicit ScriptedPrompter(std::ostream* echo = nullptr) : echo_(echo) {}

    // Queues the next reply: "ok", "cancel", "yes", "no" for message boxes, a path for a file
    // dialog ("" cancels), "Family,height[,bold][,italic]" for the font dialog, "fail" to make
    // OpenUrl fail, a folder path for the folder browser ("" cancels), "r,g,b" (0 to 1) for the
    // colour dialog.
    void Answer(std::string reply) { script_.push_back(std::move(reply)); }

    // One line per question: "message|<caption>|<text>", "open|<title>|<filter>|<initial>",
    // "save|...", "font|<family>|<height>", "url|<url>", "folder|<title>|<initial>",
    // "color|<title>|<r>,<g>,<b>".
    const std::vector<std::string>& Log() const { return log_; }

    MessageAnswer ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon,
                              MessageButtons buttons) override;
    std::optional<std::string> OpenFileName(std::string_view title, std::string_view filter,
                                             std::string_view initial) override;
    std::optional<std::string> SaveFileName(std::string_view title, std::string_view filter,
                                             std::string_view initial) override;
    std::optional<FontChoice> ChooseFont(const FontChoice& initial) override;
    std::optional<std::string> ChooseFolder(std::string_view title, std::string_view initial) override;
    std::optional<math::ColorValue> ChooseColor(std::string_view title, const math::ColorValue& initial) override;
    bool OpenUrl(std::string_view url) override;

private:
    std::optional<std::string> Next();
    std::optional<std::string> FileName(const char* kind, std::string_view title, std::string_view filter,
                                        std::string_view initial);

    std::ostream* echo_;
    std::deque<std::string> script_;
    std::vector<std::string> log_;
};

// The prompter of a running saver and of headless runs, where no dialog may show: every message
// is written to `stream` as one line "orvane: <text>" (line breaks inside the text become spaces)
// and answered as if cancelled; file and font dialogs cancel, URLs are not opened.
class LogPrompter final : public Prompter {
public:
    explicit LogPrompter(std::ostream& stream) : stream_(stream) {}

    MessageAnswer ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon,
                              MessageButtons buttons) override;
    std::optional<std::string> OpenFileName(std::string_view, std::string_view, std::string_view) override {
        return std::nullopt;
    }
    std::optional<std::string> SaveFileName(std::string_view, std::string_view, std::string_view) override {
        return std::nullopt;
    }
    std::optional<FontChoice> ChooseFont(const FontChoice&) override { return std::nullopt; }
    std::optional<std::string> ChooseFolder(std::string_view, std::string_view) override { return std::nullopt; }
    std::optional<math::ColorValue> ChooseColor(std::string_view, const math::ColorValue&) override {
        return std::nullopt;
    }
    bool OpenUrl(std::string_view) override { return false; }

private:
    std::ostream& stream_;
};

// An editor message: a box captioned "Message" with an OK button, the text followed by "\r\n".
MessageAnswer ShowEditorMessage(Prompter& prompter, std::string_view text,
                                MessageIcon icon = MessageIcon::Information);

// The answer a message box gives when nobody clicks: OK for a box with one button, No for
// Yes/No, Cancel otherwise.
MessageAnswer DefaultAnswer(MessageButtons buttons);

}  // namespace orv::platform
