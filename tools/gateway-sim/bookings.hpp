// The booking lists of the configured accounts. The demo list puts one booked
// crossing in each of the shapes the booking import must read.
#pragma once

#include <nlohmann/json.hpp>

#include "scenario.hpp"

namespace quellmar::sim {

// The clientData answer for an account; `sections` is the request's object
// of wanted sections (booking_list, vehicle_list, ...).
nlohmann::ordered_json client_data_answer(const Scenario& scenario, const Account& account,
                                          const nlohmann::json& sections);

// The generated demo list, relative to the scenario's today.
nlohmann::ordered_json demo_booking_list(const Scenario& scenario, const Account& account);

}  // namespace quellmar::sim
