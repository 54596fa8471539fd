#include "platform/links.h"
#include "platform/url_opener.h"

#include "support/fake_url_opener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vp {
namespace {

std::string text(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded).toStdString();
}

TEST(Links, EncodeUriComponentKeepsOnlyTheUnreservedMarks)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases{
        {"", ""},
        {"Ready for pickup", "Ready%20for%20pickup"},
        {"line one\nline two", "line%20one%0Aline%20two"},
        {"a&b=c?d#e/f+g", "a%26b%3Dc%3Fd%23e%2Ff%2Bg"},
        {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
        {"100%", "100%25"},
        {"\u20A6500 \u00e9", "%E2%82%A6500%20%C3%A9"},
        {"\r\t", "%0D%09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeUriComponent(c.in), c.out) << c.in;
}

TEST(Links, WhatsAppChatCarriesThePhoneAndTheWholeText)
{
    struct Case {
        std::string phone;
        std::string message;
        std::string url;
    };
    const std::vector<Case> cases{
        {"2348012345678", "Hi Ada, your order A-12 is ready.\nTotal: 5,000 & 2 bags",
         "https://wa.me/2348012345678?text=Hi%20Ada%2C%20your%20order%20A-12%20is%20ready.%0ATotal%3A%205%2C000%20%26%"
         "202%20bags"},
        {"2348012345678", "", "https://wa.me/2348012345678?text="},
        // A value can add no parameter, path step or other site to the link: the phone gives
        // only its digits, the text stays one parameter.
        {"1/../evil?x=1", "a&text=b#frag", "https://wa.me/11?text=a%26text%3Db%23frag"},
        {"+234 (801) 234-5678", "Hi", "https://wa.me/2348012345678?text=Hi"},
        {"@evil.example/2348012345678", "Hi", "https://wa.me/2348012345678?text=Hi"},
    };
    for (const auto& c : cases) {
        const QUrl url = whatsAppChatUrl(c.phone, c.message);
        EXPECT_EQ(text(url), c.url) << c.message;
        EXPECT_EQ(url.host().toStdString(), "wa.me");
        EXPECT_EQ(urlRefusal(url), "") << c.url;
    }
}

TEST(Links, MailtoCarriesTheSubjectAndBodyAsComponents)
{
    struct Case {
        std::string address;
        std::string subject;
        std::string body;
        std::string url;
    };
    const std::vector<Case> cases{
        {"support@vostrapine.example", "Problem report", "It stopped.\nVersion 1.6",
         "mailto:support@vostrapine.example?subject=Problem%20report&body=It%20stopped.%0AVersion%201.6"},
        {"a+b@shop.example", "", "", "mailto:a%2Bb@shop.example?subject=&body="},
        // An address cannot bring its own copy or body.
        {"x@y.example?bcc=z@w.example", "s&body=t", "b", "mailto:x@y.example%3Fbcc%3Dz@w.example?subject=s%26body%3Dt&body=b"},
    };
    for (const auto& c : cases) {
        const QUrl url = mailtoUrl(c.address, c.subject, c.body);
        EXPECT_EQ(text(url), c.url) << c.address;
        EXPECT_EQ(urlRefusal(url), "") << c.url;
    }
}

TEST(UrlOpener, OpensOnlyHttpsAndMailtoLinks)
{
    struct Case {
        std::string url;
        bool allowed;
        std::string refusal; // a part of the message
    };
    const std::vector<Case> cases{
        {"https://vostrapine.example/help", true, ""},
        {"HTTPS://Vostrapine.example/", true, ""},
        {"https://wa.me/2348012345678?text=Hi", true, ""},
        {"mailto:support@vostrapine.example?subject=Hi", true, ""},
        {"http://vostrapine.example/", false, "not \"http:\" links"},
        {"file:///etc/passwd", false, "not \"file:\" links"},
        {"javascript:alert(1)", false, "not \"javascript:\" links"},
        {"whatsapp://send?phone=2348012345678", false, "not \"whatsapp:\" links"},
        {"data:text/html,<b>x</b>", false, "not \"data:\" links"},
        {"tel:+2348012345678", false, "not \"tel:\" links"},
        {"smb://server/share", false, "not \"smb:\" links"},
        {"/home/ada/file.pdf", false, "it is none of them"},
        {"", false, "not a valid address"},
        {"https:///no-site", false, "names no web site"},
        {"https://ada:secret@vostrapine.example/", false, "user name or password"},
        {"mailto:", false, "names no e-mail address"},
        {"mailto://host/x", false, "names no e-mail address"},
    };
    for (const auto& c : cases) {
        test::FakeUrlOpener opener;
        const QUrl url(QString::fromStdString(c.url));
        if (c.allowed) {
            EXPECT_EQ(urlRefusal(url), "") << c.url;
            EXPECT_TRUE(opener.open(url)) << c.url;
            ASSERT_EQ(opener.opened.size(), 1u) << c.url;
            EXPECT_EQ(opener.opened[0], url);
        } else {
            try {
                opener.open(url);
                ADD_FAILURE() << c.url << " was opened";
            } catch (const UrlRefused& e) {
                EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.url << ": " << e.what();
                EXPECT_EQ(std::string(e.what()).rfind("This link was not opened: ", 0), 0u) << e.what();
            }
            EXPECT_TRUE(opener.opened.empty()) << c.url;
        }
    }
}

TEST(UrlOpener, ReportsWhetherTheSystemTookTheLink)
{
    test::FakeUrlOpener opener;
    opener.taken = false;
    EXPECT_FALSE(opener.open(QUrl("https://vostrapine.example/")));
    EXPECT_EQ(opener.opened.size(), 1u);
}

} // namespace
} // namespace vp
