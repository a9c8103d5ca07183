// ui/qt_prompter.h
#pragma once

#include <QString>

#include "platform/prompter.h"

namespace orv::ui {

// The Prompter with Qt's dialogs: message boxes, file and font dialogs, the desktop's URL handler.
class QtPrompter : public platform::Prompter {
public:
    platform::MessageAnswer ShowMessage(std::string_view caption, std::string_view text, platform::MessageIcon icon,
                                        platform::MessageButtons buttons) override;
    std::optional<std::string> OpenFileName(std::string_view title, std::string_view filter,
                                             std::string_view initial) override;
    std::optional<std::string> SaveFileName(std::string_view title, std::string_view filter,
                                             std::string_view initial) override;
    std::optional<platform::FontChoice> ChooseFont(const platform::FontChoice& initial) override;
    std::optional<std::string> ChooseFolder(std::string_view title, std::string_view initial) override;
    std::optional<math::ColorValue> ChooseColor(std::string_view title, const math::ColorValue& initial) override;
    bool OpenUrl(std::string_view url) override;
};

// "Scenes (*.x2)|*.x2|Images|*.bmp;*.jpg||" in Qt's form: "Scenes (*.x2);;Images (*.bmp *.jpg)".
QString QtFilter(std::string_view filter);

}  // namespace orv::ui
