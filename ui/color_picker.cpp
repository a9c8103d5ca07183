// ui/color_picker.cpp
#include "ui/color_picker.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orv::ui {

// Converts the low 24 bits of 0xRRGGBB to hue, saturation and lightness, each in 0 to 1. For
// example, 0x00FF00 gives hi = g = 1 and lo = 0, so l = 0.5 and s = 1/(1+0) = 1. The hue is
// (0-0)/1 + 2 = 2, and 2/6 = 1/3. For a grey, h and s are never assigned and keep Hsl's own
// initial values.
Hsl RgbToHsl(uint32_t rgb) {
    const double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    Hsl out;
    out.l = (hi + lo) / 2;
    if (hi == lo) return out;
    const double d = hi - lo;
    out.s = out.l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
    // Adding 6 when g < b keeps a red-dominant hue from going negative before the division by 6.
    double h = hi == r ? (g - b) / d + (g < b ? 6 : 0) : hi == g ? (b - r) / d + 2 : (r - g) / d + 4;
    out.h = h / 6;
    return out;
}

namespace {

// One channel of the HSL to RGB step. t is wrapped once into 0 to 1, then read off a piecewise
// line between p and q.
double HueChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// Clamps to 0 to 1, then rounds to the nearest byte. For example, 0.5 gives lround(127.5) = 128.
uint32_t Byte(double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

uint32_t HslToRgb(const Hsl& hsl) {
    // With no saturation, the lightness byte is repeated in all three channels. For example, l =
    // 0.5 gives 128 * 0x010101 = 0x808080.
    if (hsl.s <= 0) return Byte(hsl.l) * 0x010101u;
    const double q = hsl.l < 0.5 ? hsl.l * (1 + hsl.s) : hsl.l + hsl.s - hsl.l * hsl.s;
    const double p = 2 * hsl.l - q;
    // Red reads the hue plus 1/3, green the hue itself and blue the hue minus 1/3. For h = 0, s =
    // 1, l = 0.5: q = 1 and p = 0. Red at t = 1/3 gives q (255), green at t = 0 gives p (0), and
    // blue wraps to 2/3 and gives p (0), so the result is 0xFF0000.
    return Byte(HueChannel(p, q, hsl.h + 1.0 / 3)) << 16 | Byte(HueChannel(p, q, hsl.h)) << 8 |
           Byte(HueChannel(p, q, hsl.h - 1.0 / 3));
}

// --- the field ---

ColorField::ColorField(QWidget* parent) : QWidget(parent) {
    setObjectName("d151.c1063");
    setCursor(Qt::CrossCursor);
    setMinimumSize(120, 120);
}

// Both values are stored as given; rgb is not derived from hsl here, so the caller must keep them
// matching.
void ColorField::SetColor(const Hsl& hsl, uint32_t rgb) {
    hsl_ = hsl;
    rgb_ = rgb;
    update();
}

// Draws a w by h field with saturation across and hue down, at lightness 0.5. To its right is a
// 20-pixel lightness strip for the current hue and saturation, and below both is a 20-pixel swatch
// of rgb_.
void ColorField::paintEvent(QPaintEvent*) {
    const int w = fieldWidth(), h = fieldHeight();
    if (w <= 0 || h <= 0) return;  // nothing to draw, nothing to divide by
    QPainter painter(this);
    // The field image depends only on its size, so it is rebuilt only when the size changes.
    if (field_.size() != QSize(w, h)) {
        field_ = QImage(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) field_.setPixel(x, y, 0xFF000000u | HslToRgb({double(y) / h, double(x) / w, 0.5}));
    }
    painter.drawImage(0, 0, field_);
    for (int y = 0; y < h; ++y) {
        painter.setPen(QColor::fromRgb(HslToRgb({hsl_.h, hsl_.s, double(y) / h})));
        painter.drawLine(w, y, w + 19, y);
    }
    painter.fillRect(0, h, width(), 20, QColor::fromRgb(rgb_));
    painter.setPen(Qt::white);
    // A white 6-pixel marker is centred on (s * w, h * h) in the field, and a bar on the strip
    // marks the lightness.
    painter.drawRect(int(hsl_.s * w) - 3, int(hsl_.h * h) - 3, 6, 6);
    painter.drawRect(w, int(hsl_.l * h) - 3, 19, 6);
}

void ColorField::Pick(QPoint at, Qt::KeyboardModifiers modifiers, bool press) {
    const int w = fieldWidth(), h = fieldHeight();
    if (w <= 0 || h <= 0) return;
    // Only a press chooses what a drag edits: the field (x up to w) or the strip (x past w), both
    // above y = h. Later moves keep that choice even when the pointer leaves it, and a press below
    // the field picks nothing.
    if (press) drag_ = at.y() < h && at.x() <= w ? Drag::Field : at.x() > w && at.y() < h ? Drag::Strip : Drag::None;
    if (drag_ == Drag::None) return;
    // Clamping to h rather than h - 1 lets the bottom edge give exactly 1.0.
    at.setY(std::clamp(at.y(), 0, h));
    if (drag_ == Drag::Field) {
        at.setX(std::clamp(at.x(), 0, w));
        // Ctrl keeps the saturation of the last field pick and Shift keeps its hue, so the drag
        // moves along one axis.
        if (modifiers & Qt::ControlModifier) at.setX(last_.x());
        if (modifiers & Qt::ShiftModifier) at.setY(last_.y());
        hsl_.s = double(at.x()) / w;
        hsl_.h = double(at.y()) / h;
        last_ = at;
    } else {
        hsl_.l = double(at.y()) / h;
    }
    // Reports the whole updated HSL value, not just the part that moved.
    if (onPicked) onPicked(hsl_);
}

void ColorField::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // onPressed runs before the first Pick, so the new session is begun before any value is
    // written.
    if (onPressed) onPressed();
    Pick(event->position().toPoint(), event->modifiers(), true);
}

void ColorField::mouseMoveEvent(QMouseEvent* event) {
    // Moves only pick while the left button is held.
    if (event->buttons() & Qt::LeftButton) Pick(event->position().toPoint(), event->modifiers(), false);
}

void ColorField::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    drag_ = Drag::None;
    if (onReleased) onReleased();
}

