// Two of the program's databases, each with its own folder, device id and sync controller,
// against the real sync server: a shop is made, the second device joins with a code, both work
// through an outage and converge, the owner removes the second device, which then stays out
// until it joins again with a new code read from the invite's QR symbol.

#include "sync/idle_sync_timer.h"
#include "sync/pairing_code.h"
#include "sync/pairing_invite.h"
#include "sync/shop_membership.h"
#include "sync/sync_controller.h"
#include "sync/sync_records.h"
#include "sync/ui/add_device_dialog.h"

#include "backoffice/backups.h"
#include "database/settings_store.h"
#include "database/sync_capture.h"
#include "kit/qr_code_view.h"
#include "orders/order_creation.h"
#include "shell/shop_setup.h"
#include "shell/staff.h"
#include "support/database_fixture.h"
#include "support/database_snapshot.h"
#include "support/dialog_test_support.h"

#include "server_test_support.h"
#include "sync/sync_device.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <ZXing/ReadBarcode.h>

#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::sync;

constexpr int kLong = 60000;
constexpr std::int64_t kT = test::DatabaseFixture::kDefaultNowMs / 1000;

// One installation of the program: its database in a folder of its own, its id, its controller.
struct Installation {
    Installation(std::string deviceId, QString url) : id(std::move(deviceId)), baseUrl(std::move(url)) {}

    SyncController& controller(bool autoCreate = false)
    {
        current.reset();
        SyncControllerSetup s;
        s.database = std::shared_ptr<db::AppDatabase>(&fx.db(), [](db::AppDatabase*) {});
        s.clock = std::shared_ptr<const Clock>(&fx.clock, [](const Clock*) {});
        s.makeTimer = [] { return std::make_unique<test::IdleSyncTimer>(); };
        s.baseUrl = baseUrl;
        s.olderUrl = QStringLiteral("https://older.example");
        s.timeouts = SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(20000)};
        s.deviceId = [deviceId = id] { return deviceId; };
        const std::string folder = fx.tmp.path();
        s.temporaryFolder = folder;
        s.safetyCopy = [folder](sql::Connection& c) {
            return backoffice::backupBeforeJoin(c, folder, backoffice::BackupPlace{folder, QTimeZone::utc()});
        };
        s.autoCreateShop = autoCreate;
        s.comeBack = [](std::function<void()>) { return state::Subscription(); };
        s.currentSettings = [] { return std::optional<db::SettingsMap>(); };
        current = std::make_unique<SyncController>(s);
        return *current;
    }
    SyncEngine engine() { return SyncEngine(fx.db(), SyncClient(baseUrl)); }

    template <class F>
    auto run(F&& job)
    {
        return fx.run(std::forward<F>(job));
    }
    std::string setting(const std::string& key)
    {
        return run([&](sql::Connection& c) { return db::readSetting(c, key).value_or("<none>"); });
    }
    std::optional<SyncCredentials> credentials()
    {
        return run([](sql::Connection& c) { return loadCredentials(c); });
    }
    std::int64_t count(const std::string& sqlText)
    {
        return run([&](sql::Connection& c) { return c.query(sqlText).at(0).integer(0); });
    }
    // Takes an order at the counter: its number.
    std::string takeOrder(const std::string& customerId)
    {
        return run([&](sql::Connection& c) {
            if (c.query("SELECT 1 FROM customers WHERE id = ?", {customerId}).empty())
                test::addCustomer(c, customerId, "Customer " + customerId, "080" + customerId, kT);
            orders::NewOrder order;
            order.customerId = customerId;
            order.readyBy = sql::DateTime::fromSeconds(kT + 86400);
            orders::DraftLine line;
            line.itemName = "Shirt";
            line.serviceName = "Wash";
            line.unitPrice = 500;
            line.qty = 2;
            order.lines.push_back(line);
            const std::string id = orders::createOrder(c, order);
            return c.query("SELECT number FROM orders WHERE id = ?", {id}).at(0).text(0);
        });
    }
    // Every row of every synced table (of settings only the shop-wide ones), as text.
    std::map<std::string, std::vector<std::string>> syncedRows()
    {
        return run([](sql::Connection& c) {
            std::map<std::string, std::vector<std::string>> out;
            for (const auto& t : db::syncedTableKeys()) {
                auto& rows = out[t.table];
                for (const auto& r : c.query("SELECT * FROM " + std::string(t.table))) {
                    std::string line;
                    for (std::size_t i = 0; i < r.size(); ++i)
                        line += r.names()[i] + "=" + test::valueText(r.at(i)) + "; ";
                    if (std::string(t.table) == "settings") {
                        const auto& shared = db::syncedSettingKeys();
                        if (std::find(shared.begin(), shared.end(), r.text(0)) == shared.end())
                            continue;
                    }
                    rows.push_back(std::move(line));
                }
                std::sort(rows.begin(), rows.end());
            }
            return out;
        });
    }

    std::string id;
    QString baseUrl;
    test::DatabaseFixture fx;
    std::unique_ptr<SyncController> current;
};

