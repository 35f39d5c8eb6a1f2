#include "ppfrun.h"

namespace brindle {

PpfRun::PpfRun(Work work, QObject* parent) : Job(parent)
{
    thread_ = std::thread([this, work = std::move(work)] {
        // Only a change of a tenth of a percent is passed on, so that small steps do not flood
        // the window with events.
        int shown = -1;
        const ppf::Progress onProgress = [this, &shown](std::uint64_t done, std::uint64_t total) {
            const int permille = total == 0 ? 0 : static_cast<int>(done * 1000 / total);
            if (permille != shown) {
                shown = permille;
                QMetaObject::invokeMethod(
                    this, [this, permille] { emit progress(permille, 1000); }, Qt::QueuedConnection);
            }
            return !cancelled_.load();
        };
        ppf::Report report = work(onProgress);
        // Posted events die with this object, so one that is being destroyed gets nothing.
        QMetaObject::invokeMethod(
            this,
            [this, report = std::move(report)] {
                if (thread_.joinable())
                    thread_.join(); // the work is over: this only waits for the thread to end
                emit finished(report);
            },
            Qt::QueuedConnection);
    });
}

PpfRun::~PpfRun()
{
    cancel();
    if (thread_.joinable())
        thread_.join();
}

void PpfRun::cancel()
{
    cancelled_.store(true);
}

} // namespace brindle
