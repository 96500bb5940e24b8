// The real message box: what it shows for the texts the program hands it.

#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Shown {
    QString text;
    // Differs from the plain text the test expects, so a box that was never read cannot pass the
    // check.
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextInteractionFlags interaction;
};

// Shows the text in a real box, reads it back and presses the box's first button.
Shown showAndRead(const QString& text) {
    Shown shown;
    // Queued before the box opens, because showMessage returns only once the box is closed. The
    // timer fires inside the box's own event loop, reads it and then clicks, which lets
    // showMessage return.
    QTimer::singleShot(0, qApp, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = {box->text(), box->textFormat(), box->textInteractionFlags()};
        box->buttons().front()->click();
    });
    platform::showMessage(platform::MsgKind::Information, platform::MsgButtons::Ok, text);
    return shown;
}

// A carriage return with a line feed after it counts as one break, and any other carriage return
// is a break of its own. So "\r\r" gives two breaks, and "\n\r" also gives two, since that order
// is no pair.
TEST(MessageBox, ACarriageReturnIsALineBreak) {
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("Are you sure?\rThe file stays."), QStringLiteral("Are you sure?\nThe file stays.")},
        {QStringLiteral("one\r\ntwo\rthree"), QStringLiteral("one\ntwo\nthree")},
        {QStringLiteral("one\r\rtwo\n\rthree"), QStringLiteral("one\n\ntwo\n\nthree")},
        {QStringLiteral("<b>clip.mp4</b>\rcannot be read"),
         QStringLiteral("<b>clip.mp4</b>\ncannot be read")},
    };
    for (const auto& c : cases) {
        const Shown shown = showAndRead(c.text);
        EXPECT_EQ(shown.text, c.shown) << c.text.toStdString();
        EXPECT_EQ(shown.format, Qt::PlainText) << "a name in a message is no markup";
        EXPECT_TRUE(shown.interaction.testFlag(Qt::TextSelectableByMouse) &&
                    shown.interaction.testFlag(Qt::TextSelectableByKeyboard))
            << "a path or address in a message can be copied";
    }
}

} // namespace
