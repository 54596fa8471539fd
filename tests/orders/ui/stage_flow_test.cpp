/*
 * Exercises changeOrderStage from the outside: a test stores an order, asks for a new stage,
 * answers the dialogs that appear and then reads back the order, its activity entries and the
 * message shown. Depending on the move, the questions concern telling the customer, confirming a
 * step back, the hand-over check, who takes the clothes, the balance and releasing it unpaid. The
 * order passed in may be out of date, and the flow must act on the stored one. Just one flow may
 * run for an order at a time, so tests wait for flowEnded before they start the next.
 */
#include "orders/ui/stage_flow.h"

#include "orders/order_stages.h"
#include "orders/payments.h"
#include "orders/ui/order_detail_flows.h"
#include "orders/ui/order_detail_screen.h"
#include "stage_test_support.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <QUrlQuery>

namespace vp::orders::ui {
namespace {

using test::pumpEvents;
using test::pumpUntil;

struct StageFlow : ::testing::Test, test::StageShop {
    // The details are passed on as they are, so a test can hand in an outdated order on purpose.
    // The short pump lets the flow reach its first question or refusal.
    void start(const OrderDetails& details, const std::string& target)
    {
        changeOrderStage(&host.window, app.container, details, target);
        pumpEvents(10);
    }
    // Polls the running mark for this order's id. It says only that the flow is over, not whether
    // the stage changed.
    bool flowEnded(const OrderDetails& details)
    {
        return pumpUntil([&] { return !stageFlowRunning(details.order.id); });
    }
    // Who takes the clothes, as the collect dialog answers it.
    void chooseWhoTakes(const char* choice = "customerChoice", const QString& name = {})
    {
        auto* d = waitForDialog("collectDialog");
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // it.
        ASSERT_NE(d, nullptr);
        click<QAbstractButton>(d, choice);
        // Typed only when a name is given; otherwise the name field isn't touched.
        if (!name.isEmpty())
            QTest::keyClicks(d->findChild<QLineEdit*>("nameField"), name);
        click(d, "confirmButton");
    }
    // Pays the typed amount in the balance dialog, or cancels it when none.
    void pay(const std::optional<QString>& typed)
    {
        auto* d = waitForDialog("takePaymentDialog");
        ASSERT_NE(d, nullptr);
        if (!typed) {
            click(d, "cancelButton");
            return;
        }
        auto* field = d->findChild<QLineEdit*>("amountField");
        // Selects what is already in the field so the typed amount replaces it instead of being
        // added to it.
        field->selectAll();
        QTest::keyClicks(field, *typed);
        click(d, "savePaymentButton");
    }
};

TEST_F(StageFlow, AForwardMoveWritesTheStageAndNothingElse)
{
    const auto details = storeOrder("received");
    start(details, "washing");
    EXPECT_TRUE(pumpUntil([&] { return order(details.order.id).status == "washing"; }));
    EXPECT_TRUE(flowEnded(details));
    EXPECT_EQ(message(), "");
    // Compared with "at most one", because creating the order may have logged an entry of its own.
    // The forward move must add none.
    EXPECT_TRUE(activity(details.order.id).size() <= 1) << "only what creation wrote";
    // The stage it is at already: nothing happens.
    const auto now = load(details.order.id);
    start(now, "washing");
    EXPECT_FALSE(stageFlowRunning(details.order.id));
}

TEST_F(StageFlow, AReadyOrderOffersTheWhatsAppMessage)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "WhatsApp" : "Not now");
        platform.urls.opened.clear();
        const auto details = storeOrder("washing");
        // Moves the clock on by a minute, so the ready time can't be mistaken for the time the
        // order was created.
        app.clock.advance(60'000);
        start(details, "ready");
        auto* d = waitForDialog("tellCustomerDialog");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Tell the customer?");
        EXPECT_EQ(d->findChild<QLabel*>("questionText")->text(),
                  "Send Ada Obi a WhatsApp message that their clothes are ready.");
        EXPECT_EQ(d->findChild<QPushButton*>("noButton")->text(), "Not now");
        EXPECT_EQ(d->findChild<QPushButton*>("yesButton")->text(), "WhatsApp");
        // Read while the question is still open: the stage is stored before the customer is told,
        // so "Not now" doesn't undo it.
        const auto stored = order(details.order.id);
        EXPECT_EQ(stored.status, "ready");
        // Dividing and multiplying by 1000 drops the milliseconds, as 61'234 becomes 61'000,
        // because the time is stored in whole seconds.
        EXPECT_EQ(stored.readyAt, std::optional(sql::DateTime::fromMs(app.clock.nowMs() / 1000 * 1000)));
        click(d, yes ? "yesButton" : "noButton");
        EXPECT_TRUE(flowEnded(details));
        if (!yes) {
            EXPECT_TRUE(platform.urls.opened.empty());
            continue;
        }
        ASSERT_EQ(platform.urls.opened.size(), 1u);
        const QUrl url = platform.urls.opened[0];
        EXPECT_EQ(url.scheme(), "https");
        // The number appears in the link with its country code and without plus sign or spaces.
        EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains("2348000000000")) << url.toString().toStdString();
        // The documents' message, in the shop's words.
        const std::string text = QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded).toStdString();
        // A prefix test: it ends just before the place name, which is left open.
        EXPECT_EQ(text.rfind("Hello Ada,\nYour clothes (order #" + details.order.number + ") are ready for pickup at ", 0),
                  0u)
            << text;
    }
}

