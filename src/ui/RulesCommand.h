#pragma once

#include "collect/ExportPlace.h"
#include "collect/RunSettings.h"

#include <QString>

#include <string>

namespace quillmarsh {

class CollectionState;
class Controls;

// The lists' menu item that updates the site rules, with the revision in use:
// "更新解析规则(第N版)(&U)".
QString UpdateRulesCaption();

// Where what the site rules have to say goes: the collection pane of the window (the default), or,
// on the command line, standard error (each text once).
void SendRulesNotesToConsole();

// Looks for a placed rules file (at start, and as a run or a download starts) and says when it
// cannot be used: "   解析规则文件无效,使用内置规则：<reason>".
void CheckPlacedRules(Controls& controls, const ExportPlaces& places);

// The menu's update: asks the rules address on a worker, through the proxy of the runs, and shows
// how it went in the collection pane.
void StartRulesUpdate(Controls& controls, CollectionState& state, const ExportPlaces& places, std::string domain);

// --update-rules: the same, on this thread, through `proxy` (--proxy, --proxy-user); the text goes to standard output
// when the rules were updated or are the newest, else to standard error. Returns the exit status: 0 updated or already
// the newest, 1 the rules address could not be read, 2 refused.
int RunUpdateRulesCommand(const ExportPlaces& places, const std::string& domain, const ProxySetting& proxy = {});

// --version: the program's version, and the site rules' revision and where they come from.
int RunVersionCommand(const ExportPlaces& places);

} // namespace quillmarsh
