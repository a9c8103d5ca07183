// ui/panels/panel.cpp
#include "ui/panels/panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <charconv>
#include <cmath>

namespace orv::ui {

// A format containing 'd' anywhere gets the value truncated to int, so "%d" with 2.7 shows "2".
// Any other format gets the double unchanged.
QString FormatNumber(const char* format, double value) {
    if (QByteArray(format).contains('d')) return QString::asprintf(format, int(value));
    return QString::asprintf(format, value);
}

// Text after the leading number is ignored, so "12abc" reads as 12. An empty text, a lone sign, an
// out-of-range number, "inf" and "nan" all read as 0.
double ParseNumber(const QString& text) {
    // Any '*' anywhere gives 0, so "2*3" is 0 and not 6.
    if (text.contains('*')) return 0;
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    // std::from_chars rejects a leading '+', so it is skipped here: "+1.5" reads as 1.5. A '-' is
    // left for from_chars to take.
    if (first != last && *first == '+') ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && std::isfinite(value) ? value : 0;
}

namespace {

// For example, dialog 7 and control 12 give "d7.c12". The same name is used to find an already
// made spin.
QString ControlName(int32_t dialog, int32_t id) { return QString("d%1.c%2").arg(dialog).arg(id); }

// Maps lo..hi onto 0..100, truncating and clamping. For example, lo 0, hi 2 and value 1.234 give
// 61.7, which becomes 61. An empty range (hi == lo) returns 0 instead of dividing by zero.
int SliderPosition(const Binding& b, double value) {
    if (b.hi == b.lo) return 0;
    return std::clamp(int(std::trunc((value - b.lo) / (b.hi - b.lo) * 100.0)), 0, 100);
}

void PaintSwatch(QPushButton& button, std::optional<uint32_t> argb) {
    // Only the low 24 RGB bits are kept, so any alpha byte is dropped. No colour paints gray.
    const QColor colour = argb ? QColor::fromRgb(*argb & 0xFFFFFF) : QColor(Qt::gray);
    const QString style = QString("background-color: %1; min-width: 40px; min-height: 16px").arg(colour.name());
    if (button.styleSheet() != style) button.setStyleSheet(style);  // a new style sheet polishes again
}

}  // namespace

// The object name "d<dialog>" is the prefix of every control name. The panel starts hidden.
Panel::Panel(int32_t dialogId, QString title, PanelContext& context, QWidget* parent)
    : QWidget(parent), dialogId_(dialogId), context_(context) {
    setObjectName(QString("d%1").arg(dialogId));
    setWindowTitle(title);
    hide();
}

// bindings_ and controls_ are parallel, pushed together in Build, so index i of one matches the
// other. Before Build this always returns null.
QWidget* Panel::control(int32_t id) const {
    for (size_t i = 0; i < bindings_.size(); ++i)
        if (bindings_[i].id == id) return controls_[i];
    return nullptr;
}

// An open session has a nonzero sessions_ entry. The first change after a session ends takes a new
// counter value, and every later change until EndSession reuses it, so they all pass the same
// mergeId to the history. An id missing from the table passes -1.
void Panel::Change(int32_t id, const char* undo, const std::function<void()>& apply) {
    // Fill sets widgets programmatically, and some of those setters emit signals
    // (QSlider::setValue emits valueChanged). This guard keeps those from writing back.
    if (filling_) return;
    size_t index = 0;
    while (index < bindings_.size() && bindings_[index].id != id) ++index;
    int32_t mergeId = -1;
    if (index < bindings_.size()) {
        if (sessions_[index] == 0) sessions_[index] = ++sessionCounter_;
        // The low 16 bits of the session are packed above the low 15 bits of the id. For example,
        // session 3 and id 12 give (3 << 15) | 12 = 98316.
        mergeId = ((sessions_[index] & 0xFFFF) << 15) | (id & 0x7FFF);
    }
    // The EditScope lives across apply(). Without a history the change is applied with no step.
    if (context_.history) {
        app::EditScope edit(*context_.history, undo, target(), mergeId);
        apply();
    } else {
        apply();
    }
    // Listeners are told after every change, with or without a history.
    if (context_.changed) context_.changed();
}

// Clears every binding with this id, so the next Change opens a new session with a new counter
// value.
void Panel::EndSession(int32_t id) {
    for (size_t i = 0; i < bindings_.size(); ++i)
        if (bindings_[i].id == id) sessions_[i] = 0;
}

void Panel::Apply(const Binding& binding, double value) {
    if (!binding.set) return;
    Change(binding.id, binding.undo, [&] { binding.set(value); });
}

void Panel::ApplyText(const Binding& binding, const std::string& text) {
    if (!binding.setText) return;
    Change(binding.id, binding.undo, [&] { binding.setText(text); });
}

void Panel::Spin(const Binding& spin, int direction) {
    // A spin serving a row steps the row's focused edit; a spin of one edit steps that edit.
    std::vector<size_t> row;
    for (size_t i = 0; i < bindings_.size(); ++i)
        if (bindings_[i].spinId == spin.spinId) row.push_back(i);
    // bindings_.size() serves as "none chosen". A spin shared by several edits needs one of them
    // to hold the focus, which works because the arrows themselves never take it.
    size_t chosen = row.size() == 1 ? row.front() : bindings_.size();
    for (size_t i : row)
        if (row.size() > 1 && controls_[i]->hasFocus()) chosen = i;
    if (chosen == bindings_.size()) return;
    auto* edit = static_cast<QLineEdit*>(controls_[chosen]);
    const Binding& binding = bindings_[chosen];
    // A getter that gives nothing means there is no item, so the step writes nothing.
    if (binding.get && !binding.get()) return;  // no item
    // Steps from the shown text, not the getter. For example, "1.5000" with step 0.1 and direction
    // -1 gives 1.4, shown as "1.4000" whatever the binding's format.
    const double value = ParseNumber(edit->text()) + direction * binding.step;
    edit->setText(FormatNumber("%.4f", value));
    Apply(binding, value);
    // Each arrow click is its own session, so every auto-repeated click becomes a separate history
    // step.
    EndSession(binding.id);
}

QWidget* Panel::MakeSpin(const QString& name, const std::function<void(int)>& step) {
    auto* spin = new QWidget(this);
    spin->setObjectName(name);
    spin->setFocusPolicy(Qt::NoFocus);
    auto* buttons = new QHBoxLayout(spin);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    // The up arrow is added first, so it sits left of the down arrow. Each calls step with +1 or
    // -1.
    for (int direction : {1, -1}) {
        auto* arrow = new QToolButton(spin);
        arrow->setObjectName(direction > 0 ? "up" : "down");
        arrow->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setFocusPolicy(Qt::NoFocus);
        // Holding an arrow repeats clicked, and each repeat steps once.
        arrow->setAutoRepeat(true);
        connect(arrow, &QToolButton::clicked, this, [step, direction] { step(direction); });
        buttons->addWidget(arrow);
    }
    return spin;
}

void Panel::Build(std::vector<Binding> bindings) {
    bindings_ = std::move(bindings);
    // A zero entry means no open session.
    sessions_.assign(bindings_.size(), 0);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(2);
    int row = 0;
    for (size_t i = 0; i < bindings_.size(); ++i) {
        const Binding& b = bindings_[i];
        const QString name = ControlName(dialogId_, b.id);
        QWidget* widget = nullptr;
        // These kinds carry their label text on the widget itself and span the label and widget
        // columns.
        const bool ownLabel = b.kind == ControlKind::Check || b.kind == ControlKind::Radio ||
                              b.kind == ControlKind::Button;
        switch (b.kind) {
        case ControlKind::Edit:
        case ControlKind::Text: {
            auto* edit = new QLineEdit(this);
            if (b.kind == ControlKind::Edit) {
                connect(edit, &QLineEdit::textEdited, this, [this, i, edit](const QString& text) {
                    // setText does not emit textEdited, so replacing a '*' text with "0" does not
                    // re-enter this handler. ParseNumber still reads the '*' text as 0.
                    if (text.contains('*')) edit->setText("0");
                    Apply(bindings_[i], ParseNumber(text));
                });
            } else {
                connect(edit, &QLineEdit::textEdited, this,
                        [this, i](const QString& text) { ApplyText(bindings_[i], text.toStdString()); });
            }
            // Enter or focus loss closes the session, so the next typing becomes a new history
            // step.
            connect(edit, &QLineEdit::editingFinished, this, [this, i] { EndSession(bindings_[i].id); });
            widget = edit;
            break;
        }
        case ControlKind::Check: {
            auto* box = new QCheckBox(QString::fromUtf8(b.label), this);
            connect(box, &QCheckBox::clicked, this, [this, i](bool on) {
                Apply(bindings_[i], on ? 1 : 0);
                EndSession(bindings_[i].id);
                Fill();  // what the box makes or removes enables other controls
            });
            widget = box;
            break;
        }
        case ControlKind::Radio: {
            auto* radio = new QRadioButton(QString::fromUtf8(b.label), this);
            // Exclusivity is not left to Qt. A click always writes 1, and the checked state shown
            // is then taken from the getters by Fill.
            radio->setAutoExclusive(false);
            connect(radio, &QRadioButton::clicked, this, [this, i] {
                Apply(bindings_[i], 1);
                EndSession(bindings_[i].id);
                Fill();
            });
            widget = radio;
            break;
        }
        case ControlKind::Combo: {
            auto* box = new QComboBox(this);
            for (const auto& [text, data] : b.items) box->addItem(text, data);
            // activated fires only on a user choice, not on setCurrentIndex during a fill. It
            // writes the item's data, not its index.
            connect(box, &QComboBox::activated, this, [this, i, box](int index) {
                Apply(bindings_[i], box->itemData(index).toInt());
                EndSession(bindings_[i].id);
            });
            widget = box;
            break;
        }
        case ControlKind::Slider: {
            auto* slider = new QSlider(Qt::Horizontal, this);
            slider->setRange(0, 100);
            // Position to value: for example, lo 0, hi 2 and position 61 give 1.22. Slider round
            // trips therefore lose precision.
            const auto write = [this, i, slider] {
                const Binding& s = bindings_[i];
                Apply(s, s.lo + slider->value() * 0.01 * (s.hi - s.lo));
                EndSession(s.id);
            };
            connect(slider, &QSlider::sliderReleased, this, write);
            // While the handle is held nothing is written; release writes once. Key and wheel
            // steps write at once.
            connect(slider, &QSlider::valueChanged, this, [slider, write] {
                if (!slider->isSliderDown()) write();
            });
            widget = slider;
            break;
        }
        case ControlKind::Button:
        case ControlKind::Swatch: {
            // A Swatch shows no text; its colour comes only from PaintSwatch's style sheet.
            auto* button = new QPushButton(b.kind == ControlKind::Button ? QString::fromUtf8(b.label) : QString(), this);
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QPushButton::clicked, this, [this, i] {
                if (bindings_[i].press) bindings_[i].press();
            });
            widget = button;
            break;
        }
        case ControlKind::Label:
            widget = new QLabel(this);
            break;
        case ControlKind::Spin:
            // A spin of its own has no edit to show the result, so the whole panel is refilled
            // after stepBy.
            widget = MakeSpin(name, [this, i](int direction) {
                if (bindings_[i].stepBy) bindings_[i].stepBy(direction);
                Fill();
            });
            break;
        }
        widget->setObjectName(name);
        controls_.push_back(widget);
        // Each control takes three grid columns: label, widget and spin. For example, columns 3
        // and i 4 give column 3.
        const int column = int(i % size_t(columns)) * 3;
        if (!ownLabel && *b.label) {
            auto* label = new QLabel(QString::fromUtf8(b.label), this);
            label->setObjectName(name + ".label");
            grid->addWidget(label, row, column);
        }
        grid->addWidget(widget, row, ownLabel ? column : column + 1, 1, ownLabel ? 2 : 1);
        // A spin shared by several bindings is made only for the first of them. Spin then chooses
        // among them by spinId, not by the captured index.
        if (b.spinId != 0 && !findChild<QWidget*>(ControlName(dialogId_, b.spinId)))
            grid->addWidget(MakeSpin(ControlName(dialogId_, b.spinId), [this, i](int d) { Spin(bindings_[i], d); }), row,
                            column + 2);
        // A row is finished after every `columns` controls.
        if ((i + 1) % size_t(columns) == 0) ++row;
    }
    // The empty stretching row below the last one keeps the controls packed at the top.
    grid->setRowStretch(row + 1, 1);
    filling_ = true;
    for (const Binding& b : bindings_) FillOne(b);
    filling_ = false;
}