TEST_F(StageFlow, AReadyMessageThatDidNotOpenSaysWhy)
{
    // The opener records the link and then reports failure, so one attempt is counted although
    // nothing opened.
    platform.urls.taken = false;
    const auto details = storeOrder("washing");
    start(details, "ready");
    auto* d = waitForDialog("tellCustomerDialog");
    ASSERT_NE(d, nullptr);
    click(d, "yesButton");
    EXPECT_TRUE(flowEnded(details));
    EXPECT_EQ(platform.urls.opened.size(), 1u);
    // Waited for, as the message may come after the flow has ended. The stage itself isn't in
    // question here.
    EXPECT_TRUE(pumpUntil([&] { return message() == "WhatsApp couldn't be opened: " + platform.urls.reason; }))
        << message();
}

TEST_F(StageFlow, MovingBackNeedsAManagerAndAConfirmation)
{
    const auto details = storeOrder("ready");
    // Nobody comes first, because once the cashier is signed in the later passes have a user.
    for (const std::optional<std::string>& role : {std::optional<std::string>(), std::optional<std::string>("cashier")}) {
        SCOPED_TRACE(role.value_or("nobody"));
        if (role)
            signInAs(*role);
        start(details, "washing");
        EXPECT_TRUE(showsMessage("Only a manager or owner can move an order back."));
        // The role is checked before the question, so someone who may not move the order back is
        // never asked to confirm it.
        EXPECT_EQ(host.dialog("moveBackDialog"), nullptr);
        dismissMessages();
    }
    signInAs("manager");
    start(details, "washing");
    auto* d = waitForDialog("moveBackDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Move back to Washing?");
    EXPECT_EQ(d->findChild<QPushButton*>("noButton")->text(), "Cancel");
    click(d, "noButton");
    EXPECT_TRUE(flowEnded(details));
    // A declined confirmation leaves the stage alone, so the same details can be used for the
    // second try.
    EXPECT_EQ(order(details.order.id).status, "ready");

    start(details, "washing");
    click(waitForDialog("moveBackDialog"), "yesButton");
    EXPECT_TRUE(pumpUntil([&] { return order(details.order.id).status == "washing"; }));
    // The move back is logged with both stage names, unlike a forward move such as received to
    // washing.
    EXPECT_EQ(activity(details.order.id).back(),
              "moved_back: Moved #" + details.order.number + " back from Ready to Washing");
}

