#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace profiles {
class Catalogue;
}

// "Save Profile As": asks for the name of a new user profile, or of one being renamed. A name that is empty
// or only blanks, or that another profile has, is refused with a message and the window stays open; for a
// taken name it offers a free one.
class TForm_SavePro : public QDialog {
    Q_OBJECT
public:
    explicit TForm_SavePro(const profiles::Catalogue& catalogue, QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;
    QPushButton *Button_OK = nullptr, *Button_Cancel = nullptr;

    // Shows the window with a title and a name to start from, selected so typing replaces it. `renaming` is
    // the user profile being renamed, whose own name is no clash; -1 for a new profile. Returns the result.
    int askName(const QString& title, const QString& name, int renaming);

    void Button_OKClick();

private:
    const profiles::Catalogue& catalogue_;
    int renaming_ = -1;
};
