// Downloads into a folder that holds earlier downloads, the user's own files and another program's
// download: which file each resume goes to, what stays, and how names are compared.
#include "collect/DownloadFolder.h"
#include "base/SystemFiles.h"
#include "collect/RepeatKey.h"
#include "collect/ResumeExport.h"
#include "collect/WritingPlace.h"
#include "support/DownloadLists.h"
#include "support/Files.h"
#include "support/Gbk.h"
#include "text/GbkTable.h"
#include "text/NameCase.h"
#include "text/NativePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cwctype>
#include <locale.h>
#endif

using namespace quillmarsh;
namespace fs = std::filesystem;

namespace {

using Cells = std::vector<std::string>;

// A full-time resume (columns 2 onwards): its name, link, update time and introduction (UTF-8).
Cells Full(const std::string& name, const std::string& link, const std::string& updated = "今天",
    const std::string& intro = "认真负责")
{
    return {G(name), G("女"), G("28岁"), G("会计"), G("本科"), G("3000元"), G(updated), G(intro), "", link};
}

// A part-time resume, which the site lists without a link: its cells are its key.
Cells Part(const std::string& name, const std::string& intro, const std::string& updated = "今天")
{
    return {G(name), G("男"), G("22岁"), G("促销员"), G("150元/天"), G("学生"), G("武汉-市区"), G(updated), G(intro),
        "", ""};
}

std::string FullFile(const Cells& cells) { return ResumeFileContent(ResumeKind::FullTime, cells); }
std::string PartFile(const Cells& cells) { return ResumeFileContent(ResumeKind::PartTime, cells); }

// `text` with the first `what` replaced by `with` (GBK, from UTF-8).
std::string Edited(std::string text, const std::string& what, const std::string& with)
{
    const std::string from = G(what);
    return text.replace(text.find(from), from.size(), G(with));
}

// Every file of a folder: its name (UTF-8) and its bytes.
using Folder = std::map<std::string, std::string>;

Folder FilesIn(const fs::path& folder)
{
    Folder files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[Utf8FromPath(entry.path().filename())] = ReadFile(entry.path());
    return files;
}

void Put(const fs::path& folder, const Folder& files)
{
    for (const auto& [name, bytes] : files)
        std::ofstream(folder / PathFromUtf8(name), std::ios::binary) << bytes;
}

class DownloadInto : public FolderTest { };

TEST_F(DownloadInto, AFolderThatHoldsFilesAlready)
{
    const Cells bj1 = Full("王女士", "http://bj.x/resume/1.html?from=list");
    const Cells bj2 = Full("王女士", "http://bj.x/resume/2.html");
    const Cells bj3 = Full("李先生", "http://bj.x/resume/3.html");
    const Cells sh1 = Full("王女士", "http://sh.x/resume/1.html");
    const Cells sh2 = Full("李先生", "http://sh.x/resume/2.html");
    const Cells sh3 = Full("王女士", "http://sh.x/resume/3.html");
    // Seen again a day later: another tracking query, another update time.
    const Cells bj1Later = Full("王女士", "http://bj.x/resume/1.html?from=search#top", "昨天");
    const Cells bj2Later = Full("王女士", "http://bj.x/resume/2.html", "2天前");
    const Cells bj3Renamed = Full("李明", "http://bj.x/resume/3.html");
    const Cells p1 = Part("李先生", "");     // its file reads 简介：暂无
    const Cells p2 = Part("王女士", "暂无"); // the site's own 暂无
    const std::string phoneTyped = Edited(FullFile(bj1), "手机号：暂无", "手机号：13800000000");
    const std::string lineAdded = FullFile(bj3) + G("备注：已电话联系\r\n");
    std::string lfOnly = FullFile(bj2);
    for (std::size_t at; (at = lfOnly.find("\r\n")) != std::string::npos;)
        lfOnly.erase(at, 1);

    const struct {
        const char* name;
        ResumeKind kind;
        Folder before;
        std::vector<Cells> rows;
        Folder after; // the whole folder
        int written, fresh, already;
    } cases[] = {
        {"the same list twice, in another order, a day later", ResumeKind::FullTime,
            {{"王女士.txt", FullFile(bj1)}, {"王女士 (2).txt", FullFile(bj2)}, {"李先生.txt", FullFile(bj3)}},
            {bj2Later, bj3, bj1Later},
            {{"王女士.txt", FullFile(bj1Later)}, {"王女士 (2).txt", FullFile(bj2Later)}, {"李先生.txt", FullFile(bj3)}},
            3, 0, 3},
        {"two cities into one folder", ResumeKind::FullTime,
            {{"王女士.txt", FullFile(bj1)}, {"李先生.txt", FullFile(bj3)}}, {sh1, sh2, sh3},
            {{"王女士.txt", FullFile(bj1)}, {"李先生.txt", FullFile(bj3)}, {"王女士 (2).txt", FullFile(sh1)},
                {"李先生 (2).txt", FullFile(sh2)}, {"王女士 (3).txt", FullFile(sh3)}},
            3, 3, 0},
        {"files of the user's own", ResumeKind::FullTime,
            {{"王女士.txt", G("我的笔记\r\n")}, {"李先生.doc", "x"}, {"王女士 (2).TXT", ""}}, {bj1, bj3},
            {{"王女士.txt", G("我的笔记\r\n")}, {"李先生.doc", "x"}, {"王女士 (2).TXT", ""},
                {"王女士 (3).txt", FullFile(bj1)}, {"李先生.txt", FullFile(bj3)}},
            2, 2, 0},
        {"resume files edited by hand", ResumeKind::FullTime,
            {{"王女士.txt", phoneTyped}, {"王女士 (2).txt", lfOnly}, {"李先生.txt", lineAdded}}, {bj1, bj2, bj3, sh1},
            {{"王女士.txt", phoneTyped}, {"王女士 (2).txt", lfOnly}, {"李先生.txt", lineAdded},
                {"王女士 (3).txt", FullFile(sh1)}},
            4, 1, 3},
        {"an edited copy beside the file a download wrote", ResumeKind::FullTime,
            {{"王女士.txt", phoneTyped}, {"王女士 - 副本.txt", FullFile(bj1)}}, {bj1Later},
            {{"王女士.txt", phoneTyped}, {"王女士 - 副本.txt", FullFile(bj1Later)}}, 1, 0, 1},
        {"two rows of one resume", ResumeKind::FullTime, {}, {bj1, bj2, bj1Later},
            {{"王女士.txt", FullFile(bj1)}, {"王女士 (2).txt", FullFile(bj2)}}, 2, 2, 0},
        {"a resume renamed on the site keeps its file", ResumeKind::FullTime, {{"李先生.txt", FullFile(bj3)}},
            {bj3Renamed}, {{"李先生.txt", FullFile(bj3Renamed)}}, 1, 0, 1},
        {"names compared as Windows compares them", ResumeKind::FullTime,
            {{"amy.txt", FullFile(Full("amy", "http://x/1"))}, {"ｂｏｂ.txt", FullFile(Full("ｂｏｂ", "http://x/2"))},
                {"вася.txt", "x"}},
            {Full("AMY", "http://x/3"), Full("Amy", "http://x/4"), Full("Ｂｏｂ", "http://x/5"),
                Full("ВАСЯ", "http://x/6")},
            {{"amy.txt", FullFile(Full("amy", "http://x/1"))}, {"ｂｏｂ.txt", FullFile(Full("ｂｏｂ", "http://x/2"))},
                {"вася.txt", "x"}, {"AMY (2).txt", FullFile(Full("AMY", "http://x/3"))},
                {"Amy (3).txt", FullFile(Full("Amy", "http://x/4"))},
                {"Ｂｏｂ (2).txt", FullFile(Full("Ｂｏｂ", "http://x/5"))},
                {"ВАСЯ (2).txt", FullFile(Full("ВАСЯ", "http://x/6"))}},
            4, 4, 0},
        {"placeholders read back", ResumeKind::PartTime, {{"李先生.txt", PartFile(p1)}, {"王女士.txt", PartFile(p2)}},
            {Part("李先生", "", "昨天"), Part("王女士", "暂无", "昨天")},
            {{"李先生.txt", PartFile(Part("李先生", "", "昨天"))},
                {"王女士.txt", PartFile(Part("王女士", "暂无", "昨天"))}},
            2, 0, 2},
        {"a resume of the other tab is no resume here", ResumeKind::FullTime, {{"李先生.txt", PartFile(p1)}}, {bj3},
            {{"李先生.txt", PartFile(p1)}, {"李先生 (2).txt", FullFile(bj3)}}, 1, 1, 0},
        // Earlier versions wrote the link as the page gave it; rows now hold it resolved.
        {"a file with a relative link is kept", ResumeKind::FullTime,
            {{"王女士.txt", FullFile(Full("王女士", "/resume/1.html"))}}, {Full("王女士", "http://bj.x/resume/1.html")},
            {{"王女士.txt", FullFile(Full("王女士", "/resume/1.html"))},
                {"王女士 (2).txt", FullFile(Full("王女士", "http://bj.x/resume/1.html"))}},
            1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name;
        fs::create_directories(folder);
        Put(folder, c.before);
        const ExportOutcome outcome = WriteResumeFiles(c.kind, folder, ListRows::Of(c.rows));
        EXPECT_EQ(FilesIn(folder), c.after);
        EXPECT_EQ(outcome.written, c.written);
        EXPECT_EQ(outcome.failed, 0);
        EXPECT_EQ(outcome.fresh, c.fresh);
        EXPECT_EQ(outcome.already, c.already);
    }
}

// Another program takes a name after this download has read the folder: the rename into place
// finds it taken and the resume goes under the next free name.
TEST_F(DownloadInto, ANameTakenMeanwhileIsNotReplaced)
{
    const Cells resume = Full("王女士", "http://x/1.html");
    const Cells second = Full("王女士", "http://x/2.html");
    DownloadFolder known = DownloadFolder::Read(ResumeKind::FullTime, dir);
    const std::string theirs = FullFile(Full("王女士", "http://other/9.html"));
    Put(dir, {{"王女士.txt", theirs}, {"王女士 (2).txt", G("另一个程序\r\n")}});
    const ExportOutcome outcome = WriteResumeFiles(ResumeKind::FullTime, dir, ListRows::Of({resume, second}), known);
    EXPECT_EQ(outcome.written, 2);
    EXPECT_EQ(outcome.fresh, 2);
    EXPECT_EQ(FilesIn(dir),
        (Folder {{"王女士.txt", theirs}, {"王女士 (2).txt", G("另一个程序\r\n")}, {"王女士 (3).txt", FullFile(resume)},
            {"王女士 (4).txt", FullFile(second)}}))
        << "nothing replaced, no temporary file left";
}

// The folder changes between its reading and a file's turn (a large download, a scheduled run while
// the user works in the folder): a file is replaced only while it holds what the reading found.
// An edit since the reading stays, as one before it does, and its resume counts as downloaded; a
// file gone, or a name that now holds something else, leaves the resume to take a free name.
TEST_F(DownloadInto, AFileChangedAfterTheReadingIsNotReplaced)
{
    const Cells earlier = Full("王女士", "http://x/1.html", "昨天");
    const Cells now = Full("王女士", "http://x/1.html", "今天");
    const Cells other = Full("王女士", "http://x/2.html");
    const std::string read = FullFile(earlier);
    const std::string phoneTyped = Edited(read, "手机号：暂无", "手机号：13800000000");
    const std::string sameLength = Edited(read, "认真负责", "认真细心"); // same size, time set back
    ASSERT_EQ(sameLength.size(), read.size());
    const std::string otherProgram = FullFile(Full("王女士", "http://x/1.html", "3分钟前"));
    const struct {
        const char* name;
        std::optional<std::string> since; // what 王女士.txt holds at its turn; none: removed
        Folder after;
        int fresh, already;
    } cases[] = {
        {"unchanged", read, {{"王女士.txt", FullFile(now)}}, 0, 1},
        {"a phone number typed in", phoneTyped, {{"王女士.txt", phoneTyped}}, 0, 1},
        {"edited to the same size and time", sameLength, {{"王女士.txt", sameLength}}, 0, 1},
        {"brought up to date by another download", otherProgram, {{"王女士.txt", otherProgram}}, 0, 1},
        {"removed", std::nullopt, {{"王女士 (2).txt", FullFile(now)}}, 1, 0},
        {"the name taken by another resume", FullFile(other),
            {{"王女士.txt", FullFile(other)}, {"王女士 (2).txt", FullFile(now)}}, 1, 0},
        {"the name taken by a note", G("我的笔记\r\n"),
            {{"王女士.txt", G("我的笔记\r\n")}, {"王女士 (2).txt", FullFile(now)}}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name;
        fs::create_directories(folder);
        const fs::path file = folder / u8"王女士.txt";
        Put(folder, {{"王女士.txt", read}});
        const fs::file_time_type written = fs::last_write_time(file);
        DownloadFolder known = DownloadFolder::Read(ResumeKind::FullTime, folder);
        if (c.since) { // written over where it is: the same file, as an editor that saves in place
            Put(folder, {{"王女士.txt", *c.since}});
            fs::last_write_time(file, written);
        } else {
            fs::remove(file);
        }
        const ExportOutcome outcome = WriteResumeFiles(ResumeKind::FullTime, folder, ListRows::Of({now}), known);
        EXPECT_EQ(FilesIn(folder), c.after);
        EXPECT_EQ(outcome.written, 1);
        EXPECT_EQ(outcome.failed, 0);
        EXPECT_EQ(outcome.fresh, c.fresh);
        EXPECT_EQ(outcome.already, c.already);
    }
#ifndef _WIN32
    // A name there that cannot be read to tell (on Windows, a file another program holds without
    // letting others read it; here a link to nothing) is left as it is, and the resume not saved.
    const fs::path folder = dir / "unreadable";
    fs::create_directories(folder);
    Put(folder, {{"王女士.txt", read}});
    DownloadFolder known = DownloadFolder::Read(ResumeKind::FullTime, folder);
    fs::remove(folder / u8"王女士.txt");
    fs::create_symlink(folder / "nothing", folder / u8"王女士.txt");
    const ExportOutcome outcome = WriteResumeFiles(ResumeKind::FullTime, folder, ListRows::Of({now}), known);
    EXPECT_EQ(outcome.written, 0);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(fs::read_symlink(folder / u8"王女士.txt"), folder / "nothing");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
#endif
}

// An editor saves a resume file in the very moment between a download's last look at it and the
// rename onto it. On Linux the new file and the old swap places in one step and what came out is
// looked at once more: an edit goes back where it was, and so does a file that took the name
// meanwhile; a file gone meanwhile is looked at again.
TEST_F(DownloadInto, AnEditSavedRightAfterTheLastLookStays)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows swaps no two names in one step: that moment remains there";
#else
    const fs::path from = dir / "new.tmp", to = dir / "resume.txt";
    const struct {
        const char* name;
        std::function<void()> rightAfterTheLook;
        ReplaceOutcome outcome;
        std::optional<std::string> after; // what `to` holds then; none: nothing
    } cases[] = {
        {"nothing happens", [] {}, ReplaceOutcome::Replaced, "new"},
        {"saved in place", [&] { std::ofstream(to, std::ios::binary) << "edited"; }, ReplaceOutcome::Kept, "edited"},
        {"saved by a rename onto it",
            [&] {
                std::ofstream(dir / "saved.tmp", std::ios::binary) << "edited";
                fs::rename(dir / "saved.tmp", to);
            },
            ReplaceOutcome::Kept, "edited"},
        {"removed", [&] { fs::remove(to); }, ReplaceOutcome::Kept, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(to, std::ios::binary) << "old";
        std::ofstream(from, std::ios::binary) << "new";
        int looks = 0;
        const ReplaceOutcome outcome = RenameOnto(from, to, [&](const fs::path& file) {
            const bool asRead = fs::exists(file) && ReadFile(file) == "old";
            if (looks++ == 0)
                c.rightAfterTheLook();
            return asRead;
        });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(fs::exists(to) ? std::optional<std::string>(ReadFile(to)) : std::nullopt, c.after);
        if (outcome == ReplaceOutcome::Replaced) {
            EXPECT_FALSE(fs::exists(from)) << "the old file goes";
        } else {
            EXPECT_EQ(ReadFile(from), "new") << "the new file stays for the caller";
        }
        fs::remove(from);
        fs::remove(to);
    }
#endif
}

// Gives the folder `folder` a last change two hours ago (Windows sets a folder's time only through a
// handle opened for it as a folder).
void TouchedLongAgo(const fs::path& folder)
{
#ifdef _WIN32
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER then {{now.dwLowDateTime, now.dwHighDateTime}};
    then.QuadPart -= 2ull * 3600 * 10'000'000; // in 100 ns steps
    const FILETIME earlier {then.LowPart, then.HighPart};
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &earlier));
    CloseHandle(handle);
#else
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(2));
#endif
}

