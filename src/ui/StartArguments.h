#pragma once

// What decides at start-up between the window and the command line, shared by the program and by
// the Windows console program (quillmarsh.com), which must decide the same way before it starts
// the program. Header only and without Qt: the console program links nothing of the program's.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// The window toolkit's own options, which its application object takes out of the arguments, and
// whether each takes a value of its own (as "-platform offscreen" does).
struct ToolkitOption {
    std::string_view name;
    bool value;
};
inline constexpr ToolkitOption kToolkitOptions[]
    = {{"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
        {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true}, {"session", true}, {"display", true},
        {"geometry", true}, {"title", true}, {"icon", true}, {"name", true}, {"style", true}, {"stylesheet", true},
        {"reverse", false}, {"widgetcount", false}, {"nograb", false}, {"dograb", false}, {"sync", false},
        {"testability", false}, {"qmljsdebugger", false}, {"dialogs", false}, {"fontengine", false}};

// Whether any of `arguments` (those after the program's name) is an option of the program's own:
// a word that starts with "-" and is more than that, beyond the toolkit's options and their
// values. Only then does the program run from the command line; arguments without one (a file
// dropped on the program) leave it the window.
template <typename Char> bool HasProgramOption(const std::vector<std::basic_string<Char>>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::basic_string_view<Char> argument = arguments[i];
        if (argument.size() < 2 || argument.front() != Char('-'))
            continue;
        argument.remove_prefix(argument[1] == Char('-') ? 2 : 1);
        const std::size_t equals = argument.find(Char('='));
        const std::basic_string_view<Char> name = argument.substr(0, equals);
        const auto* option
            = std::find_if(std::begin(kToolkitOptions), std::end(kToolkitOptions), [name](const ToolkitOption& o) {
                  return std::equal(o.name.begin(), o.name.end(), name.begin(), name.end());
              });
        if (option == std::end(kToolkitOptions))
            return true;
        if (option->value && equals == std::basic_string_view<Char>::npos)
            ++i; // its value
    }
    return false;
}

// The arguments of a Windows command line after the program's name, split as the C runtime splits
// them: blanks between arguments, double quotes around blanks, backslashes taken literally except
// before a double quote (2n backslashes and a quote: n backslashes, the quote delimits; 2n+1: n
// backslashes and a literal quote), and "" inside quotes a literal quote. The program's name ends
// at the first blank outside quotes, without escapes.
template <typename Char> std::vector<std::basic_string<Char>> SplitWindowsCommandLine(std::basic_string_view<Char> line)
{
    auto blank = [](Char c) { return c == Char(' ') || c == Char('\t'); };
    std::size_t at = 0;
    for (bool quoted = false; at < line.size() && (quoted || !blank(line[at])); ++at)
        if (line[at] == Char('"'))
            quoted = !quoted;
    std::vector<std::basic_string<Char>> arguments;
    while (true) {
        while (at < line.size() && blank(line[at]))
            ++at;
        if (at >= line.size())
            return arguments;
        std::basic_string<Char> argument;
        bool quoted = false;
        while (at < line.size() && (quoted || !blank(line[at]))) {
            std::size_t slashes = 0;
            while (at < line.size() && line[at] == Char('\\')) {
                ++slashes;
                ++at;
            }
            if (at < line.size() && line[at] == Char('"')) {
                argument.append(slashes / 2, Char('\\'));
                if (slashes % 2 == 1) {
                    argument += Char('"');
                } else if (quoted && at + 1 < line.size() && line[at + 1] == Char('"')) {
                    argument += Char('"');
                    ++at;
                } else {
                    quoted = !quoted;
                }
                ++at;
            } else {
                argument.append(slashes, Char('\\'));
                if (at < line.size() && (quoted || !blank(line[at])))
                    argument += line[at++];
            }
        }
        arguments.push_back(std::move(argument));
    }
}

} // namespace quillmarsh
