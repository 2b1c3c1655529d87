// The fixed names of the game's enumerations as the data files spell them: customer kinds,
// customer moods, order kinds and bonus kinds. Kinds are plain int numbers here; the
// simulation's enumerations use the same numbers.
#pragma once

#include <string>

namespace ostra::varnwick::core {

inline constexpr int kCustomerKindsNumber = 16;  // 0 "businessman" ... 15 "nightlady"
inline constexpr int kCustomerMoodsNumber = 5;   // 0 "satisfied" ... 4 "dissatisfied"
inline constexpr int kOrderKindsNumber = 5;      // 0 "by_prediction" ... 4 "by_request"
inline constexpr int kBonusKindsNumber = 12;     // 0 "same_customers_served" ... 11 "carpet"

// The name of a customer kind; a kind outside 0-15 is a runtime error "Attempt to take
// non-existent customer name by customer id: 'N'".
const char* customer_kind_name(int kind);
// The kind of an exact, case-sensitive name; an unknown name is a runtime error "Attempt to
// take non-existent customer kind by customer name: 'name'".
int customer_kind_of(const std::string& name);
// "satisfied" ... "dissatisfied"; a mood outside 0-4 is a runtime error.
const char* customer_mood_name(int mood);
// "by_prediction" ... "by_request"; a kind outside 0-4 is a runtime error.
const char* order_kind_name(int kind);
// The element name of a bonus kind in the bonus-settings files; outside 0-11 a runtime error.
const char* bonus_kind_name(int kind);

}  // namespace ostra::varnwick::core