// An older version of the program marked no writing place: what it left behind goes once nobody
// has touched it for an hour, and one that it may write in now stays.
TEST_F(DownloadInto, AWritingPlaceLeftBehindIsRemovedLater)
{
    const fs::path old = dir / ".quillmarsh-1-2-3.tmp", busy = dir / ".quillmarsh-4-5-6.tmp";
    for (const fs::path& place : {old, busy}) {
        fs::create_directory(place);
        std::ofstream(place / ".quillmarsh-1-2-4.tmp") << G("姓名：王");
    }
    TouchedLongAgo(old);
    const Cells resume = Full("王女士", "http://x/1.html");
    EXPECT_EQ(WriteResumeFiles(ResumeKind::FullTime, dir, ListRows::Of({resume})).written, 1);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(busy / ".quillmarsh-1-2-4.tmp"));
    EXPECT_EQ(ReadFile(dir / u8"王女士.txt"), FullFile(resume));
}

// A program that looks at a new file for a moment (a virus scanner opens each file as it is
// written) delays its rename into place, with or without a file to replace; it does not fail it.
TEST_F(DownloadInto, AFileLookedAtForAMomentIsStillPutInPlace)
{
#ifndef _WIN32
    GTEST_SKIP() << "Linux renames a file that another program has open";
#else
    for (bool replacing : {false, true}) {
        SCOPED_TRACE(replacing);
        const fs::path from = dir / "new.tmp", to = dir / "resume.txt";
        std::ofstream(from) << "new";
        if (replacing)
            std::ofstream(to) << "old";
        const HANDLE held
            = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::thread scanner([held] {
            Sleep(300);
            CloseHandle(held);
        });
        const bool placed = replacing ? RenameOnto(from, to) == ReplaceOutcome::Replaced
                                      : MoveToFreeName(from, to) == MoveResult::Moved;
        scanner.join();
        EXPECT_TRUE(placed);
        EXPECT_EQ(ReadFile(to), "new");
        fs::remove(to);
    }
#endif
}

