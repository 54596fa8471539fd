#include "customers/customer_records.h"

namespace vp::customers {

std::optional<db::Customer> getCustomer(sql::Connection& c, const std::string& id)
{
    return c.selectOne<db::Customer>("WHERE id = ?", {id});
}

} // namespace vp::customers
