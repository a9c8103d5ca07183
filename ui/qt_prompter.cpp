// ui/qt_prompter.cpp
#include "ui/qt_prompter.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

namespace orv::ui {
namespace {

// Implements the platform prompter with Qt's standard dialogs and the desktop URL handler. UTF-8
// string views are converted to QString on the way in, and results become std::string or platform
// types on the way out. Each chooser returns an empty optional when the user cancels, which Qt
// reports as an empty name, an invalid colour or an unset ok flag. QtFilter turns pipe-separated
// filter pairs into Qt's double-semicolon form for the file dialogs.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

QString QtFilter(std::string_view filter) {
    const QStringList parts = Q(filter).split('|');
    QStringList out;
    // Parts are read as pairs of text and patterns. An unpaired trailing part is skipped, and an
    // empty text, such as the one left by a closing "||", ends the list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString text = parts[i];
        const qsizetype paren = text.lastIndexOf('(');
        // A pattern list already in the text is dropped because the patterns come from the second
        // part, so "Images (*.bmp)" becomes "Images". A parenthesis at position 0 is kept.
        if (paren > 0 && text.endsWith(')')) text = text.left(paren).trimmed();
        QString patterns = parts[i + 1];
        // Semicolons become spaces and simplified collapses runs of whitespace, so "*.bmp;*.jpg"
        // gives "(*.bmp *.jpg)".
        patterns.replace(';', ' ');
        out << text + " (" + patterns.simplified() + ")";
    }
    return out.join(";;");
}

platform::MessageAnswer QtPrompter::ShowMessage(std::string_view caption, std::string_view text,
                                                platform::MessageIcon icon, platform::MessageButtons buttons) {
    using platform::MessageAnswer;
    QMessageBox box;
    box.setWindowTitle(Q(caption));
    box.setText(Q(text));
    switch (icon) {
    case platform::MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case platform::MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case platform::MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case platform::MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case platform::MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case platform::MessageButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case platform::MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case platform::MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    // Cancel and closing the box without pressing a button land here. An Ok-only box reports Ok,
    // and every other box reports Cancel, Yes/No included.
    default: return buttons == platform::MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }
}

std::optional<std::string> QtPrompter::OpenFileName(std::string_view title, std::string_view filter,
                                                     std::string_view initial) {
    const QString name = QFileDialog::getOpenFileName(nullptr, Q(title), Q(initial), QtFilter(filter));
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> QtPrompter::SaveFileName(std::string_view title, std::string_view filter,
                                                     std::string_view initial) {
    const QString name = QFileDialog::getSaveFileName(nullptr, Q(title), Q(initial), QtFilter(filter));
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

std::optional<platform::FontChoice> QtPrompter::ChooseFont(const platform::FontChoice& initial) {
    // A height of zero or less falls back to 11 points.
    QFont font(QString::fromStdString(initial.family), initial.height > 0 ? initial.height : 11);
    font.setBold(initial.bold);
    font.setItalic(initial.italic);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font);
    if (!ok) return std::nullopt;
    return platform::FontChoice{chosen.family().toStdString(), chosen.pointSize(), chosen.bold(), chosen.italic()};
}

std::optional<std::string> QtPrompter::ChooseFolder(std::string_view title, std::string_view initial) {
    const QString folder = QFileDialog::getExistingDirectory(nullptr, Q(title), Q(initial), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

std::optional<math::ColorValue> QtPrompter::ChooseColor(std::string_view title, const math::ColorValue& initial) {
    const QColor chosen = QColorDialog::getColor(QColor::fromRgbF(initial.r, initial.g, initial.b), nullptr, Q(title));
    if (!chosen.isValid()) return std::nullopt;
    // Starting from the initial value keeps every field the dialog does not set; only red, green
    // and blue are replaced.
    math::ColorValue color = initial;
    color.r = float(chosen.redF());
    color.g = float(chosen.greenF());
    color.b = float(chosen.blueF());
    return color;
}

bool QtPrompter::OpenUrl(std::string_view url) {
    const QString text = Q(url);
    // Text containing "://" opens as a URL, and anything else, such as a relative path, opens as a
    // local file.
    const QUrl target = text.contains("://") ? QUrl(text) : QUrl::fromLocalFile(text);
    return QDesktopServices::openUrl(target);
}

}  // namespace orv::ui