TEST_F(StageFlow, BackFromCollectedToReadyKeepsTheCollectionAndOffersTheMessage)
{
    signInAs("owner");
    // The second argument is the amount paid. The order costs 2000, so nothing is owed and the
    // payment step doesn't appear.
    const auto details = storeOrder("ready", 2000);
    start(details, "collected");
    chooseWhoTakes("otherChoice", "Tunde");
    EXPECT_TRUE(showsMessage("Order collected. You can print or send the receipt below."));
    const auto collected = order(details.order.id);
    // An hour passes so that the new ready time differs from the collection time, which has to
    // stay as it was.
    app.clock.advance(3'600'000);
    // Needs the reloaded order: the first details still say "ready", and asking for the stage an
    // order is already at does nothing.
    start(load(details.order.id), "ready");
    click(waitForDialog("moveBackDialog"), "yesButton");
    auto* ask = waitForDialog("tellCustomerDialog");
    ASSERT_NE(ask, nullptr);
    const auto back = order(details.order.id);
    EXPECT_EQ(back.status, "ready");
    EXPECT_EQ(back.readyAt, std::optional(sql::DateTime::fromMs(app.clock.nowMs())));
    // Who took the clothes and when is kept, although the order is back in the shop's hands.
    EXPECT_EQ(back.collectedAt, collected.collectedAt);
    EXPECT_EQ(back.collectedHow, std::optional<std::string>("other"));
    EXPECT_EQ(back.collectedName, std::optional<std::string>("Tunde"));
    click(ask, "noButton");
}

TEST_F(StageFlow, TheBalanceIsPaidOrReleasedBeforeCollection)
{
    struct Case {
        const char* name;
        std::string role;
        std::optional<QString> pay; // none: the payment dialog is cancelled
        // None means the release question must not appear; false and true are the answers given
        // when it does.
        std::optional<bool> release;
        std::string message;
        std::string status;
        std::int64_t paid;
        std::vector<std::string> entries; // beyond creation's, with N for the number
    };
    const std::string collectedText = "Order collected. You can print or send the receipt below.";
    // Each order costs 2000 with 500 paid, so 1500 is owed. Paying 600 brings the paid amount to
    // 1100 and leaves 900. A cashier is then refused, while a manager or owner is asked whether to
    // release the clothes with the rest unpaid.
    const std::vector<Case> cases = {
        {"cashier, no payment", "cashier", std::nullopt, std::nullopt,
         "Balance must be paid first. A manager or owner can release it unpaid.", "ready", 500, {}},
        {"cashier, part paid", "cashier", "600", std::nullopt,
         "Payment saved. ₦900 is still owed: pay the rest, or a manager or owner can release it unpaid.", "ready",
         1100, {}},
        {"cashier pays it all", "cashier", "1500", std::nullopt, collectedText, "collected", 2000, {}},
        {"manager pays part, then no release", "manager", "600", false, "", "ready", 1100, {}},
        {"manager pays part and releases", "manager", "600", true, collectedText, "collected", 1100,
         {"released_unpaid: Released #N to Ada Obi with ₦900 owing"}},
        {"owner releases without payment", "owner", std::nullopt, true, collectedText, "collected", 500,
         {"released_unpaid: Released #N to Ada Obi with ₦1,500 owing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signInAs(c.role);
        const auto details = storeOrder("ready", 500);
        // A snapshot of what creation logged, so the check at the end covers just what the flow
        // added.
        const auto before = activity(details.order.id);
        start(details, "collected");
        chooseWhoTakes();
        auto* payment = waitForDialog("takePaymentDialog");
        ASSERT_NE(payment, nullptr);
        EXPECT_EQ(payment->windowTitle(), "Balance ₦1,500");
        pay(c.pay);
        if (c.release) {
            auto* d = waitForDialog("releaseDialog");
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), "Release with balance owing?");
            const std::string owed = c.pay ? "₦900" : "₦1,500";
            EXPECT_EQ(d->findChild<QLabel*>("questionText")->text().toStdString(), "Ada Obi still owes " + owed + ".");
            click(d, *c.release ? "yesButton" : "noButton");
        }
        EXPECT_TRUE(flowEnded(details));
        // An empty text means that no message is expected, so there is nothing to wait for. The
        // check after the pump then confirms that none came.
        if (!c.message.empty()) {
            EXPECT_TRUE(showsMessage(c.message)) << message();
        }
        pumpEvents(20);
        EXPECT_EQ(message(), c.message);
        const auto stored = order(details.order.id);
        EXPECT_EQ(stored.status, c.status);
        // The 600 stays recorded even when the collection is refused or the release declined.
        EXPECT_EQ(stored.paid, c.paid) << "a payment taken stays";
        auto entries = before;
        // Taken by value, because replace changes the string and the case itself is const.
        for (auto e : c.entries)
            entries.push_back(e.replace(e.find("#N"), 2, "#" + details.order.number));
        EXPECT_EQ(activity(details.order.id), entries);
        EXPECT_EQ(host.dialog("releaseDialog"), nullptr);
        // Clears the message so the next case can't pass on the text of this one.
        dismissMessages();
    }
}

