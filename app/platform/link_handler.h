#pragma once

// Which desktop program opens links of a scheme, asked the way the desktop's own link opener
// asks (xdg-mime and the .desktop files), so a link that nothing will open is told at once
// instead of vanishing into a launcher that fails out of sight.

#include <optional>
#include <string>

namespace vp {

struct SchemeHandler {
    // The .desktop file named as the scheme's default ("" when none is set).
    std::string desktopFile;
    bool desktopFileFound = false;
    // The program that file starts ("" when the file names none).
    std::string program;
    bool programFound = false;
};

// The handler the desktop names for the scheme; nullopt when the desktop cannot be asked (no
// xdg-mime), and then the opener's own answer decides.
std::optional<SchemeHandler> findSchemeHandler(const std::string& scheme);

// Why no program will open a link of the scheme with this handler, or empty when one will.
std::string schemeHandlerProblem(const std::string& scheme, const SchemeHandler& handler);

// What the cashier reads when nothing set up on the computer opens links of the scheme.
std::string noProgramForScheme(const std::string& scheme);

// What the cashier reads when the desktop was asked to open the link and started nothing.
std::string desktopDidNotOpen(const std::string& scheme);

// The program a .desktop file's Exec line starts: its first word, past "env" and its
// NAME=value settings, without quotes; "" when there is none.
std::string desktopExecProgram(const std::string& execLine);

} // namespace vp
