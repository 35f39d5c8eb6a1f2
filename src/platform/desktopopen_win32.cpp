// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <shellapi.h>
#include <shlwapi.h>

#include <iterator>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "qtservices.h"

namespace brindle {

namespace {

// Hands a document, folder or address to the program Windows has registered for it.
bool shellOpen(const QString& target)
{
    const std::wstring file = target.toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info);
}

// The program registered for `scheme` addresses, empty when there is none. From Windows 8 on the
// user's own choice counts (ASSOCF_IS_PROTOCOL, which the Windows 7 headers lack); Windows 7 knows
// only the scheme's class key.
QString schemeHandler(const wchar_t* scheme)
{
    constexpr ASSOCF isProtocol = ASSOCF(0x1000);
    for (const ASSOCF flags : {isProtocol, ASSOCF(ASSOCF_NONE)}) {
        wchar_t path[MAX_PATH * 2];
        DWORD size = DWORD(std::size(path));
        if (SUCCEEDED(AssocQueryStringW(flags, ASSOCSTR_EXECUTABLE, scheme, L"open", path, &size)) &&
            size > 1)
            return QString::fromWCharArray(path, int(size - 1));
    }
    return {};
}

} // namespace

bool QtServices::openInBrowser(const QString& address)
{
    const QUrl url = QUrl::fromUserInput(address);
    if (url.scheme() != u"http" && url.scheme() != u"https")
        return false;
    return shellOpen(url.toString(QUrl::FullyEncoded));
}

OpenResult QtServices::openFtp(const QString& address)
{
    const QString handler = schemeHandler(L"ftp");
    // Browsers no longer show ftp:// and would only show an error; one registered for ftp too
    // (the same program as for http) does not count.
    if (handler.isEmpty() || QFileInfo(handler).fileName().compare(
                                 QFileInfo(schemeHandler(L"http")).fileName(), Qt::CaseInsensitive) == 0) {
        OpenResult r;
        r.problem = tr("No program on this computer opens FTP addresses.");
        return r;
    }
    const QString via = QDir::toNativeSeparators(handler);
    if (shellOpen(address))
        return {true, via, {}};
    OpenResult r;
    r.problem = tr("No program could open the FTP address (tried: %1).").arg(via);
    return r;
}

bool QtServices::openFolder(const QString& path)
{
    return QFileInfo(path).isDir() && shellOpen(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

} // namespace brindle
