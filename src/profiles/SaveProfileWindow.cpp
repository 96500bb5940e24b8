/*
 * Asks for a profile name in a modal dialog that OK closes only once the name passes two checks.
 * askName() loads the title, the starting text and the index of a profile being renamed, then runs
 * the dialog. The OK handler tests the text for being blank and then for a clash in the catalogue;
 * a failure shows a message and leaves the dialog running. The accepted text stays in Edit1 as
 * typed, blanks around it included.
 */
#include "profiles/SaveProfileWindow.h"

#include "platform/MessageBox.h"
#include "profiles/UserProfiles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_SavePro::TForm_SavePro(const profiles::Catalogue& catalogue, QWidget* parent)
    : QDialog(parent), catalogue_(catalogue) {
    setObjectName(QStringLiteral("Form_SavePro"));
    setWindowTitle(QStringLiteral("Save Profile As"));
    // CustomizeWindowHint drops the default title bar buttons, so only the title is asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please enter the name:"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(280);
    layout->addWidget(Edit1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    // Enter in the name box presses this button, so it goes through the same checks as a click.
    Button_OK->setDefault(true);
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Cancel);
    layout->addLayout(buttons);
    connect(Button_OK, &QPushButton::clicked, this, &TForm_SavePro::Button_OKClick);
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TForm_SavePro::askName(const QString& title, const QString& name, int renaming) {
    setWindowTitle(title);
    // Set before exec(), because the OK handler passes it to both name searches as the index to
    // leave out.
    renaming_ = renaming;
    Edit1->setText(name);
    Edit1->selectAll();
    Edit1->setFocus();
    return exec();
}

void TForm_SavePro::Button_OKClick() {
    // A profile without a name would show as an empty, unreadable entry in the profile menu.
    if (!profiles::acceptableProfileName(Edit1->text())) {
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                              QStringLiteral("Please enter a name for the profile."), this);
        Edit1->setFocus();
        return;
    }
    // Two entries of one name could not be told apart in the menu, the job list or the profile bar.
    if (profiles::profileNamed(catalogue_, Edit1->text(), renaming_) >= 0) {
        platform::showMessage(
            platform::MsgKind::Warning, platform::MsgButtons::Ok,
            QStringLiteral("A profile named \"%1\" already exists. Please enter another name.")
                .arg(Edit1->text().trimmed()),
            this);
        // With "Movie" taken the box now holds "Movie (2)", ready to accept or type over.
        Edit1->setText(profiles::freeProfileName(catalogue_, Edit1->text(), renaming_));
        Edit1->selectAll();
        Edit1->setFocus();
        return;
    }
    accept();
}
