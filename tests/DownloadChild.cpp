// A second program writing a download folder.
// quillmarsh_download_child FOLDER LIST ROWS GO: reads FOLDER as 一键下载 does before it writes, makes
// the file GO-LIST.ready, waits until the file GO exists, then writes the ROWS resumes of the
// racing list LIST (RacingList) into FOLDER as 一键下载 writes them, and tells how it went on standard
// error.
// quillmarsh_download_child FOLDER hold READY GO: makes a writing place in FOLDER as a download does
// and writes a file in it, makes the file READY, and waits until GO exists; then ends as a download
// ends, exit code 0 when its file was still there, 1 when not.
// quillmarsh_download_child FOLDER holdfile FILE SHARING MS READY GO (Windows): opens FILE as
// another program may hold it, with delete access and SHARING ("rw": sharing reading and writing
// but not deletion, as another program's rename holds it; "none": sharing nothing), makes READY,
// and lets go after MS milliseconds or once GO exists, whichever comes first.
// quillmarsh_download_child FOLDER crash: makes a writing place and writes a file in it, then ends
// at once, as a program that the system stops in the middle of a download, leaving both behind.
#include "base/SystemFiles.h"
#include "collect/DownloadFolder.h"
#include "collect/ResumeExport.h"
#include "collect/WritingPlace.h"
#include "support/DownloadLists.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

bool WaitFor(const char* file)
{
    for (int i = 0; i < 30000; ++i) {
        if (std::filesystem::exists(file))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "";
    if (argc == 3 && std::strcmp(argv[2], "crash") == 0) {
        quillmarsh::WritingPlace place(folder);
        if (!quillmarsh::WriteNewFile(place.NewFile(), "half a resume"))
            return 1;
        std::fflush(nullptr);
        std::_Exit(0);
    }
    if (argc == 5 && std::strcmp(argv[2], "hold") == 0) {
        quillmarsh::WritingPlace place(folder);
        const std::filesystem::path mine = place.NewFile();
        if (!quillmarsh::WriteNewFile(mine, "half a resume"))
            return 2;
        std::ofstream(argv[3]) << "ready";
        if (!WaitFor(argv[4]))
            return 2;
        const bool kept = std::filesystem::exists(mine);
        std::filesystem::remove(mine);
        return kept ? 0 : 1;
    }
#ifdef _WIN32
    if (argc == 8 && std::strcmp(argv[2], "holdfile") == 0) {
        const DWORD sharing = std::strcmp(argv[4], "rw") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
        const HANDLE held = CreateFileW(
            std::filesystem::path(argv[3]).c_str(), GENERIC_READ | DELETE, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        if (held == INVALID_HANDLE_VALUE)
            return 2;
        std::ofstream(argv[6]) << "ready";
        const ULONGLONG start = GetTickCount64(), hold = std::strtoull(argv[5], nullptr, 10);
        while (GetTickCount64() - start < hold && !std::filesystem::exists(argv[7]))
            Sleep(1);
        CloseHandle(held);
        return 0;
    }
#endif
    if (argc != 5)
        return 2;
    const quillmarsh::ListRows rows
        = quillmarsh::ListRows::Of(testing_support::RacingList(argv[2], std::atoi(argv[3])));
    quillmarsh::DownloadFolder known = quillmarsh::DownloadFolder::Read(quillmarsh::ResumeKind::FullTime, folder);
    std::ofstream(std::string(argv[4]) + "-" + argv[2] + ".ready") << "ready";
    WaitFor(argv[4]);
    const quillmarsh::ExportOutcome outcome
        = quillmarsh::WriteResumeFiles(quillmarsh::ResumeKind::FullTime, folder, rows, known);
    std::fprintf(stderr, "written %d failed %d fresh %d already %d kept %d\n", outcome.written, outcome.failed,
        outcome.fresh, outcome.already, outcome.kept);
    return outcome.failed == 0 ? 0 : 1;
}
