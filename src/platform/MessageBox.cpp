#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {
MsgResponder& responder() {
    static MsgResponder r;
    return r;
}

// Some fixed texts end their lines with "\r" alone, which a label does not break on.
QString withLineBreaks(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

void setMessageResponder(MsgResponder r) {
    responder() = std::move(r);
}

MsgResult showMessage(MsgKind kind, MsgButtons buttons, const QString& text, QWidget* parent) {
    if (responder())
        return responder()(kind, buttons, text);

    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(QApplication::applicationDisplayName());
    // Plain text: a rich text ignores line breaks, and a file name in a message is no markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(withLineBreaks(text));
    // Messages name files, folders and addresses that the user may want to copy.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    switch (kind) {
    case MsgKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case MsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MsgResult::Ok;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    default:
        return MsgResult::Cancel;
    }
}

} // namespace platform
