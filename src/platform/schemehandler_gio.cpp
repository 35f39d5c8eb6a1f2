// GIO first: its headers use names that Qt's keywords would replace.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QFile>

#include "qtpath.h"
#include "schemehandler.h"

namespace brindle {

QByteArray schemeHandlerEntry(const QString& scheme)
{
    GAppInfo* info = g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData());
    if (!info)
        return {};
    QByteArray text;
    if (G_IS_DESKTOP_APP_INFO(info)) {
        if (const char* path = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info))) {
            QFile file(fileio::qtPath(path));
            if (file.open(QIODevice::ReadOnly))
                text = file.readAll();
        }
    }
    g_object_unref(info);
    return text;
}

} // namespace brindle
