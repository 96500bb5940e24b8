#pragma once

#include "platform/Desktop.h"

#include <QStringList>
#include <QUrl>

#include <vector>

// Stands in for the desktop while it lives: records what the program asked for and opens nothing.
class RecordingDesktop final : public platform::Desktop {
public:
    RecordingDesktop() { platform::setDesktopForTesting(this); }
    ~RecordingDesktop() override { platform::setDesktopForTesting(nullptr); }
    RecordingDesktop(const RecordingDesktop&) = delete;
    RecordingDesktop& operator=(const RecordingDesktop&) = delete;

    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return opens;
    }
    void revealFile(const QString& path) override { revealed << path; }
    void restart() override { ++restarts; }
    void shutDown() override { ++shutDowns; }
    struct Notification {
        QString summary, body, folder;
    };
    void notify(const QString& summary, const QString& body, const QString& folder) override {
        notifications.push_back({summary, body, folder});
    }

    // False: as a desktop without a browser or file manager.
    bool opens = true;
    std::vector<QUrl> opened;
    QStringList revealed;
    int restarts = 0;
    int shutDowns = 0;
    std::vector<Notification> notifications;
};
