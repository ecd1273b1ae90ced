#pragma once
// The model list of the settings form: the service's models endpoint asked with the form's values as
// they stand, saved or not.
#include <chrono>
#include <string>
#include <vector>

#include "platform/result.h"

namespace orvel::assistant {

struct ModelListRequest {
    std::string base_url;  // as typed
    std::string api_key;   // sent unchanged, also when empty
    std::string provider;  // "anthropic" selects the Anthropic API
};

// The address asked: "{base}/models", or for Anthropic "{base without one /v1}/v1/models".
std::string models_address(const ModelListRequest& request);

// The identifiers of the answer's `data` list, in its order.
Result<std::vector<std::string>> list_ai_models(const ModelListRequest& request, std::chrono::milliseconds limit);

}  // namespace orvel::assistant
