#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Save Profile As": asks for the name of a new user profile. A name that is empty or only blanks is
// refused with a message and the window stays open.
class TForm_SavePro : public QDialog {
    Q_OBJECT
public:
    explicit TForm_SavePro(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;
    QPushButton *Button_OK = nullptr, *Button_Cancel = nullptr;

    void Button_OKClick();
};
