#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace jobs {

// "Outpur Folder:": where the run writes, chosen with a folder dialog and kept in Setup.ini, and the button
// that shows what was written there. The window places the label and the row.
class OutputFolderRow : public QWidget {
    Q_OBJECT
public:
    explicit OutputFolderRow(QWidget* parent = nullptr);

    QString folder() const;
    // The folder of Setup.ini, or the default one.
    void load();
    // Asks for a folder; one that cannot take the run's files is refused with the reason.
    void YCLButton5Click();
    // Shows `lastOutput` in its folder when it is still there, else opens the output folder.
    void openDestination(const QString& lastOutput) const;

    QLabel* Label_output = nullptr;
    QLineEdit* video_name1 = nullptr;
    QToolButton *YCLButton5 = nullptr, *bsSkinButton1 = nullptr;

signals:
    // The Open button: the window knows the file written last.
    void openRequested();
};

} // namespace jobs