std::string scanned(QWidget* symbol)
{
    const QImage img = symbol->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView image(img.constBits(), img.width(), img.height(), ZXing::ImageFormat::Lum,
                                 static_cast<int>(img.bytesPerLine()));
    const auto result = ZXing::ReadBarcode(image, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    return result.isValid() ? std::string(result.bytes().begin(), result.bytes().end()) : std::string();
}

int statusOf(QFuture<Json> call)
{
    try {
        test::await(call, kLong);
    } catch (const SyncError& e) {
        return e.status();
    }
    return 200;
}

std::string syncErrorOf(QFuture<void> f)
{
    try {
        test::await(f, kLong);
    } catch (const SyncError& e) {
        return e.message();
    }
    return "";
}

class SyncTwoDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell::setDefaultPinHashIterations(3);
        startServer(0);
        ASSERT_GT(port_, 0);
    }
    void startServer(int port)
    {
        server_ = std::make_unique<syncserver::test::ServerProcess>(
            std::vector<std::string>{"--db", dir_.file("sync.sqlite"), "--port", std::to_string(port)},
            dir_.file("server.log"));
        port_ = server_->port();
    }
    void stopServer()
    {
        server_->kill(SIGTERM);
        server_->wait();
        server_.reset();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    SyncClient client() const { return SyncClient(baseUrl()); }

    syncserver::test::ScratchDir dir_;
    std::unique_ptr<syncserver::test::ServerProcess> server_;
    int port_ = 0;
};

