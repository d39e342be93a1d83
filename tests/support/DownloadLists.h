#pragma once

#include "collect/DownloadFolder.h"
#include "support/Gbk.h"

#include <string>
#include <vector>

namespace testing_support {

// Row `i` of the full-time list `list` that two programs download into one folder at once: a few
// names, Latin ones in both cases and widths, so that their new files race for the same names;
// every fifth row a resume both lists hold (one link), seen at another time by each list, so that
// its file's bytes tell which list wrote it. Columns 2 onwards.
inline std::vector<std::string> RacingRow(const std::string& list, int i)
{
    static const char* const kNames[] = {"王女士", "李先生", "amy", "AMY", "Ｂｏｂ", "ｂｏｂ"};
    const bool shared = i % 5 == 0;
    const std::string id = std::to_string(i);
    return {G(kNames[i % 6]), G("女"), G("28岁"), G("会计"), G("本科"), G("3000元"), G("今天") + (shared ? list : ""),
        shared ? G("两份名单都有") + id : G("名单") + list + id, "",
        "http://x/" + (shared ? std::string("shared") : list) + "/" + id + ".html"};
}

inline std::vector<std::vector<std::string>> RacingList(const std::string& list, int rows)
{
    std::vector<std::vector<std::string>> table;
    for (int i = 0; i < rows; ++i)
        table.push_back(RacingRow(list, i));
    return table;
}

// The names a download gives rows with these 姓名 cells (program text) in an empty folder, in row
// order: the first row of a stem keeps the plain name, later ones get " (2)", " (3)" ..., names
// compared without regard to case.
inline std::vector<std::string> NamesInAnEmptyFolder(const std::vector<std::string>& names)
{
    quillmarsh::FreeNames free;
    std::vector<std::string> files;
    for (const std::string& name : names)
        files.push_back(free.Next(quillmarsh::FileStem(name)));
    return files;
}

} // namespace testing_support
