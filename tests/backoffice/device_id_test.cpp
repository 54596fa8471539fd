/*
 * Covers how an installation gets its support id. A machine identifier with text in it is hashed
 * into a short code. Without one, an install id is kept in a file in the application support
 * folder and hashed the same way. The tests hand in a fake machine identifier and temporary
 * folders, so an installation is just a folder and a second call on the same folder plays the next
 * run. The last test takes the same path through the providers.
 */
#include "backoffice/device_id.h"

#include "platform/platform_services.h"
#include "support/fake_machine_id.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <fstream>
#include <regex>

namespace vp::backoffice {
namespace {

using test::FakeMachineId;
using test::TempDir;

std::string installFile(const TempDir& tmp)
{
    return tmp.paths().applicationSupportFolder() + "/" + kInstallIdFileName;
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The whole string must match, so lower case hex or text around the code fails. The shape makes 12
// characters: 3 for the prefix, then 4, a hyphen and 4.
bool wellFormed(const std::string& id)
{
    return std::regex_match(id, std::regex("VP-[0-9A-F]{4}-[0-9A-F]{4}"));
}

TEST(DeviceId, TheSameMachineIdentifierGivesTheSameWellFormedIdInEveryInstallation)
{
    TempDir first, second;
    const FakeMachineId machine("4c4c4544-0042-3510-8051-b4c04f564433");
    const auto a = getDeviceId(machine, first.paths().applicationSupportFolder());
    const auto b = getDeviceId(machine, second.paths().applicationSupportFolder());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 12u);
    EXPECT_TRUE(wellFormed(a)) << a;
    EXPECT_EQ(a, deviceIdFrom("4c4c4544-0042-3510-8051-b4c04f564433"));
    // The machine identifier was enough: no install id file was made.
    EXPECT_FALSE(std::filesystem::exists(installFile(first)));
}

// Of the digest only the first eight hex digits are used: 0fa6787d becomes 0FA6-787D. A change to
// the prefix, the hash or the cut would give existing installations another id.
TEST(DeviceId, IsSha256OfThePrefixedIdentifierInUpperCase)
{
    // printf 'vostrapine:abc' | sha256sum gives 0fa6787d0693...
    EXPECT_EQ(deviceIdFrom("abc"), "VP-0FA6-787D");
    EXPECT_NE(deviceIdFrom("abc"), deviceIdFrom("abd"));
}

TEST(DeviceId, WithoutAMachineIdentifierTheInstallIdIsWrittenOnceAndReadOnLaterRuns)
{
    struct Case {
        const char* name;
        std::optional<std::string> machine;
        bool fails;
    };
    // All four cases must end at the install id: no identifier, a failed lookup, and two kinds of
    // text with nothing in it.
    for (const Case& c : {Case{"none", std::nullopt, false}, Case{"reg fails", std::nullopt, true},
                          Case{"blank", std::string(""), false}, Case{"white space", std::string(" \n\t"), false}}) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        FakeMachineId machine(c.machine);
        machine.fails = c.fails;
        const auto first = getDeviceId(machine, tmp.paths().applicationSupportFolder());
        ASSERT_TRUE(std::filesystem::exists(installFile(tmp)));
        const auto stored = readText(installFile(tmp));
        // 36 is the length of a UUID in text form, so this also shows that no line end is stored
        // behind it.
        EXPECT_EQ(stored.size(), 36u) << stored;
        EXPECT_EQ(first, deviceIdFrom(stored));
        // The next run reads the same file and gets the same id.
        EXPECT_EQ(getDeviceId(machine, tmp.paths().applicationSupportFolder()), first);
        EXPECT_EQ(readText(installFile(tmp)), stored);
        EXPECT_FALSE(std::filesystem::exists(installFile(tmp) + ".tmp"));
    }
}

TEST(DeviceId, ABlankMachineIdentifierDoesNotGiveEveryPcTheSameId)
{
    TempDir one, two;
    const FakeMachineId blank(std::string("\n"));
    EXPECT_NE(getDeviceId(blank, one.paths().applicationSupportFolder()),
              getDeviceId(blank, two.paths().applicationSupportFolder()));
    // Folder one already has its install id by now. The id must not be the hash of empty text,
    // which all machines with a blank identifier would share.
    EXPECT_NE(getDeviceId(blank, one.paths().applicationSupportFolder()), deviceIdFrom(""));
}

TEST(DeviceId, InstallIdFileReadTolerantlyAndABlankOneReplaced)
{
    struct Case {
        const char* content;
        bool keeps; // the id in the file is used as it is
    };
    for (const Case& c : {Case{"0190f1a2-0000-7000-8000-000000000001", true},
                          Case{"0190f1a2-0000-7000-8000-000000000001\n", true},
                          Case{"  0190f1a2-0000-7000-8000-000000000001\r\n", true}, Case{"", false},
                          Case{"\n", false}, Case{"   ", false}}) {
        // Printed with quotes and escapes, so the cases made of blanks and line ends can be told
        // apart in a failure.
        SCOPED_TRACE(testing::PrintToString(std::string(c.content)));
        TempDir tmp;
        writeText(installFile(tmp), c.content);
        const auto id = readInstallId(tmp.paths().applicationSupportFolder());
        if (c.keeps) {
            EXPECT_EQ(id, "0190f1a2-0000-7000-8000-000000000001");
        } else {
            EXPECT_EQ(id.size(), 36u);
            EXPECT_EQ(readText(installFile(tmp)), id);
        }
        // An id made afresh on each call without being kept would differ here.
        EXPECT_EQ(readInstallId(tmp.paths().applicationSupportFolder()), id);
    }
}

TEST(DeviceId, AnInstallIdThatCannotBeWrittenReachesTheCaller)
{
    TempDir tmp;
    const std::string missing = tmp.path() + "/no/such/folder";
    // No machine identifier is given, because with one no file is written and the missing folder
    // would go unnoticed.
    const FakeMachineId none;
    EXPECT_THROW(getDeviceId(none, missing), std::runtime_error);
}

TEST(DeviceId, IsHeldPerContainerSoTwoDevicesRunSideBySide)
{
    // Declared before the containers and so destroyed after them: the containers hold plain
    // pointers to the paths inside these folders.
    TempDir a, b;
    auto machineA = std::make_shared<FakeMachineId>();
    auto machineB = std::make_shared<FakeMachineId>();
    state::Container one, two;
    one.overrideWithValue(machineIdProvider, std::shared_ptr<const MachineId>(machineA));
    // The empty deleter leaves ownership with the TempDir; the container only borrows the paths.
    one.overrideWithValue(pathsProvider, std::shared_ptr<const Paths>(&a.paths(), [](const Paths*) {}));
    two.overrideWithValue(machineIdProvider, std::shared_ptr<const MachineId>(machineB));
    two.overrideWithValue(pathsProvider, std::shared_ptr<const Paths>(&b.paths(), [](const Paths*) {}));
    const std::string idOne = one.read(deviceIdProvider);
    const std::string idTwo = two.read(deviceIdProvider);
    // Neither machine has an identifier of its own to offer, so the difference comes from the two
    // install id files.
    EXPECT_NE(idOne, idTwo);
    EXPECT_TRUE(wellFormed(idOne));
    // Worked out once per run: a second read asks nothing again.
    EXPECT_EQ(one.read(deviceIdProvider), idOne);
    EXPECT_EQ(machineA->reads, 1);
}

} // namespace
} // namespace vp::backoffice
