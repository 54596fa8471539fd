/*
 * Runs the WhatsApp hand-over against a fake opener that records links, then checks the recorded
 * link as a whole and piece by piece, so nothing is launched.
 */
#include "shell/whatsapp.h"

#include "support/fake_url_opener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vp;

TEST(OpenWhatsApp, HandsOverOnlyTheChatLinkWithTheWholeText)
{
    struct Case {
        const char* name;
        std::string phone;
        std::string text;
        std::string url;
    };
    // The phone is cut down to its digits before it enters the path: "+44 20/../x?y" gives 4420,
    // so its slashes and question mark cannot change the link's path or query.
    const std::vector<Case> cases = {
        {"several lines with &", "2348012345678", "Hello Ada,\nyour order 0042 is ready.\nWash & iron: done",
         "https://wa.me/2348012345678?text=Hello%20Ada%2C%0Ayour%20order%200042%20is%20ready.%0AWash%20%26%20iron%3A%"
         "20done"},
        {"an empty text keeps the parameter", "2348012345678", "", "https://wa.me/2348012345678?text="},
        {"only the phone's digits", "+44 20/../x?y", "Hi", "https://wa.me/4420?text=Hi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeUrlOpener opener;
        shell::openWhatsApp(opener, c.phone, c.text);
        ASSERT_EQ(opener.opened.size(), 1u);
        const QUrl& url = opener.opened.front();
        EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(), c.url);
        EXPECT_EQ(url.scheme().toStdString(), "https");
        EXPECT_EQ(url.host().toStdString(), "wa.me");
        // Decoding must give back the exact text. An unescaped & would end the text parameter
        // early.
        EXPECT_EQ(url.query(QUrl::FullyDecoded).toStdString(), "text=" + c.text);
    }
}

} // namespace