// On the order's page the payment redraws the page, status section included; the collection
// goes on all the same.
TEST_F(StageFlow, TheOrderPageCollectsAcrossTheRedrawThatItsPaymentCauses)
{
    signInAs("cashier");
    const auto details = storeOrder("ready", 500);
    auto* page =
        new OrderDetailScreen({app.container, {}, screens, {}}, details.order.id, false, defaultOrderDetailFlows());
    auto* layout = new QVBoxLayout(&host.window);
    layout->addWidget(page);
    QPushButton* next = nullptr;
    // The page loads its order first, so the button is looked up again on each poll and the
    // pointer kept when it appears. It isn't used after the click, since the redraw replaces the
    // status section.
    ASSERT_TRUE(pumpUntil([&] { return (next = page->findChild<QPushButton*>("nextStageButton")) != nullptr; }));
    EXPECT_EQ(next->text(), "Customer collected");
    QTest::mouseClick(next, Qt::LeftButton);
    chooseWhoTakes();
    pay("1500");
    ASSERT_TRUE(showsMessage("Order collected. You can print or send the receipt below.")) << message();
    EXPECT_EQ(order(details.order.id).status, "collected");
    // A collected order has no next stage, so the missing button shows that the page has taken in
    // the change.
    EXPECT_TRUE(pumpUntil([&] { return page->findChild<QPushButton*>("nextStageButton") == nullptr; }))
        << "the page shows the collected order";
}

TEST_F(StageFlow, ADeliveryWithoutARiderNameStoresNoName)
{
    const auto details = storeOrder("ready", 2000, "delivery");
    const auto before = activity(details.order.id);
    start(details, "collected");
    auto* d = waitForDialog("collectDialog");
    ASSERT_NE(d, nullptr);
    // Confirmed with the name field left empty, which a delivery allows.
    click(d, "confirmButton");
    EXPECT_TRUE(showsMessage("Order collected. You can print or send the receipt below."));
    EXPECT_EQ(host.dialog("takePaymentDialog"), nullptr) << "nothing owed: no payment step";
    const auto stored = order(details.order.id);
    EXPECT_EQ(stored.collectedHow, std::optional<std::string>("delivered"));
    // Stored as no value, not as an empty string.
    EXPECT_EQ(stored.collectedName, std::nullopt);
    EXPECT_EQ(stored.readyAt, std::nullopt) << "the test order never passed through ready";
    auto entries = before;
    // A delivery logs who it went to. A customer collecting a paid order in person adds no such
    // entry, as the balance cases show.
    entries.push_back("collected_by: #" + details.order.number + " delivered to Ada Obi");
    EXPECT_EQ(activity(details.order.id), entries);
}

