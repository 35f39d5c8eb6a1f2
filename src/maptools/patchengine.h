// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One way of applying and making patches. PpfTools asks for the files and shows the run; an
// engine keeps the user's files safe around its run and tells the user how it ended. A new patch
// format, or a new tool for one, is a new engine.

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "outcome.h"
#include "platform.h"
#include "ppf.h"

class QWidget;

namespace brindle {

// One run, with the files the user chose.
struct PatchRun
{
    enum class Kind
    {
        Apply,
        Make
    };
    Kind kind = Kind::Apply;
    QString map;        // apply: the map being patched; make: the unmodded map
    QString modded;     // make: the modded map
    QString patch;      // the patch file
    QString safetyCopy; // apply: where the map as it was is kept
    QString setAside;   // make: where an earlier file at the patch's path is kept meanwhile
};

class PatchEngine
{
    Q_DECLARE_TR_FUNCTIONS(brindle::PpfTools)

public:
    // How a run ended, once the user was told: the outcome, and what to hand on with it (the
    // tool's output, or the engine's report).
    using Done = std::function<void(Outcome outcome, const QString& output)>;

    // Dialogs and messages show over `window`.
    PatchEngine(Dialogs& dialogs, Services& services, QWidget* window);
    virtual ~PatchEngine() = default;

    // Gets the files ready and starts the run. When it ends, `ended` is called (the run is over,
    // nothing is shown yet), then the user is told, then `done`. Null, with the user told, when
    // it could not start.
    virtual std::unique_ptr<Job> start(const PatchRun& run, std::function<void()> ended, Done done) = 0;

protected:
    // Make, for every engine: the earlier patch to the trash once a new one is made, else back
    // in place.
    Outcome endMake(const PatchRun& run, bool made, QString what, bool cancelled, const QString& detail);
    // Make: takes away what a failed run left at the patch's path and puts the earlier patch back.
    virtual bool putBack(const PatchRun& run) = 0;
    // Whether a failed run may have left part of a patch at the patch's path.
    virtual bool writesInPlace() const = 0;

    Dialogs& dialogs_;
    Services& services_;
    QWidget* window_;
};

// The PPF 3.0 tools appf3.exe and mppf3.exe, run as programs; how a run ended is read from what
// the tool printed (its exit code is always 0).
class PpfToolEngine : public PatchEngine
{
public:
    PpfToolEngine(Dialogs& dialogs, Services& services, QWidget* window, QString tool);
    std::unique_ptr<Job> start(const PatchRun& run, std::function<void()> ended, Done done) override;

protected:
    bool putBack(const PatchRun& run) override;
    bool writesInPlace() const override { return true; }

private:
    // `putBack`: nullopt when the patch was applied, else whether the map was put back.
    Outcome finishApply(const PatchRun& run, const ProcessResult& result, const QString& output,
                        std::optional<bool> putBack);
    Outcome finishMake(const PatchRun& run, const ProcessResult& result, const QString& output);

    QString tool_;
};

// Brindle's own PPF engine, in the background.
class PpfBuiltInEngine : public PatchEngine
{
public:
    using PatchEngine::PatchEngine;
    std::unique_ptr<Job> start(const PatchRun& run, std::function<void()> ended, Done done) override;

protected:
    bool putBack(const PatchRun& run) override;
    bool writesInPlace() const override { return false; }

private:
    Outcome finishApply(const PatchRun& run, const ppf::Report& report);
    Outcome finishMake(const PatchRun& run, const ppf::Report& report);
};

} // namespace brindle
