// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds a control by its object name. A missing control fails the test and stops it there,
// instead of handing back a null pointer to crash on.

#include <QObject>
#include <QTest>
#include <stdexcept>

namespace brindle::test {

// Thrown to stop the test; every test program ends on it with a plain failure (testprogram.cpp).
struct MissingChild : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

template <typename T> T* child(const QObject* root, const QString& name)
{
    T* found = root->findChild<T*>(name);
    if (!found) {
        const QString what =
            QStringLiteral("no %1 named \"%2\"").arg(QLatin1String(T::staticMetaObject.className()), name);
        QTest::qFail(qPrintable(what), __FILE__, __LINE__);
        throw MissingChild(what.toStdString());
    }
    return found;
}

} // namespace brindle::test
