#pragma once
// Finds a control by its object name. A missing control fails the test and stops it there,
// instead of handing back a null pointer to crash on.

#include <QObject>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace brindle::test {

struct MissingChild : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

namespace detail {
// QtTest 6.4 records the failure, prints its totals and then rethrows the exception out of
// qExec. End with a plain failing exit then, instead of an abort and a crash report.
inline void endOnMissingChild();
inline const std::terminate_handler previousTerminate = std::set_terminate(endOnMissingChild);

inline void endOnMissingChild()
{
    try {
        if (std::current_exception())
            std::rethrow_exception(std::current_exception());
    } catch (const MissingChild&) {
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    } catch (...) {
    }
    previousTerminate ? previousTerminate() : std::abort();
}
} // namespace detail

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
