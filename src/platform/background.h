// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way work runs off the window's thread: QtConcurrent runs it on the thread pool, a
// QPromise carries its progress and its result, and a QFutureWatcher hands both to the thread
// that started it.

#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "bigfile.h"
#include "platform.h"

namespace brindle {

// `Base` is a Job with a `finished(Result)` signal; it reports once, also after cancel().
template <typename Base, typename Result> class BackgroundJob : public Base
{
public:
    // The work gets a progress callback that answers false once the job is cancelled.
    using Work = std::function<Result(const fileio::Progress&)>;

    explicit BackgroundJob(Work work, QObject* parent = nullptr) : Base(parent)
    {
        QObject::connect(&watcher_, &QFutureWatcherBase::progressValueChanged, this,
                         [this](int permille) { emit Job::progress(permille, kSteps); });
        QObject::connect(&watcher_, &QFutureWatcherBase::finished, this,
                         [this] { emit Base::finished(watcher_.result()); });
        // The stop flag is our own, not the future's cancel: a cancelled future drops its result,
        // and a cancel that comes too late must still report what was done.
        watcher_.setFuture(QtConcurrent::run([stop = stop_,
                                              work = std::move(work)](QPromise<Result>& promise) {
            promise.setProgressRange(0, kSteps);
            // Only a change of a tenth of a percent reaches the window.
            const fileio::Progress progress = [&promise, &stop](std::uint64_t done, std::uint64_t total) {
                promise.setProgressValue(total == 0 ? 0 : static_cast<int>(done * kSteps / total));
                return !stop->load();
            };
            promise.addResult(work(progress));
        }));
    }
    // Never waits for the work (a flush of a large map can take long): it stops at its next step
    // on its own and reports to nobody.
    ~BackgroundJob() override { stop_->store(true); }

    void cancel() override { stop_->store(true); }

private:
    static constexpr int kSteps = 1000;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    QFutureWatcher<Result> watcher_;
};

// A job whose result is known at once; it reports as every job does, on a later turn of the event
// loop.
template <typename Base, typename Result> std::unique_ptr<Base> finishedJob(Result result)
{
    return std::make_unique<BackgroundJob<Base, Result>>(
        [result](const fileio::Progress&) { return result; });
}

} // namespace brindle
