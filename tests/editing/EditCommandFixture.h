#pragma once

#include "ProgramFolder.h"
#include "jobs/JobTree.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QStringList>
#include <QTimer>

#include <functional>

// A command of the main window that shows an editing window: its menu items, and acting inside the window
// while the command waits for it to close.
class EditCommandTest : public ProgramFolderTest {
protected:
    static QAction* item(const TForm1& w, const char* name) {
        return w.findChild<QAction*>(QLatin1String(name));
    }
    // Does `act` once `window` shows its source.
    template <class Window> static void whenOpen(Window* window, std::function<void(Window&)> act) {
        auto* poll = new QTimer(window);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, window, [window, poll, act] {
            if (!window->opened())
                return;
            poll->stop();
            poll->deleteLater();
            act(*window);
        });
        poll->start();
        // Whatever happens, never hang the suite.
        QTimer::singleShot(30000, window, [window] { window->reject(); });
    }
    // The captions of a feature row's detail rows.
    static QStringList rows(JobNode* feature) {
        QStringList out;
        for (const auto& d : feature->children)
            out << d->rec.Caption;
        return out;
    }
};
