// ui/color_picker.h
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace orv::ui {

// A colour in HSL, each part 0..1 (hue 0 is red).
struct Hsl {
    double h = 0, s = 0, l = 0;
};
Hsl RgbToHsl(uint32_t rgb);
// 0x00RRGGBB of `hsl`, each byte rounded.
uint32_t HslToRgb(const Hsl& hsl);

// The hue/saturation rectangle (W = width − 20 by H = height − 20), the lightness strip to its
// right and the colour band below; left drags pick, Ctrl keeps the saturation, Shift the hue.
class ColorField : public QWidget {
public:
    explicit ColorField(QWidget* parent = nullptr);
    // Called with the new HSL after a click or drag.
    std::function<void(const Hsl&)> onPicked;
    std::function<void()> onPressed, onReleased;
    void SetColor(const Hsl& hsl, uint32_t rgb);
    int fieldWidth() const { return width() - 20; }
    int fieldHeight() const { return height() - 20; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Pick(QPoint at, Qt::KeyboardModifiers modifiers, bool press);

    Hsl hsl_;
    uint32_t rgb_ = 0;
    enum class Drag : uint8_t { None, Field, Strip } drag_ = Drag::None;
    QPoint last_;
    QImage field_;
};

// The one colour picker of the editor (the "Palette   " tool window's content): writes every change
// to its target at once, as (which, a<<24 | r<<16 | g<<8 | b) to a colour target, into a packed
// variable or as four floats, and repaints the swatch that opened it. One drag or one edit session
// is one call of `session` (the history step around it).
class ColorPicker : public QWidget {
public:
    enum class TargetKind : uint8_t { None, ColorTarget, Packed, Floats };
    // A colour target's SetColor(which, argb) resolved at use; false when the item is gone.
    using SetColor = std::function<bool(int32_t which, uint32_t argb)>;

    explicit ColorPicker(QWidget* parent = nullptr);

    void PickForTarget(int32_t which, SetColor target, uint32_t argb, QWidget* swatch = nullptr);
    void PickPacked(uint32_t* variable, QWidget* swatch = nullptr);
    void PickFloats(float* rgba, QWidget* swatch = nullptr);
    // Forgets the target (its item went, the scene was replaced): edits write nothing.
    void Detach();

    // Wraps each write: `sessionId` stays the same through one drag or one edit's typing.
    std::function<void(int32_t sessionId, const std::function<void()>& write)> around;
    // Asked after writes (the viewport, the title).
    std::function<void()> changed;

    TargetKind targetKind() const { return kind_; }
    int32_t which() const { return which_; }
    uint32_t rgb() const { return rgb_; }
    int alpha() const;
    const Hsl& hsl() const { return hsl_; }
    ColorField* field() const { return field_; }
    QLineEdit* edit(char name) const;
    QSlider* alphaSlider() const { return slider_; }

private:
    void Show(uint32_t argb, QWidget* swatch);
    // The colour set from outside or from R, G, B: the RGB stays as given.
    void SetRgb(uint32_t rgb);
    void ShowEdits();
    void Write();
    void NewSession() { ++session_; }

    TargetKind kind_ = TargetKind::None;
    int32_t which_ = 0;
    SetColor target_;
    uint32_t* packed_ = nullptr;
    float* floats_ = nullptr;
    QPointer<QWidget> swatch_;
    uint32_t rgb_ = 0;
    Hsl hsl_;
    bool settingUp_ = false;
    int32_t session_ = 1;
    ColorField* field_ = nullptr;
    QLineEdit *r_, *g_, *b_, *a_, *h_, *s_, *l_;
    QSlider* slider_ = nullptr;
};

}  // namespace orv::ui
