#pragma once
// "Apply a PPF" and "Make a PPF". When the PPF 3.0 tools appf3.exe and mppf3.exe lie in Resources
// they do the patching, and how a run ended is read from what the tool printed (its exit code is
// always 0); without them the built-in PPF engine does it on a thread of its own. Either way this
// asks for the files, keeps the user's files safe around the run and reports how it ended.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>

#include "outcome.h"
#include "platform.h"
#include "ppfrun.h"

class QWidget;

namespace brindle {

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
    enum class Kind
    {
        Apply,
        Make
    };
    // One run of a tool and what must be put right after it.
    struct Run
    {
        Kind kind = Kind::Apply;
        QString map;          // apply: the map being patched
        QString patch;        // the patch file
        QString setAside;     // make: where an earlier file at the patch's path is kept meanwhile
        bool builtIn = false; // the built-in engine, not the tool
    };

    bool alreadyRunning();
    void start(const QString& tool, const QStringList& arguments, Run run, const QString& working);
    void startBuiltIn(PpfRun::Work work, Run run, const QString& working);
    void watch(std::unique_ptr<Job> job, const QString& working);
    void endJob();
    void finished(const ProcessResult& result);
    void builtInFinished(const ppf::Report& report);
    Outcome finishApply(const Run& run, const ProcessResult& result, const QString& output);
    Outcome finishApplyBuiltIn(const ppf::Report& report);
    Outcome finishMake(const Run& run, const ProcessResult& result, const QString& output);
    Outcome finishMakeBuiltIn(const Run& run, const ppf::Report& report);
    // Make, for both: the earlier patch to the trash once a new one is made, else back in place.
    Outcome endMake(const Run& run, bool made, QString what, bool cancelled, const QString& detail);
    // Make: takes away what a failed run wrote and puts the earlier patch back.
    bool putBack(const Run& run);

    Dialogs& dialogs_;
    Services& services_;
    QWidget* window_;
    std::chrono::milliseconds workingDelay_;
    FileDialogState cndPPF, cndSource, cndDest; // shared by both, as one set of dialogs
    std::unique_ptr<Job> job_;
    std::unique_ptr<WorkingWindow> working_;
    Run run_;
};

} // namespace brindle
