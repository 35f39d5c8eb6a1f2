// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtservices.h"

#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkAccessManager>

namespace brindle {

QtServices::QtServices(Dialogs& dialogs) : dialogs_(dialogs) {}

QtServices::~QtServices()
{
    // network_ is made by the first httpGet and may still be null. Deleting the manager also
    // deletes any replies it still owns as children.
    delete network_;
}

void QtServices::setClipboardText(const QString& text)
{
    // A clipboard exists only under a QGuiApplication, so under a plain QCoreApplication the text
    // is dropped.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(text);
}

QString QtServices::shortDate() const
{
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
}

} // namespace brindle