// --- the picker ---

ColorPicker::ColorPicker(QWidget* parent) : QWidget(parent) {
    // Row 0 holds the field across eight columns. Row 1 holds label and edit pairs for R, G, B and
    // A at columns 0, 2, 4 and 6. Row 2 holds the alpha slider.
    setObjectName("d151");
    auto* grid = new QGridLayout(this);
    field_ = new ColorField(this);
    grid->addWidget(field_, 0, 0, 1, 8);
    const auto make = [this, grid](const char* label, int id, int column, bool hidden) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString("d151.c%1").arg(id));
        edit->setMaximumWidth(44);
        // Hidden edits are never put into the grid, but ShowEdits still keeps their text current.
        if (hidden) {
            edit->hide();
            return edit;
        }
        grid->addWidget(new QLabel(label, this), 1, column);
        grid->addWidget(edit, 1, column + 1);
        return edit;
    };
    r_ = make("R", 1060, 0, false);
    g_ = make("G", 1061, 2, false);
    b_ = make("B", 1062, 4, false);
    a_ = make("A", 1025, 6, false);
    h_ = make("H", 1026, 0, true);
    s_ = make("S", 1027, 0, true);
    l_ = make("L", 1028, 0, true);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("d151.c1125");
    slider_->setRange(0, 255);
    grid->addWidget(slider_, 2, 0, 1, 8);

    // Press and release each call NewSession, bracketing the writes of one drag.
    field_->onPressed = [this] { NewSession(); };
    field_->onReleased = [this] { NewSession(); };
    // The RGB value is recomputed from the picked HSL, so the field and the edits agree before the
    // write.
    field_->onPicked = [this](const Hsl& hsl) {
        hsl_ = hsl;
        rgb_ = HslToRgb(hsl);
        field_->SetColor(hsl_, rgb_);
        Write();
    };
    for (QLineEdit* edit : {r_, g_, b_}) {
        // textEdited fires only for user typing. Each part is clamped to 0 to 255, and text that
        // is not a number reads as 0.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            const auto part = [](QLineEdit* e) { return uint32_t(std::clamp(e->text().toInt(), 0, 255)); };
            SetRgb(part(r_) << 16 | part(g_) << 8 | part(b_));
            Write();
        });
        connect(edit, &QLineEdit::editingFinished, this, [this] { NewSession(); });
    }
    connect(a_, &QLineEdit::textEdited, this, [this] {
        // The slider's signals are blocked while it follows the typed alpha, so setting its value
        // emits nothing.
        slider_->blockSignals(true);
        slider_->setValue(alpha());
        slider_->blockSignals(false);
        Write();
    });
    connect(a_, &QLineEdit::editingFinished, this, [this] {
        // Replaces the typed text with the clamped value that alpha() actually uses.
        a_->setText(QString::number(alpha()));
        NewSession();
    });
    // On release, the slider value is copied into the alpha edit. The single write sits between
    // two NewSession calls, so it stands in a session of its own.
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        a_->setText(QString::number(slider_->value()));
        NewSession();
        Write();
        NewSession();
    });
}

// Blank or non-number text reads as 0; the result is clamped to 0 to 255.
int ColorPicker::alpha() const { return std::clamp(a_->text().trimmed().toInt(), 0, 255); }