TEST_F(StageFlow, TheStoredOrderDecidesNotTheOneOnScreen)
{
    signInAs("cashier");
    struct Case {
        const char* name;
        // Runs after the details were loaded and before the flow starts, like a change made on
        // another device in between.
        std::function<void(const std::string& id)> meanwhile;
        std::optional<std::string> balanceTitle; // the payment dialog, when one shows
        std::string message;                     // with N for the number
    };
    // From 500 paid out of 2000, a further 1500 settles the order, so no payment is asked for.
    // Taking back 700 leaves -200 paid and a balance of 2200, where the details in hand would give
    // 1500. An order already collected or cancelled is refused by name.
    const std::vector<Case> cases = {
        {"paid elsewhere", [&](const std::string& id) {
             app.query<int>([id](sql::Connection& c) {
                 recordPayment(c, id, "cash", 1500, std::nullopt, std::nullopt);
                 return 0;
             });
         }, std::nullopt, "Order collected. You can print or send the receipt below."},
        {"part refunded elsewhere: owes more than seen", [&](const std::string& id) {
             app.query<int>([id](sql::Connection& c) {
                 recordPayment(c, id, "cash", -700, std::nullopt, std::nullopt);
                 return 0;
             });
         }, "Balance ₦2,200", "Balance must be paid first. A manager or owner can release it unpaid."},
        {"collected elsewhere", [&](const std::string& id) {
             app.query<int>([id](sql::Connection& c) { return setOrderStatus(c, id, "collected"); });
         }, std::nullopt, "Order #N was already collected."},
        {"cancelled elsewhere", [&](const std::string& id) {
             app.query<int>([id](sql::Connection& c) { return setOrderStatus(c, id, "cancelled"); });
         }, std::nullopt, "Order #N is cancelled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto details = storeOrder("ready", 500);
        const auto loadedBefore = load(details.order.id);
        c.meanwhile(details.order.id);
        // Taken after the outside change, so the comparison below finds only what the flow itself
        // wrote.
        const auto stored = order(details.order.id);
        start(details, "collected");
        chooseWhoTakes();
        if (c.balanceTitle) {
            auto* d = waitForDialog("takePaymentDialog");
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle().toStdString(), *c.balanceTitle);
            // The title is the point here, so the payment is cancelled, and the cashier gets the
            // refusal.
            pay(std::nullopt);
        }
        std::string text = c.message;
        if (const auto p = text.find("#N"); p != std::string::npos)
            text.replace(p, 2, "#" + details.order.number);
        EXPECT_TRUE(showsMessage(text)) << message();
        EXPECT_TRUE(flowEnded(details));
        // Covers the unpaid case and the two refusals, whose texts begin with "Order #". The
        // success text begins "Order collected" without the sign, so the case that does write is
        // left out.
        if (c.balanceTitle || text.find("Order #") == 0) {
            EXPECT_EQ(order(details.order.id), stored) << "nothing written";
        }
        dismissMessages();
    }
}

TEST_F(StageFlow, TheHandOverCheckComesFirstWhenTheShopAsksForIt)
{
    // The check is a shop setting; the other tests here reach the collect dialog without it.
    setting("packing_check", "true");
    const auto details = storeOrder("ready", 2000);
    start(details, "collected");
    auto* check = waitForDialog("handOverCheckDialog");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(host.dialog("collectDialog"), nullptr) << "who takes them is asked after the check";
    EXPECT_EQ(openHandOverChecks, 1);
    click(check, "cancelButton");
    EXPECT_TRUE(flowEnded(details));
    // The count of open checks has to fall back to zero on cancelling, just as it does after
    // confirming below.
    EXPECT_EQ(openHandOverChecks, 0);
    EXPECT_EQ(host.dialog("collectDialog"), nullptr);
    EXPECT_EQ(order(details.order.id).status, "ready");

    start(details, "collected");
    check = waitForDialog("handOverCheckDialog");
    ASSERT_NE(check, nullptr);
    // Ticks each garment tag before the button that says everything is here is pressed.
    for (auto* box : check->findChildren<QCheckBox*>("tagBox"))
        box->click();
    click(check, "allHereButton");
    chooseWhoTakes();
    EXPECT_TRUE(pumpUntil([&] { return order(details.order.id).status == "collected"; }));
    EXPECT_EQ(openHandOverChecks, 0);
}

