// quillmarsh_download_child FOLDER LIST ROWS GO: a second program writing a download folder. Waits
// until the file GO exists, then writes the ROWS resumes of the racing list LIST (RacingList) into
// FOLDER as 一键下载 writes them, and tells how it went on standard error.
#include "collect/ResumeExport.h"
#include "support/DownloadLists.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const std::filesystem::path folder = argv[1];
    for (int i = 0; i < 3000 && !std::filesystem::exists(argv[4]); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const quillmarsh::ExportOutcome outcome = quillmarsh::WriteResumeFiles(quillmarsh::ResumeKind::FullTime, folder,
        quillmarsh::ListRows::Of(testing_support::RacingList(argv[2], std::atoi(argv[3]))));
    std::fprintf(stderr, "written %d failed %d fresh %d already %d\n", outcome.written, outcome.failed, outcome.fresh,
        outcome.already);
    return outcome.failed == 0 ? 0 : 1;
}