// Any other letter gives nullptr.
QLineEdit* ColorPicker::edit(char name) const {
    switch (name) {
    case 'R': return r_;
    case 'G': return g_;
    case 'B': return b_;
    case 'A': return a_;
    case 'H': return h_;
    case 'S': return s_;
    case 'L': return l_;
    }
    return nullptr;
}

void ColorPicker::Show(uint32_t argb, QWidget* swatch) {
    // Write returns early while settingUp_ is set, so loading the edits and the slider here writes
    // nothing back to the target.
    settingUp_ = true;
    swatch_ = swatch;
    a_->setText(QString::number(argb >> 24));
    slider_->setValue(int(argb >> 24));
    SetRgb(argb & 0xFFFFFF);
    ShowEdits();
    settingUp_ = false;
    NewSession();
    if (QWidget* window = this->window()) {
        window->show();
        window->raise();
    }
    show();
}

void ColorPicker::PickForTarget(int32_t which, SetColor target, uint32_t argb, QWidget* swatch) {
    // Detaching first clears any earlier target, so a write can never reach the previous one.
    Detach();
    kind_ = TargetKind::ColorTarget;
    which_ = which;
    target_ = std::move(target);
    Show(argb, swatch);
}

void ColorPicker::PickPacked(uint32_t* variable, QWidget* swatch) {
    Detach();
    // A null variable leaves the picker detached and not shown.
    if (!variable) return;
    kind_ = TargetKind::Packed;
    packed_ = variable;
    Show(*variable, swatch);
}

void ColorPicker::PickFloats(float* rgba, QWidget* swatch) {
    Detach();
    if (!rgba) return;
    kind_ = TargetKind::Floats;
    floats_ = rgba;
    uint32_t argb = 0;
    // The floats are in r, g, b, a order. Alpha goes to bits 24 and up, and the colours to 16, 8
    // and 0. For example, {1, 0.5, 0, 1} gives 0xFFFF8000.
    for (int i = 0; i < 4; ++i) argb |= Byte(rgba[i]) << (i == 3 ? 24 : 16 - 8 * i);
    Show(argb, swatch);
}

void ColorPicker::Detach() {
    kind_ = TargetKind::None;
    which_ = 0;
    target_ = nullptr;
    packed_ = nullptr;
    floats_ = nullptr;
    swatch_ = nullptr;
}

void ColorPicker::SetRgb(uint32_t rgb) {
    // Any alpha byte is masked off, and the HSL value is always derived from the stored RGB.
    rgb_ = rgb & 0xFFFFFF;
    hsl_ = RgbToHsl(rgb_);
    field_->SetColor(hsl_, rgb_);
}

void ColorPicker::ShowEdits() {
    const auto show = [](QLineEdit* edit, const QString& text) {
        // The edit that has focus is skipped, so typing in it is not overwritten, and an edit
        // already showing the same text is not reset.
        if (!edit->hasFocus() && edit->text() != text) edit->setText(text);
    };
    show(r_, QString::number((rgb_ >> 16) & 0xFF));
    show(g_, QString::number((rgb_ >> 8) & 0xFF));
    show(b_, QString::number(rgb_ & 0xFF));
    show(h_, QString::asprintf("%.4f", hsl_.h));
    show(s_, QString::asprintf("%.4f", hsl_.s));
    show(l_, QString::asprintf("%.4f", hsl_.l));
}

void ColorPicker::Write() {
    if (settingUp_) return;
    const uint32_t a = uint32_t(alpha());
    // Packs as ARGB, with alpha read from the A edit and the colour from rgb_.
    const uint32_t packed = a << 24 | rgb_;
    const auto write = [&] {
        switch (kind_) {
        case TargetKind::ColorTarget:
            // If the target refuses the value, the picker detaches. Detach also clears swatch_, so
            // this call leaves the swatch unchanged.
            if (target_ && !target_(which_, packed)) Detach();
            break;
        case TargetKind::Packed: *packed_ = packed; break;
        case TargetKind::Floats:
            // The floats are rebuilt from the bytes, so each one lands on a multiple of 1/255.
            floats_[0] = ((rgb_ >> 16) & 0xFF) / 255.0f;
            floats_[1] = ((rgb_ >> 8) & 0xFF) / 255.0f;
            floats_[2] = (rgb_ & 0xFF) / 255.0f;
            floats_[3] = a / 255.0f;
            break;
        case TargetKind::None: break;
        }
    };
    if (kind_ != TargetKind::None) {
        // When an around callback is set, it receives the current session and the write to
        // perform.
        if (around) around(session_, write);
        else write();
        if (changed) changed();
    }
    // The edits and the swatch are refreshed even when no target is attached.
    ShowEdits();
    if (swatch_) {
        swatch_->setStyleSheet(QString("background-color: %1; min-width: 40px; min-height: 16px")
                                   .arg(QColor::fromRgb(rgb_).name()));
        swatch_->update();
    }
}

}  // namespace orv::ui
