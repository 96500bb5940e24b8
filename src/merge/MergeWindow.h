#pragma once

#include "merge/MergeLists.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// Decides which files form which merged item: free files on the left, merged items in the middle, the
// inputs of the current item on the right. The lists it edits are the caller's; OK keeps them.
class TForm_Merge : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Merge(QWidget* parent = nullptr);

    // Shows the lists; `nextJobId` gives the IDs of new merged items.
    void load(const merge::MergeLists& lists, int* nextJobId);
    const merge::MergeLists& lists() const { return lists_; }

    // The number of the next default name; counts on across openings of the window.
    int MergedItemCounter = 1;

    QListWidget *ListBox1 = nullptr, *ListBox2 = nullptr, *ListBox3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton *button_merge = nullptr, *button_split = nullptr, *Button_up = nullptr,
                *button_down = nullptr, *Button_OK = nullptr, *button_cancel = nullptr;
    QToolButton *YCLButton_1 = nullptr, *YCLButton2 = nullptr;

    void button_mergeClick();
    void button_splitClick();
    void YCLButton_1Click();
    void YCLButton2Click();
    void Button_upClick();
    void button_downClick();
    // The in-place editor over the selected merged item.
    void startRename();
    void Edit1Exit();
    void FormActivate();
    void ListBox1Click();
    void ListBox1Enter();
    void ListBox2Click();
    void ListBox2Enter();
    void ListBox3Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refill(QListWidget* box, const merge::PairedList& list);
    void showLists();
    std::vector<int> selectedRows(QListWidget* box) const;
    int selectedRow(QListWidget* box) const;
    void selectRow(QListWidget* box, int row);

    merge::MergeLists lists_;
    int* nextJobId_ = nullptr;
};
