#pragma once
#include <string>

#include "platform/endpoints.h"

namespace orvel::assistant {

// The system prompt for the day `date` ("%Y-%m-%d"), naming the wiki's home address.
std::string ai_system_prompt(const AssistantEndpoints& endpoints, const std::string& date);

// Today's date in local time, "%Y-%m-%d".
std::string local_date_today();

}  // namespace orvel::assistant
