// render/pausing_prompter.h
#pragma once

#include "platform/prompter.h"
#include "render/d3d_application.h"

namespace orv::render {

// Pauses the application's frame loop around every question, so no frame is drawn from inside
// a dialog's own event loop while a command handler waits for the answer.
class PausingPrompter : public platform::Prompter {
public:
    // Both references are kept, so the inner prompter and the application must outlive this one.
    PausingPrompter(platform::Prompter& inner, D3DApplication& app) : inner_(inner), app_(app) {}

    platform::MessageAnswer ShowMessage(std::string_view caption, std::string_view text, platform::MessageIcon icon,
                                        platform::MessageButtons buttons) override {
        // The pause lasts until the return. The loop is resumed after the inner answer arrives,
        // and also when the inner call leaves by an exception, since the destructor runs on
        // unwinding.
        Pause pause(app_);
        return inner_.ShowMessage(caption, text, icon, buttons);
    }
    std::optional<std::string> OpenFileName(std::string_view title, std::string_view filter,
                                             std::string_view initial) override {
        Pause pause(app_);
        return inner_.OpenFileName(title, filter, initial);
    }
    std::optional<std::string> SaveFileName(std::string_view title, std::string_view filter,
                                             std::string_view initial) override {
        Pause pause(app_);
        return inner_.SaveFileName(title, filter, initial);
    }
    std::optional<platform::FontChoice> ChooseFont(const platform::FontChoice& initial) override {
        Pause pause(app_);
        return inner_.ChooseFont(initial);
    }
    std::optional<std::string> ChooseFolder(std::string_view title, std::string_view initial) override {
        Pause pause(app_);
        return inner_.ChooseFolder(title, initial);
    }
    std::optional<math::ColorValue> ChooseColor(std::string_view title, const math::ColorValue& initial) override {
        Pause pause(app_);
        return inner_.ChooseColor(title, initial);
    }
    // Opening a link is passed through without pausing the frame loop.
    bool OpenUrl(std::string_view url) override { return inner_.OpenUrl(url); }

private:
    // Pauses in its constructor and resumes in its destructor, on every path out of the scope.
    // Resuming always sets paused to false rather than restoring an earlier state.
    struct Pause {
        explicit Pause(D3DApplication& app) : app(app) { app.SetPaused(true); }
        ~Pause() { app.SetPaused(false); }
        D3DApplication& app;
    };
    platform::Prompter& inner_;
    D3DApplication& app_;
};

}  // namespace orv::render
