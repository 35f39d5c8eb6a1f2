// SPDX-License-Identifier: GPL-3.0-or-later
#include "singleinstance.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace brindle {

namespace {

// A running instance that does not answer within this time is taken for hung: this one runs alone.
constexpr int kAnswerMs = 5000;
// More than any command line holds; a peer that sends more is cut off.
constexpr qint64 kMaxMessage = 1 << 20;
const char kAck = '1';

} // namespace

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent), name_(serverName)
{
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::start(const QStringList& arguments)
{
    arguments_ = arguments;
    client_ = new QLocalSocket(this);
    giveUp_ = new QTimer(this);
    giveUp_->setSingleShot(true);
    connect(giveUp_, &QTimer::timeout, this, [this] {
        if (client_)
            client_->abort();
        becomePrimary(false);
    });
    connect(client_, &QLocalSocket::connected, this, [this] {
        QByteArray message;
        QDataStream out(&message, QIODevice::WriteOnly);
        out << arguments_;
        client_->write(message);
    });
    connect(client_, &QLocalSocket::readyRead, this, [this] {
        if (done_ || !client_->read(1).startsWith(kAck))
            return;
        done_ = true;
        giveUp_->stop();
        client_->disconnectFromServer();
        emit handedOver();
    });
    connect(client_, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
        if (done_)
            return;
        giveUp_->stop();
        // A socket that refuses is left over from a Brindle that ended without removing it.
        becomePrimary(error == QLocalSocket::ConnectionRefusedError);
    });
    giveUp_->start(kAnswerMs);
    client_->connectToServer(name_);
}

void SingleInstance::becomePrimary(bool stale)
{
    if (done_)
        return;
    done_ = true;
    if (client_)
        client_->deleteLater();
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_) && stale && QLocalServer::removeServer(name_))
        server_->listen(name_);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    emit primary();
}

void SingleInstance::accept()
{
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (peer->bytesAvailable() > kMaxMessage) {
                peer->abort();
                return;
            }
            QDataStream in(peer);
            in.startTransaction();
            QStringList arguments;
            in >> arguments;
            if (!in.commitTransaction())
                return; // more to come
            peer->write(&kAck, 1);
            peer->disconnectFromServer();
            emit received(arguments);
        });
    }
}

} // namespace brindle
