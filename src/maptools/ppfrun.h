#pragma once
// One call of the PPF library on a thread of its own, so that the window stays responsive while a
// map of hundreds of MB is patched. Progress and the end come back on the thread that started it.

#include <QMetaType>
#include <atomic>
#include <functional>
#include <thread>

#include "platform.h"
#include "ppf.h"

namespace brindle {

class PpfRun : public Job
{
    Q_OBJECT
public:
    // The library call, given the progress callback to pass on.
    using Work = std::function<ppf::Report(const ppf::Progress&)>;

    // Starts `work` at once.
    explicit PpfRun(Work work, QObject* parent = nullptr);
    // Cancels the work and waits for it: the library leaves the files whole when it stops.
    ~PpfRun() override;

    // The library stops at its next step; `finished` follows, with a Cancelled report unless the
    // work was already past the point where it could stop.
    void cancel() override;

signals:
    // Once, on the starting thread.
    void finished(const brindle::ppf::Report& report);

private:
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

} // namespace brindle

Q_DECLARE_METATYPE(brindle::ppf::Report)
