// SPDX-License-Identifier: GPL-3.0-or-later
// GIO first: its headers use names that Qt's keywords would replace.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

#include "schemehandler.h"

namespace brindle {

namespace {

// Deleter for AppInfo: drops one GObject reference when the owner goes out of scope, so each info
// that a GIO "get" or "new" call hands over with a reference is released exactly once.
struct Unref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GAppInfo, Unref>;

// The name shown to the user; it becomes ProgramChoice::via for programs the desktop knows.
QString nameOf(GAppInfo* info)
{
    return QString::fromUtf8(g_app_info_get_display_name(info));
}

// GIO gives no id for an info that was not read from a desktop file (one made from a command line,
// for instance); that comes back empty, and addDesktopProgram skips empty ids.
QString idOf(GAppInfo* info)
{
    const char* id = g_app_info_get_id(info);
    return id ? QString::fromUtf8(id) : QString();
}

// A web browser shows an error for ftp:// today, so it never gets one.
bool isWebBrowser(GAppInfo* info)
{
    // The Categories value is split at ';' so that only a whole entry "WebBrowser" counts, not a
    // word that merely contains it.
    if (G_IS_DESKTOP_APP_INFO(info)) {
        const char* categories = g_desktop_app_info_get_categories(G_DESKTOP_APP_INFO(info));
        if (categories && QString::fromUtf8(categories).split(u';').contains(QStringLiteral("WebBrowser")))
            return true;
    }
    // A program that registers for http, https or text/html addresses counts as a browser even
    // without the category.
    if (const char** types = g_app_info_get_supported_types(info))
        for (; *types; ++types)
            if (qstrcmp(*types, "x-scheme-handler/http") == 0 ||
                qstrcmp(*types, "x-scheme-handler/https") == 0 || qstrcmp(*types, "text/html") == 0)
                return true;
    return false;
}

// One that can be given an ftp:// address: it takes addresses, not only local files, and needs
// no terminal that would close with it.
bool takesFtpAddress(GAppInfo* info)
{
    if (!g_app_info_supports_uris(info) || isWebBrowser(info))
        return false;
    // Only desktop entries have a Terminal key; any other info passes this test.
    return !G_IS_DESKTOP_APP_INFO(info) ||
           !g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(info), "Terminal");
}

void addDesktopProgram(QList<ProgramChoice>& out, GAppInfo* info)
{
    // The default handler is added first and usually turns up again in the full list; the id check
    // keeps its first place and drops the repeat.
    const QString id = idOf(info);
    if (id.isEmpty() || !takesFtpAddress(info))
        return;
    for (const ProgramChoice& c : std::as_const(out))
        if (c.desktopId == id)
            return;
    out << ProgramChoice{id, {}, {}, nameOf(info)};
}

// Builds a one-element GList on the stack whose data points into `uri`'s bytes, which live until
// the call returns. The GError is freed unread: only whether the start succeeded is passed on.
bool launch(GAppInfo* info, const QString& address)
{
    const QByteArray uri = address.toUtf8();
    GList uris{const_cast<char*>(uri.constData()), nullptr, nullptr};
    GError* error = nullptr;
    const bool started = g_app_info_launch_uris(info, &uris, nullptr, &error);
    if (error)
        g_error_free(error);
    return started;
}

// Standard input comes from the null device, so the started program never reads from this
// process's standard input.
bool startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace

// The result keeps its order: the default ftp handler, then the other registered ftp handlers,
// then the programs of the table below in table order.
QList<ProgramChoice> ftpPrograms(const QString& address, const QString& gvfsFtpMount)
{
    QList<ProgramChoice> out;
    if (AppInfo handler{g_app_info_get_default_for_uri_scheme("ftp")})
        addDesktopProgram(out, handler.get());
    // The list holds one reference per entry; g_list_free_full releases them after
    // addDesktopProgram has copied each id and name into QStrings.
    GList* all = g_app_info_get_all_for_type("x-scheme-handler/ftp");
    for (GList* l = all; l; l = l->next)
        addDesktopProgram(out, G_APP_INFO(l->data));
    g_list_free_full(all, g_object_unref);

    struct Known
    {
        const char* program;
        QStringList before; // arguments before the address
        bool needsGvfs;     // GIO file managers mount ftp:// only with gvfs's FTP backend
        const char* name;
    };
    // Table order is the order of preference among programs found on the PATH; `before` holds what
    // must precede the address, e.g. "exec" for kioclient.
    const Known known[] = {
        {"filezilla", {}, false, "FileZilla"},
        {"kioclient5", {QStringLiteral("exec")}, false, "KDE"},
        {"kioclient", {QStringLiteral("exec")}, false, "KDE"},
        {"dolphin", {QStringLiteral("--new-window")}, false, "Dolphin"},
        {"nautilus", {QStringLiteral("--new-window")}, true, "Files"},
        {"nemo", {}, true, "Nemo"},
        {"caja", {}, true, "Caja"},
        {"thunar", {}, true, "Thunar"},
        {"pcmanfm", {}, true, "PCManFM"},
    };
    // Checked once for the whole table; when the mount file is missing, every entry with needsGvfs
    // is skipped.
    const bool gvfsFtp = QFileInfo::exists(gvfsFtpMount);
    for (const Known& k : known) {
        if (k.needsGvfs && !gvfsFtp)
            continue;
        // The absolute path of the program on the PATH, or empty when it is not installed.
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(k.program));
        if (program.isEmpty())
            continue;
        // Already there as the desktop's program of the same name.
        bool already = false;
        // A plain command matches by file name, so "/usr/bin/dolphin" and "/opt/bin/dolphin" count
        // as one; a desktop entry matches when its id is the table name plus ".desktop", e.g.
        // "thunar" and "thunar.desktop".
        for (const ProgramChoice& c : std::as_const(out))
            already =
                already || (c.desktopId.isEmpty()
                                ? QFileInfo(c.program).fileName() == QFileInfo(program).fileName()
                                : c.desktopId == QString::fromLatin1(k.program) + QStringLiteral(".desktop"));
        // The address goes last: dolphin gets {"--new-window", address}, filezilla just {address}.
        if (!already)
            out << ProgramChoice{{}, program, k.before + QStringList{address}, QString::fromLatin1(k.name)};
    }
    return out;
}

