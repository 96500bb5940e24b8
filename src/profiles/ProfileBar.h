#pragma once

#include <QPixmap>
#include <QWidget>

namespace profiles {

// The bar right of "Output Profile:" that names the current profile; pressing it opens the profile menu, and
// so do Space, Enter and Down when Tab has brought the keyboard to it.
class ProfileBar : public QWidget {
    Q_OBJECT
public:
    explicit ProfileBar(QWidget* parent = nullptr);

    void setProfile(const QString& name, int categoryid);
    QString profileName() const { return name_; }

    enum class Look { Normal, Hover, Pressed };
    Look look() const { return look_; }
    void setLook(Look look);

    QSize sizeHint() const override { return {488, 21}; }

signals:
    // A press with any button but the right one, or a key that opens the menu.
    void pressed();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    QPixmap strips_;
    QString name_;
    int category_ = 1;
    Look look_ = Look::Normal;
};

} // namespace profiles
