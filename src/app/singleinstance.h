// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One Brindle per user and settings file: a second start hands its arguments to the running one
// over a local socket and ends. Copies with different settings files run side by side.

#include <QObject>
#include <QPointer>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace brindle {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's name for the settings kept in `dataFolder`, reachable by this user only.
    static QString serverName(const QString& dataFolder);

    // Hands `arguments` to the running instance, or becomes it. Reports by signal, later.
    void start(const QStringList& arguments);

signals:
    // This is the running instance now (or runs on alone when the socket cannot be made).
    void primary();
    // The running instance has the arguments; this one has nothing left to do.
    void handedOver();
    // In the running instance: what a later start was given.
    void received(const QStringList& arguments);

private:
    void becomePrimary(bool stale);
    void accept();

    QString name_;
    QStringList arguments_;
    QLocalServer* server_ = nullptr;
    QPointer<QLocalSocket> client_;
    QTimer* giveUp_ = nullptr;
    bool done_ = false;
};

} // namespace brindle