TEST(DownloadDoneText, SaysHowManyAreNewWhereTheFolderHeldSome)
{
    const fs::path folder = fs::path("q") / "x";
    const std::string shown = FolderText(folder);
    const struct {
        ExportOutcome outcome;
        bool elsewhere;
        std::string text;
    } cases[] = {
        {{90, 0, 90, 0}, false, G("   下载简历完成,共下载了90份简历！")},
        {{90, 0, 81, 9}, false, G("   下载简历完成,共下载了90份简历！(新简历81份)")},
        {{90, 0, 0, 90}, false, G("   下载简历完成,共下载了90份简历！(新简历0份)")},
        {{88, 2, 80, 8}, false, G("   下载简历完成,共下载了88份简历,2份未能保存到") + shown + G("！(新简历80份)")},
        {{90, 0, 81, 9}, true, G("   下载简历完成,共下载了90份简历！保存在") + shown + G("(新简历81份)")},
        {{88, 2, 88, 0, 2}, false,
            G("   下载简历完成,共下载了88份简历,2份未能保存到") + shown + G("！(其中2份的原文件只读或无权修改)")},
        {{87, 3, 80, 8, 1, 2}, false,
            G("   下载简历完成,共下载了87份简历,3份未能保存到") + shown
                + G("！(其中1份的原文件只读或无权修改)(其中2份的文件正被其他程序使用)(新简历80份)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportDoneText(c.outcome, folder, c.elsewhere), c.text) << Utf8FromGbk(c.text);
}

// The keys the folder holds are the keys the rows had: what a run that lists only new resumes
// leaves out. Files edited by hand still hold their resume; notes and the other tab's files none.
TEST_F(DownloadInto, DownloadedKeysAreTheRowsKeys)
{
    const Cells a = Full("王女士", "http://x/1.html?from=list");
    const Cells b = Full("李先生", "http://x/2.html");
    const Cells c = Full("张先生", ""); // no link: its cells
    const Cells d = Full("赵女士", "http://x/4.html");
    Put(dir,
        {{"a.txt", FullFile(a)}, {"b.TXT", Edited(FullFile(b), "手机号：暂无", "手机号：13800000000")},
            {"c.txt", FullFile(c) + G("备注\r\n")}, {"d.doc", FullFile(d)}, {"notes.txt", G("姓名：我自己\r\n")},
            {"p.txt", PartFile(Part("李先生", ""))}});
    fs::create_directories(dir / "folder.txt");
    auto key = [](const Cells& cells) {
        Cells row = {"", "1"};
        row.insert(row.end(), cells.begin(), cells.end());
        return RepeatKey(ResumeKind::FullTime, row);
    };
    EXPECT_EQ(DownloadedKeys(ResumeKind::FullTime, dir), (std::unordered_set<std::string> {key(a), key(b), key(c)}));
    EXPECT_TRUE(DownloadedKeys(ResumeKind::FullTime, dir / "missing").empty());
    // A part-time resume whose introduction the site gave as "暂无" has that key, one given none
    // the empty one: both read back from "简介：暂无".
    Put(dir, {{"p.txt", PartFile(Part("李先生", "暂无"))}});
    const std::unordered_set<std::string> part = DownloadedKeys(ResumeKind::PartTime, dir);
    for (const char* intro : {"", "暂无"}) {
        Cells row = {"", "1"};
        const Cells cells = Part("李先生", intro, "3分钟前");
        row.insert(row.end(), cells.begin(), cells.end());
        EXPECT_EQ(part.count(RepeatKey(ResumeKind::PartTime, row)), 1u) << intro;
    }
}

TEST(FreeNames, NamesThatDifferOnlyInCaseAreOneName)
{
    EXPECT_EQ(testing_support::NamesInAnEmptyFolder(
                  {"Amy", "AMY", "amy", G("Ｂｏｂ"), G("ｂｏｂ"), G("王女士"), "x", "x (2)", "X"}),
        (std::vector<std::string> {"Amy.txt", "AMY (2).txt", "amy (3).txt", "Ｂｏｂ.txt", "ｂｏｂ (2).txt",
            "王女士.txt", "x.txt", "x (2).txt", "X (3).txt"}));
}

// The letters GBK holds, and the upper case the program takes for each, as the system compares
// names: under Wine (a Windows build) a case-blind file system finds a file by the other case;
// on Linux the C library's Unicode table gives the same upper case.
TEST_F(DownloadInto, LettersComparedAsTheSystemComparesThem)
{
    const gbk::Tables& tables = gbk::GetTables();
    std::vector<char16_t> letters;
    for (char32_t u = 0x80; u < 0x10000; ++u)
        if (tables.fromUnicode[u] != 0 && NameUpper(static_cast<char16_t>(u)) != u)
            letters.push_back(static_cast<char16_t>(u));
    EXPECT_GT(letters.size(), 100u) << "Latin with tones, Greek, Cyrillic, Roman numerals, full-width Latin";
#ifdef _WIN32
    for (char16_t lower : letters) {
        const std::u16string name = std::u16string(u"x") + lower + u".txt";
        std::ofstream(dir / PathFromUtf16(name)) << "x";
        const std::u16string upper = std::u16string(u"x") + NameUpper(lower) + u".txt";
        EXPECT_TRUE(fs::exists(dir / PathFromUtf16(upper))) << Utf8FromUtf16(name);
        fs::remove(dir / PathFromUtf16(name));
    }
#else
    const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    ASSERT_NE(unicode, static_cast<locale_t>(nullptr));
    for (char32_t u = 1; u < 0x10000; ++u) {
        if (u >= 0x80 && tables.fromUnicode[u] == 0)
            continue; // GBK cannot hold it: no name of a resume has it
        EXPECT_EQ(static_cast<wint_t>(NameUpper(static_cast<char16_t>(u))), towupper_l(static_cast<wint_t>(u), unicode))
            << std::hex << static_cast<unsigned>(u);
    }
    freelocale(unicode);
#endif
}

// Runs the download child beside this program with `arguments` (ASCII): its exit code and what it
// said on standard error.
std::pair<int, std::string> RunDownloadChild(const std::vector<std::string>& arguments)
{
#ifdef _WIN32
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + (fs::path(self).parent_path() / QUILLMARSH_DOWNLOAD_CHILD).wstring() + L"\"";
    for (const std::string& argument : arguments)
        command += L" \"" + std::wstring(argument.begin(), argument.end()) + L"\"";
    const fs::path said = arguments[0] + "-" + arguments[1] + ".said";
    SECURITY_ATTRIBUTES inherit {sizeof inherit, nullptr, TRUE};
    const HANDLE errors = CreateFileW(
        said.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = errors;
    PROCESS_INFORMATION process {};
    const bool started
        = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(errors);
    if (!started)
        return {-1, "cannot start " + fs::path(command).string()};
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Another child started meanwhile may hold this file too (handles are inherited by whoever
    // starts then): it is removed once both have ended.
    std::string text = ReadFile(said);
    std::erase(text, '\r');
    return {static_cast<int>(code), text};
#else
    const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / QUILLMARSH_DOWNLOAD_CHILD;
    const testing_support::ChildOutcome outcome = testing_support::RunChild(beside.string(), arguments);
    return {outcome.exited ? outcome.code : -1, outcome.errors};
#endif
}

// The writing places in `folder`: its folders named as a download names them.
std::set<fs::path> PlacesIn(const fs::path& folder)
{
    std::set<fs::path> places;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = Utf8FromPath(entry.path().filename());
        if (entry.is_directory() && name.starts_with(kWritingPrefix) && name.ends_with(kWritingSuffix))
            places.insert(entry.path());
    }
    return places;
}

// Another program writes in its writing place while a download starts: however old the place's
// time looks (FAT32 and exFAT never change a folder's time, a clock can be put back), the download
// leaves the place and its files alone. A program that the system stopped in the middle of a
// download leaves its place behind, and the next download removes it at once.
TEST_F(DownloadInto, AWritingPlaceInUseIsNeverRemoved)
{
    const fs::path ready = dir.string() + ".ready", go = dir.string() + ".go";
    std::pair<int, std::string> held;
    std::thread holder([&] { held = RunDownloadChild({dir.string(), "hold", ready.string(), go.string()}); });
    for (int i = 0; i < 30000 && !fs::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(fs::exists(ready));
    const std::set<fs::path> places = PlacesIn(dir);
    EXPECT_EQ(places.size(), 1u);
    for (const fs::path& place : places)
        TouchedLongAgo(place);
    const Cells first = Full("王女士", "http://x/1.html"), second = Full("李先生", "http://x/2.html");
    EXPECT_EQ(WriteResumeFiles(ResumeKind::FullTime, dir, ListRows::Of({first})).written, 1);
    EXPECT_EQ(PlacesIn(dir), places) << "the place another program writes in stays";
    std::ofstream(go) << "go";
    holder.join();
    EXPECT_EQ(held.first, 0) << "its file was removed meanwhile " << held.second;
    EXPECT_TRUE(PlacesIn(dir).empty()) << "a download removes its own place as it ends";

    const std::pair<int, std::string> crashed = RunDownloadChild({dir.string(), "crash"});
    EXPECT_EQ(crashed.first, 0) << crashed.second;
    EXPECT_EQ(PlacesIn(dir).size(), 1u) << "left behind with its file";
    EXPECT_EQ(WriteResumeFiles(ResumeKind::FullTime, dir, ListRows::Of({second})).written, 1);
    EXPECT_TRUE(PlacesIn(dir).empty()) << "nobody holds its mark: removed at once, new as it is";
    EXPECT_EQ(FilesIn(dir), (Folder {{"王女士.txt", FullFile(first)}, {"李先生.txt", FullFile(second)}}));
    for (const fs::path& beside :
        {ready, go, fs::path(dir.string() + "-hold.said"), fs::path(dir.string() + "-crash.said")})
        fs::remove(beside);
}

// A mark is one holder's at a time, in this process as in another, until it lets go.
TEST_F(DownloadInto, AMarkIsHeldByOneAtATime)
{
    FileLock first = FileLock::Take(dir / "lock");
    ASSERT_TRUE(first);
    EXPECT_FALSE(FileLock::Take(dir / "lock"));
    first.Release();
    EXPECT_TRUE(FileLock::Take(dir / "lock"));
    EXPECT_FALSE(FileLock::Take(dir / "missing" / "lock")) << "a file that cannot be made is no mark";
}

// A file of the folder that may not be replaced: read-only on Windows, or marked immutable on Linux
// (where a read-only file is replaced, as every program there replaces it), for the object's life.
class Unreplaceable {
public:
    explicit Unreplaceable(fs::path file) : file_(std::move(file)) { ok = Mark(true); }
    ~Unreplaceable() { Mark(false); }
    Unreplaceable(const Unreplaceable&) = delete;
    Unreplaceable& operator=(const Unreplaceable&) = delete;
    bool ok = false;

private:
    bool Mark(bool on)
    {
#ifdef _WIN32
        std::error_code error;
        fs::permissions(file_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
            on ? fs::perm_options::remove : fs::perm_options::add, error);
        return !error;
#else
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
#endif
    }
    fs::path file_;
};

// Bringing up to date a file that may not be replaced fails at once, without waiting as for a
// program that looks at the file for a moment, and the completion text says why; the other files
// are written.
TEST_F(DownloadInto, AFileThatMayNotBeReplacedFailsAndThePaneSaysWhy)
{
    const Cells a = Full("王女士", "http://x/1.html", "昨天"), b = Full("李先生", "http://x/2.html", "昨天");
    const Cells aNow = Full("王女士", "http://x/1.html"), bNow = Full("李先生", "http://x/2.html");
    Put(dir, {{"王女士.txt", FullFile(a)}, {"李先生.txt", FullFile(b)}});
    const Unreplaceable kept(dir / u8"王女士.txt");
    if (!kept.ok)
        GTEST_SKIP() << "this file system cannot keep a file from being replaced";
    const ExportOutcome outcome = WriteResumeFiles(ResumeKind::FullTime, dir, ListRows::Of({aNow, bNow}));
    EXPECT_EQ(outcome.written, 1);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.refused, 1);
    EXPECT_EQ(outcome.already, 2);
    EXPECT_EQ(outcome.fresh, 0);
    EXPECT_EQ(FilesIn(dir), (Folder {{"王女士.txt", FullFile(a)}, {"李先生.txt", FullFile(bNow)}}));
    EXPECT_EQ(ExportDoneText(outcome, dir, false),
        G("   下载简历完成,共下载了1份简历,1份未能保存到") + FolderText(dir)
            + G("！(其中1份的原文件只读或无权修改)(新简历0份)"));
}

// A download writes each file in a writing place of short names first: a folder whose files fit
// under Windows' old limit of 260 characters takes them, new files and files brought up to date.
TEST_F(DownloadInto, AFolderNearTheOldPathLimitTakesItsFiles)
{
    {
        WritingPlace place(dir);
        const fs::path file = place.NewFile();
        EXPECT_EQ(file.parent_path().parent_path(), dir) << "a place of its own";
        EXPECT_LE(file.lexically_relative(dir).native().size(), std::string_view(".quillmarsh-abcdef.tmp/123").size());
    }
    // Folders of up to a hundred characters below the test's own, to 259 characters in all.
    const std::size_t more = 259 - std::string_view("/amy (2).txt").size() - dir.native().size() - 1;
    std::string below(more, 'f');
    for (std::size_t at = 100; at + 1 < below.size(); at += 101)
        below[at] = '/';
    const fs::path folder = dir / below;
    fs::create_directories(folder);
    const Cells earlier = Full("amy", "http://x/1.html", "昨天"), now = Full("amy", "http://x/1.html");
    const Cells other = Full("amy", "http://x/2.html");
    Put(folder, {{"amy.txt", FullFile(earlier)}});
    const ExportOutcome outcome = WriteResumeFiles(ResumeKind::FullTime, folder, ListRows::Of({now, other}));
    EXPECT_EQ(outcome.written, 2);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(FilesIn(folder), (Folder {{"amy.txt", FullFile(now)}, {"amy (2).txt", FullFile(other)}}));
    EXPECT_EQ((folder / "amy (2).txt").native().size(), 259u);
}

// Two programs download into one folder at once (a scheduled run while the window is open): the
// resumes both lists hold are in the folder from before, and each program brings them up to date
// with bytes of its own; each list's other resumes race for the same few names. Whichever program
// comes first replaces a shared resume's file; the other finds it changed since its reading and
// leaves it (kept), so no file the other wrote is ever overwritten. In the end every resume of
// both lists is in exactly one file, whole, and no file holds another.
TEST_F(DownloadInto, TwoProgramsAtOnce)
{
    constexpr int kRows = 1500;
    auto shared = [](const Cells& row) { return row[9].find("/shared/") != std::string::npos; };
    std::vector<Cells> before;
    for (const Cells& row : testing_support::RacingList("-", kRows))
        if (shared(row))
            before.push_back(row);
    ASSERT_EQ(
        WriteResumeFiles(ResumeKind::FullTime, dir, ListRows::Of(before)).written, static_cast<int>(before.size()));
    const fs::path go = dir.string() + ".go";
    std::pair<int, std::string> outcomes[2];
    std::thread children[2];
    for (int i = 0; i < 2; ++i)
        children[i] = std::thread([&, i] {
            outcomes[i] = RunDownloadChild({dir.string(), i == 0 ? "a" : "b", std::to_string(kRows), go.string()});
        });
    // Both have read the folder before either writes: what each read is the folder from before.
    // A child may still be writing its mark (Windows lets no one remove an open file): it goes
    // once it can.
    for (const char* list : {"a", "b"}) {
        const fs::path ready = go.string() + "-" + list + ".ready";
        std::error_code error;
        bool gone = false;
        for (int i = 0; i < 60000 && !gone; ++i) {
            gone = fs::remove(ready, error);
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(gone) << list << " never read the folder";
    }
    std::ofstream(go) << "go";
    for (std::thread& child : children)
        child.join();
    fs::remove(go);
    for (const char* list : {"a", "b"}) // what the children said, where they said it
        fs::remove(dir.string() + "-" + list + ".said");
    int kept[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        const auto& [code, said] = outcomes[i];
        EXPECT_EQ(code, 0) << said;
        EXPECT_EQ(std::sscanf(said.c_str(), "written 1500 failed 0 fresh 1200 already 300 kept %d\n", &kept[i]), 1)
            << said;
    }
    EXPECT_EQ(kept[0] + kept[1], static_cast<int>(before.size()))
        << "each shared resume's file replaced by one program alone: " << kept[0] << " + " << kept[1];
    std::multiset<std::string> expected;
    for (const char* list : {"a", "b"})
        for (const Cells& row : testing_support::RacingList(list, kRows))
            if (!shared(row))
                expected.insert(FullFile(row));
    std::multiset<std::string> found;
    std::map<std::string, int> sharedBy; // the list whose bytes a shared resume's file holds: its count
    auto sharedOf = [&](const char* list) {
        std::set<std::string> files;
        for (const Cells& row : testing_support::RacingList(list, kRows))
            if (shared(row))
                files.insert(FullFile(row));
        return files;
    };
    const std::set<std::string> sharedFiles[2] = {sharedOf("a"), sharedOf("b")};
    for (const auto& [name, bytes] : FilesIn(dir)) {
        if (sharedFiles[0].contains(bytes))
            ++sharedBy["a"];
        else if (sharedFiles[1].contains(bytes))
            ++sharedBy["b"];
        else
            found.insert(bytes);
    }
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_TRUE(found == expected) << "every new file is one resume, whole, and every new resume has one file";
    EXPECT_EQ(sharedBy["a"], static_cast<int>(before.size()) - kept[0]) << "the files the first program replaced";
    EXPECT_EQ(sharedBy["b"], static_cast<int>(before.size()) - kept[1]) << "the files the second program replaced";
}

// A resume file that another program holds on Windows: as another program's rename holds it
// (delete access, sharing reading and writing but not deletion), or sharing nothing (a scanner,
// a sync client). For a moment: a run that lists only new resumes knows its resume, and a download
// brings it up to date, with no second file. Through the whole download: its resume counts as not
// saved and is said to be in use, its file stays as it was, and no second file is written for it.
TEST_F(DownloadInto, AFileAnotherProgramHolds)
{
#ifndef _WIN32
    GTEST_SKIP() << "Linux has no sharing modes: nothing holds a file closed";
#else
    const Cells earlier = Full("amy", "http://x/1.html", "昨天"), now = Full("amy", "http://x/1.html");
    const Cells other = Full("amy", "http://x/2.html"); // a new resume of the same name
    const struct {
        const char* sharing;
        bool whole;
        int written, failed, fresh, inUse;
        Folder after;
    } cases[] = {
        {"rw", false, 2, 0, 1, 0, {{"amy.txt", FullFile(now)}, {"amy (2).txt", FullFile(other)}}},
        {"none", false, 2, 0, 1, 0, {{"amy.txt", FullFile(now)}, {"amy (2).txt", FullFile(other)}}},
        // Read, but not to be replaced: the new resume takes a name of its own.
        {"rw", true, 1, 1, 1, 1, {{"amy.txt", FullFile(earlier)}, {"amy (2).txt", FullFile(other)}}},
        // Not even read: any resume of its name may be in it.
        {"none", true, 0, 2, 0, 2, {{"amy.txt", FullFile(earlier)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sharing) + (c.whole ? " through the whole download" : " for a moment"));
        const fs::path folder = dir / (std::string(c.sharing) + (c.whole ? "-whole" : "-moment"));
        fs::create_directories(folder);
        Put(folder, {{"amy.txt", FullFile(earlier)}});
        // Runs `during` while another program holds amy.txt from now on, for half a second or
        // through `during`.
        auto held = [&](const std::function<void()>& during) {
            const fs::path ready = folder.string() + ".ready", go = folder.string() + ".go";
            std::pair<int, std::string> holder;
            std::thread program([&] {
                holder = RunDownloadChild({folder.string(), "holdfile", (folder / "amy.txt").string(), c.sharing,
                    c.whole ? "60000" : "500", ready.string(), go.string()});
            });
            for (int i = 0; i < 30000 && !fs::exists(ready); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(fs::exists(ready));
            during();
            std::ofstream(go) << "go";
            program.join();
            EXPECT_EQ(holder.first, 0) << holder.second;
            for (const fs::path& beside : {ready, go, fs::path(folder.string() + "-holdfile.said")})
                fs::remove(beside);
        };
        if (!c.whole)
            held([&] {
                Cells row = {"", "1"};
                row.insert(row.end(), now.begin(), now.end());
                EXPECT_EQ(DownloadedKeys(ResumeKind::FullTime, folder).count(RepeatKey(ResumeKind::FullTime, row)), 1u)
                    << "known, not new";
            });
        ExportOutcome outcome;
        held([&] { outcome = WriteResumeFiles(ResumeKind::FullTime, folder, ListRows::Of({now, other})); });
        EXPECT_EQ(outcome.written, c.written);
        EXPECT_EQ(outcome.failed, c.failed);
        EXPECT_EQ(outcome.fresh, c.fresh);
        EXPECT_EQ(outcome.inUse, c.inUse);
        EXPECT_EQ(FilesIn(folder), c.after);
        if (c.inUse > 0) {
            EXPECT_NE(ExportDoneText(outcome, folder, false)
                          .find(G("(其中") + std::to_string(c.inUse) + G("份的文件正被其他程序使用)")),
                std::string::npos);
        }
    }
#endif
}

// A program holds a resume file (without letting others delete it, so no rename replaces it) and
// saves an edit into it while a download waits to replace the file: the download looks at the file
// again before each try, and the edit stays.
TEST_F(DownloadInto, AnEditSavedWhileTheReplaceWaitsStays)
{
#ifndef _WIN32
    GTEST_SKIP() << "Linux replaces a file that another program has open: there is no wait";
#else
    const Cells earlier = Full("amy", "http://x/1.html", "昨天"), now = Full("amy", "http://x/1.html");
    const std::string edited = Edited(FullFile(earlier), "手机号：暂无", "手机号：13800000000");
    Put(dir, {{"amy.txt", FullFile(earlier)}});
    const HANDLE file = CreateFileW((dir / "amy.txt").c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::thread editor([&] {
        Sleep(300);
        DWORD n = 0;
        EXPECT_TRUE(WriteFile(file, edited.data(), static_cast<DWORD>(edited.size()), &n, nullptr));
        EXPECT_TRUE(SetEndOfFile(file));
        Sleep(100);
        CloseHandle(file);
    });
    const ExportOutcome outcome = WriteResumeFiles(ResumeKind::FullTime, dir, ListRows::Of({now}));
    editor.join();
    EXPECT_EQ(outcome.written, 1);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(outcome.kept, 1);
    EXPECT_EQ(FilesIn(dir), (Folder {{"amy.txt", edited}}));
#endif
}

} // namespace
