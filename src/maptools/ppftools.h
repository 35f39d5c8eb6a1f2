// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Apply a PPF" and "Make a PPF". When the PPF 3.0 tools appf3.exe and mppf3.exe lie in Resources
// they do the patching; without them the built-in PPF engine does it in the background. This asks
// for the files and shows the run; the engine (patchengine.h) keeps the user's files safe around
// it and reports how it ended.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

#include "outcome.h"
#include "platform.h"

class QWidget;

namespace brindle {

class PatchEngine;
struct PatchRun;
class WorkingWindow;

// What a PPF tool's output says about its run.
struct ToolReading
{
    bool succeeded = false;
    QString reason; // for the user, when it did not succeed
};
ToolReading readApplyOutput(const QString& output);
ToolReading readMakeOutput(const QString& output);

// The output as the user is shown it: line breaks tidied, Wine's own debug lines left out, and
// only the end of a very long output.
QString shownOutput(const QString& output);

class PpfTools : public QObject
{
    Q_OBJECT
public:
    // Dialogs and messages show over `window`. A tool that runs longer than `workingDelay` shows
    // a window that says so, with Cancel.
    PpfTools(Dialogs& dialogs, Services& services, QWidget* window,
             std::chrono::milliseconds workingDelay = std::chrono::seconds(2));
    ~PpfTools() override;

    void cmdApplyPPF_Click();
    // "Apply a PPF" with `patch` already chosen (a patch opened from the desktop): from the map's
    // dialog on, the same as the button.
    void applyPatch(const QString& patch);
    void cmdCreatePPF_Click();

    bool isRunning() const { return job_ != nullptr; }
    // Other work on maps (a backup or restore being copied): while it runs, no patch starts.
    void setOtherMapWork(std::function<bool()> running) { otherMapWork_ = std::move(running); }

    static QString applyTool();
    static QString makeTool();
    // The map as it was before the last patch was applied.
    static QString safetyCopy();

signals:
    // `output` is what the tool printed, empty when it did not run; with the built-in engine,
    // its report.
    void applyFinished(brindle::Outcome outcome, const QString& output);
    void createFinished(brindle::Outcome outcome, const QString& output);

private:
    bool alreadyRunning();
    // The tool when it lies in Resources, else the built-in engine.
    std::unique_ptr<PatchEngine> engineFor(const QString& tool);
    // Starts the run; false when it did not start (the user was told).
    bool start(const PatchRun& run, const QString& working);
    void endJob();

    Dialogs& dialogs_;
    Services& services_;
    QWidget* window_;
    std::chrono::milliseconds workingDelay_;
    FileDialogState cndPPF, cndSource, cndDest; // shared by both, as one set of dialogs
    std::unique_ptr<PatchEngine> engine_;       // of the last run
    std::unique_ptr<Job> job_;
    std::unique_ptr<WorkingWindow> working_;
    std::function<bool()> otherMapWork_;
};

} // namespace brindle