TEST_F(StageFlow, ASecondPressWhileAFlowRunsIsIgnored)
{
    const auto details = storeOrder("ready", 2000);
    start(details, "collected");
    ASSERT_NE(waitForDialog("collectDialog"), nullptr);
    EXPECT_TRUE(stageFlowRunning(details.order.id));
    // The same target and a different one are both ignored, since the running mark belongs to the
    // order and not to the stage asked for.
    start(details, "collected");
    start(details, "washing");
    pumpEvents(30);
    int open = 0;
    // Counts visible dialogs of whatever name, so a move-back question for "washing" would be
    // caught too.
    for (auto* d : host.window.findChildren<QDialog*>())
        open += d->isVisible() ? 1 : 0;
    EXPECT_EQ(open, 1);
    EXPECT_EQ(message(), "") << "ignored quietly";
    // Rejecting the dialog ends the flow, which must free the order for another try.
    host.dialog("collectDialog")->reject();
    EXPECT_TRUE(flowEnded(details));
    start(details, "collected");
    EXPECT_NE(waitForDialog("collectDialog"), nullptr) << "free again once the flow ended";
    // Closes the last question so that the test doesn't finish with it open.
    host.dialog("collectDialog")->reject();
}

TEST_F(StageFlow, AFlowWhoseScreenWentEndsQuietly)
{
    const auto details = storeOrder("ready", 500);
    // A separate parent for the flow, so it can be deleted on its own while the host window lives
    // on. The collect dialog is its child and goes with it.
    auto* page = new QWidget(&host.window);
    page->show();
    changeOrderStage(page, app.container, details, "collected");
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<QDialog*>("collectDialog") != nullptr; }));
    delete page;
    // The running mark has to be cleared even though nobody answered; otherwise later presses for
    // this order would be ignored.
    EXPECT_TRUE(flowEnded(details));
    EXPECT_EQ(order(details.order.id).status, "ready");
}

TEST_F(StageFlow, ItsQuestionsAreDrawnInFullInBothThemes)
{
    // Both the release question and the move back need a manager or owner.
    signInAs("manager");
    vp::test::inBothThemes([&](bool dark) {
        const auto details = storeOrder("washing", 500);
        start(details, "ready");
        auto* tell = waitForDialog("tellCustomerDialog");
        ASSERT_NE(tell, nullptr);
        EXPECT_EQ(vp::test::clippedTexts(tell), std::vector<std::string>{});
        vp::test::saveShot(tell, dark ? "tell_customer_dark" : "tell_customer_light");
        click(tell, "noButton");
        ASSERT_TRUE(flowEnded(details));

        // One order passes through all three questions. It is loaded again because the first
        // details still say "washing", while the stored order is now ready.
        start(load(details.order.id), "collected");
        chooseWhoTakes();
        // Cancelling the payment with 1500 still owed is what brings up the release question.
        pay(std::nullopt);
        auto* release = waitForDialog("releaseDialog");
        ASSERT_NE(release, nullptr);
        EXPECT_EQ(vp::test::clippedTexts(release), std::vector<std::string>{});
        vp::test::saveShot(release, dark ? "release_dark" : "release_light");
        click(release, "noButton");
        ASSERT_TRUE(flowEnded(details));

        // The release was declined, so the order is still ready and going to washing counts as a
        // step back.
        start(load(details.order.id), "washing");
        auto* back = waitForDialog("moveBackDialog");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(vp::test::clippedTexts(back), std::vector<std::string>{});
        vp::test::saveShot(back, dark ? "move_back_dark" : "move_back_light");
        click(back, "noButton");
        // The flow must be over before the next theme begins, so that no question from this pass
        // is still open.
        ASSERT_TRUE(flowEnded(details));
    });
}

} // namespace
} // namespace vp::orders::ui
