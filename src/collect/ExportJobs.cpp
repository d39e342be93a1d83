#include "collect/ExportJobs.h"

#include "collect/Controls.h"
#include "collect/ResumeKind.h"
#include "support/Worker.h"
#include "text/TextEncoding.h"

namespace quillmarsh {

namespace {

// Longest name component, in UTF-8 bytes, left for a stem: a suffix and ".txt" still fit in the
// 255 bytes that file systems allow.
constexpr std::size_t kMaxStemBytes = 200;

} // namespace

std::string SafeNameComponent(std::string_view gbk)
{
    std::u16string units = GbkToUtf16(gbk);
    for (char16_t& u : units) {
        bool bad = u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u'<' || u == u'>' || u == u':' || u == u'"'
            || u == u'|' || u == u'?' || u == u'*';
        if (bad)
            u = u'_';
    }
    std::string name = Utf8FromUtf16(units);
    if (name.size() > kMaxStemBytes) {
        std::size_t cut = kMaxStemBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // never split a character
        name.resize(cut);
    }
    if (name == "." || name == "..")
        name.assign(name.size(), '_');
    return name;
}

void QueueFileJob(
    Controls& controls, std::string startText, std::function<std::string()> write, std::string cannotStartText)
{
    controls.SetPaneText(control::kStatusBar, control::kDownloadPane, startText);
    const bool queued = RunInOrder([&controls, startText, write = std::move(write)] {
        controls.SetPaneText(control::kStatusBar, control::kDownloadPane, startText);
        const std::string doneText = write();
        if (!OrderedJobsWaiting())
            controls.SetPaneText(control::kStatusBar, control::kDownloadPane, doneText);
    });
    if (!queued)
        controls.SetPaneText(control::kStatusBar, control::kDownloadPane, cannotStartText);
}

} // namespace quillmarsh
