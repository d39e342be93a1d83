#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quillmarsh {

enum class ResumeKind { FullTime, PartTime };

// Both kinds, in tab order; a kind's place in it indexes per-kind tables.
inline constexpr ResumeKind kKinds[] = {ResumeKind::FullTime, ResumeKind::PartTime};
inline constexpr std::size_t KindIndex(ResumeKind kind) { return kind == ResumeKind::FullTime ? 0 : 1; }

// Control names of the window; both tabs have the same controls, the part-time ones with "_兼职".
namespace control {
inline constexpr std::string_view kStatusBar = "状态条1";
inline constexpr std::string_view kTabs = "选择夹1";
inline constexpr int kCollectionPane = 1;
inline constexpr int kDownloadPane = 3;
} // namespace control

// One column of a kind's result list: what the list shows over it, how wide (0: hidden), whether
// the site's listings fill it (repeat keys are made of these; the site rules say which capture
// group fills which column; column 1 holds the serial number), and whether an export writes "暂无"
// for it when it is empty. Texts are UTF-8.
struct Column {
    std::string_view title;
    int width;
    bool fromSite;
    bool placeholder;
};

inline constexpr Column kFullTimeColumns[] = {
    {"1", 0, false, false},
    {"序号", 40, false, false},
    {"姓名", 70, true, false},
    {"性别", 50, true, false},
    {"年龄", 50, true, false},
    {"期望职位", 150, true, false},
    {"学历", 80, true, false},
    {"期望薪资", 90, true, false},
    {"更新时间", 85, true, false},
    {"简介", 280, true, true},
    {"手机号", 0, false, true}, // the site never shows it
    {"链接", 0, true, false},
};

inline constexpr Column kPartTimeColumns[] = {
    {"1", 0, false, false},
    {"序号", 40, false, false},
    {"姓名", 70, true, false},
    {"性别", 50, true, false},
    {"年龄", 50, true, false},
    {"期望职位", 150, true, false},
    {"期望月薪", 100, true, false},
    {"人才类型", 70, true, false},
    {"求职地区", 100, true, false},
    {"更新时间", 60, true, false},
    {"简介", 250, true, true},
    {"手机号", 0, false, true},
    {"链接", 0, false, false},
};

// The column of the serial number, the first one a table of the list shows.
inline constexpr int kSerialColumn = 1;
// The first column that holds a resume's own fields (after the hidden column and 序号); export
// files, their names (from this column, 姓名) and tables start here.
inline constexpr int kFirstFieldColumn = 2;

// Everything that differs between the two tabs. Texts are UTF-8 unless said otherwise.
struct KindTraits {
    std::string_view tabCaption;
    std::string_view cityBox;
    std::string_view keywordBox;
    std::string_view pageCountBox;
    std::string_view startButton;
    std::string_view downloadButton;
    std::string_view list;
    std::string_view pathBeforePage;
    std::string_view textBeforeKeyword;
    bool showsStatus;
    std::span<const Column> columns;
    std::string_view exportFolder; // beside the program
};

inline constexpr KindTraits kFullTimeTraits {"全职简历", "组合框_城市", "编辑框_职位", "编辑框_采集页数",
    "按钮_开始采集", "按钮_一键下载", "超级列表框_全职", "/searchjob/pn", "/?complex=0&key=", true, kFullTimeColumns,
    "已下载简历"};
inline constexpr KindTraits kPartTimeTraits {"兼职简历", "组合框_城市_兼职", "编辑框_职位_兼职", "编辑框_采集页数_兼职",
    "按钮_开始采集_兼职", "按钮_一键下载_兼职", "超级列表框_兼职", "/zhaojianzhi/pn", "?key=", false, kPartTimeColumns,
    "已下载兼职简历"};

inline constexpr const KindTraits* kTraits[] = {&kFullTimeTraits, &kPartTimeTraits};

inline constexpr const KindTraits& Traits(ResumeKind kind) { return *kTraits[KindIndex(kind)]; }

} // namespace quillmarsh
