#pragma once

#include "collect/ExportPlace.h"
#include "collect/ResumeKind.h"

#include <QObject>
#include <QPoint>

#include <filesystem>
#include <string>

class QTableView;

namespace quillmarsh {

class CollectionState;
class Controls;
struct ProgramSettings;

// The pop-up menu of one result list, opened by a right click on it: the list as an Excel
// table, the download folder in the desktop's file manager, stopping the tab's runs and
// continuing the last one, and, for every run, the pace between requests, leaving out repeated
// resumes and those downloaded before, the user's cookie and a proxy. Built for each pop-up and
// gone once it closes; nothing is stored.
class ListMenu final : public QObject {
    Q_OBJECT
public:
    ListMenu(
        QTableView& list, ResumeKind kind, Controls& controls, CollectionState& state, const ProgramSettings& settings);

    // Pops the menu up at `position`, in the list's viewport coordinates.
    void PopUp(const QPoint& position);

private:
    void ExportTable();
    void OpenFolder();

    QTableView& list_;
    ResumeKind kind_;
    Controls& controls_;
    CollectionState& state_;
    ExportPlaces places_;
    std::string domain_;
};

} // namespace quillmarsh
