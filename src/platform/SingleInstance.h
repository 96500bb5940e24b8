#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace platform {

// One running copy per user: the first start holds a lock file and listens on a local socket; a later
// start finds the lock taken, asks the first copy to come to the front and leaves. Asked "folder", the first
// copy answers with the folder of its executable.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first copy; it then listens for later starts.
    bool claim();
    // From a later copy: asks the first one to come to the front. True when it was reached.
    bool signalRunning(int timeoutMs = 5000);

    QString serverName() const { return name_; }

signals:
    void raiseRequested();

private:
    QString name_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace platform
