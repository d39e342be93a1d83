// quillmarsh_history_child FOLDER LINES TAG GO: a second program adding to a run history. Waits
// until the file GO exists, then appends LINES lines to the history in FOLDER, the keyword of line
// i being TAG followed by i, and exits with 0 when every line was written. The folder, not the
// file, is named: the history's name is no ASCII, and Windows hands a program its arguments in the
// system's code page.
#include "collect/RunHistory.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    for (int i = 0; i < 3000 && !std::filesystem::exists(argv[4]); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int lines = std::atoi(argv[2]);
    int failed = 0;
    for (int i = 0; i < lines; ++i) {
        quillmarsh::HistoryEntry entry;
        entry.commandLine = true;
        entry.keyword = argv[3] + std::to_string(i);
        entry.result = std::string(300, 'x'); // long enough for a torn write to show
        entry.exitStatus = 0;
        if (quillmarsh::WriteHistory(quillmarsh::HistoryFile(argv[1]), entry, {200, std::chrono::milliseconds(5)})
            != quillmarsh::HistoryWrite::Written)
            ++failed;
    }
    return failed == 0 ? 0 : 1;
}
