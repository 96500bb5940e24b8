#pragma once

#include <QDialog>
#include <QLabel>

class QPushButton;

// A text that opens something when clicked: underlined, with the hand cursor, lighter under the mouse.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent = nullptr);

    static const QColor Normal;
    static const QColor Highlight;

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setColour(const QColor& colour);
};

// The program's version and the vendor's two links, the support address and the home page.
class TForm_About : public QDialog {
    Q_OBJECT
public:
    explicit TForm_About(QWidget* parent = nullptr);

    void Label1Click();
    void Label2Click();

    QLabel *Label4 = nullptr, *ver = nullptr;
    TLinkLabel *Label1 = nullptr, *Label2 = nullptr;
    QPushButton* Button_OK = nullptr;

protected:
    // The addresses are settings: each opening shows what they say now.
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showAddresses();
};
