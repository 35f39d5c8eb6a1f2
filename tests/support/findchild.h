#pragma once
// Finds a control by its object name and fails the test loudly when it is missing.

#include <QObject>
#include <QTest>

namespace brindle::test {

template <typename T> T* child(const QObject* root, const QString& name)
{
    T* found = root->findChild<T*>(name);
    if (!found)
        QTest::qFail(qPrintable(QStringLiteral("no %1 named \"%2\"")
                                    .arg(QLatin1String(T::staticMetaObject.className()), name)),
                     __FILE__, __LINE__);
    return found;
}

} // namespace brindle::test
