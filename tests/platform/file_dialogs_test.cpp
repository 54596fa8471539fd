#include "platform/file_dialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vp {
namespace {

TEST(FileDialogTypes, FiltersListEachGroupWithItsPatterns)
{
    EXPECT_EQ(fileTypeFilters({}), QStringList());
    EXPECT_EQ(fileTypeFilters({{"Spreadsheet (CSV)", {"csv"}}}), QStringList{"Spreadsheet (CSV) (*.csv)"});
    EXPECT_EQ(fileTypeFilters({{"Picture (PNG)", {"png"}}, {"Backup", {"sqlite.gz", "gz"}}}),
              (QStringList{"Picture (PNG) (*.png)", "Backup (*.sqlite.gz *.gz)"}));
}

TEST(FileDialogTypes, RefusesExtensionsThatAreNotPlain)
{
    for (const std::string bad : {"*.csv", ".csv", "csv)", "c sv", "csv;*", "", "csv.", "a/b"})
        EXPECT_THROW(fileTypeFilters({{"Spreadsheet", {bad}}}), std::invalid_argument) << bad;
    EXPECT_THROW(fileTypeFilters({{"Nothing", {}}}), std::invalid_argument);
}

TEST(FileDialogTypes, AcceptedExtensionIgnoresCaseAndLooksAtTheFileNameOnly)
{
    const std::vector<FileTypeGroup> types{{"Spreadsheet (CSV)", {"csv"}}, {"Backup", {"sqlite.gz"}}};
    struct Case {
        std::string path;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"/home/ada/prices.csv", true},  {"/home/ada/PRICES.CSV", true},   {"/home/ada/prices", false},
        {"/home/ada/prices.txt", false}, {"/home/ada/.csv", false},        {"/data.csv/prices", false},
        {"/b/shop.sqlite.gz", true},     {"/b/shop.gz", false},            {"C:/Users/Ada/prices.csv", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasAcceptedExtension(c.path, types), c.accepted) << c.path;
    EXPECT_FALSE(hasAcceptedExtension("/home/ada/prices.csv", {}));
}

} // namespace
} // namespace vp
