/*
 * Declares the users columns once for the row type and the value set. The hash and the salt of the
 * PIN are the two columns marked VP_SECRET; the others in this list are VP_PUBLIC.
 */
#pragma once

#include "database/tables/base_table.h"

#define VP_USERS_COLUMNS(X)                                                                        \
    VP_BASE_TABLE_COLUMNS(X)                                                                       \
    X(name, "name", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                          \
    X(role, "role", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                          \
    X(pinHash, "pin_hash", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_SECRET)                   \
    X(pinSalt, "pin_salt", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_SECRET)                   \
    X(active, "active", Bool, VP_NOT_NULL, VP_SQL_DEFAULT("1"), "CHECK (\"active\" IN (0, 1))", VP_PUBLIC) \
    X(signature, "signature", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)

namespace vp::db {

struct User {
    VP_ROW_BODY(User, VP_USERS_COLUMNS)
    // The same user with another signature; an absent value keeps the row's own.
    User copyWith(sql::Value<std::optional<std::string>> newSignature) const
    {
        // The argument has three cases: absent keeps the signature, present with text replaces it,
        // and present with an empty optional clears it to NULL.
        User u = *this;
        if (newSignature.present())
            u.signature = newSignature.value();
        return u;
    }
};

struct UsersCompanion {
    VP_COMPANION_BODY(UsersCompanion, User, VP_USERS_COLUMNS)
    static UsersCompanion insert(std::string name, std::string role, std::string pinHash,
                                 std::string pinSalt)
    {
        // Expects the hash and the salt ready made and stores them unchanged; the four arguments
        // are the columns of this list that are NOT NULL without a default.
        UsersCompanion c;
        c.name = std::move(name);
        c.role = std::move(role);
        c.pinHash = std::move(pinHash);
        c.pinSalt = std::move(pinSalt);
        return c;
    }
};

} // namespace vp::db