void Panel::FillOne(const Binding& b) {
    QWidget* widget = control(b.id);
    // The focused widget keeps whatever the user is doing in it.
    if (!widget || widget->hasFocus()) return;
    switch (b.kind) {
    case ControlKind::Edit: {
        const std::optional<double> value = b.get ? b.get() : std::nullopt;
        // An Edit whose getter gives nothing, or that has no getter, shows "-".
        static_cast<QLineEdit*>(widget)->setText(value ? FormatNumber(b.format, *value) : QString("-"));
        break;
    }
    case ControlKind::Text:
    case ControlKind::Label: {
        const std::optional<std::string> text = b.getText ? b.getText() : std::nullopt;
        // A Label without text shows nothing, while a Text control shows "-". qobject_cast tells
        // the two widgets apart.
        const QString shown = text ? QString::fromStdString(*text) : QString(b.kind == ControlKind::Label ? "" : "-");
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(shown);
        else static_cast<QLabel*>(widget)->setText(shown);
        break;
    }
    case ControlKind::Check:
    case ControlKind::Radio: {
        const std::optional<double> value = b.get ? b.get() : std::nullopt;
        static_cast<QAbstractButton*>(widget)->setChecked(value && *value != 0);
        // Disabled only when a getter exists and gives nothing. A box without a getter stays
        // enabled.
        widget->setEnabled(value.has_value() || !b.get);
        break;
    }
    case ControlKind::Combo: {
        const std::optional<double> value = b.get ? b.get() : std::nullopt;
        auto* box = static_cast<QComboBox*>(widget);
        // When set, listItems replaces the whole list on each fill. activated is not emitted, so
        // nothing is written.
        if (b.listItems) {
            box->clear();
            for (const auto& [text, data] : b.listItems()) box->addItem(text, data);
        }
        // A value missing from the list makes findData return -1, leaving no current item.
        if (value) box->setCurrentIndex(box->findData(int(*value)));
        break;
    }
    case ControlKind::Slider: {
        const std::optional<double> value = b.get ? b.get() : std::nullopt;
        // With no value the slider keeps its last position.
        if (value) static_cast<QSlider*>(widget)->setValue(SliderPosition(b, *value));
        break;
    }
    case ControlKind::Swatch:
        // A swatch without a colour callback paints gray.
        PaintSwatch(*static_cast<QPushButton*>(widget), b.color ? b.color() : std::nullopt);
        break;
    case ControlKind::Button:
    case ControlKind::Spin:
        break;
    }
}

void Panel::Fill(bool animatedOnly) {
    filling_ = true;
    // A control being edited keeps what is typed, focused or not (undo and redo refill mid-edit).
    for (size_t i = 0; i < bindings_.size(); ++i) {
        const Binding& b = bindings_[i];
        // Only Edit and Text sessions stay open across fills, because the other kinds end their
        // session right after writing.
        const bool typing = sessions_[i] != 0 && (b.kind == ControlKind::Edit || b.kind == ControlKind::Text);
        if ((!animatedOnly || b.animated) && !typing) FillOne(b);
    }
    filling_ = false;
}

}  // namespace orv::ui
