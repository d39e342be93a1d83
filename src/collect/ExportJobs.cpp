#include "collect/ExportJobs.h"

#include "collect/Controls.h"
#include "collect/ResumeKind.h"
#include "support/Worker.h"
#include "text/TextEncoding.h"

#include <atomic>

namespace quillmarsh {

namespace {

// Longest name component, in UTF-8 bytes, left for a stem: a suffix and ".txt" still fit in the
// 255 bytes that file systems allow.
constexpr std::size_t kMaxStemBytes = 200;

std::atomic<bool> gCancelled {false};

bool IsDigitOneToNine(char16_t u) { return u >= u'1' && u <= u'9'; }

char16_t AsciiUpper(char16_t u) { return u >= u'a' && u <= u'z' ? static_cast<char16_t>(u - 32) : u; }

} // namespace

bool IsDeviceName(std::u16string_view name)
{
    std::u16string_view base = name.substr(0, name.find(u'.'));
    while (!base.empty() && base.back() == u' ')
        base.remove_suffix(1);
    std::u16string upper;
    for (char16_t u : base)
        upper.push_back(AsciiUpper(u));
    if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL" || upper == u"CONIN$"
        || upper == u"CONOUT$")
        return true;
    return upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) && IsDigitOneToNine(upper[3]);
}

std::string SafeNameComponent(std::string_view gbk) { return SafeFileName(GbkToUtf16(gbk)); }

std::string SafeFileName(std::u16string units)
{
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
    // Windows cuts trailing dots and blanks from a name it creates, so "会计 " would make the folder
    // "会计" while the files go to "会计 ": they are cut here, the same on every system. A name of
    // nothing else ("", "..") keeps its length in "_".
    const std::size_t kept = name.find_last_not_of(". ");
    if (kept == std::string::npos)
        name.assign(name.size(), '_');
    else
        name.resize(kept + 1);
    if (IsDeviceName(Utf16FromUtf8(name)))
        name.insert(0, 1, '_');
    return name;
}

bool QueueFileJob(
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
    return queued;
}

void CancelFileJobs() { gCancelled = true; }

bool FileJobsCancelled() { return gCancelled; }

} // namespace quillmarsh
