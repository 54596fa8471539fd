/*
 * Declares a table of text pairs, key and value, with its row type and value set.
 */
#pragma once

#include "database/tables/base_table.h"

// The base columns are not part of this list, so these two are the whole table, and insert fills
// both.
#define VP_SETTINGS_COLUMNS(X)                                                                     \
    X(key, "key", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                            \
    X(value, "value", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)

namespace vp::db {

struct Setting {
    VP_ROW_BODY(Setting, VP_SETTINGS_COLUMNS)
};

struct SettingsCompanion {
    VP_COMPANION_BODY(SettingsCompanion, Setting, VP_SETTINGS_COLUMNS)
    static SettingsCompanion insert(std::string key, std::string value)
    {
        SettingsCompanion c;
        c.key = std::move(key);
        c.value = std::move(value);
        return c;
    }
};

} // namespace vp::db
