#include "platform/desktop_url_opener.h"
#include "platform/link_handler.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QUrl>

#include <string>
#include <vector>

namespace vp {
namespace {

TEST(LinkHandler, TheProgramOfADesktopFilesExecLine)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"firefox-esr %u", "firefox-esr"},
        {"env MOZ_ENABLE_WAYLAND=1 /usr/bin/firefox %u", "/usr/bin/firefox"},
        {"\"/opt/My Browser/browser\" --new-window %U", "/opt/My Browser/browser"},
        {"", ""},
    };
    for (const auto& [line, program] : cases)
        EXPECT_EQ(desktopExecProgram(line), program) << line;
}

TEST(LinkHandler, ALinkNothingWillOpenIsToldWithTheReason)
{
    const std::string noBrowser = noProgramForScheme("https");
    const std::string noMail = noProgramForScheme("mailto");
    struct Case {
        const char* what;
        std::string scheme;
        SchemeHandler handler;
        std::string problem;
    };
    const std::vector<Case> cases{
        {"no default set", "https", {}, noBrowser},
        {"a default whose file is gone", "https", {"firefox.desktop", false, "", false}, noBrowser},
        {"a default whose program is not installed", "https", {"firefox.desktop", true, "firefox", false},
         "The program set to open web links (firefox) is not installed: install it or set another one, then try "
         "again."},
        {"no e-mail program", "mailto", {}, noMail},
        {"a browser that is there", "https", {"firefox.desktop", true, "firefox", true}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(schemeHandlerProblem(c.scheme, c.handler), c.problem) << c.what;
    EXPECT_NE(noBrowser.find("web browser"), std::string::npos);
    EXPECT_NE(noMail.find("e-mail program"), std::string::npos);
}

// The desktop's opener on a computer with no browser: the desktop's own question (xdg-mime,
// here a stand-in that names no handler, as on such a computer) answers nothing, and the opener
// says so instead of handing the link to a launcher that fails out of sight.
TEST(LinkHandler, TheDesktopOpenerReportsAComputerWithNoBrowser)
{
    test::TempDir bin;
    const QString script = QString::fromStdString(bin.file("xdg-mime"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin.path()) + ":" + path);

    const auto handler = findSchemeHandler("https");
    ASSERT_TRUE(handler.has_value());
    EXPECT_TRUE(handler->desktopFile.empty());

    DesktopUrlOpener opener;
    EXPECT_FALSE(opener.open(QUrl("https://wa.me/254712345678?text=Hello")));
    try {
        opener.openOrThrow(QUrl("https://wa.me/254712345678?text=Hello"));
        ADD_FAILURE() << "a link nothing opened passed for opened";
    } catch (const UrlNotOpened& notOpened) {
        EXPECT_EQ(std::string(notOpened.what()), noProgramForScheme("https"));
    }
    qputenv("PATH", path);
}

} // namespace
} // namespace vp
