/*
 * Builds the About dialog and the link labels in it. The constructor lays out the fixed-size
 * window and fills in the addresses; each later opening reads them again from the vendor settings.
 * A click on a link goes from the label's signal to a slot that turns the label's current text
 * into a URL and hands it to the desktop, so what is shown is also what is opened.
 */
#include "prefs/AboutWindow.h"

#include "platform/Desktop.h"
#include "prefs/VendorSettings.h"
#include "prefs/Version.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

const QColor TLinkLabel::Normal(115, 137, 202);
const QColor TLinkLabel::Highlight(185, 207, 252);

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setColour(Normal);
}

// The palette is changed as a copy and set back, which also repaints the label. Only the text
// colour differs; the other roles keep what they had.
void TLinkLabel::setColour(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    setColour(Highlight);
}

void TLinkLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    setColour(Normal);
}

// A plain QLabel has no clicked signal, so it is made here from the release of the left button. Qt
// sends the release to the label that took the press even when the pointer has left it, hence the
// test of the position.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Released elsewhere, the press was not meant as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TForm_About::TForm_About(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_About"));
    setWindowTitle(QStringLiteral("About"));
    setModal(true);
    // Nothing in the layout can make the window grow: a long address has to fit in this width.
    setFixedSize(375, 240);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/images/app_icon.png")).pixmap(64, 64));
    auto* name = new QLabel(QStringLiteral("Quorvel"), this);
    QFont big = name->font();
    // The program name scales with the user's font: at 10 points it is drawn at 18.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    name->setFont(big);
    head->addWidget(icon);
    head->addSpacing(12);
    head->addWidget(name);
    head->addStretch(1);
    outer->addLayout(head);

    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(8);
    Label4 = new QLabel(QStringLiteral("Version"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    ver = new QLabel(prefs::programVersion(), this);
    ver->setObjectName(QStringLiteral("ver"));
    Label1 = new TLinkLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new TLinkLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    facts->addWidget(Label4, 0, 0);
    facts->addWidget(ver, 0, 1);
    // The links have no caption beside them, so each spans both columns and a long address does
    // not widen the caption column.
    facts->addWidget(Label1, 1, 0, 1, 2);
    facts->addWidget(Label2, 2, 0, 1, 2);
    facts->setColumnStretch(1, 1);
    outer->addSpacing(8);
    outer->addLayout(facts);
    // The stretch takes the spare height and keeps the button row at the bottom edge.
    outer->addStretch(1);

    auto* buttons = new QHBoxLayout;
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    // Enter presses the default button, so it closes the dialog.
    Button_OK->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    outer->addLayout(buttons);

    connect(Label1, &TLinkLabel::clicked, this, &TForm_About::Label1Click);
    connect(Label2, &TLinkLabel::clicked, this, &TForm_About::Label2Click);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    // Needs both labels to exist, so it comes after they are made.
    showAddresses();
}

void TForm_About::showAddresses() {
    const prefs::VendorSettings vendor = prefs::readVendorSettings();
    Label1->setText(vendor.email);
    Label2->setText(vendor.homePage);
}

void TForm_About::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored.
    // Only a show by the program counts as an opening and reads the settings again.
    if (!event->spontaneous())
        showAddresses();
}

void TForm_About::Label1Click() {
    // An empty URL means that the text gave no usable mail address; the click then does nothing.
    if (const QUrl url = prefs::mailAddress(Label1->text()); !url.isEmpty())
        platform::openForUser(url);
}

void TForm_About::Label2Click() {
    if (const QUrl url = prefs::webPageAddress(Label2->text()); !url.isEmpty())
        platform::openForUser(url);
}

// The gradient is painted in the window itself, and the child widgets draw over it afterwards. It
// follows the height: red, for example, runs from 250 at the top through 232 half way down to 214
// at the bottom.
void TForm_About::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(250, 252, 255));
    sky.setColorAt(1, QColor(214, 226, 246));
    p.fillRect(rect(), sky);
    QDialog::paintEvent(event);
}