// A plain command's arguments already hold the address, so `address` is only used for desktop
// entries; an id that no longer resolves to an installed entry gives a null info and so false.
bool startProgram(const ProgramChoice& choice, const QString& address)
{
    if (choice.desktopId.isEmpty())
        return startDetached(choice.program, choice.arguments);
    AppInfo info{G_APP_INFO(g_desktop_app_info_new(choice.desktopId.toUtf8().constData()))};
    return info && launch(info.get(), address);
}

bool openInNewBrowserWindow(const QString& address)
{
    // The browser is the desktop's default handler for http addresses.
    AppInfo browser{g_app_info_get_default_for_uri_scheme("http")};
    if (!browser || !G_IS_DESKTOP_APP_INFO(browser.get()))
        return false;
    // A desktop info not loaded from a file has no filename, and then there is no action to read.
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(browser.get()));
    if (!file)
        return false;
    // The action's command, read by GLib's own desktop file reader; GIO fills in its address.
    GKeyFile* keys = g_key_file_new();
    gchar* exec = nullptr;
    // When the file cannot be loaded or has no Exec key in the "new-window" action group, exec
    // stays null and the result is false.
    if (g_key_file_load_from_file(keys, file, G_KEY_FILE_NONE, nullptr))
        exec = g_key_file_get_string(keys, "Desktop Action new-window", "Exec", nullptr);
    g_key_file_free(keys);
    if (!exec)
        return false;
    // SUPPORTS_URIS makes launch() hand the address to the command's field code instead of a local
    // path; exec is freed once GIO has its copy.
    AppInfo window{
        g_app_info_create_from_commandline(exec, nullptr, G_APP_INFO_CREATE_SUPPORTS_URIS, nullptr)};
    g_free(exec);
    return window && launch(window.get(), address);
}

} // namespace brindle
