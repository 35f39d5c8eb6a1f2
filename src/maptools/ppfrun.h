// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One call of the PPF library in the background, so that the window stays responsive while a map
// of hundreds of MB is patched. Progress and the end come back on the thread that started it.

#include <QMetaType>

#include "background.h"
#include "platform.h"
#include "ppf.h"

namespace brindle {

class PpfJob : public Job
{
    Q_OBJECT
public:
    using Job::Job;

signals:
    // Once, on the starting thread. After cancel(), a Cancelled report unless the work was already
    // past the point where it could stop.
    void finished(const brindle::ppf::Report& report);
};

// Starts the library call (given the progress callback to pass on) at once. The library leaves
// the files whole when it stops, so nothing waits for it.
using PpfRun = BackgroundJob<PpfJob, ppf::Report>;

} // namespace brindle

Q_DECLARE_METATYPE(brindle::ppf::Report)