TEST_F(SyncTwoDevices, AShopsTwoDevicesJoinWorkApartConvergeAndPartWays)
{
    Installation a("dev-a", baseUrl());
    Installation b("dev-b", baseUrl());
    a.run([](sql::Connection& c) {
        const auto pin = shell::makePinCredentials("1234");
        shell::addStaff(c, "Ada", pin.hash, pin.salt, shell::kRoleOwner);
        db::writeSetting(c, "shop_name", "Sparkle");
        return 0;
    });

    // A makes the shop and a code.
    SyncController& ca = a.controller();
    test::await(ca.turnOnSync(), kLong);
    EXPECT_EQ(ca.status().phase, SyncPhase::idle);
    ASSERT_TRUE(a.credentials());
    EXPECT_EQ(a.credentials()->index, 1);
    const std::string code = test::await(createPairingCode(a.engine()), kLong);

    // B joins with it typed in lower case with a blank in place of the hyphen.
    std::string typed = code;
    for (char& ch : typed)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    typed[4] = ' ';
    SyncController& cb = b.controller();
    test::await(cb.joinShop(typed), kLong);
    EXPECT_EQ(cb.status().phase, SyncPhase::idle);
    ASSERT_TRUE(b.credentials());
    EXPECT_EQ(b.credentials()->shop, a.credentials()->shop);
    EXPECT_EQ(b.credentials()->index, 2);
    EXPECT_EQ(b.setting("order_prefix"), "B");
    // The shop's staff and name came with the first pull; the wait for them is over.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM users WHERE name = 'Ada'"), 1);
    EXPECT_EQ(b.setting("shop_name"), "Sparkle");
    EXPECT_EQ(b.setting(shell::kJoiningShopSetting), "");
    // The code worked once.
    const PairingKeys keys = test::await(derivePairingKeys(code), kLong);
    EXPECT_NE(statusOf(client().callSyncApi("POST", "claim", std::nullopt, Json{{"lookup", keys.lookup}}, "dev-c")),
              200);

    // The server is down: both go on taking orders, each under its own numbers.
    stopServer();
    EXPECT_EQ(a.takeOrder("c-a"), "0001");
    EXPECT_EQ(b.takeOrder("c-b"), "B0001");
    test::await(ca.syncNow(), kLong);
    EXPECT_EQ(ca.status().phase, SyncPhase::error);
    EXPECT_EQ(ca.status().message, std::string(kNoInternetMessage));

    // Back up: both sync and hold the same rows in every synced table.
    startServer(port_);
    ASSERT_GT(port_, 0) << "the server could not listen on its old port again";
    for (SyncController* c : {&ca, &cb, &ca})
        test::await(c->syncNow(), kLong);
    EXPECT_EQ(ca.status().phase, SyncPhase::idle);
    EXPECT_EQ(cb.status().phase, SyncPhase::idle);
    const auto rowsA = a.syncedRows();
    EXPECT_EQ(rowsA, b.syncedRows());
    EXPECT_EQ(rowsA.at("orders").size(), 2u);

    // A removes B. B's next run is refused: sync off with the removal's message, records kept.
    const SyncCredentials bOld = *b.credentials();
    test::await(removeDevice(a.engine(), "dev-b"), kLong);
    test::await(cb.syncNow(), kLong);
    EXPECT_EQ(cb.status().phase, SyncPhase::off);
    EXPECT_EQ(cb.status().message, std::string(kRemovedMessage));
    EXPECT_FALSE(b.credentials());
    EXPECT_EQ(b.setting("sync_removed"), "true");
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM orders"), 2);
    // Nor does its next start make a shop of its own.
    SyncController& restarted = b.controller(true);
    test::await(restarted.resumeSync(), kLong);
    test::pumpEvents(200);
    EXPECT_FALSE(b.credentials());
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM users WHERE name = 'Ada'"), 1);

    // Its old credentials without a new code do not bring it back, and no device acts in A's
    // name with its own secret.
    EXPECT_EQ(statusOf(client().callSyncApi("POST", "join", bOld, Json{{"name", "Windows PC"}})), 403);
    SyncCredentials asA = bOld;
    asA.device = "dev-a";
    EXPECT_EQ(statusOf(client().callSyncApi("GET", "devices", asA)), 403);
    EXPECT_EQ(statusOf(client().callSyncApi("POST", "leave", asA, Json{{"device", "dev-a"}})), 403);
    EXPECT_EQ(statusOf(client().callSyncApi("GET", "devices", a.credentials())), 200);

    // B comes back with what a camera reads off A's "Add a device".
    const std::string second = test::await(createPairingCode(a.engine()), kLong);
    test::DialogHost host;
    QDialog* invite = ui::openAddDeviceDialog(&host.window, second);
    test::pumpEvents(20);
    const std::string read = scanned(invite->findChild<kit::QrCodeView*>("pairingQr"));
    invite->close();
    ASSERT_EQ(read, "VPPAIR:" + second);
    SyncController& cb2 = b.controller();
    EXPECT_EQ(syncErrorOf(cb2.joinShop(read)), "");
    EXPECT_EQ(cb2.status().phase, SyncPhase::idle);
    ASSERT_TRUE(b.credentials());
    EXPECT_EQ(b.setting("sync_removed"), "");
    // Its next number is one the shop has not seen, though it is B again and its own were wiped.
    const std::string next = b.takeOrder("c-b");
    EXPECT_EQ(next, "B0002");
    const auto shopRows = a.syncedRows();
    for (const auto& row : shopRows.at("orders"))
        EXPECT_EQ(row.find("number='" + next + "'"), std::string::npos) << row;

    // B turns sync off and keeps what it has.
    const std::int64_t ordersOnB = b.count("SELECT COUNT(*) FROM orders");
    test::await(cb2.turnOffSync(), kLong);
    EXPECT_EQ(cb2.status().phase, SyncPhase::off);
    EXPECT_FALSE(b.credentials());
    EXPECT_EQ(b.setting("sync_off_by_owner"), "true");
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM orders"), ordersOnB);
    EXPECT_EQ(b.count("SELECT enabled FROM sync_state WHERE id = 1"), 0);
}

} // namespace
