#pragma once
// The debug trace: lines appended to a text file, each optionally begun by the time of day
// and a header tag. The file is opened and closed for every line, so other programs can read
// it while the viewer runs. A trace file that cannot be written or deleted never stops the
// program; the first line that cannot be written is told to the reporter, if one is set.

#include <functional>
#include <string>
#include <string_view>

namespace sentavo {

class DebugIf {
public:
    DebugIf() { Class_Initialize(); }

    // A new name may be written again, so its first failure is told again.
    void DebugFileName(std::string_view fileName)
    {
        fileName_ = fileName;
        failureTold_ = false;
    }
    void STAT(bool on) { on_ = on; }
    bool STAT() const { return on_; }
    void DebugHeader(std::string_view header) { header_ = header; }
    void TimeSamping(bool on) { timeStamp_ = on; }
    // Whether OutputDebug writes anything: callers on hot paths build their texts only then.
    bool Enabled() const { return on_ && !fileName_.empty(); }

    // Deletes the trace file if it exists.
    void KillOld();
    // Appends "[stamp:][header ]text" and CR LF when tracing is on; the stamp is the time of
    // day in seconds as "00,000,000.000".
    void OutputDebug(std::string_view text);

    // The file actually written for the stored (Windows) file name.
    std::string MappedFileName() const;

    // Receives the text naming the trace file and why it cannot be written, once per file
    // name: tracing in debug mode must not lose its lines unseen. Later lines are still tried.
    using FailureReporter = std::function<void(const std::string& text)>;
    void OnWriteFailure(FailureReporter reporter) { reporter_ = std::move(reporter); }

private:
    void Class_Initialize();
    void TellFailure(const std::string& path, int error);

    std::string fileName_;
    bool on_ = false;
    std::string header_;
    bool timeStamp_ = false;
    FailureReporter reporter_;
    bool failureTold_ = false;
};

// The program's one trace object, created at its first use.
DebugIf& DebugTrace();

}  // namespace sentavo
